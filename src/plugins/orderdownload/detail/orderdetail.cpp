#include "plugins/orderdownload/detail/orderdetail.h"

#include "orderdb/datamd3.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dovrel {

using webpages::midhtml;
using webpages::midstr;

namespace {

// A number of the page (0 when the text is no number); one out of text::inNumberRange
// fails the order, naming the value and the text the page shows.
double num(std::string_view s, const char* what) {
    const double v = text::toFloatDef(webpages::nzfloat(s), 0);
    if (!text::inNumberRange(v)) {
        const std::string why = "详情页上“"_gbk + text::fromUtf8(what) + "”的值超出范围："_gbk + text::trim(s);
        throw text::UserError(why, why);
    }
    return v;
}

// The address of a further page that the order's page links to, when it is to be
// followed; a link of another form is noted and left alone.
bool followed(orderDetail& d, const std::string& url, const char* what) {
    if (url.empty()) return false;
    if (webpages::isFollowableLink(url)) return true;
    d.notes.push_back("没有打开"_gbk + text::fromUtf8(what) + "（不是完整的http或https网址）："_gbk + url);
    return false;
}

std::string after(std::string_view s, std::string_view marker) {
    std::size_t p = s.find(marker);
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p + marker.size()));
}

// The text of one item: up to the next item's marker, so that a cell the item lacks is
// never read from the item after it.
std::string_view itemBlock(std::string_view rest, std::string_view itemMarker) {
    return rest.substr(0, rest.find(itemMarker));
}

std::string removeAll(std::string_view s, std::string_view what) { return text::trim(text::replaceAll(s, what, "")); }

// The fields of "f1，...，fn" (the text with "，" appended, cut at every "，"), trimmed.
std::vector<std::string> fields(std::string_view textIn) {
    const std::string& comma = "，"_gbk;
    // The added comma closes the last field, so empty text still gives one empty field and "a，b"
    // gives two. The result is therefore never empty.
    std::string s = std::string(textIn) + comma;
    std::vector<std::string> out;
    std::size_t from = 0, p;
    while ((p = text::findChar(s, comma, from)) != std::string::npos) {
        out.push_back(text::trim(std::string_view(s).substr(from, p - from)));
        from = p + comma.size();
    }
    return out;
}

std::string join(const std::vector<std::string>& f, std::size_t first, std::size_t end) {
    std::string out;
    for (std::size_t i = first; i < end && i < f.size(); ++i) {
        if (i > first) out += "，"_gbk;
        out += f[i];
    }
    return out;
}

// The part of a page after its section marker, trimmed; without the marker, the page
// less as many bytes as the marker is long, less one (as the page has always been read).
std::string sectionPart(std::string_view page, std::string_view marker) {
    std::size_t p = page.find(marker);
    std::size_t from = p == std::string_view::npos ? marker.size() - 1 : p + marker.size();
    return from >= page.size() ? std::string() : text::trim(page.substr(from));
}

std::string statusByRules(std::string_view s, const char* const (*rules)[2], std::size_t n) {
    // The first rule whose text occurs in s decides, so the order of a table matters when a status
    // holds two of the texts. No match gives an empty status.
    for (std::size_t i = 0; i < n; ++i)
        if (text::contains(s, text::fromUtf8(rules[i][0]))) return text::fromUtf8(rules[i][1]);
    return {};
}

bool blank(std::string_view s) { return text::trim(s).empty(); }

// Item state rules shared by both kinds: a refund turns the order into a refund order
// (unless it is closed); a cancelled or closed item is skipped.
bool acceptItem(std::string_view status, std::string& orderStatus) {
    // This comes before the skip below, so an item marked both 退款 and 关闭 turns the order into a
    // refund order although the item itself is dropped.
    if (text::contains(status, "退款"_gbk) && orderStatus != "交易关闭"_gbk) orderStatus = "退款中的订单"_gbk;
    return !(text::trim(status) == "已取消"_gbk || text::contains(status, "关闭"_gbk));
}

