// The item dataset's rules: defaults of a new line, the columns a line takes from its
// order row and its goods description before it is stored, and the rebuilding of the
// order row from all its lines after every stored line.
#include "orderdb/itemrules.h"

#include <algorithm>

#include "orderdb/datamd3.h"
#include "orderdb/orderwriter.h"
#include "orderdb/picturecache.h"
#include "orderdb/rules/chineseyuan.h"

#include "platform/db/db.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/datetime.h"

namespace orderdb {
namespace {

// Every "空格" of a setting stands for one blank.
std::string blanks(std::string_view s) { return text::replaceAll(s, "空格"_gbk, " "); }

// Any number other than 0 switches the option on, negative ones included.
bool on(const settings::IniFile& ini, std::string_view key, long long def) {
    return ini.readInteger("system", key, def) != 0;
}

// The first word after the first occurrence of marker in t, or nothing without one.
std::optional<std::string> wordAfter(std::string_view t, std::string_view marker) {
    std::size_t p = text::findChar(t, marker);
    if (p == std::string_view::npos) return std::nullopt;
    // Trimming first lets blanks directly after the marker pass without ending the word. A marker
    // with nothing behind it gives an empty text, which differs from no value: the marker was
    // there.
    std::string rest = text::trim(t.substr(p + marker.size()));
    std::size_t blank = text::findChar(rest, " ");
    return blank == std::string::npos ? rest : rest.substr(0, blank);
}

// replaceAll for the many replacements that find nothing: a text without the bytes of
// from holds no character sequence from either, and is kept as it is.
void replaceIn(std::string& t, std::string_view from, std::string_view to) {
    // The byte search is only a quick test. A hit may begin inside a two-byte character, so the
    // replacement itself is left to replaceAll, which works by character.
    if (!from.empty() && t.find(from) != std::string::npos) t = text::replaceAll(t, from, to);
}

// These two values of 性质 mark component rows, which expandCombination creates. Such rows are left
// out of the order's sums and start no rebuild or expansion of their own.
const std::string& packageKind() { return "套餐"_gbk; }
const std::string& rawKind() { return "原料"_gbk; }

} // namespace

ContentsSettings ContentsSettings::read(const settings::IniFile& ini) {
    ContentsSettings s;
    s.separator = ini.readString("system", "nj_hpfgf", "，"_gbk);
    // The setting names a line break or a blank by word, since a bare one would be hard to write
    // in a settings file. A single "\r" is enough here, because linesText turns it into a full
    // line end when the contents are assembled.
    if (s.separator == "换行"_gbk) s.separator = "\r";
    else if (s.separator == "空格"_gbk) s.separator = " ";
    s.removed = ini.readString("system", "nj_delstr", "颜色:,颜色：,尺码:,尺码："_gbk);
    s.shortName = on(ini, "jc", 1);
    s.articleNumber = on(ini, "hh", 1);
    s.model = on(ini, "gg", 1);
    // The default word becomes one blank on either side of the article number; goodsLabel trims
    // whatever is left over at the ends.
    s.articleBefore = blanks(ini.readString("system", "hh_qfh", "空格"_gbk));
    s.articleAfter = blanks(ini.readString("system", "hh_hfh", "空格"_gbk));
    s.modelBefore = blanks(ini.readString("system", "gg_qfh", "空格"_gbk));
    s.modelAfter = blanks(ini.readString("system", "gg_hfh", "空格"_gbk));
    s.showLabel = on(ini, "nj_hpmc", 1);
    s.showQuantity = on(ini, "nj_hpsl", 1);
    s.showDescription = on(ini, "nj_hpbz", 1);
    return s;
}

// Ends every line with "\r\n", whether it was closed by "\r", "\n", both or nothing: "a\rb"
// becomes "a\r\nb\r\n". An empty text stays empty, and text already in this form comes back
// unchanged, so summariseLines can apply it repeatedly.
std::string linesText(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
        out.append(s.substr(start, i - start));
        out += "\r\n";
        if (i < s.size() && s[i] == '\r') ++i;
        if (i < s.size() && s[i] == '\n') ++i;
    }
    return out;
}

