// The local fake marketplace: one loopback HTTP server that plays every seller-page host,
// serving pages of our own that carry the markers the suite reads, generated from one
// data set of accounts, orders and goods. Pages other than the login and item pages
// need the session cookie that a successful login sets (a refund page on a host of its
// own excepted, below); without it they lead to the login page.
// All texts of the data set are GBK, as the pages are.
#pragma once

#include "platform/text/text.h"

#include <memory>
#include <string>
#include <vector>

namespace market {

struct Item {
    std::string title;
    std::string price = "10.00";
    std::string quantity = "1";
    std::string props;          // SKU text, e.g. "颜色:红色 尺码:L"
    std::string picture;        // picture address; empty: one of the market's own
    std::string goodsId;        // goods id of the item page
    std::string status;         // item state; empty: the order's state. "退款..." refunded, "已取消" cancelled
    std::string discount = "无优惠"_gbk; // e.g. "卖家优惠 5 元"
    std::string refund;         // amount returned to the buyer, for refunded items
    std::string merchantCode;   // shown in distribution orders
    std::string expressFee;     // a distribution item's express fee, shown in its block;
                                // empty: the order's postFee
    std::string misc;           // a further description line of a trade item (e.g. a package)
};

struct Order {
    std::string id;
    bool distribution = false;  // a supplier (distribution) order
    std::string buyerNick;
    std::string distributor;    // distribution orders: the distributor's name
    std::string created = "2024-01-02 10:00:00";
    std::string payTime = "2024-01-02 10:05:00";
    std::string status = "买家已付款"_gbk; // order state text shown on the pages
    std::string sellerMemo;
    std::string shippingMethod = "快递"_gbk;
    std::string name, mobile, phone, address, postcode;
    std::string changedAddress; // a changed address text: "name，mobile，phone，address，postcode"
    std::string buyerMessage;
    std::string postFee = "0.00";
    std::string serviceFee = "0.00";
    std::string paid;           // "收款" of a trade order; empty: the items less their discounts, plus postage
    int flag = 0;               // 0 to 5: the seller's flag image op_memo_<flag>.png
    bool shipped = false;
    std::string trackingNumber; // the waybill number once shipped
    bool consignFails = false;  // a confirmed consignment ends on a failure page
    std::string consignError;   // an error paragraph shown on the consignment page; with
                                // "该运单号已被使用" the online form refuses every number
    int consignDelayMs = 0;     // a confirmed consignment is answered this much later
    std::vector<Item> items;
};

struct Goods {
    std::string id;
    std::string title;
    std::string merchantCode;
    std::string articleNumber;
    std::string isbn;
    std::string picture;
    std::string price = "10.00";
    int idRule = 1;             // which way the item page shows the goods id (1 to 5)
};

struct Account {
    std::string nick;
    std::string password;
};

struct DataSet {
    std::vector<Account> accounts;
    std::vector<Order> orders;
    std::vector<Goods> goods;
    std::vector<std::string> courierCodes{"EMS", "YTO", "ZTO", "ZJS", "YUNDA", "TTKDEX", "SF", "STO", "POST"};
    int failuresBeforeCheckCode = 3; // refused logins in a row after which the page asks for a code
    bool moreLinkStays = false;      // pagers offer "显示更多页码" even when every page number shows
    // Item and refund pages on hosts of their own, as on the real marketplace: the
    // detail pages link to itemHost() and refundHost(), and those hosts serve nothing
    // else (nor are these pages served on the other hosts). Off: every page on the host
    // the request named.
    bool ownItemHosts = false;
    // The last page of a list still carries a "下一页" anchor: a disabled one that leads
    // nowhere, or one that leads back to that same page.
    enum class LastPageNext { none, disabled, samePage };
    LastPageNext lastPageNext = LastPageNext::none;
    // A session ends when it asks for more list pages (orders or goods) than this; that
    // request, and every later one of the session, goes to the login page. 0: never.
    int sessionListPages = 0;

    // A small shop: one account ("seller" / "secret"), a few orders and goods.
    static DataSet sample();
};

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string query;          // the raw query text
    std::string body;
    std::string nick;           // the session's nick, empty without a session
    std::string host;           // the host the request named (its Host header)
};

// One confirmed consignment, as the marketplace recorded it.
struct Shipment {
    std::string orderId;
    std::string mode;           // "online", "offline" or "other"
    std::string company;        // the courier code, or the typed company name for "other"
    std::string mailNo;
};

class Market {
public:
    Market();
    ~Market();
    Market(const Market&) = delete;
    Market& operator=(const Market&) = delete;

    // Listens on 127.0.0.1 at port (0: a free port) and returns the port, or -1.
    int start(int port = 0);
    void stop();
    int port() const;
    std::string host() const; // "127.0.0.1:port"
    // The hosts of the item and the refund pages when DataSet::ownItemHosts is on: names
    // under ".localhost", which the HTTP client takes for the loopback without asking
    // any resolver ("item.market.localhost:port", "refund.market.localhost:port").
    std::string itemHost() const;
    std::string refundHost() const;

    // Logs in as the login form posts (user, password and the redirectURL target) through
    // the suite's HTTP client, following the redirect, so that the session cookie lands in
    // the process cookie store. Returns the final page; finalUrl, when given, its address.
    std::string logIn(const std::string& user, const std::string& password, const std::string& target,
                      std::string* finalUrl = nullptr) const;

    void setData(DataSet data);
    DataSet data() const;

    std::vector<LoggedRequest> requests() const;
    void clearRequests();
    // The requests whose path holds the fragment.
    std::vector<LoggedRequest> requestsTo(const std::string& pathFragment) const;
    // The consignments confirmed so far, in order (clearRequests forgets them too).
    std::vector<Shipment> shipments() const;

    // Pages for tests of the fetchers, served without a session: a fixed body; a body
    // sent in slices of sliceBytes with delayMs between them; a redirect.
    void setRawPage(const std::string& path, std::string body, std::string contentType = "text/html; charset=gbk");
    void setSlowPage(const std::string& path, std::string body, std::size_t sliceBytes, int delayMs);
    void setRedirect(const std::string& path, const std::string& location);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace market