// A new item of the order, numbered by the rule of both kinds: the first item read
// replaces the blank items of the page summary and takes the order's number, each later
// one is numbered "-1", "-2", ... in the order read. first says which it was.
detailItem startItem(orderDetail& d, const std::string& number, int& further, bool& first) {
    // all_of is also true for an empty list, the state both readers start from. With order number
    // 500, three accepted items that have titles become 500, 500-1 and 500-2.
    first = std::all_of(d.items.begin(), d.items.end(), [](const detailItem& i) { return blank(i.title); });
    if (first) d.items.clear();
    else ++further;
    detailItem it;
    it.itemOrderNumber = first ? number : number + "-" + std::to_string(further);
    return it;
}

void placeAddress(orderDetail& d) {
    d.city = orderdb::splitAddressByBlanks(d.address, "cs");
    d.province = orderdb::splitAddressByBlanks(d.address, "sf");
    d.district = orderdb::splitAddressByBlanks(d.address, "qy");
}

} // namespace

Consignee splitChangedAddress(std::string_view textIn) {
    Consignee c;
    std::vector<std::string> f = fields(textIn);
    const std::size_t n = f.size();
    if (n > 0) c.name = f[0];
    if (n > 1) {
        if (text::contains(f[1], "-")) c.phone = f[1];
        else c.mobile = f[1];
    }
    std::size_t addressFrom = 2;
    if (n > 2 && !webpages::nzyb(text::replaceAll(f[2], "-", "")).empty()) {
        c.phone = f[2];
        addressFrom = 3;
    }
    // The last field is the postcode, so the address ends before it. For "A，138，East
    // Road，Hall，310000" the third field is no number, addressFrom stays 2, and the address is
    // "East Road，Hall".
    if (n > 0) c.address = join(f, addressFrom, n - 1);
    if (n > 0) c.postcode = f[n - 1];
    return c;
}

Consignee splitAddress(std::string_view textIn) {
    Consignee c;
    std::vector<std::string> f = fields(textIn);
    const std::size_t n = f.size();
    if (n > 0) c.name = f[0];
    if (n > 1) c.mobile = f[1];
    if (n > 2) c.phone = f[2];
    // An empty phone field still counts: "A，138，，East Road，310000" has five fields, so the address
    // is f[3] alone and the postcode f[4].
    if (n > 0) c.address = join(f, 3, n - 1);
    if (n > 0) c.postcode = f[n - 1];
    return c;
}

void splitContact(std::string_view textIn, std::string& mobile, std::string& phone) {
    std::string t = text::trim(textIn);
    std::size_t p = t.find(' ');
    if (p == std::string::npos) {
        mobile = t;
        return;
    }
    mobile = text::trim(t.substr(0, p));
    phone = text::trim(t.substr(p + 1));
}

std::string tradeOrderStatus(std::string_view s) {
    static const char* const rules[][2] = {{"买家已付款", "买家已付款"}, {"卖家已发货", "卖家已发货"},
                                           {"交易成功", "交易成功"},     {"交易关闭", "交易关闭"},
                                           {"等待付款", "等待买家付款"}, {"买家已确认", "货到付款的订单"}};
    return statusByRules(s, rules, std::size(rules));
}

// The texts searched for are partly shorter than on a trade page, but the results are the same six
// names, so acceptItem and writeItems can compare with 交易关闭 for either kind.
std::string supplierOrderStatus(std::string_view s) {
    static const char* const rules[][2] = {{"已付款", "买家已付款"}, {"已发货", "卖家已发货"},
                                           {"交易成功", "交易成功"}, {"交易关闭", "交易关闭"},
                                           {"等待付款", "等待买家付款"}, {"已确认", "货到付款的订单"}};
    return statusByRules(s, rules, std::size(rules));
}

std::string mainAccount(std::string_view box) {
    std::size_t p = box.find(':');
    return text::trim(box.substr(0, p));
}

