/*
 * Prepares a read order and writes its row. apportion and cleanTexts settle the discounts and
 * texts in the record; choose opens ADOQuery1 on the rows an order may join, moves to the found
 * one and keeps its decision in choice_; write appends or edits accordingly, posts, and hands the
 * items to writeItems. write relies on the query position and choice_ that choose left, so choose
 * has to come first, for the same order.
 */
#include "plugins/orderdownload/detail/orderwrite.h"

#include "orderdb/datamd3.h"
#include "orderdb/orderwriter.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "plugins/orderdownload/detail/itemwrite.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

namespace dovrel {

using orderdb::OrderWriter;

void apportion(orderDetail& d) {
    // Distribution orders carry no paid total, so there is nothing to match their items against.
    if (d.distribution || d.items.empty()) return;
    std::vector<detailItem*> pending;
    double explicitSum = 0, weightSum = 0;
    for (detailItem& it : d.items) {
        if (it.discount.pending) {
            // A weight is an amount of money: noise below a cent is no weight.
            it.discount.amount = roundMoney(it.discount.amount);
            pending.push_back(&it);
            weightSum += it.discount.amount;
        } else {
            explicitSum += it.discount.amount;
        }
    }
    if (pending.empty()) {
        const double diff = d.paidTotal - d.goodsValue - explicitSum;
        if (toCents(diff) == 0) return;
        const std::size_t n = d.items.size();
        const double share = roundMoney(diff / double(n));
        double taken = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            d.items[i].discount.amount = roundMoney(d.items[i].discount.amount + diff / double(n));
            taken += share;
        }
        // The last item takes what rounding left over: a difference of -10 over three items gives
        // -3.33, -3.33 and -3.34, so the sum stays exact.
        d.items[n - 1].discount.amount = roundMoney(d.items[n - 1].discount.amount + diff - taken);
        return;
    }
    const double diff = d.paidTotal - d.goodsValue - explicitSum - d.refundTotal;
    const std::size_t m = pending.size();
    const bool even = toCents(weightSum) == 0;
    double taken = 0;
    for (std::size_t i = 0; i < m; ++i) {
        detailItem& it = *pending[i];
        double a;
        if (i + 1 < m) {
            // With no other discounts or refunds, 90 paid against a goods value of 100 gives -10;
            // weights 60 and 40 turn that into -6 for the first and, as the remainder, -4 for the
            // last. Weights that sum to zero cannot divide, so the shares are then equal.
            a = roundMoney(even ? diff / double(m) : it.discount.amount * diff / weightSum);
            taken += a;
        } else {
            a = roundMoney(diff - taken);
        }
        it.discount = Discount::of(a);
    }
}

// Changes d in place. It has to run before choose and write, so that the row is looked up by the
// same address text that is stored.
void cleanTexts(orderDetail& d) {
    d.address = OrderWriter::cleanQuotes(d.address);
    for (detailItem& it : d.items) {
        it.title = OrderWriter::cleanTitle(it.title);
        it.buyerMessage = OrderWriter::cleanQuotes(it.buyerMessage);
    }
}

std::string mergeSellerMemo(const std::string& stored, const std::string& memo) {
    if (memo.empty()) return stored;
    if (stored.empty()) return memo;
    const std::string& comma = "，"_gbk;
    // Wrapped in commas, the memo has to match whole entries: b is found in "a，b" but not in "ab",
    // where it is appended.
    if (text::contains(comma + stored + comma, comma + memo + comma)) return stored;
    return text::trim(text::replaceAll(stored + comma + memo, "'", ""));
}

std::optional<std::string> orderFlag(const std::string& orderId, const std::string& listFlag,
                                     const settings::IniFile& ini, const PageFetcher& fetch) {
    if (!listFlag.empty()) return listFlag;
    // An empty optional makes write leave 旗标 as it is.
    if (!ini.readBool("system", "xzqb", true)) return std::nullopt;
    const std::string page = fetch.download(webpages::sellerMemoPageUrl(orderId));
    const std::string n = webpages::midhtml(page, "name=\"flag\"  checked", "op_memo_", "png");
    // n still holds the dot, since the cut ends before png: op_memo_1.png gives "1." and the name
    // is put together again here.
    std::string flag = webpages::getqb("op_memo_" + n + "png");
    return flag.empty() ? "灰旗"_gbk : flag;
}