// With all three parts switched off the full goods name is used. With all on and the default
// blanks, short name "Shirt", article "A1" and model "X" give "Shirt A1 X".
std::string goodsLabel(const ItemLine& line, const ContentsSettings& s) {
    if (!s.shortName && !s.articleNumber && !s.model) return line.name;
    const std::string article = text::trim(line.articleNo), model = text::trim(line.model);
    std::string label;
    // The short name also steps in when it is switched off but the line has neither article number
    // nor model, so that such a line is not left without a label.
    if (s.shortName || (article.empty() && model.empty())) label = text::trim(line.shortName);
    if (!article.empty() && s.articleNumber) label = text::trim(label + s.articleBefore + article + s.articleAfter);
    if (!model.empty() && s.model) label = text::trim(label + s.modelBefore + model + s.modelAfter);
    return label;
}

// The list is kept with a comma after every entry, such as "12,15,", and recomputedOrderList
// relies on that last comma. Posting "123-1" and then "123-2" to an empty list leaves "123,".
void addOrderNumber(std::string& list, std::string_view no) {
    if (no.empty() || text::inCommaList(no, list)) return;
    // Further lines of one marketplace order are numbered "no-1", "no-2": the order
    // enters the list once, under its own number.
    std::size_t dash = text::findChar(no, "-");
    // A number that begins with a dash has an empty base and is entered whole.
    std::string_view base = dash == std::string_view::npos ? std::string_view() : no.substr(0, dash);
    std::string_view entry = base.empty() ? no : base;
    if (!base.empty() && text::inCommaList(base, list)) return;
    list.append(entry);
    list += ',';
}

// Merges the order numbers of the lines into the stored list. With "1,2,3" stored, "2,4," from the
// lines and row numbers 2, 3 and 4, the result is "1,2,4": order 1 has no item row and stays, 2
// comes from the lines, and 3 has a row that no longer counts.
std::optional<std::string> recomputedOrderList(std::string_view stored, std::string_view fromLines,
                                               const std::vector<std::string>& rowNumbers) {
    // Without any number from the lines there is no result, and the caller leaves the stored list
    // untouched.
    if (!text::contains(fromLines, ",")) return std::nullopt;
    std::string out;
    for (const std::string& entry : text::split(stored, ',')) {
        const std::string no = text::trim(entry);
        if (no.empty() || text::inCommaList(no, fromLines) || text::inCommaList(no, out)) continue;
        // A listed order that has item rows but is absent from fromLines has only rows that do not
        // count, so it drops out.
        if (std::find(rowNumbers.begin(), rowNumbers.end(), no) != rowNumbers.end()) continue;
        out += no + ",";
    }
    out.append(fromLines);
    // Removes the closing comma; fromLines is known to hold at least one, so the text cannot be
    // empty here.
    out.pop_back();
    return out;
}

