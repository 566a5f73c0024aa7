// The marketplace's pages: the host setting, path and query of each page the suite
// requests, and the address fragments by which the suite's page handlers recognise a
// completed page. Every address is built here, by plain concatenation: values go into
// a query as they are.
#pragma once

#include <string>
#include <string_view>

namespace webpages {

// The six page hosts, read from the suite settings file, section [web]; each defaults
// to the local marketplace at 127.0.0.1:18080.
enum class Host { loginHost, memberHost, tradeHost, supplierHost, publishHost, sellerHost };
std::string hostSetting(Host h);
const char* hostKey(Host h);
inline constexpr const char* hostSection = "web";
inline constexpr const char* defaultHost = "127.0.0.1:18080";

// Points every host setting at one host ("127.0.0.1:port"), as tests and the demo do.
void setAllHosts(std::string_view host);

// The scheme of every page address, [web] scheme beside the hosts: "https" unless the
// setting says otherwise (the loopback marketplace of the tests and the demo is "http").
inline constexpr const char* schemeKey = "scheme";
inline constexpr const char* defaultScheme = "https";
std::string scheme();
void setScheme(std::string_view scheme);

// The pages that are requested.
enum class Page {
    loginPage, accountSecurityPage, buyerMessagesPage, soldItemsPage, supplierOrderListPage,
    tradeDetailPage, supplierOrderDetailPage, sellerMemoPage, itemEditPage, goodsOnSalePage,
    logisticsStatusPage
};

// scheme + "://" + host setting + path + query.
std::string pageUrl(Page p, std::string_view query = {});

// Whether a link read from a page (an item page, a refund page) is followed: an
// absolute "http" or "https" address (the scheme in any case) with a host and without
// user information ("user@host"). Such pages live on hosts of their own, so the host is
// not compared with the settings; the cookie store sends each host only its own cookies.
bool isFollowableLink(std::string_view url);

// Page addresses with the queries the suite sends.
enum class LoginKind { automatic, webLogin }; // "?ssl=false&redirectURL=" or "?&redirectURL="
std::string loginPageUrl(LoginKind kind, std::string_view redirectTarget);
std::string accountSecurityPageUrl();
std::string buyerMessagesPageUrl();
std::string soldItemsPageUrl(bool allPages);                 // "?lx=dr" or "?lx=dr&lb=all"
std::string supplierOrderListPageUrl();                      // "?lx=dr&lb=all"
std::string tradeDetailPageUrl(std::string_view orderNumber);
std::string supplierOrderDetailPageUrl(std::string_view orderNumber);
std::string sellerMemoPageUrl(std::string_view orderNumber);
std::string itemEditPageUrl(std::string_view goodsId);
std::string goodsOnSalePageUrl();                            // "?lx=dr"
std::string goodsOnSaleSearchUrl(std::string_view merchantCode, std::string_view name);
std::string goodsOnSaleListUrl(std::string_view merchantCode, std::string_view name); // "?outerId=...&searchKeyword=..."
std::string goodsOnSaleFetchUrl(std::string_view merchantCode, std::string_view name, int page);
std::string logisticsStatusPageUrl(std::string_view orderNumber);

// Fragments of completed page addresses.
namespace fragment {
inline constexpr std::string_view automaticLogin = "/login.jhtml?ssl=false";
inline constexpr std::string_view loginPath = "/login.jhtml";
inline constexpr std::string_view login = "login.jhtml";
inline constexpr std::string_view sslFalse = "ssl=false";
inline constexpr std::string_view accountSecurity = "account_security.htm";
inline constexpr std::string_view sellerHome = "seller_home.htm";
inline constexpr std::string_view buyerMessages = "check_buyers_msg.jhtml";
inline constexpr std::string_view soldItems = "list_sold_items.htm";
inline constexpr std::string_view soldItemsOwn = "/list_sold_items.htm?lx=dr";
inline constexpr std::string_view allPages = "&lb=all";
inline constexpr std::string_view supplierListOwn = "/order_list.htm?lx=dr&lb=all";
inline constexpr std::string_view supplierListPath = "/order_list.htm";
inline constexpr std::string_view supplierList = "order_list.htm";
inline constexpr std::string_view newOrderListPath = "/order_list_new.htm";
inline constexpr std::string_view newOrderList = "order_list_new";
inline constexpr std::string_view tradeDetail = "/trade_item_detail.htm";
inline constexpr std::string_view supplierOrderDetail = "/order_detail.htm";
inline constexpr std::string_view goodsOnSaleOwn = "/goods_on_sale.htm?lx=dr";
inline constexpr std::string_view goodsOnSale = "goods_on_sale.htm";
inline constexpr std::string_view logisticsStatus = "logistics_status.htm";
inline constexpr std::string_view consign = "consign.htm";
inline constexpr std::string_view consignPath = "/consign.htm";
inline constexpr std::string_view batchConsign = "/batch_consign.htm";
inline constexpr std::string_view newOrderDetail = "order_detail_new.htm";
inline constexpr std::string_view newOrderDetailPath = "/order_detail_new.htm";
} // namespace fragment

// The logged-in nick's marker in a page's body as the browser serialises it.
inline constexpr std::string_view userNickMarker = "class=user-nick";

} // namespace webpages