long long toCents(double amount) {
    if (!text::inNumberRange(amount)) { // also NaN and the infinities
        const std::string why = "金额超出范围："_gbk + text::formatNumber(amount);
        throw text::UserError(why, why);
    }
    // The amount's decimal value (15 significant digits) rounded at its cents.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", std::fabs(amount));
    std::string s = buf;
    long long cents;
    if (s.find_first_of("eE") != std::string::npos) {
        cents = std::llround(std::fabs(amount) * 100.0);
    } else {
        std::size_t dot = s.find('.');
        std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
        frac += "000";
        cents = std::stoll(whole) * 100 + (frac[0] - '0') * 10 + (frac[1] - '0') + (frac[2] >= '5' ? 1 : 0);
    }
    return amount < 0 ? -cents : cents;
}

double roundMoney(double amount) { return double(toCents(amount)) / 100.0; }

namespace {

// Where a detail page's items stand: the marker that starts each item's block, the
// marker of its description, and the markers of its title, price and quantity.
struct ItemMarkers {
    std::string_view item, desc;
    std::string_view titleBegin, titleEnd;
    std::string_view priceEnd;
    std::string_view quantityBegin, quantityEnd;
};

const ItemMarkers tradeItems = {"<tr class=\"order-item\">", "<div class=\"desc\">", "target=\"_blank\"", "</a>",
                                "<", "class=\"num\">", "<"};
const ItemMarkers supplierItems = {"<li class=\"pic\">", "<li class=\"desc\">", "title=\"", "\"",
                                   "</li>", "<li class=\"num\">", "</li>"};

std::string itemTitle(std::string_view block, const ItemMarkers& m) {
    std::string title = midstr(block, m.desc, m.titleBegin, m.titleEnd);
    // A link's title: what follows the end of its tag.
    if (m.titleEnd == "</a>")
        if (std::size_t gt = title.find('>'); gt != std::string::npos) title = text::trim(title.substr(gt + 1));
    return title;
}
double itemPrice(std::string_view block, const ItemMarkers& m) {
    return num(midstr(block, m.desc, "class=\"price\">", m.priceEnd), "单价");
}
double itemQuantity(std::string_view block, const ItemMarkers& m) {
    return num(midstr(block, m.desc, m.quantityBegin, m.quantityEnd), "数量");
}

// The items of a part of a detail page, block by block: each block whose status the order
// takes starts the order's next item (its title read), which read completes from the
// block (given its status and whether it is the order's first item); the item is added.
template <typename Read>
void readItems(orderDetail& d, std::string part, const ItemMarkers& m, const std::string& number, Read&& read) {
    int further = 0;
    while (part.find(m.item) != std::string::npos) {
        part = text::trim(after(part, m.item));
        const std::string_view block = itemBlock(part, m.item);
        const std::string status = midstr(block, m.desc, "class=\"status\">", "</td>");
        if (!acceptItem(status, d.orderStatus)) continue;
        bool first = false;
        detailItem it = startItem(d, number, further, first);
        it.title = itemTitle(block, m);
        read(block, status, first, it);
        d.items.push_back(std::move(it));
    }
}

} // namespace

DetailReader::DetailReader(PageFetcher fetch, ReaderOptions options, std::function<bool(const std::string&)> libraryHolds)
    : fetch_(std::move(fetch)), options_(std::move(options)), libraryHolds_(std::move(libraryHolds)) {}

