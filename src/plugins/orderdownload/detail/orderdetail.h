// The record of one downloaded order and of its items, and the reading of a marketplace
// detail page into it: a trade order's page or a distribution (supplier) order's page,
// each with its own markers, read from the raw text the server sent. The items' goods
// ids, merchant codes and refunds come from further pages: item and refund pages by
// the page's links, which lead to hosts of their own (webpages::isFollowableLink).
#pragma once

#include "plugins/orderdownload/detail/downloadorder.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

// An item's discount: an amount, or a share still to be apportioned by its weight.
struct Discount {
    bool pending = false;
    double amount = 0; // the amount; for a pending share, its weight
    static Discount of(double a) { return {false, a}; }
    static Discount share(double weight) { return {true, weight}; }
};

struct detailItem {
    std::string itemOrderNumber;
    std::string title;
    double price = 0;
    double quantity = 0;
    double postage = 0;
    Discount discount;
    std::string buyerMessage;
    std::string description;
    std::string pictureUrl;
    std::string goodsId;
    std::string merchantCode;
    std::string articleNumber;
};

struct orderDetail {
    bool distribution = false;
    std::string trackingNumber, nick, payTime, sellerMemo, shopAccount, shippingMethod, orderStatus;
    std::string name, mobile, phone, address, postcode; // 姓名 手机 电话 地址 邮编
    std::string city, province, district;               // 城市 省 区
    bool changedAddress = false;                        // the consignee is the page's changed address
    std::vector<detailItem> items;
    double goodsValue = 0;
    double refundTotal = 0;
    // Trade orders: what the buyer paid (收款) plus the buyer service fee.
    double paidTotal = 0;
    // What the reading left out and why (links not followed), for the run log (GBK).
    std::vector<std::string> notes;
};

// The consignee fields of an address text "f1，f2，...，fn".
struct Consignee {
    std::string name, mobile, phone, address, postcode;
};
// A changed address: f1 name; f2 mobile (the phone when it holds "-"); f3 the phone when
// it is a number once its "-" are gone, else the start of the address; fn postcode.
Consignee splitChangedAddress(std::string_view text);
// The usual address: f1 name, f2 mobile, f3 phone, f4 .. f(n-1) address, fn postcode.
Consignee splitAddress(std::string_view text);
// A distribution order's contact "mobile phone": split at its first blank.
void splitContact(std::string_view text, std::string& mobile, std::string& phone);

// The orderStatus of a trade page's status text, or of a distribution page's.
std::string tradeOrderStatus(std::string_view statusText);
std::string supplierOrderStatus(std::string_view statusText);

// The main account of the account box's text (the part before its first ":").
std::string mainAccount(std::string_view accountBox);

// Amounts in cents, a half rounded away from zero on the amount's decimal value; an
// amount out of text::inNumberRange throws text::UserError.
long long toCents(double amount);
double roundMoney(double amount);

struct ReaderOptions {
    bool xzhpid = true;    // goods ids from the item pages
    bool xzhhbm = false;   // merchant codes and article numbers from the item edit pages
    bool mcxzhhbm = false; // ... also for goods the goods library holds
    std::string shopAccount;
};

class DetailReader {
public:
    // libraryHolds: whether the goods library holds a goods id (asked only when needed).
    DetailReader(PageFetcher fetch, ReaderOptions options, std::function<bool(const std::string& goodsId)> libraryHolds);

    // Reads a trade order's detail page; orderId is the order number the list gave. A
    // number out of text::inNumberRange throws text::UserError (naming it).
    orderDetail readTrade(std::string_view page, const std::string& orderId);
    // Reads a distribution order's detail page.
    orderDetail readSupplier(std::string_view page);

private:
    PageFetcher fetch_;
    ReaderOptions options_;
    std::function<bool(const std::string&)> libraryHolds_;
};

} // namespace dovrel