// Adds the lines up in the order they are given. With label, quantity and description shown, a
// line "Shirt" of 2件 described as "red" contributes "Shirt(2件) red". The caller must already have
// left out component rows and lines without a quantity. No lines at all give empty texts and zero
// sums.
OrderSummary summariseLines(const std::vector<ItemLine>& lines, const ContentsSettings& s) {
    OrderSummary r;
    for (const ItemLine& line : lines) {
        const std::string label = goodsLabel(line, s);
        const std::string qty = text::formatNumber(line.quantity);
        const std::string counted = "(" + qty + line.unit + ")";
        // No value means that all three parts are switched off, which is different from a piece
        // that happens to be empty.
        std::optional<std::string> piece;
        if (s.showLabel) {
            piece = label;
            if (s.showQuantity) *piece += counted;
            if (s.showDescription) *piece += " " + line.description;
        } else if (s.showQuantity) {
            // Brackets set the count off from a text beside it; a count standing alone goes
            // without them, as "2件".
            piece = s.showDescription ? counted + " " + line.description : qty + line.unit;
        } else if (s.showDescription) {
            piece = line.description;
        }
        if (!piece) r.contents.clear();
        else {
            // The trim takes off the line end that linesText put there in the round before, so the
            // separator joins the pieces directly. With "\r" as separator each line of the order
            // gets a line of its own.
            std::string sofar = text::trim(r.contents);
            r.contents = linesText(sofar.empty() ? *piece : sofar + s.separator + *piece);
        }

        if (!line.remark.empty()) {
            std::string sofar = text::trim(r.remarks);
            r.remarks = linesText(sofar.empty() ? line.remark : sofar + "，"_gbk + line.remark);
        }

        r.quantity += line.quantity;
        // The weight on a line is per unit and is multiplied here, while total, postage and
        // discount already stand for the whole line.
        r.weight += line.quantity * line.weight;
        r.total += line.total;
        r.buyerPostage += line.buyerPostage;
        r.discount += line.discount;
        r.postage += line.postage;

        addOrderNumber(r.orderNumbers, line.orderNo);
    }

    // Texts removed from the contents; a single text without a comma is one entry too.
    if (!s.removed.empty()) {
        std::string c = r.contents;
        // The entries are taken out one after another, so an earlier removal can affect what a
        // later one finds. With the default list "颜色:红" becomes "红".
        for (const std::string& entry : text::takenEntries(s.removed + ",")) replaceIn(c, entry, "");
        r.contents = linesText(c);
    }
    return r;
}

// Only the two long promotional phrases change in the description that is stored. The rewriting
// below happens on a working copy, whose sole purpose is to bring the many spellings of the size
// and colour labels to one form for wordAfter.
DescriptionParts readGoodsDescription(std::string_view description) {
    DescriptionParts p;
    p.description = std::string(description);
    replaceIn(p.description, "买的多，便宜多（请填写*n件的总价）:"_gbk, " ");
    replaceIn(p.description, "买的多，便宜多（请填写×n件的总价）:"_gbk, " ");

    // The order matters. Full-width colons become plain ones before "规格:" and the labels after it
    // are looked for, so "规格：M" is found as well. Semicolons vanish before the step that puts a
    // blank in front of "尺码:", and that blank then ends the colour: "颜色分类:红;尺码:M" becomes " 颜色:红
    // 尺码:M", which yields colour 红 and size M.
    static const std::pair<const std::string*, const std::string*> steps[] = {
        {&"尺寸"_gbk, &" 尺码"_gbk},
        {&"女装尺码"_gbk, &" 尺码"_gbk},
        {&"文胸尺码"_gbk, &" 尺码"_gbk},
        {&"男装尺码"_gbk, &" 尺码"_gbk},
        {&"颜色分类:"_gbk, &" 颜色:"_gbk},
        {&"颜色分类："_gbk, &" 颜色:"_gbk},
        {&"："_gbk, &":"_gbk},
        {&": "_gbk, &":"_gbk},
        {&";"_gbk, &""_gbk},
        {&"尺码:"_gbk, &" 尺码:"_gbk},
        {&"规格:"_gbk, &" 尺码:"_gbk},
        {&"身高/阶段:"_gbk, &" 尺码:"_gbk},
        {&"适用年龄:"_gbk, &" 尺码:"_gbk},
        {&"身高/年龄:"_gbk, &" 尺码:"_gbk},
    };
    std::string t = p.description + " ";
    for (const auto& [from, to] : steps) replaceIn(t, *from, *to);
    t += " ";

    // A part whose label does not occur stays without a value, and the before-post rule then
    // leaves that column alone.
    if (auto w = wordAfter(t, "颜色:"_gbk)) p.colour = text::trim(*w);
    p.size = wordAfter(t, "尺码:"_gbk);
    p.package = wordAfter(t, "套餐:"_gbk);
    return p;
}

