/*
 * Turns the items read from an order's page into rows of the item table, each filled in from the
 * first goods row that matches it. Two connections are in play: order and item rows go through
 * ADOConnection1 and the module's shared datasets, goods rows through ADOConnection2. writeItems
 * reads the current row of ADOQuery1 throughout, so that dataset must stay on the order's row
 * until it returns. For each item it first removes a copy held by another order, then appends,
 * matches, overrides and totals the new row before posting it. Orders that lost a copy are
 * recomputed at the end.
 */
#include "plugins/orderdownload/detail/itemwrite.h"

#include "orderdb/datamd3.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <set>

namespace dovrel {

int goodsMatching(const settings::IniFile& ini) {
    long long v = ini.readInteger("system", "spkglfs", 0);
    // The range is tested on the long long before the cast, so a huge setting cannot wrap into 0
    // to 2.
    return v >= 0 && v <= 2 ? int(v) : 0;
}

namespace {

// Column and value are both wrapped in commas so that only whole list entries match: "112,5"
// becomes ",112,5,", which holds ",5," but not ",12,".
const char* const listHolds = "instr(','||%s||',', ?)>0";

std::string holds(const std::string& column) {
    std::string s = listHolds;
    return s.replace(s.find("%s"), 2, column);
}

std::string entry(std::string_view v) { return "," + std::string(v) + ","; }

// The first goods row for the item's name and goods id, by the matching setting; false
// when there is nothing to match with.
bool findGoods(db::Query& lib, int matching, const std::string& name, const std::string& goodsId) {
    const std::string byName = holds("货品名称"_gbk);
    const std::string byId = "(货品ID is not null and 货品ID<>'' and "_gbk + holds("货品ID"_gbk) + ")";
    std::string where;
    std::vector<db::Value> params;
    // An empty goods id is left out because its entry would be ",,", which an empty list wrapped
    // in commas also contains. With matching 1 and no id, no condition is left and the library is
    // not queried.
    const bool useName = matching != 1, useId = matching != 2 && !goodsId.empty();
    if (useName) {
        where = byName;
        params.emplace_back(entry(name));
    }
    if (useId) {
        where += (where.empty() ? "" : " or ") + byId;
        // Parameters are added in the order of their placeholders: the name first, then the goods
        // id.
        params.emplace_back(entry(goodsId));
    }
    if (where.empty()) return false;
    lib.close();
    lib.setSql("select top 1 * from houwu where " + where, params);
    lib.open();
    return !lib.eof();
}

std::string extract(const settings::IniFile& ini, const std::string& source, const char* prefix) {
    const std::string p(prefix);
    return orderdb::TDataModule3::get_str(source, ini.readString("system", p + "_qbj", ""),
                                          ini.readString("system", p + "_hbj", ""),
                                          ini.readInteger("system", p + "_size", 0));
}

} // namespace

bool goodsLibraryHolds(orderdb::TDataModule3& dm, const std::string& goodsId) {
    if (goodsId.empty()) return false;
    db::Query q(&dm.ADOConnection2);
    q.setSql("select top 1 id from houwu where " + holds("货品ID"_gbk), {entry(goodsId)});
    q.open();
    return !q.eof();
}

void writeItems(orderdb::TDataModule3& dm, const settings::IniFile& ini, const orderDetail& d) {
    db::Query& order = dm.ADOQuery1;
    db::Query& it = dm.ADOQuery3;
    const long long rowId = order.integer("id");
    const std::string address = order.str("原始地址"_gbk), nick = order.str("昵称"_gbk);
    const bool closed = d.orderStatus == "交易关闭"_gbk;
    const int matching = goodsMatching(ini);
    const bool autoShort = ini.readBool("system", "auto_jc", true), autoArticle = ini.readBool("system", "auto_hh", true);
    const bool addGoods = ini.readBool("system", "xzhhbm", false) && !ini.readBool("system", "mcxzhhbm", false);

    it.close();
    it.setSql("select * from item where conno=?", {rowId});
    it.open();
    std::set<long long> robbed; // other order rows a stale copy was taken from
    for (const detailItem& item : d.items) {
        const std::string itemNo = text::trim(item.itemOrderNumber);
        if (itemNo.empty()) continue;
        // A stale copy of the item under another order row goes, unless a recently
        // printed row for the address already lists the order. A closed order loses its
        // copy too, so that it stays on no row that can still be printed and shipped.
        if (!dm.sfcz_dd(address, nick, itemNo)) {
            db::Query stale(&dm.ADOConnection1);
            stale.setSql("select top 1 id,conno from item where 物流订单号=? and conno<>?"_gbk, {itemNo, rowId});
            stale.open();
            if (!stale.eof()) {
                // The losing order is only noted here; as a set, an order that loses several
                // copies is recomputed once.
                robbed.insert(stale.integer("conno"));
                dm.ADOConnection1.execute("delete from item where id=?", {stale.integer("id")});
            }
        }
        // Skipping before append leaves no half-filled row behind in the dataset.
        if (closed || dm.cfhp(rowId, itemNo) != 0) continue;

        it.append();
        it.set("conno", rowId);
        it.set("数量"_gbk, item.quantity);
        it.set("货品名称"_gbk, item.title);
        it.set("物流订单号"_gbk, item.itemOrderNumber);
        it.set("客户支付邮费"_gbk, item.postage);
        it.set("货品价格"_gbk, item.price);
        // The amount is stored without a look at discount.pending; for a pending share it would be
        // a weight, not money, so shares have to be settled before this call.
        it.set("优惠金额"_gbk, item.discount.amount);
        it.set("备注"_gbk, item.buyerMessage);
        it.set("货品描述"_gbk, item.description);
        if (!d.distribution) {
            // The address is cut at its first "?": "a.jpg?x=1" is stored as "a.jpg", and one
            // without "?" is kept whole.
            it.set("图片"_gbk, item.pictureUrl.substr(0, item.pictureUrl.find('?')));
            it.set("货品ID"_gbk, item.goodsId);
        } else {
            it.set("图片"_gbk, std::string());
        }
        it.set("规格"_gbk, item.merchantCode);
        it.set("货号"_gbk, item.articleNumber);
        it.set("订单时间"_gbk, order.value("订单时间"_gbk));
        it.set("订单日期"_gbk, order.value("订单日期"_gbk));
        it.set("店铺ID"_gbk, order.value("店铺ID"_gbk));
        it.set("比率"_gbk, 1);
        it.set("类别"_gbk, "销售"_gbk);

        db::Query lib(&dm.ADOConnection2);
        // Both keys are read back from the new row. A distribution order's goods id was not set
        // above, so its items can match by name only.
        const std::string name = text::trim(it.str("货品名称"_gbk)), goodsId = text::trim(it.str("货品ID"_gbk));
        if (findGoods(lib, matching, name, goodsId)) {
            if (it.str("规格"_gbk).empty()) it.set("规格"_gbk, lib.value("规格"_gbk));
            if (it.str("货号"_gbk).empty()) it.set("货号"_gbk, lib.value("货号"_gbk));
            if (autoShort) it.set("货品简称"_gbk, lib.value("货品简称"_gbk));
            // With auto_hh on, the library's article number replaces even one read from the page;
            // line order matters, as the step before only fills a blank.
            if (autoArticle) it.set("货号"_gbk, lib.value("货号"_gbk));
            for (const char* c : {"条形码", "成本价", "重量", "佣金率", "供应商", "数量单位", "套餐组", "原料组"})
                it.set(text::fromUtf8(c), lib.value(text::fromUtf8(c)));
            if (!lib.str("图片"_gbk).empty()) it.set("图片"_gbk, lib.value("图片"_gbk));
        } else if (addGoods && !goodsId.empty()) {
            // The goods row is copied before the extraction below, so a short name or article
            // number cut from the title or memo does not reach the library. Once posted, it can be
            // matched by later items.
            db::Query g(&dm.ADOConnection2);
            g.setSql("select * from houwu where id=0");
            g.open();
            g.append();
            g.set("货品名称"_gbk, it.value("货品名称"_gbk));
            g.set("销售价"_gbk, it.value("货品价格"_gbk));
            for (const char* c : {"货品简称", "货号", "货品ID", "规格", "成本价", "重量", "佣金率", "数量单位", "供应商", "图片"})
                g.set(text::fromUtf8(c), it.value(text::fromUtf8(c)));
            g.post();
        }

        const std::string title = it.str("货品名称"_gbk);
        const std::string memoAfter = orderdb::textAfter(order.str("订单备注"_gbk), title);
        if (ini.readBool("system", "frombt_jc", false)) it.set("货品简称"_gbk, extract(ini, title, "jc"));
        // The memo is applied after the title, so it wins when both settings are on. Each enabled
        // extraction overwrites the library's value, even with an empty result.
        if (ini.readBool("system", "frombz_jc", false)) it.set("货品简称"_gbk, extract(ini, memoAfter, "jc"));
        if (ini.readBool("system", "frombt_hh", false)) it.set("货号"_gbk, extract(ini, title, "hh"));
        if (ini.readBool("system", "frombz_hh", false)) it.set("货号"_gbk, extract(ini, memoAfter, "hh"));

        // A reduction is held as a negative amount, hence the plus: price 20, quantity 3, postage
        // 8 and discount -5 give 63.
        it.set("总金额"_gbk, it.number("货品价格"_gbk) * it.number("数量"_gbk) + it.number("客户支付邮费"_gbk) +
                                 it.number("优惠金额"_gbk));
        it.post();
    }
    robbed.erase(rowId);
    for (long long other : robbed) dm.recomputeOrder(other);
}

} // namespace dovrel
