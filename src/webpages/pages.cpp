#include "webpages/pages.h"

#include "platform/settings/inifile.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

#include <algorithm>

namespace webpages {

namespace {

// One requested page. pageUrl gives an empty string for a Page without a row, so a new enumerator
// needs a row in the table too.
struct PageRow {
    Page page;
    Host host;
    const char* path;
};

// The requested pages: host and path.
constexpr PageRow pageTable[] = {
    {Page::loginPage, Host::loginHost, "/member/login.jhtml"},
    {Page::accountSecurityPage, Host::memberHost, "/member/fresh/account_security.htm"},
    {Page::buyerMessagesPage, Host::sellerHost, "/mytaobao/message/check_buyers_msg.jhtml"},
    {Page::soldItemsPage, Host::tradeHost, "/trade/itemlist/list_sold_items.htm"},
    {Page::supplierOrderListPage, Host::supplierHost, "/supplier/order/order_list.htm"},
    {Page::tradeDetailPage, Host::tradeHost, "/trade/detail/trade_item_detail.htm"},
    {Page::supplierOrderDetailPage, Host::supplierHost, "/supplier/order/order_detail.htm"},
    {Page::sellerMemoPage, Host::tradeHost, "/trade/memo/update_sell_memo.htm"},
    {Page::itemEditPage, Host::publishHost, "/auction/publish/edit.htm"},
    {Page::goodsOnSalePage, Host::sellerHost, "/auction/goods/goods_on_sale.htm"},
    {Page::logisticsStatusPage, Host::tradeHost, "/trade/logistics_status.htm"},
};

// Walked by setAllHosts and isPageHostUrl. A Host left out here would keep its old setting, and
// links to it could be turned down.
constexpr Host allHosts[] = {Host::loginHost,    Host::memberHost,  Host::tradeHost,
                             Host::supplierHost, Host::publishHost, Host::sellerHost};

// Turns a view into a string, because a character literal and a string_view cannot be joined with
// +.
std::string s(std::string_view v) { return std::string(v); }

} // namespace

// The names are the keys in the settings file; renaming one would lose the value stored under the
// old name.
const char* hostKey(Host h) {
    switch (h) {
    case Host::loginHost: return "loginHost";
    case Host::memberHost: return "memberHost";
    case Host::tradeHost: return "tradeHost";
    case Host::supplierHost: return "supplierHost";
    case Host::publishHost: return "publishHost";
    case Host::sellerHost: return "sellerHost";
    }
    // Reached just for a value outside the enumeration.
    return "";
}

std::string hostSetting(Host h) {
    return settings::suiteSettingsIni().readString(hostSection, hostKey(h), defaultHost);
}

void setAllHosts(std::string_view host) {
    settings::IniFile ini = settings::suiteSettingsIni();
    for (Host h : allHosts) ini.writeString(hostSection, hostKey(h), host);
}

std::string scheme() {
    std::string v = settings::IniFile(settings::suiteSettingsFile()).readString(hostSection, schemeKey, defaultScheme);
    // A scheme that is present but empty also falls back to the default; otherwise addresses would
    // begin with "://".
    return v.empty() ? std::string(defaultScheme) : v;
}

void setScheme(std::string_view v) {
    settings::IniFile(settings::suiteSettingsFile()).writeString(hostSection, schemeKey, v);
}

std::string pageUrl(Page p, std::string_view query) {
    for (const PageRow& row : pageTable)
        if (row.page == p) return scheme() + "://" + hostSetting(row.host) + row.path + s(query);
    return {};
}

bool isFollowableLink(std::string_view url) {
    const std::string u = text::lower(text::trim(url));
    std::size_t start;
    if (text::startsWith(u, "http://")) start = 7;
    else if (text::startsWith(u, "https://")) start = 8;
    else return false;
    const std::size_t end = std::min(u.find_first_of("/?#", start), u.size());
    const std::string_view authority = std::string_view(u).substr(start, end - start);
    if (authority.empty() || authority.front() == ':') return false;
    for (char c : authority)
        if (c == '@' || static_cast<unsigned char>(c) <= ' ') return false;
    return true;
}

std::string loginPageUrl(LoginKind kind, std::string_view target) {
    // The automatic form contains fragment::automaticLogin, by which LoginAutomaton::step knows
    // it; the web form does not.
    return pageUrl(Page::loginPage, (kind == LoginKind::automatic ? "?ssl=false&redirectURL=" : "?&redirectURL=") + s(target));
}
std::string accountSecurityPageUrl() { return pageUrl(Page::accountSecurityPage); }
std::string buyerMessagesPageUrl() { return pageUrl(Page::buyerMessagesPage); }
// "lx=dr" has to come first in the query, since fragment::soldItemsOwn expects it right after the
// "?".
std::string soldItemsPageUrl(bool allPages) { return pageUrl(Page::soldItemsPage, allPages ? "?lx=dr&lb=all" : "?lx=dr"); }
// Path and query together match fragment::supplierListOwn, so their order must stay in step with
// it.
std::string supplierOrderListPageUrl() { return pageUrl(Page::supplierOrderListPage, "?lx=dr&lb=all"); }
std::string tradeDetailPageUrl(std::string_view n) {
    return pageUrl(Page::tradeDetailPage, "?biz_order_id=" + s(n) + "&his=false");
}
std::string supplierOrderDetailPageUrl(std::string_view n) { return pageUrl(Page::supplierOrderDetailPage, "?orderId=" + s(n)); }
std::string sellerMemoPageUrl(std::string_view n) { return pageUrl(Page::sellerMemoPage, "?biz_order_id=" + s(n)); }
std::string itemEditPageUrl(std::string_view id) { return pageUrl(Page::itemEditPage, "?item_num_id=" + s(id) + "&auto=false"); }
std::string goodsOnSalePageUrl() { return pageUrl(Page::goodsOnSalePage, "?lx=dr"); }
std::string goodsOnSaleSearchUrl(std::string_view code, std::string_view name) {
    return pageUrl(Page::goodsOnSalePage, "?lx=dr&outerId=" + s(code) + "&searchKeyword=" + s(name));
}
// Without "lx=dr" this address holds fragment::goodsOnSale but not goodsOnSaleOwn, which sets it
// apart from goodsOnSaleSearchUrl.
std::string goodsOnSaleListUrl(std::string_view code, std::string_view name) {
    return pageUrl(Page::goodsOnSalePage, "?outerId=" + s(code) + "&searchKeyword=" + s(name));
}
std::string goodsOnSaleFetchUrl(std::string_view code, std::string_view name, int page) {
    // Code "A1", name "cup" and page 2 give "?outerId=A1&searchKeyword=cup&page=2".
    return pageUrl(Page::goodsOnSalePage, "?outerId=" + s(code) + "&searchKeyword=" + s(name) + "&page=" + std::to_string(page));
}
std::string logisticsStatusPageUrl(std::string_view n) {
    return pageUrl(Page::logisticsStatusPage, "?logis_type=1&biz_order_id=" + s(n) + "&biz_type=200");
}

} // namespace webpages