// Stores one item row for each part of a combination, scaled by the quantity of the main line. The
// order dataset must stand on the order the line belongs to, because dates, shop, state and other
// columns are copied from its current row.
void expandCombination(db::Connection& systemConnection, db::Query& orderDataset, long long conno,
                       long long mainId, long long quantity, std::string_view kind, std::string_view group,
                       std::string_view package) {
    if (quantity <= 0) return;
    const bool raw = kind == rawKind();
    // Besides the two known kinds nothing is accepted, since the kind decides which group column
    // is written.
    if (!raw && kind != packageKind()) throw db::DbError("unknown combination kind: " + std::string(kind));
    const std::string groupColumn = raw ? "原料组"_gbk : "套餐组"_gbk;

    db::Query parts(&systemConnection);
    // Raw material groups are found by group name alone; packages also need the package name, as
    // one group may hold several.
    if (raw)
        parts.setSql("select * from tcmx where 类别=? and 组合名称=? order by 组合名称"_gbk,
                     {std::string(kind), std::string(group)});
    else
        parts.setSql("select * from tcmx where 类别=? and 组合名称=? and 套餐名称=? order by 组合名称"_gbk,
                     {std::string(kind), std::string(group), std::string(package)});
    parts.open();

    db::Connection& orders = *orderDataset.connection();
    db::Query existing(&orders);
    existing.setSql("select top 1 id from item where 性质=? and "_gbk + groupColumn + "=? and 主货ID=?"_gbk,
                    {std::string(kind), std::string(group), mainId});
    existing.open();
    // Posting the main line again therefore does not refresh the components, even if its quantity
    // has changed. A combination without parts leaves no row behind, so it is looked up again at
    // the next post.
    if (!existing.eof()) return; // expanded once per line and group

    // All or nothing: a half-made expansion would count as made and never be completed.
    db::Connection::Transaction tx(orders);
    // Reached only when the line has no components of this group yet; it clears those of the same
    // kind left from another group the line had before.
    orders.execute("delete from item where 性质=? and 主货ID=?"_gbk, {std::string(kind), mainId});
    db::Query rows(&orders);
    // Opened just to append. This query carries none of the item dataset's handlers, so no rule
    // fills in defaults and every needed column has to be set below.
    rows.setSql("select * from item where id=0");
    rows.open();
    static const std::string* const fromOrder[] = {
        &"日期"_gbk,     &"时间"_gbk,   &"订单日期"_gbk, &"订单时间"_gbk, &"打印日期"_gbk, &"打印时间"_gbk,
        &"出入库日期"_gbk, &"类别"_gbk, &"店铺ID"_gbk,   &"卖家昵称"_gbk, &"比率"_gbk,     &"状态"_gbk};
    static const std::string* const fromPart[] = {&"货号"_gbk,     &"颜色"_gbk, &"尺码"_gbk, &"图片"_gbk,
                                                  &"条形码"_gbk,   &"数量单位"_gbk, &"规格"_gbk,
                                                  &"供应商"_gbk};
    const double q = double(quantity);
    for (parts.first(); !parts.eof(); parts.next()) {
        rows.append();
        rows.set("conno", conno);
        rows.set("主货ID"_gbk, mainId);
        rows.set("性质"_gbk, std::string(kind));
        rows.set(groupColumn, std::string(group));
        rows.set("货品价格"_gbk, parts.number("单价"_gbk));
        // For a main quantity of 3, a part with quantity 2 and amount 10 is stored with quantity 6
        // and total 30. The unit price above is not scaled, while the cost below is.
        rows.set("数量"_gbk, parts.number("数量"_gbk) * q);
        rows.set("总金额"_gbk, q * parts.number("金额"_gbk));
        rows.set("成本价"_gbk, q * parts.number("成本价"_gbk));
        for (const std::string* f : fromPart) rows.set(*f, parts.str(*f));
        rows.set("货品名称"_gbk, parts.str("货品简称"_gbk));
        rows.set("货品简称"_gbk, parts.str("货品简称"_gbk));
        for (const std::string* f : fromOrder) rows.set(*f, orderDataset.value(*f));
        rows.post();
    }
    tx.commit();
}