orderDetail DetailReader::readTrade(std::string_view page, const std::string& orderId) {
    orderDetail d;
    d.trackingNumber = removeAll(midstr(page, "运单号："_gbk, "<td>", "<"), "—"_gbk);
    d.nick = midstr(page, "昵称："_gbk, "class=\"nickname\">", "<");
    d.payTime = midstr(page, "付款时间："_gbk, "class=\"pay-time\">", "</span>");
    if (d.payTime.size() < 8) d.payTime = midstr(page, "成交时间："_gbk, "class=\"trade-time\">", "</span>");
    d.sellerMemo = removeAll(removeAll(midstr(page, "<div class=\"bz\"", ">", "</div>"), "备注："_gbk), "备忘："_gbk);
    d.shopAccount = mainAccount(options_.shopAccount);
    d.shippingMethod = midstr(page, "运送方式："_gbk, "<td>", "</td>");
    d.orderStatus = tradeOrderStatus(midstr(page, "当前订单状态："_gbk, "class=\"wait\">", "</span>"));

    const std::string info = sectionPart(page, "<a name=\"tab0\">订单信息</a>"_gbk);
    const std::string changed = midstr(info, "新收货地址："_gbk, "<td>", "</td>");
    d.changedAddress = !changed.empty();
    Consignee c = changed.empty() ? splitAddress(midstr(info, "收货地址："_gbk, "<td>", "</td>")) : splitChangedAddress(changed);
    d.name = c.name;
    d.mobile = c.mobile;
    d.phone = c.phone;
    d.address = c.address;
    d.postcode = c.postcode;
    placeAddress(d);

    const ItemMarkers& m = tradeItems;
    const std::string buyerMessage = midstr(info, "买家留言："_gbk, "<td>", "</td");
    const double postage = num(midstr(page, "td class=\"post-fee\"", "<span>", "</span>"), "运费");
    const double serviceFee = num(midstr(page, "买家服务费:"_gbk, "<span>", "</span>"), "买家服务费");
    readItems(d, info, m, orderId, [&](std::string_view block, const std::string& status, bool first, detailItem& it) {
        if (options_.xzhpid) {
            const std::string itemUrl = midhtml(block, "class=\"pic s50\">", "href=\"", "\"");
            if (followed(d, itemUrl, "宝贝页面")) it.goodsId = fetch_.goodsId(itemUrl);
        }
        it.pictureUrl = midhtml(block, "class=\"pic s50\">", "src=\"", "\"");
        it.price = itemPrice(block, m);

        // An empty goods id names no goods: there is no edit page to read for it.
        if (options_.xzhhbm && !it.goodsId.empty() && (options_.mcxzhhbm || !libraryHolds_(it.goodsId))) {
            const std::string edit = fetch_.headUpTo(webpages::itemEditPageUrl(it.goodsId), "宝贝数量："_gbk);
            it.merchantCode = midstr(edit, "商家编码："_gbk, "value=\"", "\"");
            it.articleNumber = midstr(edit, "货号："_gbk, "value=\"", "\"");
            if (it.articleNumber.empty()) it.articleNumber = midstr(edit, "ISBN编号："_gbk, "value=\"", "\"");
        }

        const bool refunded = text::contains(status, "退款"_gbk);
        double refund = 0;
        if (refunded) {
            const std::string refundUrl = midhtml(block, "<td class=\"status\">", "href=\"", "\"");
            if (followed(d, refundUrl, "退款页面"))
                refund = num(midstr(fetch_.download(refundUrl), "退还给买家的金额："_gbk, "<em>", "</em>"), "退款金额");
            d.refundTotal += refund;
        }

        std::string dt = midstr(block, "class=\"desc\">", "class=\"discount\">", "</td>");
        dt = removeAll(dt, "卖家优惠"_gbk);
        dt = removeAll(dt, "元"_gbk);
        dt = removeAll(dt, "·"_gbk);
        dt = text::trim(text::replaceAll(dt, "无优惠"_gbk, "0"));
        dt = removeAll(dt, "减"_gbk);
        const double disc = num(dt, "优惠");
        const double shown = itemQuantity(block, m);
        if (!refunded) {
            it.quantity = shown;
            it.discount = disc != 0 ? Discount::of(-disc) : Discount::share(it.price * it.quantity);
        } else {
            const double r = first ? d.refundTotal : refund;
            const double left = it.price * shown - r;
            it.discount = disc != 0 ? Discount::of(-disc - r) : Discount::share(left);
            // Fully refunded when what is left is no cent: floating-point noise is not a cent.
            it.quantity = toCents(left) == 0 ? 0 : shown;
        }

        if (first) {
            it.postage = postage + serviceFee;
            it.buyerMessage = buyerMessage;
        }

        const std::string_view statusCell = "<td class=\"status\">";
        std::size_t sc = block.find(statusCell);
        const std::string_view dblock = sc == std::string_view::npos ? block : block.substr(0, sc + statusCell.size());
        const bool hasMisc = text::contains(dblock, "div class=\"misc\""), hasProps = text::contains(dblock, "class=\"props\"");
        if (hasMisc || hasProps) {
            std::string ds;
            if (hasMisc) ds = text::trim(midstr(dblock, "div class=\"misc\"", ">", "</div>"));
            if (hasProps) {
                std::string props = midstr(dblock, "class=\"props\"", ">", "</div>");
                ds = ds.empty() ? text::trim(props) : text::trim(ds + " " + props);
            }
            if (!text::contains(ds, " 颜色:"_gbk)) ds = text::trim(text::replaceAll(ds, "颜色:"_gbk, " 颜色:"_gbk));
            it.description = ds;
        }

        if (first) d.goodsValue = it.postage + it.price * it.quantity;
        else d.goodsValue += it.price * shown;
    });

    // What the buyer paid, read from what the items leave of the order-info part.
    std::size_t last = info.rfind(m.item);
    const std::string_view rest =
        last == std::string::npos ? std::string_view(info) : std::string_view(info).substr(last + m.item.size());
    d.paidTotal = num(midstr(rest, "收款："_gbk, ">", "<"), "收款") + serviceFee;
    return d;
}

