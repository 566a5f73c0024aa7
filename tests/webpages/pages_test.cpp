#include "webpages/pages.h"

#include "drivec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace webpages;

namespace {

TEST(Pages, AddressesFromHostSettings) {
    DriveC env;
    EXPECT_EQ(tradeDetailPageUrl("123"), "https://127.0.0.1:18080/trade/detail/trade_item_detail.htm?biz_order_id=123&his=false");
    setAllHosts("127.0.0.1:5555");
    setScheme("http");
    EXPECT_EQ(hostSetting(Host::publishHost), "127.0.0.1:5555");
    const std::string h = "http://127.0.0.1:5555";
    EXPECT_EQ(loginPageUrl(LoginKind::automatic, buyerMessagesPageUrl()),
              h + "/member/login.jhtml?ssl=false&redirectURL=" + h + "/mytaobao/message/check_buyers_msg.jhtml");
    EXPECT_EQ(loginPageUrl(LoginKind::webLogin, accountSecurityPageUrl()),
              h + "/member/login.jhtml?&redirectURL=" + h + "/member/fresh/account_security.htm");
    EXPECT_EQ(soldItemsPageUrl(true), h + "/trade/itemlist/list_sold_items.htm?lx=dr&lb=all");
    EXPECT_EQ(supplierOrderListPageUrl(), h + "/supplier/order/order_list.htm?lx=dr&lb=all");
    EXPECT_EQ(itemEditPageUrl("9"), h + "/auction/publish/edit.htm?item_num_id=9&auto=false");
    EXPECT_EQ(goodsOnSaleFetchUrl("M 1", "名", 2), h + "/auction/goods/goods_on_sale.htm?outerId=M 1&searchKeyword=名&page=2");
    EXPECT_EQ(logisticsStatusPageUrl("7"), h + "/trade/logistics_status.htm?logis_type=1&biz_order_id=7&biz_type=200");
}

TEST(Pages, LinksFollowedWhenAbsoluteWebAddresses) {
    DriveC env;
    setAllHosts("127.0.0.1:5555");
    setScheme("http");
    struct Case {
        const char* url;
        bool followed;
    } cases[] = {
        {"http://127.0.0.1:5555/item.htm?id=1", true},
        {" HTTP://127.0.0.1:5555", true},
        {"http://127.0.0.1:5555?x=1", true},
        {"https://127.0.0.1:5555/item.htm", true},   // either scheme, whatever the settings'
        {"http://item.shop.example/item.htm", true}, // a host of its own
        {"http://127.0.0.1:5555@evil.example/", false}, // user information
        {"https://user:pw@item.shop.example/", false},
        {"http://item.shop.example\\@evil.example/", false},
        {"http:///item.htm", false},
        {"http://:80/item.htm", false},
        {"http://item shop/item.htm", false},
        {"ftp://127.0.0.1:5555/item.htm", false},
        {"file:///etc/passwd", false},
        {"//item.shop.example/item.htm", false}, // relative to the page's scheme
        {"/item.htm?id=1", false},
        {"item.htm?id=1", false},
        {"javascript:go()", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isFollowableLink(c.url), c.followed) << c.url;
}

} // namespace