// "host/a/b.jpg?v=2" gives "b.jpg"; an address without any slash is returned whole, less its
// query.
std::string pictureFileName(std::string_view address) {
    // A query ("...jpg?v=2") is no part of the file's name.
    std::string a = text::replaceAll(address.substr(0, text::findChar(address, "?")), "/", "\\");
    std::size_t cut = std::string::npos;
    // Steps by whole characters because the second byte of a GBK character can have the value of a
    // backslash.
    for (std::size_t i = 0; i < a.size(); i += text::charLen(a, i))
        if (a[i] == '\\') cut = i;
    return cut == std::string::npos ? a : a.substr(cut + 1);
}

// Returns the relative path at once, without waiting for the picture: the file may appear later
// or, if the fetch fails, not at all. A file of that name that is already there is used without
// another fetch. baseFolder must end in a separator.
std::string cachePicture(std::string_view baseFolder, std::string_view address) {
    const std::string name = pictureFileName(address);
    const std::string relative = "images\\" + name;
    const std::string file = std::string(baseFolder) + relative;
    if (!name.empty() && !paths::fileExists(file))
        pictures::fetchInBackground(std::string(address), paths::toNative(file));
    return relative;
}

// ---------------------------------------------------------------------------------
// The item dataset's rules.

void TDataModule3::ADOQuery3NewRecord(db::Query& q) {
    std::optional<settings::IniFile> own;
    const settings::IniFile& ini = hostSettings(own);
    const std::string empty;
    q.set("卖家昵称"_gbk, identity);
    for (const auto* f : {&"供应商"_gbk, &"规格"_gbk, &"货号"_gbk, &"颜色"_gbk, &"尺码"_gbk, &"店铺ID"_gbk,
                          &"性质"_gbk, &"套餐组"_gbk, &"套餐名称"_gbk, &"原料组"_gbk})
        q.set(*f, empty);
    for (const auto* f : {&"成本价"_gbk, &"货品价格"_gbk, &"客户支付邮费"_gbk, &"邮费"_gbk, &"数量"_gbk,
                          &"优惠金额"_gbk})
        q.set(*f, 0);
    q.set("人民币汇率"_gbk, 1);
    q.set("总金额"_gbk, 0);
    q.set("净利润"_gbk, 0);
    q.set("佣金率"_gbk, ini.readFloat("system", "mryjl", 0.01));
    const text::DateTime now = text::now();
    q.set("日期"_gbk, now.dateOnly());
    q.set("时间"_gbk, now);
    q.set("出入库日期"_gbk, now.dateOnly());
    q.set("费用结算"_gbk, false);
    q.set("图片"_gbk, empty);
    q.set("货品ID"_gbk, empty);
    // For any other currency the rate stays at the 1 set above until the before-post rule looks it
    // up.
    const std::string currency = ini.readString("system", "hbzl", "RMB");
    q.set("货币种类"_gbk, currency);
    if (currency == "RMB") q.set("人民币汇率"_gbk, 1);
}