DownloadRowWriter::DownloadRowWriter(orderdb::TDataModule3& dm, const settings::IniFile& ini, OrderWriter& rules,
                                     std::function<void(int)> stage)
    : dm_(dm), ini_(ini), rules_(rules), stage_(std::move(stage)) {}

void DownloadRowWriter::choose(const orderDetail& d, const std::string& orderId) {
    const long long found = dm_.sfcz(d.address, d.nick, d.orderStatus);
    long long wdydy = ini_.readInteger("system", "wdydy", 0);
    if (wdydy < 0 || wdydy > 2) wdydy = 0;
    const long long days = ini_.readInteger("system", "zjxskd", 3);
    db::Query& q = dm_.ADOQuery1;
    q.close();
    // Unprinted rows are listed whatever their date, printed ones when they pass the filter and
    // are dated after today less zjxskd days.
    q.setSql("select * from shou where (not 是否打印) or (日期>? and "_gbk + orderdb::printedFilter(wdydy, true) +
                 ") order by " + orderdb::printedOrder(wdydy) + ",id desc",
             {text::today().addDays(int(-days))});
    q.open();
    if (stage_) stage_(4);
    // locate comes before the stage_ test, so the query moves to the found row even when no stage
    // callback is set.
    if (found != 0 && q.locate("id", found) && stage_) stage_(5);
    choice_ = int(rules_.chooseRow(found, orderId));
}

long long DownloadRowWriter::write(const RowWriteInput& in) {
    const orderDetail& d = *in.detail;
    db::Query& q = dm_.ADOQuery1;
    const auto choice = OrderWriter::Row(choice_);
    if (choice == OrderWriter::Row::Append) {
        q.append();
        q.set("日期"_gbk, in.runDate.dateOnly());
        q.set("时间"_gbk, in.runTime);
        q.set("比率"_gbk, 1);
        q.set("类别"_gbk, "销售"_gbk);
        q.set("快件类型"_gbk, ini_.readBool("system", "autotokdlx", false) ? std::string()
                                                                         : ini_.readString("system", "kdlx", ""));
        q.set("是否打印"_gbk, false);
        q.set("清单是否打印"_gbk, false);
        q.set("快件号"_gbk, d.trackingNumber);
        q.set("物流订单号"_gbk, in.orderId);
        q.set("地址"_gbk, d.address);
        q.set("原始地址"_gbk, d.address);
        q.set("昵称"_gbk, d.nick);
        q.set("姓名"_gbk, d.name);
        q.set("电话"_gbk, d.phone);
        q.set("手机"_gbk, d.mobile);
        q.set("邮编"_gbk, d.postcode);
        q.set("城市"_gbk, d.city);
        q.set("省"_gbk, d.province);
        q.set("区"_gbk, d.district);
        q.set("国家"_gbk, std::string());
        q.set("备注"_gbk, d.items.empty() ? std::string() : d.items.front().buyerMessage);
        q.set("店铺ID"_gbk, d.shopAccount);
        q.set("运送方式"_gbk, d.shippingMethod);
        q.set("仓库发货人"_gbk, ini_.readString("system", "fhl", ""));
        const text::DateTime orderTime = text::DateTime::parse(text::trim(d.payTime)).value_or(text::now());
        q.set("订单时间"_gbk, orderTime);
        q.set("订单日期"_gbk, orderTime.dateOnly());
    } else {
        // A joined row keeps the address and names it has; the order's own are not written over
        // them here.
        q.edit();
        if (choice == OrderWriter::Row::Reopen) rules_.reopenRow(in.runDate.dateOnly(), in.runTime);
    }

    rules_.setOrderState(d.orderStatus, true);
    if (in.flag) q.set("旗标"_gbk, *in.flag);
    try {
        q.set("订单备注"_gbk, mergeSellerMemo(q.str("订单备注"_gbk), d.sellerMemo));
    } catch (const std::exception&) {
        // The row is posted without the memo change.
    }
    if (!q.str("订单备注"_gbk).empty()) rules_.pickStaff();
    // Posting comes before the items because writeItems reads the row's id for their conno.
    q.post();
    const long long id = q.integer("id");
    if (stage_) stage_(6);

    if (!d.items.empty()) writeItems(dm_, ini_, d);
    if (stage_) stage_(9);
    return id;
}

} // namespace dovrel
