#include "market/market.h"

#include "platform/http/fetch.h"
#include "loopback/loopback.h"
#include "platform/http/url.h"
#include "platform/text/text.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace market {

namespace {

// Pages are written in UTF-8 here and sent in GBK; data texts are GBK.
std::string u(const std::string& gbk) { return text::toUtf8(gbk); }

// Turns a GBK data text into UTF-8 that can stand in markup. A single quote passes unchanged, so
// attribute values built around the result need double quotes.
std::string esc(const std::string& gbk) {
    std::string out;
    for (char c : u(gbk)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Takes title and body as finished UTF-8 markup and escapes neither. The whole page is converted
// to GBK in one go here, so a GBK text has to pass through u or esc before it is joined to the
// body.
std::string page(const std::string& title, const std::string& body) {
    return text::fromUtf8("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
                          "<title>" + title + "</title></head>\r\n<body>\r\n" + body + "\r\n</body></html>\r\n");
}

// Page sizes handed to Paging: the first for the three order lists, the second for the goods list.
constexpr int ordersPerPage = 15;
constexpr int goodsPerPage = 20;

// An answer set by the caller for one path. A redirect that is not empty wins over the body; a
// slice of 0 sends the body at once, and only a sliced body uses delayMs.
struct Raw {
    std::string body;
    std::string contentType;
    std::size_t slice = 0;
    int delayMs = 0;
    std::string redirect;
};

// Taken from the request line as sent, because the parsed parameters are already decoded and split
// at each "&".
std::string rawQuery(const httplib::Request& req) {
    auto q = req.target.find('?');
    return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// The value of redirectURL: everything after it, as the suite appends it unencoded
// (a query mark inside it arrives as %3F).
std::string rawRedirect(const httplib::Request& req) {
    std::string q = rawQuery(req);
    auto p = q.find("redirectURL=");
    if (p == std::string::npos) return {};
    return text::replaceAll(text::replaceAll(q.substr(p + 12), "%3F", "?"), "%3f", "?");
}

// An address put into a query: its query mark as %3F, which the server reads as one.
std::string inQuery(const std::string& url) { return text::replaceAll(url, "?", "%3F"); }

// A parameter that is missing and one that is sent empty look the same to the callers, so a blank
// search field filters nothing.
std::string param(const httplib::Request& req, const char* key) {
    return req.has_param(key) ? req.get_param_value(key) : std::string();
}

int intParam(const httplib::Request& req, const char* key, int def) {
    return static_cast<int>(text::toIntDef(param(req, key), def));
}

// The page of a list that a request asks for: page count, current page, its first and
// end index.
struct Paging {
    int pages, current, first, end;
    Paging(const httplib::Request& req, std::size_t count, int perPage) {
        // Rounds up, and gives an empty list one page. With 32 orders at 15 a page, (32 + 14) / 15
        // makes 3 pages; a request for page 9 is clamped to 3 and gets first 30 and end 32. With
        // no orders, first and end are both 0, so the callers' loops do not run.
        pages = std::max(1, (static_cast<int>(count) + perPage - 1) / perPage);
        current = std::clamp(intParam(req, "page", 1), 1, pages);
        first = (current - 1) * perPage;
        end = std::min<int>(static_cast<int>(count), current * perPage);
    }
};

} // namespace

// Builds one account, three orders and three goods. Fields not set here keep the defaults of their
// structs.
DataSet DataSet::sample() {
    DataSet d;
    d.accounts.push_back({"seller", "secret"});
    for (int i = 0; i < 3; ++i) {
        Order o;
        o.id = std::to_string(1000000001 + i);
        o.buyerNick = "buyer" + std::to_string(i + 1);
        o.name = "张三"_gbk;
        o.mobile = "13800000000";
        o.phone = "010-12345678";
        o.address = "北京 北京市 海淀区 中关村大街1号"_gbk;
        o.postcode = "100080";
        o.flag = i;
        Item it;
        it.title = "测试宝贝"_gbk + std::to_string(i + 1);
        // The same ids are given to the goods below, so the item of order 1000000002 leads to the
        // goods 12345678902 and its picture and pages.
        it.goodsId = std::to_string(12345678901LL + i);
        it.props = "颜色:红色"_gbk;
        o.items.push_back(it);
        d.orders.push_back(o);
    }
    for (int i = 0; i < 3; ++i) {
        Goods g;
        g.id = std::to_string(12345678901LL + i);
        g.title = "测试宝贝"_gbk + std::to_string(i + 1);
        g.merchantCode = "MC" + std::to_string(i + 1);
        g.articleNumber = "HH" + std::to_string(i + 1);
        d.goods.push_back(g);
    }
    return d;
}

struct Market::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;

    mutable std::mutex mutex;
    DataSet data;
    std::vector<LoggedRequest> log;
    std::vector<Shipment> shipped;
    std::atomic<bool> stopping{false};
    std::map<std::string, std::string> sessions; // token -> nick
    std::map<std::string, int> listPagesOf;      // token -> list pages served
    std::map<std::string, int> failures;         // account -> refused logins in a row
    // Keyed by path without the query, so one entry answers every query sent to that path.
    std::map<std::string, Raw> raw;
    std::mt19937_64 rng{std::random_device{}()};

    // ---- helpers (mutex held) ----

    // The token of the request's live session, empty without one.
    std::string tokenOf(const httplib::Request& req) const {
        std::string cookies = req.get_header_value("Cookie");
        for (const std::string& part : text::split(cookies, ';')) {
            std::string c = text::trim(part);
            if (text::startsWith(c, "sess=") && sessions.count(c.substr(5))) return c.substr(5);
        }
        return {};
    }

    static bool isListPage(const std::string& path) {
        return path == "/trade/itemlist/list_sold_items.htm" || path == "/supplier/order/order_list.htm" ||
               path == "/trade/order_list_new.htm" || path == "/auction/goods/goods_on_sale.htm";
    }

    // The nick of the request's session; a session past its list pages ends here.
    std::string sessionNick(const httplib::Request& req) {
        const std::string token = tokenOf(req);
        if (token.empty()) return {};
        if (data.sessionListPages > 0 && isListPage(req.path) && ++listPagesOf[token] > data.sessionListPages) {
            sessions.erase(token);
            listPagesOf.erase(token);
            return {};
        }
        return sessions.at(token);
    }

    // Built from the Host header, so absolute links and redirects lead back to the address the
    // client itself used, whatever port was taken.
    static std::string base(const httplib::Request& req) { return "http://" + req.get_header_value("Host"); }

    std::string itemHost() const { return "item.market.localhost:" + std::to_string(port); }
    std::string refundHost() const { return "refund.market.localhost:" + std::to_string(port); }
    // Where the item and refund pages are linked to.
    std::string itemBase(const httplib::Request& req) const {
        return data.ownItemHosts ? "http://" + itemHost() : base(req);
    }
    std::string refundBase(const httplib::Request& req) const {
        return data.ownItemHosts ? "http://" + refundHost() : base(req);
    }

    // The pointer leads into data.orders and holds only while the mutex is held, as setData
    // replaces the whole vector. Null when no order has the id, which the routes in handle answer
    // with a page of their own.
    Order* findOrder(const std::string& id) {
        for (Order& o : data.orders)
            if (o.id == id) return &o;
        return nullptr;
    }
    const Goods* findGoods(const std::string& id) const {
        for (const Goods& g : data.goods)
            if (g.id == id) return &g;
        return nullptr;
    }

    // Goods without a picture get an address under /img/, which handle answers for any name and
    // without a login. The result is not escaped; the callers do that.
    std::string pictureOf(const httplib::Request& req, const std::string& pic, const std::string& id) const {
        return pic.empty() ? base(req) + "/img/goods_" + id + ".jpg" : pic;
    }

    // The pager of a list: page links with changePage, the current one "selected",
    // "显示更多页码" while only the first five of many are shown, and "下一页".
    std::string pager(const httplib::Request& req, int pages, int current) const {
        bool more = param(req, "more") == "1";
        std::vector<std::pair<std::string, std::string>> keep;
        for (const auto& [k, v] : req.params)
            if (k != "page" && k != "lx" && k != "lb" && k != "more") keep.emplace_back(k, v);
        auto link = [&](int p, bool showAll) {
            auto q = keep;
            q.emplace_back("page", std::to_string(p));
            if (showAll) q.emplace_back("more", "1");
            return esc(req.path + "?" + http::formQuery(q));
        };
        std::string h = "<div class=\"pager\">";
        int shown = pages > 5 && !more ? 5 : pages;
        for (int p = 1; p <= shown; ++p) {
            h += "<a href=\"" + link(p, more) + "\" onclick=\"return changePage(" + std::to_string(p) + ")\"";
            if (p == current) h += " class=\"selected\"";
            h += ">" + std::to_string(p) + "</a> ";
        }
        if (shown < pages || data.moreLinkStays) h += "<a href=\"" + link(current, true) + "\" class=\"more\">显示更多页码</a> ";
        if (current < pages) h += "<a href=\"" + link(current + 1, more) + "\" class=\"next\">下一页</a>";
        else if (data.lastPageNext == DataSet::LastPageNext::disabled)
            h += "<a href=\"javascript:void(0)\" class=\"next next-disabled\">下一页</a>";
        else if (data.lastPageNext == DataSet::LastPageNext::samePage)
            h += "<a href=\"" + link(current, more) + "\" class=\"next\">下一页</a>";
        return h + "</div>";
    }

    static bool statusMatches(const Order& o, int au) {
        static const char* const words[] = {"", "等待", "买家已付款", "卖家已发货", "交易成功", "交易关闭", "买家已确认", "退款"};
        // State 0 and numbers outside the table mean no filter, and the check also keeps the index
        // into words in range.
        if (au <= 0 || au > 7) return true;
        // A refund is a matter of single items: one item with such a status is enough, whatever
        // the status of the order says.
        if (au == 7)
            return std::any_of(o.items.begin(), o.items.end(),
                               [](const Item& i) { return text::contains(i.status, "退款"_gbk); });
        // A part of the status is enough. State 3, for one, finds the orders that consignPost has
        // marked as sent.
        return text::contains(o.status, text::fromUtf8(words[au]));
    }

    // Brings a time to its day, so "2011/08/05 12:30:00" becomes "2011-08-05". Days in this form
    // can be compared as plain text, provided that month and day have two digits.
    static std::string dayOf(const std::string& t) {
        std::string d = text::replaceAll(text::trim(t), "/", "-");
        return d.substr(0, 10);
    }

    // The search behind all three order lists; the distribution flag decides which kind of order a
    // list can show at all. The conditions must all hold, nick and number have to match in full,
    // and the orders keep the sequence of the data. The pointers returned are good only while the
    // mutex is held.
    std::vector<const Order*> searchOrders(const httplib::Request& req, bool distribution) const {
        std::string nick = text::trim(param(req, "_fmt.q._0.b"));
        std::string number = text::trim(param(req, "_fmt.q._0.bizorder"));
        std::string buyer = text::trim(param(req, "buyerNick"));
        int au = intParam(req, "_fmt.q._0.au", 0);
        std::string from = dayOf(param(req, "bizOrderDateBegin"));
        std::string to = dayOf(param(req, "bizOrderDateEnd"));
        std::vector<const Order*> out;
        for (const Order& o : data.orders) {
            if (o.distribution != distribution) continue;
            if (!nick.empty() && o.buyerNick != nick) continue;
            if (!buyer.empty() && o.buyerNick != buyer) continue;
            if (!number.empty() && o.id != number) continue;
            if (!statusMatches(o, au)) continue;
            std::string day = dayOf(o.created);
            // A bound counts only when it is a full date of ten characters; a blank or shorter one
            // is ignored. Both end days are included: from 2011-08-05 to 2011-08-05 finds the
            // orders of that one day. The hour and minute fields of the form play no part.
            if (from.size() == 10 && day < from) continue;
            if (to.size() == 10 && day > to) continue;
            out.push_back(&o);
        }
        return out;
    }

    // Heads the list pages and the other pages of a logged-in seller, and offers the logout link.
    std::string nickBar(const std::string& nick) const {
        return "<div class=\"site-nav\">您好，<span class=\"user-nick\">" + esc(nick) + "</span> <a href=\"/member/logout.jhtml\">退出</a></div>\r\n";
    }

    // Numbers 0 to n - 1 as choices, with none marked when selected lies outside them.
    static std::string options(int n, int selected) {
        std::string h;
        for (int i = 0; i < n; ++i)
            h += "<option value=\"" + std::to_string(i) + "\"" + (i == selected ? " selected" : "") + ">" +
                 std::to_string(i) + "</option>";
        return h;
    }

    // ---- pages ----

    std::string loginPage(const httplib::Request& req) const {
        // The message follows the err number that loginPost puts into its redirect; without one
        // the form comes up plain. The address to go to after the login travels on in the hidden
        // field, so it survives a refused attempt.
        std::string err;
        if (param(req, "err") == "1") err = "<p class=\"error\">您输入的密码和账户名不匹配，请重新输入。</p>";
        if (param(req, "err") == "2") err = "<p class=\"error\">为了您的帐户安全，请输入校验码。</p>";
        return page("用户登录",
                    err + "<form id=\"J_StaticForm\" method=\"post\" action=\"/member/login.jhtml\">\r\n"
                          "<label>账户名：</label><input type=\"text\" name=\"TPL_username\" id=\"TPL_username\" value=\"\">\r\n"
                          "<label>密码：</label><input type=\"password\" name=\"TPL_password\" id=\"TPL_password\" value=\"\">\r\n"
                          "<input type=\"hidden\" name=\"redirectURL\" value=\"" + esc(rawRedirect(req)) + "\">\r\n"
                          "<button type=\"submit\" id=\"J_SubmitStatic\">登 录</button>\r\n</form>\r\n"
                          "<form id=\"J_QuickForm\" method=\"post\" action=\"/member/quick_login.jhtml\"><input type=\"hidden\" name=\"q\" value=\"1\"></form>");
    }

    void loginPost(const httplib::Request& req, httplib::Response& res) {
        std::string user = param(req, "TPL_username");
        std::string pass = param(req, "TPL_password");
        std::string target = param(req, "redirectURL");
        // Nick and password must belong to the same account; user and pass are compared as the
        // form sent them, without trimming.
        bool ok = std::any_of(data.accounts.begin(), data.accounts.end(),
                              [&](const Account& a) { return a.nick == user && a.password == pass; });
        if (!ok) {
            // Counts refusals in a row for each name, including names with no account. With
            // failuresBeforeCheckCode at 3, the first two refusals give err=1 and the third gives
            // err=2. The count only picks the message: the right password still logs in, and
            // clears it.
            int n = ++failures[user];
            // The err number has to stand before redirectURL, since rawRedirect takes all that
            // follows redirectURL= as the address.
            res.set_redirect("/member/login.jhtml?err=" + std::string(n >= data.failuresBeforeCheckCode ? "2" : "1") +
                             "&redirectURL=" + inQuery(target));
            return;
        }
        failures.erase(user);
        // A new token for each login, so one account can hold several sessions side by side.
        std::string token = std::to_string(rng());
        sessions[token] = user;
        res.set_header("Set-Cookie", "sess=" + token + "; Path=/");
        res.set_redirect(target.empty() ? base(req) + "/myseller/seller_home.htm" : target);
    }

    std::string listForm(const httplib::Request& req) const {
        std::string h = "<form id=\"queryConditionForm\" name=\"queryConditionForm\" method=\"get\" action=\"/trade/itemlist/list_sold_items.htm\">\r\n";
        // Each field is filled with the value of the request being answered, so the form shows the
        // search that led to the list and can be sent again with one condition changed.
        auto input = [&](const char* name) {
            return std::string("<input type=\"text\" name=\"") + name + "\" id=\"" + name + "\" value=\"" + esc(param(req, name)) + "\">\r\n";
        };
        h += "成交时间：" + input("bizOrderDateBegin") + "<select name=\"bizOrderHourBegin\">" +
             options(24, intParam(req, "bizOrderHourBegin", 0)) + "</select>" + input("bizOrderMinBegin") + " 到 " +
             input("bizOrderDateEnd") + "<select name=\"bizOrderHourEnd\">" + options(24, intParam(req, "bizOrderHourEnd", 0)) +
             "</select>" + input("bizOrderMinEnd");
        h += "买家昵称：" + input("_fmt.q._0.b") + "订单编号：" + input("_fmt.q._0.bizorder");
        static const char* const states[] = {"全部", "等待买家付款", "买家已付款", "卖家已发货", "交易成功", "交易关闭", "货到付款", "退款中的订单"};
        h += "交易状态：<select name=\"_fmt.q._0.au\">";
        // Read the same way as in searchOrders, so the state shown as selected is the one that was
        // asked for.
        int au = intParam(req, "_fmt.q._0.au", 0);
        for (int i = 0; i < 8; ++i)
            h += "<option value=\"" + std::to_string(i) + "\"" + (i == au ? " selected" : "") + ">" + states[i] + "</option>";
        h += "</select>\r\n<button type=\"submit\" id=\"J_SearchOrders\" class=\"btn-search\">搜索订单</button>\r\n</form>\r\n";
        return h;
    }

    // Two table bodies for each order, the head with the check box, number, nick and flag, and the
    // body with the items and the status. Distribution orders are left out here and appear on the
    // supplier list.
    std::string soldItemsPage(const httplib::Request& req, const std::string& nick) const {
        auto orders = searchOrders(req, false);
        const Paging pg(req, orders.size(), ordersPerPage);
        const int pages = pg.pages, current = pg.current;
        std::string h = nickBar(nick) + listForm(req) + "<table class=\"bought-table\">\r\n";
        // Paging has clamped both ends to the number of orders found, so the index is always
        // valid.
        for (int i = pg.first; i < pg.end; ++i) {
            const Order& o = *orders[i];
            h += "<tbody class=\"order-hd\"><tr><td><input type=\"checkbox\" value=\"" + esc(o.id) +
                 "\" name=\"biz_order_id\"> <span class=\"order-number\">订单号：" + esc(o.id) + "</span> <span class=\"nick\">" +
                 esc(o.buyerNick) + "</span> <img src=\"/img/op_memo_" + std::to_string(o.flag) + ".png\"></td></tr></tbody>\r\n";
            h += "<tbody class=\"order-bd\"><tr><td class=\"sub-title\">子订单list</td></tr>";
            for (const Item& it : o.items) h += "<tr><td>" + esc(it.title) + "</td><td>" + esc(it.price) + "</td></tr>";
            h += "<tr><td>" + esc(o.status) + "</td></tr></tbody>\r\n";
        }
        h += "</table>\r\n" + pager(req, pages, current);
        return page("已卖出的宝贝", h);
    }

    // The distribution orders, by the same search and paging as the sold items. The form sends
    // only the order number, but the pager keeps any other condition that came with the request.
    std::string supplierListPage(const httplib::Request& req, const std::string& nick) const {
        auto orders = searchOrders(req, true);
        const Paging pg(req, orders.size(), ordersPerPage);
        const int pages = pg.pages, current = pg.current;
        std::string h = nickBar(nick) +
                        "<form id=\"queryForm\" name=\"queryForm\" method=\"get\" action=\"/supplier/order/order_list.htm\">"
                        "采购单号：<input type=\"text\" name=\"_fmt.q._0.bizorder\" value=\"" + esc(param(req, "_fmt.q._0.bizorder")) +
                        "\"> <input type=\"submit\" id=\"submitNameId\" class=\"small-btn\" value=\"搜索\"></form>\r\n";
        for (int i = pg.first; i < pg.end; ++i) {
            const Order& o = *orders[i];
            h += "<div class=\"dis\"><span><input type=\"checkbox\" value=\"" + esc(o.id) + "\" name=\"orderId\"></span> 采购单号：" +
                 esc(o.id) + " <img src=\"/img/op_memo_" + std::to_string(o.flag) + ".png\"> " + esc(o.distributor) + "</div>\r\n";
        }
        h += pager(req, pages, current);
        return page("采购单管理", h);
    }

    std::string newListPage(const httplib::Request& req, const std::string& nick) const {
        auto orders = searchOrders(req, false);
        const Paging pg(req, orders.size(), ordersPerPage);
        const int pages = pg.pages, current = pg.current;
        std::string h = nickBar(nick) +
                        "<form name=\"form1\" id=\"form1\" method=\"get\" action=\"/trade/order_list_new.htm\">买家昵称："
                        "<input type=\"text\" name=\"buyerNick\" value=\"" + esc(param(req, "buyerNick")) +
                        "\"> <input type=\"submit\" class=\"search\" value=\"搜索\"></form>\r\n<table class=\"order-list\">\r\n";
        for (int i = pg.first; i < pg.end; ++i) {
            const Order& o = *orders[i];
            h += "<tbody class=\"trigger J_Trigger\"><tr><td><input type=\"checkbox\" value=\"" + esc(o.id) +
                 "\" name=\"orderId\"> <span class=\"order-number\">订单编号：" + esc(o.id) + "</span></td><td>";
            // The link to the consign page is offered only while an order is unsent; after
            // consignPost has marked it as shipped, plain text takes its place.
            h += o.shipped ? "<span>重新发货</span>" : "<a href=\"/trade/consign.htm?trade_id=" + esc(o.id) + "\">发货</a>";
            h += "</td></tr></tbody>\r\n";
        }
        h += "</table>\r\n" + pager(req, pages, current);
        return page("已卖出的宝贝", h);
    }

    // What a trade order's buyer paid: the items at their prices less the seller's
    // discounts ("... 5 元"), plus postage.
    static std::string paidOf(const Order& o) {
        // Each item adds price times quantity less its discount. An item at 20.00 taken twice, a
        // discount text of "5 元" and postage of 10 make 10 + 40 - 5, shown as "45.00".
        double sum = text::toFloatDef(o.postFee, 0);
        for (const Item& it : o.items) {
            std::string d;
            // Keeps digits and points only, so the text has to hold a single number; "5.50 元" is
            // read as 5.50, and a text without digits leaves an empty string, for which the
            // default is 0.
            for (char c : it.discount)
                if ((c >= '0' && c <= '9') || c == '.') d += c;
            sum += text::toFloatDef(it.price, 0) * text::toFloatDef(it.quantity, 0) - text::toFloatDef(d, 0);
        }
        return text::formatFixed(sum, 2);
    }

    std::string tradeDetailPage(const httplib::Request& req, const Order& o) const {
        std::string h = "<div class=\"order-info-hd\">订单编号：<span class=\"order-num\">" + esc(o.id) + "</span></div>\r\n<table class=\"info\">\r\n"
                        "<tr><th>昵称：</th><td><span class=\"nickname\">" + esc(o.buyerNick) + "</span></td></tr>\r\n"
                        "<tr><th>成交时间：</th><td><span class=\"trade-time\">" + esc(o.created) + "</span></td></tr>\r\n"
                        "<tr><th>付款时间：</th><td><span class=\"pay-time\">" + esc(o.payTime) + "</span></td></tr>\r\n"
                        "<tr><th>当前订单状态：</th><td><span class=\"wait\">" + esc(o.status) + "</span></td></tr>\r\n"
                        "<tr><th>运送方式：</th><td>" + esc(o.shippingMethod) + "</td></tr>\r\n"
                        "<tr><th>运单号：</th><td>" + (o.trackingNumber.empty() ? std::string("—") : esc(o.trackingNumber)) + "</td></tr>\r\n</table>\r\n";
        if (!o.sellerMemo.empty()) h += "<div class=\"bz\">备注：" + esc(o.sellerMemo) + "</div>\r\n";
        h += "<a name=\"tab0\">订单信息</a>\r\n<table class=\"address\">\r\n"
             "<tr><th>收货地址：</th><td>" + esc(o.name) + "，" + esc(o.mobile) + "，" + esc(o.phone) + "，" + esc(o.address) + "，" + esc(o.postcode) + "</td></tr>\r\n";
        if (!o.changedAddress.empty()) h += "<tr><th>新收货地址：</th><td>" + esc(o.changedAddress) + "</td></tr>\r\n";
        h += "<tr><th>买家留言：</th><td>" + esc(o.buyerMessage) + "</td></tr>\r\n</table>\r\n<table class=\"items\">\r\n";
        for (std::size_t i = 0; i < o.items.size(); ++i) {
            const Item& it = o.items[i];
            std::string itemUrl = itemBase(req) + "/item.htm?id=" + esc(it.goodsId);
            std::string status = it.status.empty() ? o.status : it.status;
            h += "<tr class=\"order-item\"><td><div class=\"pic s50\"><a href=\"" + itemUrl + "\" target=\"_blank\"><img src=\"" +
                 esc(pictureOf(req, it.picture, it.goodsId)) + "\"></a></div><div class=\"desc\"><a href=\"" + itemUrl +
                 "\" target=\"_blank\">" + esc(it.title) + "</a>";
            if (!it.misc.empty()) h += "<div class=\"misc\">" + esc(it.misc) + "</div>";
            if (!it.props.empty()) h += "<div class=\"props\">" + esc(it.props) + "</div>";
            h += "</div></td><td class=\"price\">" + esc(it.price) + "</td><td class=\"num\">" + esc(it.quantity) +
                 "</td><td class=\"discount\">" + esc(it.discount) + "</td><td class=\"status\">" + esc(status);
            if (text::contains(status, "退款"_gbk))
                h += "<br><a href=\"" + refundBase(req) + "/refund/detail.htm?biz_order_id=" + esc(o.id) + "&item=" + std::to_string(i) + "\">查看退款</a>";
            h += "</td></tr>\r\n";
        }
        h += "</table>\r\n<table class=\"fee\"><tr><td class=\"post-fee\">运费：<span>" + esc(o.postFee) +
             "</span></td></tr><tr><td>买家服务费:<span>" + esc(o.serviceFee) + "</span></td></tr></table>\r\n";
        h += "<p class=\"paid\">收款：<em>" + esc(o.paid.empty() ? paidOf(o) : o.paid) + "</em>元</p>\r\n";
        return page("交易详情", h);
    }

    std::string supplierDetailPage(const Order& o) const {
        std::string h = "<table class=\"info\"><tr><th>订单编号：</th><td>" + esc(o.id) + "</td></tr>\r\n"
                        "<tr><th>成交时间：</th><td>" + esc(o.created) + "</td></tr>\r\n"
                        "<tr><th>付款时间：</th><td>" + esc(o.payTime) + "</td></tr></table>\r\n"
                        "<p>分销商商名称：<em>" + esc(o.distributor) + "</em></p>\r\n"
                        "<p>当前采购单状态：" + esc(o.status) + "</p>\r\n"
                        "<div><label>我的备注：</label><textarea name=\"memo\">" + esc(o.sellerMemo) + "</textarea></div>\r\n"
                        "<ul><li><span>送货方式：</span>" + esc(o.shippingMethod) + "</li></ul>\r\n"
                        "<h3><span>采购单信息</span></h3>\r\n<table class=\"address\">"
                        "<tr><th>收货地址：</th><td>" + esc(o.address) + "</td></tr>"
                        "<tr><th>联系人姓名：</th><td>" + esc(o.name) + "</td></tr>"
                        "<tr><th>联系电话：</th><td>" + esc(text::trim(o.mobile + " " + o.phone)) + "</td></tr>"
                        "<tr><th>邮政编码：</th><td>" + esc(o.postcode) + "</td></tr>"
                        "<tr><td class=\"cell-log\">" + (o.buyerMessage.empty() ? std::string("没有留言") : esc(o.buyerMessage)) + "</td></tr></table>\r\n";
        for (const Item& it : o.items) {
            std::string status = it.status.empty() ? o.status : it.status;
            h += "<ul class=\"item\"><li class=\"pic\"><img src=\"/img/goods.jpg\"></li><li class=\"desc\"><a title=\"" + esc(it.title) +
                 "\">" + esc(it.title) + "</a><br/>" + esc(it.props) + "<span>商家编码：" + esc(it.merchantCode) +
                 "</span></li><li class=\"price\">" + esc(it.price) + "</li><li class=\"num\">" + esc(it.quantity) +
                 "</li></ul><table><tr><td class=\"status\">" + esc(status) + "</td></tr></table>"
                 "<p><span class=\"ex-weaken-gray\">快递:" + esc(it.expressFee.empty() ? o.postFee : it.expressFee) +
                 "</span></p>\r\n";
        }
        return page("采购单详情", h);
    }

    // Six flags, 0 to 5, of which the order's own is checked; a flag outside that range leaves all
    // of them unchecked.
    std::string memoPage(const Order& o) const {
        std::string h = "<form method=\"post\" action=\"/trade/memo/update_sell_memo.htm\"><textarea name=\"memo\">" + esc(o.sellerMemo) + "</textarea>";
        for (int f = 0; f <= 5; ++f)
            h += std::string("<input type=\"radio\" name=\"flag\"") + (f == o.flag ? "  checked" : "") + " value=\"" +
                 std::to_string(f) + "\"><img src=\"/img/op_memo_" + std::to_string(f) + ".png\">";
        return page("备忘", h + "</form>");
    }

    // The goods' idRule decides in which piece of markup the id appears, so that a client's ways
    // of finding it can be tried one by one. An id that is not in the data still gets a page, with
    // rule 1 and the id as asked.
    std::string itemPage(const std::string& id) const {
        const Goods* g = findGoods(id);
        int rule = g ? g->idRule : 1;
        std::string filler(1500, ' '); // the id lies beyond the first piece
        std::string h = "<div class=\"detail\">" + filler + "</div>\r\n";
        switch (rule) {
        case 2: h += "<script>var g_config = { pageId:'" + esc(id) + "' };</script>"; break;
        case 3: h += "<a href=\"/auction/publish/edit.htm?item_num_id=" + esc(id) + "&auto=false\">编辑</a>"; break;
        case 4: h += "<span class=\"product-number\">商品ID:" + esc(id) + "</span>"; break;
        case 5: h += "<p>该宝贝已被编辑，<a href=\"/item.htm?id=" + esc(id) + "\">查看</a></p>"; break;
        // Rule 1 and any number without a case of its own. It differs from rule 2 only in the
        // quotes around the id.
        default: h += "<script>var g_config = { pageId:\"" + esc(id) + "\" };</script>";
        }
        return page(g ? u(g->title) : std::string("宝贝"), h);
    }

    std::string itemEditPage(const std::string& id) const {
        const Goods* g = findGoods(id);
        // Stands in for an unknown id, so the form comes up with the default values of Goods
        // instead of an error.
        Goods empty;
        const Goods& x = g ? *g : empty;
        std::string h = "<form method=\"post\" action=\"/auction/publish/edit.htm\"><ul>"
                        "<li>商家编码：<input name=\"outerId\" value=\"" + esc(x.merchantCode) + "\"></li>"
                        "<li>货号：<input name=\"articleNumber\" value=\"" + esc(x.articleNumber) + "\"></li>"
                        "<li>ISBN编号：<input name=\"isbn\" value=\"" + esc(x.isbn) + "\"></li>"
                        "<li>宝贝数量：<input name=\"quantity\" value=\"99\"></li></ul>";
        // The long description comes after the input fields, so a client finds all four of them in
        // the first part of the page.
        h += "<div class=\"description\">" + std::string(6000, 'x') + "</div></form>";
        return page("编辑宝贝", h);
    }

    std::string goodsPage(const httplib::Request& req, const std::string& nick) const {
        std::string code = param(req, "outerId"), name = param(req, "searchKeyword");
        // Without a filter a page is a slice of the goods: a long list is not walked for every page.
        std::vector<const Goods*> list;
        const bool filtered = !code.empty() || !name.empty();
        if (filtered)
            for (const Goods& g : data.goods)
                if ((code.empty() || text::contains(g.merchantCode, code)) && (name.empty() || text::contains(g.title, name)))
                    list.push_back(&g);
        const std::size_t count = filtered ? list.size() : data.goods.size();
        const Paging pg(req, count, goodsPerPage);
        const int pages = pg.pages, current = pg.current;
        std::string h = nickBar(nick) + "<div class=\"page-nav\">共有 " + std::to_string(count) + " 条记录</div>\r\n<table class=\"goods\">\r\n";
        for (int i = pg.first; i < pg.end; ++i) {
            const Goods& g = filtered ? *list[i] : data.goods[std::size_t(i)];
            h += "<tr><td><input type=\"checkbox\" name=\"selectedIds\" value=\"" + esc(g.id) + "\"><label for=\"selectedIds\" title=\"" +
                 esc(g.id) + "\"></label></td><td><label id=\"selectedIds:" + esc(g.id) + "\">" + (g.merchantCode.empty() ? std::string() : "商家编码：" + esc(g.merchantCode)) +
                 "</label></td><td><img src=\"" + esc(pictureOf(req, g.picture, g.id)) + "\"><a href=\"" + itemBase(req) + "/item.htm?id=" +
                 esc(g.id) + "\" target=_blank title=\"" + esc(g.title) + "\">" + esc(g.title) + "</a></td><td><span class=\"price-now\">" +
                 esc(g.price) + "</span></td></tr>\r\n";
        }
        h += "</table>\r\n" + pager(req, pages, current);
        return page("出售中的宝贝", h);
    }

    // The page shown before, after and instead of a consignment. The extra text is put in as
    // markup, unescaped, so callers pass finished HTML or nothing.
    std::string consignPage(const Order& o, const std::string& extra) const {
        std::string h = "<div class=\"order\"><span class=\"order-number\">订单编号：" + esc(o.id) + "</span></div>\r\n";
        // A shipped order gets the note with its number and no forms, so it cannot be sent a
        // second time from this page.
        if (o.shipped) return page("发货", h + "<p>该订单已发货。物流编号：" + esc(o.trackingNumber) + "</p>");
        // The error is shown above the forms, which stay usable; what it does to a consignment is
        // decided in consignPost.
        if (!o.consignError.empty()) h += "<p class=\"error\">" + esc(o.consignError) + "</p>\r\n";
        h += extra;
        std::string action = "/trade/consign.htm?trade_id=" + esc(o.id);
        // Two forms of the same build, told apart by the hidden mode. Each courier has its own
        // number field and button; pressing the button sends its code as "company", and
        // consignPost then reads the field "mailNo_" plus that code, passing over the fields of
        // the other couriers.
        for (const char* mode : {"online", "offline"}) {
            h += std::string("<form id=\"") + mode + "Form\" method=\"post\" action=\"" + action + "\"><input type=\"hidden\" name=\"mode\" value=\"" + mode + "\">\r\n";
            for (const std::string& c : data.courierCodes)
                h += std::string("<div><input type=\"text\" id=\"") + mode + "MailNo" + esc(c) + "\" name=\"mailNo_" + esc(c) +
                     "\"> <button type=\"submit\" class=\"confirm logis:" + mode + "Confirm small-btn\" id=\"" + esc(c) +
                     "\" name=\"company\" value=\"" + esc(c) + "\">确认</button></div>\r\n";
            h += "</form>\r\n";
        }
        h += "<form id=\"otherForm\" method=\"post\" action=\"" + action + "\"><input type=\"hidden\" name=\"mode\" value=\"other\">"
             "<select id=\"logis:LeSelector\" name=\"logis:LeSelector\"><option value=\"\">请选择</option><option value=\"other\">其他</option></select>"
             "<input type=\"text\" id=\"logis:LeText\" name=\"logis:LeText\"><input type=\"text\" id=\"logis:other\" name=\"mailNo_other\">"
             "<button type=\"submit\" class=\"confirm logis:otherConfirm small-btn\">确认</button></form>\r\n";
        return page("发货", h);
    }

    // Checks, then records, then answers. Until the number is accepted and consignFails is ruled
    // out the order stays untouched, so a refused or failed attempt can be repeated; after that it
    // counts as shipped however the answer goes.
    void consignPost(const httplib::Request& req, httplib::Response& res, Order& o) {
        // Repeating the post of a shipped order shows the note again and adds no second shipment
        // to the list.
        if (o.shipped) {
            res.set_content(consignPage(o, ""), "text/html; charset=gbk");
            return;
        }
        std::string company = param(req, "company");
        std::string mode = param(req, "mode");
        // The name made from the courier's code is a temporary that lasts to the end of this
        // statement, which is long enough for param to read it.
        std::string mailNo = text::trim(param(req, mode == "other" ? "mailNo_other" : ("mailNo_" + company).c_str()));
        // Six to thirty letters or digits once trimmed: "AB1234" passes, "12345" is too short and
        // "AB-1234" has a wrong character. The cast matters because isalnum must not be given the
        // negative values that bytes above 127 can have as char.
        bool valid = mailNo.size() >= 6 && mailNo.size() <= 30 &&
                     std::all_of(mailNo.begin(), mailNo.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        // This one error refuses the online form whatever number is entered, while the offline and
        // other forms still accept a number for the same order.
        if (mode == "online" && text::contains(o.consignError, "该运单号已被使用"_gbk)) valid = false;
        if (!valid) {
            res.set_content(consignPage(o, "<p class=\"warn\">运单号不符合规则，请检查后重新输入。</p>\r\n"), "text/html; charset=gbk");
            return;
        }
        // Stands for a failure on the marketplace's side: the number was good, yet the order
        // remains unsent and no shipment is recorded.
        if (o.consignFails) {
            res.set_redirect("/trade/order_detail_new.htm?biz_order_id=" + o.id + "&r=fail");
            return;
        }
        o.shipped = true;
        o.trackingNumber = mailNo;
        o.status = "卖家已发货"_gbk;
        // For "other" the company is the free text of that form, in the remaining modes the code
        // of the pressed button.
        shipped.push_back({o.id, mode, mode == "other" ? param(req, "logis:LeText") : company, mailNo});
        if (o.consignDelayMs > 0) {
            // A slow answer: the shipment is made, its page comes late (or never, when
            // the market stops first).
            auto body = std::make_shared<std::string>(consignPage(o, ""));
            // The provider runs after handle has returned and released the mutex, so it gets the
            // finished page and copies of what it needs rather than the order, which setData could
            // replace meanwhile. The page itself already shows the order as shipped.
            int delay = o.consignDelayMs;
            std::atomic<bool>* stop = &stopping;
            res.set_chunked_content_provider("text/html; charset=gbk", [body, delay, stop](std::size_t, httplib::DataSink& sink) {
                // Sleeps in steps of 10 ms, so that a stop is noticed quickly instead of after the
                // whole delay; a delay of 200 ms takes 20 steps.
                for (int waited = 0; waited < delay && !*stop; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Returning false breaks the answer off, so the client gets no complete page
                // although the shipment is on record.
                if (*stop) return false;
                sink.write(body->data(), body->size());
                sink.done();
                return true;
            });
            return;
        }
        res.set_redirect("/trade/order_detail_new.htm?biz_order_id=" + o.id + "&r=ok");
    }

    void refundPage(const httplib::Request& req, httplib::Response& res) {
        const Order* o = findOrder(param(req, "biz_order_id"));
        std::size_t i = static_cast<std::size_t>(intParam(req, "item", 0));
        std::string amount = o && i < o->items.size() ? o->items[i].refund : std::string();
        res.set_content(page("退款详情", "<p>退还给买家的金额：<em>" + esc(amount) + "</em>元</p>"), "text/html; charset=gbk");
    }

    // ---- dispatch ----

    void handle(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex);
        std::string nick = sessionNick(req);
        const std::string host = text::lower(req.get_header_value("Host"));
        log.push_back({req.method, req.path, rawQuery(req), req.body, nick, host});
        const std::string& path = req.path;
        const std::string html = "text/html; charset=gbk";

        if (auto it = raw.find(path); it != raw.end()) {
            Raw r = it->second;
            lock.unlock();
            serveRaw(r, res);
            return;
        }
        if (data.ownItemHosts) {
            // The item and the refund host serve their pages only, and only there. The
            // refund host gets no session cookie of 127.0.0.1, so it asks for none.
            const bool itemHostAsked = host == itemHost(), refundHostAsked = host == refundHost();
            const bool itemPath = path == "/item.htm", refundPath = path == "/refund/detail.htm";
            if (itemHostAsked != itemPath || refundHostAsked != refundPath) {
                res.status = 404;
                res.set_content(page("找不到页面", "<p>您访问的页面不存在</p>"), html);
                return;
            }
            if (refundPath) {
                refundPage(req, res);
                return;
            }
        }
        if (path == "/member/login.jhtml") {
            if (req.method == "POST") loginPost(req, res);
            else res.set_content(loginPage(req), html);
            return;
        }
        if (path == "/item.htm") {
            res.set_content(itemPage(param(req, "id")), html);
            return;
        }
        if (text::startsWith(path, "/img/huge")) { // 256 KB, announced, or streamed without a length
            const std::string big(256 * 1024, 'j');
            if (path == "/img/huge.jpg") {
                res.set_content(big, "image/jpeg");
            } else {
                res.set_chunked_content_provider("image/jpeg", [big](size_t offset, httplib::DataSink& sink) {
                    if (offset >= big.size()) {
                        sink.done();
                        return true;
                    }
                    sink.write(big.data() + offset, std::min<size_t>(16384, big.size() - offset));
                    return true;
                });
            }
            return;
        }
        if (text::startsWith(path, "/img/")) { // every picture of the shop: a few bytes of JPEG
            res.set_content(std::string("\xFF\xD8\xFF\xE0market\xFF\xD9", 12), "image/jpeg");
            return;
        }
        if (path == "/myseller/notice_frame.htm") {
            res.set_content(page("公告", "<p>卖家公告</p>"), html);
            return;
        }
        if (nick.empty()) {
            res.set_redirect(base(req) + "/member/login.jhtml?redirectURL=" + inQuery(base(req) + req.target));
            return;
        }
        auto order = [&](const char* key) { return findOrder(param(req, key)); };
        if (path == "/member/logout.jhtml") {
            for (auto i = sessions.begin(); i != sessions.end();)
                i = i->second == nick ? sessions.erase(i) : std::next(i);
            res.set_redirect("/member/login.jhtml");
        } else if (path == "/member/fresh/account_security.htm") {
            res.set_content(page("安全中心", nickBar(nick) + "<p>帐户安全</p>"), html);
        } else if (path == "/mytaobao/message/check_buyers_msg.jhtml") {
            res.set_content(page("买家留言", nickBar(nick) + "<p>没有新的留言</p>"), html);
        } else if (path == "/myseller/seller_home.htm") {
            res.set_content(page("卖家中心", nickBar(nick) + "<iframe src=\"/myseller/notice_frame.htm\"></iframe>"), html);
        } else if (path == "/trade/itemlist/list_sold_items.htm") {
            res.set_content(soldItemsPage(req, nick), html);
        } else if (path == "/supplier/order/order_list.htm") {
            res.set_content(supplierListPage(req, nick), html);
        } else if (path == "/trade/order_list_new.htm") {
            res.set_content(newListPage(req, nick), html);
        } else if (path == "/trade/detail/trade_item_detail.htm") {
            Order* o = order("biz_order_id");
            res.set_content(o ? tradeDetailPage(req, *o) : page("错误", "<p>没有找到该交易</p>"), html);
        } else if (path == "/supplier/order/order_detail.htm") {
            Order* o = order("orderId");
            res.set_content(o ? supplierDetailPage(*o) : page("错误", "<p>没有找到该采购单</p>"), html);
        } else if (path == "/trade/memo/update_sell_memo.htm") {
            Order* o = order("biz_order_id");
            res.set_content(o ? memoPage(*o) : page("错误", "<p>没有找到该交易</p>"), html);
        } else if (path == "/refund/detail.htm") {
            refundPage(req, res);
        } else if (path == "/auction/publish/edit.htm") {
            res.set_content(itemEditPage(param(req, "item_num_id")), html);
        } else if (path == "/auction/goods/goods_on_sale.htm") {
            res.set_content(goodsPage(req, nick), html);
        } else if (path == "/trade/logistics_status.htm") {
            if (Order* o = order("biz_order_id")) res.set_redirect("/trade/consign.htm?trade_id=" + o->id);
            else res.set_content(page("物流信息", "<p>没有找到该订单的物流信息</p>"), html);
        } else if (path == "/trade/consign.htm") {
            Order* o = order("trade_id");
            if (!o) res.set_content(page("错误", "<p>没有找到该交易</p>"), html);
            else if (req.method == "POST") consignPost(req, res, *o);
            else res.set_content(consignPage(*o, ""), html);
        } else if (path == "/trade/order_detail_new.htm") {
            std::string id = param(req, "biz_order_id");
            std::string h = param(req, "r") == "fail" ? "<p class=\"result\">发货失败，请稍后再试。</p>"
                                                      : "<p class=\"result\">恭喜您，订单 " + esc(id) + " 已成功发货！</p>";
            res.set_content(page("订单详情", h), html);
        } else {
            res.status = 404;
            res.set_content(page("找不到页面", "<p>您访问的页面不存在</p>"), html);
        }
    }

    // Static, and given a copy, because it runs without the mutex and must not touch the shared
    // state.
    static void serveRaw(const Raw& r, httplib::Response& res) {
        if (!r.redirect.empty()) {
            res.set_redirect(r.redirect);
            return;
        }
        if (r.slice == 0) {
            res.set_content(r.body, r.contentType.c_str());
            return;
        }
        // The provider is called after this function has returned, so the body is kept alive by a
        // shared pointer that the lambda holds.
        auto body = std::make_shared<std::string>(r.body);
        std::size_t slice = r.slice;
        int delay = r.delayMs;
        res.set_content_provider(body->size(), r.contentType.c_str(),
                                 [body, slice, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                                     // Each call sends one piece after the delay: 2500 bytes in
                                     // slices of 1000 go out as 1000, 1000 and 500. The total
                                     // length is announced beforehand, so the client knows how
                                     // much is still to come.
                                     std::size_t n = std::min(slice, body->size() - offset);
                                     return sink.write(body->data() + offset, n);
                                 });
    }
};

// One handler takes every GET and POST, and all routing is left to handle, so even unknown paths
// are logged and get a page in the shop's encoding.
Market::Market() : d(std::make_unique<Impl>()) {
    auto h = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    d->server.Get(".*", h);
    d->server.Post(".*", h);
    d->server.set_keep_alive_max_count(100);
}

// The server has to be stopped before Impl goes, as its threads use the data there. On a market
// that was never started, stop has nothing to wait for.
Market::~Market() { stop(); }

int Market::start(int port) {
    // Calling start on a running market just returns its port. After a failed attempt the port is
    // -1, so another one can be made.
    if (d->port > 0) return d->port;
    // Cleared before the first request can come in, since a set flag would cut off every slow
    // consignment answer.
    d->stopping = false;
    return d->port = loopback::serve(d->server, d->thread, port);
}

void Market::stop() {
    // Set before the server is stopped: joining its thread could otherwise have to wait until a
    // slow consignment answer has slept through its delay.
    d->stopping = true;
    loopback::stop(d->server, d->thread);
}

int Market::port() const { return d->port; }
std::string Market::host() const { return "127.0.0.1:" + std::to_string(d->port); }
std::string Market::itemHost() const { return d->itemHost(); }
std::string Market::refundHost() const { return d->refundHost(); }

// Logs in over HTTP like any client, so the attempt is logged, counts as a refusal when it fails,
// and opens a session when it succeeds. A caller tells the outcome by the page or by the final
// address, which may be left out with a null pointer.
std::string Market::logIn(const std::string& user, const std::string& password, const std::string& target,
                          std::string* finalUrl) const {
    http::Request r{"http://" + host() + "/member/login.jhtml"};
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = http::formQuery({{"TPL_username", user}, {"TPL_password", password}, {"redirectURL", target}});
    std::string page;
    const http::Response res = http::fetch(r, [&](std::string_view piece) {
        page.append(piece);
        return false;
    });
    if (finalUrl) *finalUrl = res.finalUrl;
    return page;
}

// Replaces the shop under the mutex, so a page in the making is finished with the old data.
// Refusal counts start afresh with the new accounts, while sessions, the log, the shipments and
// the raw pages stay as they are.
void Market::setData(DataSet data) {
    std::lock_guard lock(d->mutex);
    d->data = std::move(data);
    d->failures.clear();
}

// Returns a copy, which shows the changes that consignments have made so far and is not affected
// by later ones.
DataSet Market::data() const {
    std::lock_guard lock(d->mutex);
    return d->data;
}

std::vector<LoggedRequest> Market::requests() const {
    std::lock_guard lock(d->mutex);
    return d->log;
}

// Forgets the recorded shipments as well as the requests; the orders concerned stay shipped.
void Market::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->log.clear();
    d->shipped.clear();
}

std::vector<Shipment> Market::shipments() const {
    std::lock_guard lock(d->mutex);
    return d->shipped;
}

std::vector<LoggedRequest> Market::requestsTo(const std::string& fragment) const {
    std::vector<LoggedRequest> out;
    // Goes through requests, which locks and copies; holding the mutex here as well would lock it
    // twice. The fragment is looked for in the path only, not in the query.
    for (const LoggedRequest& r : requests())
        if (text::contains(r.path, fragment)) out.push_back(r);
    return out;
}

// Slice 0 makes serveRaw send the body whole. The body goes out byte for byte, so it must already
// be in the encoding that contentType names.
void Market::setRawPage(const std::string& path, std::string body, std::string contentType) {
    std::lock_guard lock(d->mutex);
    d->raw[path] = Raw{std::move(body), std::move(contentType), 0, 0, {}};
}

void Market::setSlowPage(const std::string& path, std::string body, std::size_t sliceBytes, int delayMs) {
    std::lock_guard lock(d->mutex);
    // At least one byte a slice, because 0 would mean the whole body at once and the delay would
    // be lost.
    d->raw[path] = Raw{std::move(body), "text/html; charset=gbk", std::max<std::size_t>(1, sliceBytes), delayMs, {}};
}

// The location should not be empty: serveRaw recognises a redirect by that text and would
// otherwise answer with an empty body.
void Market::setRedirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(d->mutex);
    d->raw[path] = Raw{{}, {}, 0, 0, location};
}

} // namespace market