void TDataModule3::ADOQuery3BeforePost(db::Query& q) {
    // The line takes its date, kind, state and shop from wherever the order dataset stands, so a
    // writer has to position ADOQuery1 on the line's order before posting.
    const db::Query& order = ADOQuery1;
    q.set("日期"_gbk, order.value("日期"_gbk));
    q.set("时间"_gbk, order.value("时间"_gbk));
    if (q.str("货品简称"_gbk).empty()) q.set("货品简称"_gbk, q.value("货品名称"_gbk));
    q.set("类别"_gbk, order.value("类别"_gbk));
    q.set("状态"_gbk, order.value("状态"_gbk));
    const std::string kind = q.str("类别"_gbk);
    // Returns count negatively through this factor; for other kinds the column keeps its value.
    if (kind == "销售"_gbk) q.set("比率"_gbk, 1);
    else if (kind == "退货"_gbk) q.set("比率"_gbk, -1);
    q.set("净利润"_gbk, netProfit(q));
    if (q.isNull("尺码"_gbk)) q.set("尺码"_gbk, std::string());
    if (q.isNull("颜色"_gbk)) q.set("颜色"_gbk, std::string());
    q.set("货品名称"_gbk, stripVoicedKatakana(q.str("货品名称"_gbk)));
    q.set("备注"_gbk, stripVoicedKatakana(q.str("备注"_gbk)));

    const db::Value currency = q.value("货币种类"_gbk);
    // The rate is settled anew at each post. It is 1 for RMB, for a line without currency and for
    // a currency the packs table has no rate for.
    double rate = 1;
    if (!currency.isNull() && currency.asString() != "RMB") {
        db::Query packs(&ADOConnection2);
        packs.setSql("select 人民币汇率 from packs where 类别=? and 单位名称=?"_gbk,
                     {"货币种类"_gbk, currency.asString()});
        packs.open();
        if (!packs.eof() && !packs.isNull("人民币汇率"_gbk)) rate = packs.number("人民币汇率"_gbk);
    }
    q.set("人民币汇率"_gbk, rate);

    std::optional<settings::IniFile> own;
    const settings::IniFile& ini = hostSettings(own);
    // The state tested here is the one just copied from the order, so lines added to a cancelled
    // order keep that state and get no new stock date.
    if (q.isNull("id") && q.str("状态"_gbk) != "已注销"_gbk) {
        q.set("出入库日期"_gbk, text::today());
        if (auto state = OrderWriter::stockState(kind, ini.readInteger("system", "auto_crk", 0)))
            q.set("状态"_gbk, *state);
    }

    // A sub-account's shop "main:sub" is booked on the line under its main account; the
    // order row keeps the shop as the writer stored it.
    const std::string shop = order.str("店铺ID"_gbk);
    const std::size_t colon = text::findChar(shop, ":");
    if (colon != std::string::npos) q.set("店铺ID"_gbk, shop.substr(0, colon));

    // This runs before the row is stored, so a package name found in the description is already in
    // place when the after-post rule expands the package.
    if (!q.isNull("货品描述"_gbk)) {
        DescriptionParts parts = readGoodsDescription(q.str("货品描述"_gbk));
        q.set("货品描述"_gbk, parts.description);
        if (parts.colour) q.set("颜色"_gbk, *parts.colour);
        if (parts.size) q.set("尺码"_gbk, *parts.size);
        if (parts.package) q.set("套餐名称"_gbk, *parts.package);
    }

    // Once replaced, the column holds a local path instead of a web address, so posting the line
    // again does not normally start another fetch.
    if (on(ini, "xzpic", 0) && text::contains(q.str("图片"_gbk), "http"))
        q.set("图片"_gbk, cachePicture(hostFolder, q.str("图片"_gbk)));
}