orderDetail DetailReader::readSupplier(std::string_view page) {
    orderDetail d;
    d.distribution = true;
    d.trackingNumber = removeAll(midstr(page, "运单号："_gbk, "<td>", "<"), "—"_gbk);
    const std::string number = midstr(page, "订单编号："_gbk, "</th>", "</td>");
    d.nick = "卖家ID:"_gbk + midstr(page, "分销商商名称："_gbk, "<em>", "</em>");
    d.payTime = midstr(page, "付款时间："_gbk, "</th>", "</tr>");
    if (d.payTime.size() < 8) d.payTime = midstr(page, "成交时间："_gbk, "</th>", "</tr>");
    d.sellerMemo = midstr(page, "我的备注："_gbk, "</label>", "</textarea>");
    d.shopAccount = mainAccount(options_.shopAccount);
    d.shippingMethod = midstr(page, "送货方式："_gbk, "</span>", "</li>");
    d.orderStatus = supplierOrderStatus(midstr(page, "当前采购单状态"_gbk, "："_gbk, "</p>"));

    const std::string part0 = sectionPart(page, "<span>采购单信息</span>"_gbk);
    d.address = midstr(part0, "收货地址："_gbk, "<td>", "</td>");
    placeAddress(d);
    d.name = midstr(part0, "联系人姓名："_gbk, "<td>", "</td>");
    splitContact(midstr(part0, "联系电话："_gbk, "<td>", "</td>"), d.mobile, d.phone);
    d.postcode = midstr(part0, "邮政编码："_gbk, "<td>", "</td>");
    std::string message = midstr(part0, "<td class=\"cell-log\"", ">", "</td>");
    if (message == "没有留言"_gbk) message.clear();

    const ItemMarkers& m = supplierItems;
    readItems(d, part0, m, number, [&](std::string_view block, const std::string&, bool first, detailItem& it) {
        it.price = itemPrice(block, m);
        it.quantity = itemQuantity(block, m);
        if (first) {
            // The express fee shown in the item's own block.
            it.postage = num(midstr(block, "<span class=\"ex-weaken-gray\">", "快递:"_gbk, "</span>"), "快递费");
            it.buyerMessage = message;
        }
        it.description = text::trim(text::replaceAll(midstr(block, m.desc, "<br/>", "<span>"), "，"_gbk, " "));
        it.merchantCode = midstr(block, m.desc, "商家编码："_gbk, "</span>");
    });
    return d;
}

} // namespace dovrel