bool TDataModule3::rebuildOrderRow(db::Query& orders, const db::Value& orderId, int lineRows, bool keepListed,
                                   bool inPlace) {
    std::optional<settings::IniFile> own;
    // The settings are read before the lines, and the reference stays good through the summary
    // because nothing in between asks for them again.
    const ContentsSettings& contents = contentsSettings(own);

    // Every item row of the order: the lines proper (a quantity, not a component row)
    // rebuild the row; the order numbers of all of them tell which listed orders have goods.
    db::Query lines(orders.connection());
    lines.setSql("select 物流订单号,数量,性质,货品名称,货品简称,货号,规格,货品描述,数量单位,备注,重量,总金额,"
                 "客户支付邮费,优惠金额,邮费 from item where conno=?"_gbk,
                 {orderId});
    lines.open();
    std::vector<ItemLine> read;
    std::vector<std::string> rowNumbers;
    for (lines.first(); !lines.eof(); lines.next()) {
        // Collected ahead of the filter on purpose: component rows and rows without quantity must
        // count as item rows of their order when the list is rebuilt.
        rowNumbers.push_back(text::trim(lines.str("物流订单号"_gbk)));
        const db::Value& qty = lines.field("数量"_gbk);
        const db::Value& kind = lines.field("性质"_gbk);
        // A line whose 性质 is null is passed over too; the new-record rule sets an empty text
        // there, so lines appended through the item dataset do count.
        if (qty.isNull() || qty.asFloat() == 0 || kind.isNull() || kind.asString() == packageKind() ||
            kind.asString() == rawKind())
            continue;
        ItemLine l;
        l.name = lines.str("货品名称"_gbk);
        l.shortName = lines.str("货品简称"_gbk);
        l.articleNo = lines.str("货号"_gbk);
        l.model = lines.str("规格"_gbk);
        l.description = lines.str("货品描述"_gbk);
        l.unit = lines.str("数量单位"_gbk);
        l.remark = lines.str("备注"_gbk);
        l.orderNo = lines.str("物流订单号"_gbk);
        l.quantity = lines.number("数量"_gbk);
        l.weight = lines.number("重量"_gbk);
        l.total = lines.number("总金额"_gbk);
        l.buyerPostage = lines.number("客户支付邮费"_gbk);
        l.discount = lines.number("优惠金额"_gbk);
        l.postage = lines.number("邮费"_gbk);
        read.push_back(std::move(l));
    }
    lines.close();
    const OrderSummary sum = summariseLines(read, contents);

    // Re-open the order dataset so that it shows the stored rows, on the same row; a
    // statement that leaves the row out gets nothing written. A run of one order's lines
    // leaves the row to its lines alone: there the dataset, still standing on the row as
    // the writer posted it, holds it as stored.
    if (!inPlace || !orders.standsOn("id", orderId)) {
        orders.close();
        orders.open();
        if (!orders.locate("id", orderId)) return false;
    }
    orders.edit();
    try {
        orders.set("货品名称"_gbk, sum.contents);
        // An empty stored list makes the result the lines' numbers alone. If the lines carry no
        // number, the column is not written in either case.
        if (auto list = recomputedOrderList(keepListed ? orders.str("物流订单号"_gbk) : std::string(),
                                            sum.orderNumbers, rowNumbers))
            orders.set("物流订单号"_gbk, *list);
        orders.set("备注"_gbk, sum.remarks);
        orders.set("数量"_gbk, sum.quantity);
        orders.set("重量"_gbk, sum.weight);
        orders.set("优惠金额"_gbk, sum.discount);
        orders.set("总金额"_gbk, sum.total);
        // Both amounts in words are made from the value read back, so they agree with the stored
        // figure even where the column rounds.
        const double total = orders.number("总金额"_gbk); // as the column holds it
        orders.set("大写金额"_gbk, chn_moneyvalue(total, false));
        orders.set("套打大写金额"_gbk, chn_moneyvalue(total, true));
        orders.set("客户支付邮费"_gbk, sum.buyerPostage);
        orders.set("邮费"_gbk, sum.postage);
        // The count comes from the caller and may exceed the number of lines summed, as
        // recomputeOrder counts every item row, component rows included.
        orders.set("款数"_gbk, lineRows);
        // Posting runs the order dataset's before-post and after-post handlers, where the net
        // profit is worked out from the sums just set.
        orders.post();
    } catch (...) {
        // The row keeps its stored values; nothing half-set stays pending for a later post.
        orders.cancel();
        throw;
    }
    return true;
}

// Works on a query of its own, so ADOQuery1 keeps its position and any row it is editing. The
// handlers are borrowed so that the same rules apply to the post. An order id that is not in the
// table changes nothing.
void TDataModule3::recomputeOrder(long long orderId) {
    db::Query orders(&ADOConnection1);
    orders.setSql("select * from shou where id=?", {orderId});
    orders.beforePost = ADOQuery1.beforePost;
    orders.afterPost = ADOQuery1.afterPost;
    db::Query count(&ADOConnection1);
    count.setSql("select count(*) as n from item where conno=?", {orderId});
    count.open();
    // The query has not been opened yet; rebuildOrderRow does that because inPlace is left false.
    rebuildOrderRow(orders, db::Value(orderId), int(count.integer("n")), false);
}

// The module must outlive the run. Runs have to end in reverse order, since the destructor puts
// back the outer one.
TDataModule3::OrderLines::OrderLines(TDataModule3& module) : m_(module), outer_(module.lines_) {
    m_.lines_ = this;
}

// A destructor must not throw, so a failure here goes unreported; a writer that needs to know
// calls finish() first.
TDataModule3::OrderLines::~OrderLines() {
    try {
        finish();
    } catch (const std::exception&) {
        // the lines are stored; the row keeps its last stored values
    }
    m_.lines_ = outer_;
}

void TDataModule3::OrderLines::finish() {
    // Only the innermost run may rebuild. With nothing pending, as after an earlier finish(), the
    // call does nothing, so calling it twice is harmless.
    if (m_.lines_ != this || m_.pendingOrder_.isNull()) return;
    const db::Value orderId = m_.pendingOrder_;
    // Cleared before the rebuild, so that if it fails and throws, the destructor does not try the
    // same row a second time.
    m_.pendingOrder_ = db::Value();
    m_.rebuildOrderRow(m_.ADOQuery1, orderId, m_.pendingLines_, true, true);
}

// Brings the order row up to date after a stored line, at once or at the end of the run, and then
// adds the components of its package and raw material groups. Component rows leave at the top, so
// they can never lead to further expansion.
void TDataModule3::ADOQuery3AfterPost(db::Query& q) {
    const std::string nature = q.str("性质"_gbk);
    if (nature == packageKind() || nature == rawKind()) return; // a component row

    const long long lineId = q.integer("id");
    const long long conno = q.integer("conno");
    // Halves go to the even neighbour: 2.5 expands as 2, and 0.5 becomes 0, for which
    // expandCombination makes no rows.
    const long long quantity = text::roundHalfEven(q.number("数量"_gbk));
    const std::string packageGroup = q.str("套餐组"_gbk), rawGroup = q.str("原料组"_gbk);
    const std::string packageName = q.str("套餐名称"_gbk);

    const db::Value orderId = ADOQuery1.value("id");
    if (orderId.isNull()) return; // no stored order row to rebuild
    // In a run of one order's lines the row is rebuilt after the last of them; a line of
    // another order has its row rebuilt at once.
    if (lines_ && (pendingOrder_.isNull() || pendingOrder_ == orderId)) {
        pendingOrder_ = orderId;
        pendingLines_ = q.recordCount();
    } else if (!rebuildOrderRow(ADOQuery1, orderId, q.recordCount(), true)) {
        // The order dataset no longer shows the row, so there is nothing to copy the order columns
        // from and the components are not made.
        return;
    }

    // Inside a run this happens before the order row is rebuilt. That does no harm, because the
    // sums leave out component rows and the columns copied to them are not among those the rebuild
    // sets.
    if (!packageGroup.empty())
        expandCombination(ADOConnection2, ADOQuery1, conno, lineId, quantity, packageKind(), packageGroup,
                          packageName);
    if (!rawGroup.empty())
        expandCombination(ADOConnection2, ADOQuery1, conno, lineId, quantity, rawKind(), rawGroup, "");
}

} // namespace orderdb
