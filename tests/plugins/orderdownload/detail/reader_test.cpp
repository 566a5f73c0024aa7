// The detail page reader alone, on small GBK fixture pages, with a recording fetcher in
// place of the network.
#include "plugins/orderdownload/detail/orderdetail.h"

#include "drivec.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"
#include "webpages/pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace dovrel;

namespace {

// Opened in binary mode so the GBK bytes and line ends arrive unchanged. A file that cannot be
// opened gives an empty string, not an error, so a wrong name shows up as failed expectations in
// the test.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(SUITE_FIXTURES) + "/orderdownload/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same text goes into the page host settings, the keys of the fake web and the links of the
// fixture page. The fake web looks addresses up by their exact text, so these have to agree down
// to the port.
const std::string host = "127.0.0.1:18080";

// Pages by address; every request is recorded.
struct FakeWeb {
    std::map<std::string, std::string> pages;
    // Answers of the third callback, which returns a goods id where the other two return a page
    // body.
    std::map<std::string, std::string> goodsIds;
    std::vector<std::string> requests;

    // The callbacks hold a pointer to this object, so it must outlive the fetcher and stay where
    // it is. An address is recorded before it is looked up, so misses are counted too, and count()
    // is asked before operator[] so that a miss adds no entry to the map.
    PageFetcher fetcher() {
        return PageFetcher{
            [this](const std::string& url) {
                requests.push_back(url);
                return pages.count(url) ? pages[url] : std::string();
            },
            [this](const std::string& url, std::string_view) {
                requests.push_back(url);
                return pages.count(url) ? pages[url] : std::string();
            },
            [this](const std::string& url) {
                requests.push_back(url);
                return goodsIds.count(url) ? goodsIds[url] : std::string();
            },
        };
    }
    // Counts requests, not distinct addresses: a page fetched twice counts twice.
    int count(const std::string& fragment) const {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const std::string& r) { return text::contains(r, fragment); }));
    }
};

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        webpages::setAllHosts(host);
        webpages::setScheme("http");
        // Gives the item pages 20000000001 to 20000000004 their goods ids, the last digit being
        // the loop counter.
        for (int i = 1; i <= 4; ++i) {
            std::string id = "2000000000" + std::to_string(i);
            web.goodsIds["http://" + host + "/item.htm?id=" + id] = id;
        }
        // The refund of order 555, item 2. Its 59.70 is exactly the item's 19.90 x 3, which is
        // what brings the remaining quantity to zero in the first test.
        web.pages["http://" + host + "/refund/detail.htm?biz_order_id=555&item=2"] =
            "<p>"_gbk + "退还给买家的金额："_gbk + "<em>59.70</em></p>";
    }

    // Reads a page as order 555, the number the expected item numbers are built on. The fake web
    // keeps its request list between calls, so a test that reads several pages and counts requests
    // has to clear it itself.
    orderDetail readTrade(const std::string& page, ReaderOptions o = {}, std::function<bool(const std::string&)> holds = {}) {
        // Calling an empty std::function throws, so a missing predicate becomes one that says the
        // library holds no goods.
        if (!holds) holds = [](const std::string&) { return false; };
        DetailReader r(web.fetcher(), o, holds);
        return r.readTrade(page, "555");
    }
    std::string tradePage() { return text::replaceAll(fixture("trade.htm"), "HOST", host); }

    DriveC env; // the suite settings file with the page hosts
    FakeWeb web;
};

} // namespace

TEST_F(ReaderTest, TradePageGivesHeaderAddressAndItems) {
    ReaderOptions o;
    // Only the part before the colon is expected back as the shop account.
    o.shopAccount = "myshop:helper";
    orderDetail d = readTrade(tradePage(), o);
    EXPECT_EQ(d.nick, "小明&妈妈"_gbk);
    EXPECT_EQ(d.payTime, "2024-03-01 09:05:10");
    EXPECT_EQ(d.sellerMemo, "送小礼品 加急"_gbk);
    EXPECT_EQ(d.shopAccount, "myshop");
    EXPECT_EQ(d.shippingMethod, "快递"_gbk);
    EXPECT_EQ(d.trackingNumber, "");
    EXPECT_EQ(d.orderStatus, "退款中的订单"_gbk); // a refunded item turns a paid order into a refund order
    EXPECT_EQ(d.name, "李四"_gbk);
    EXPECT_EQ(d.mobile, "13912345678");
    EXPECT_EQ(d.phone, "0571-88886666");
    EXPECT_EQ(d.address, "浙江省 杭州市 西湖区 文三路1号"_gbk);
    EXPECT_EQ(d.postcode, "310012");
    EXPECT_EQ(d.province, "浙江省"_gbk);
    EXPECT_EQ(d.city, "杭州市"_gbk);
    EXPECT_EQ(d.district, "西湖区"_gbk);

    // The cancelled gloves are skipped and take no number.
    ASSERT_EQ(d.items.size(), 3u);
    const detailItem &a = d.items[0], &b = d.items[1], &c = d.items[2];
    // The bare order number belongs to the first item kept, and the suffix starts at -1 with the
    // second. The suffix counts kept items, not table rows.
    EXPECT_EQ(a.itemOrderNumber, "555");
    EXPECT_EQ(b.itemOrderNumber, "555-1");
    EXPECT_EQ(c.itemOrderNumber, "555-2");
    EXPECT_EQ(a.title, "羊毛围巾"_gbk);
    EXPECT_EQ(b.title, "棉袜"_gbk);
    EXPECT_EQ(a.goodsId, "20000000001");
    EXPECT_EQ(c.goodsId, "20000000004");
    EXPECT_EQ(a.pictureUrl, "http://" + host + "/img/a.jpg?x=1");
    EXPECT_DOUBLE_EQ(a.price, 100);
    EXPECT_DOUBLE_EQ(a.quantity, 2);
    EXPECT_FALSE(a.discount.pending);
    // A reduction by the seller is stored as a negative amount; the 25 of the third item further
    // down has the opposite sign.
    EXPECT_DOUBLE_EQ(a.discount.amount, -5);
    EXPECT_DOUBLE_EQ(a.postage, 11); // postage and the buyer service fee, on the first item only
    EXPECT_DOUBLE_EQ(b.postage, 0);
    EXPECT_EQ(a.buyerMessage, "请发顺丰"_gbk);
    EXPECT_EQ(b.buyerMessage, "");
    EXPECT_EQ(a.description, "颜色:红色 尺码:L"_gbk);
    EXPECT_EQ(b.description, "三双装 颜色:白色"_gbk);
    EXPECT_EQ(c.description, "");
    // 19.90 x 3 refunded with 59.70: no cent is left, whatever the floating-point noise.
    EXPECT_DOUBLE_EQ(b.quantity, 0);
    EXPECT_TRUE(b.discount.pending);
    EXPECT_TRUE(c.discount.pending);
    EXPECT_DOUBLE_EQ(c.discount.amount, 25);
    // Sums are compared with a tolerance because amounts such as 59.7 have no exact binary form.
    EXPECT_NEAR(d.refundTotal, 59.7, 1e-9);
    // Postage and fee 11, first item 100 x 2, second item 59.70, third 25, together 295.70. The
    // refunded second item still counts with its full value although its quantity is now 0, and
    // the first item's discount of 5 is not taken off.
    EXPECT_NEAR(d.goodsValue, 11 + 200 + 59.7 + 25, 1e-9);
    EXPECT_NEAR(d.paidTotal, 348.4, 1e-9);
    // One item is refunded, so one refund page is fetched; the other items cause no such request.
    EXPECT_EQ(web.count("/refund/detail.htm"), 1);
    EXPECT_EQ(web.count("/item.htm"), 3); // not for the cancelled item
    EXPECT_EQ(web.count("/edit.htm"), 0); // xzhhbm is off by default
}

TEST_F(ReaderTest, SupplierPageGivesItsOwnFields) {
    DetailReader r(web.fetcher(), ReaderOptions{}, [](const std::string&) { return false; });
    orderDetail d = r.readSupplier(fixture("supplier.htm"));
    EXPECT_TRUE(d.distribution);
    EXPECT_EQ(d.nick, "卖家ID:好店"_gbk);
    EXPECT_EQ(d.payTime, "2024-03-02 08:01:00");
    EXPECT_EQ(d.sellerMemo, "分销加急"_gbk);
    EXPECT_EQ(d.shippingMethod, "快递"_gbk);
    EXPECT_EQ(d.orderStatus, "买家已付款"_gbk);
    EXPECT_EQ(d.address, "广东省 广州市 天河区 体育西路2号"_gbk);
    EXPECT_EQ(d.city, "广州市"_gbk);
    EXPECT_EQ(d.name, "王五"_gbk);
    EXPECT_EQ(d.mobile, "13700001111");
    EXPECT_EQ(d.phone, "020-12345678");
    EXPECT_EQ(d.postcode, "510620");
    ASSERT_EQ(d.items.size(), 2u); // the closed shorts are skipped
    EXPECT_EQ(d.items[0].itemOrderNumber, "880001");
    EXPECT_EQ(d.items[1].itemOrderNumber, "880001-1");
    EXPECT_EQ(d.items[0].title, "分销T恤"_gbk);
    EXPECT_DOUBLE_EQ(d.items[0].price, 45.5);
    EXPECT_DOUBLE_EQ(d.items[0].quantity, 2);
    EXPECT_DOUBLE_EQ(d.items[0].postage, 8);
    EXPECT_DOUBLE_EQ(d.items[1].postage, 0);
    EXPECT_EQ(d.items[0].buyerMessage, ""); // "没有留言" counts as none
    EXPECT_EQ(d.items[0].description, "颜色:黑色 尺码:XL"_gbk);
    EXPECT_EQ(d.items[0].merchantCode, "FX-01");
    EXPECT_EQ(d.items[1].merchantCode, "FX-03");
    EXPECT_FALSE(d.items[0].discount.pending);
    EXPECT_DOUBLE_EQ(d.items[0].discount.amount, 0);
    EXPECT_TRUE(web.requests.empty());

    // The express fee is the first accepted item's own, not the first one on the page.
    std::string closedFirst = fixture("supplier.htm");
    const std::string paid = "<td class=\"status\">"_gbk + "已付款"_gbk;
    closedFirst.replace(closedFirst.find(paid), paid.size(), "<td class=\"status\">"_gbk + "交易关闭"_gbk);
    d = r.readSupplier(closedFirst);
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].title, "分销帽子"_gbk);
    EXPECT_DOUBLE_EQ(d.items[0].postage, 3);
}

TEST(AddressSplit, ChangedAndUsualForms) {
    struct Case {
        const char* text;
        // Chooses the function under test: splitChangedAddress when true, splitAddress when false.
        bool changed;
        const char *name, *mobile, *phone, *address, *postcode;
    } cases[] = {
        // five fields: name, mobile, phone with "-", street, postcode
        {"赵六，13800001111，010-6666，北京市 海淀区 大街1号，100080", true, "赵六", "13800001111", "010-6666", "北京市 海淀区 大街1号", "100080"},
        // four fields: the third is no number, so the address starts there
        {"赵六，13800001111，北京市 海淀区 大街1号，100080", true, "赵六", "13800001111", "", "北京市 海淀区 大街1号", "100080"},
        // a second field with "-" is the phone and leaves the mobile empty
        {"赵六，010-6666，北京市 海淀区 大街1号，100080", true, "赵六", "", "010-6666", "北京市 海淀区 大街1号", "100080"},
        // an address that itself holds "，" keeps its parts
        {"赵六，13800001111，北京市 海淀区，大街1号，100080", true, "赵六", "13800001111", "", "北京市 海淀区，大街1号", "100080"},
        {" 孙七 ，13900000000，0571-1234，浙江 杭州 西湖 路2号，310000", false, "孙七", "13900000000", "0571-1234", "浙江 杭州 西湖 路2号", "310000"},
        {"孙七，13900000000，，浙江 杭州 西湖 路2号，甲，310000", false, "孙七", "13900000000", "", "浙江 杭州 西湖 路2号，甲", "310000"},
        {"", false, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // The table is UTF-8 source text while the splitters work on GBK, so the input is
        // converted first and the expected name and address are converted to match.
        std::string t = text::fromUtf8(c.text);
        // splitAddress goes by position: name, mobile and phone come first, the last field is the
        // postcode and what lies between is the address. An empty phone field therefore keeps its
        // place, and in the row with "，甲" that part stays in the address. splitChangedAddress has
        // to find out from the "-" whether a phone is there at all.
        Consignee r = c.changed ? splitChangedAddress(t) : splitAddress(t);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(r.name, text::fromUtf8(c.name));
        // Mobile, phone and postcode are plain ASCII here, which has the same bytes in GBK and
        // UTF-8, so they need no conversion.
        EXPECT_EQ(r.mobile, c.mobile);
        EXPECT_EQ(r.phone, c.phone);
        EXPECT_EQ(r.address, text::fromUtf8(c.address));
        EXPECT_EQ(r.postcode, c.postcode);
    }
}

TEST(AddressSplit, DistributionContact) {
    struct Case {
        const char *text, *mobile, *phone;
    } cases[] = {
        {"13700001111 020-12345678", "13700001111", "020-12345678"},
        {"13700001111", "13700001111", ""},
        {" 13700001111   020-1 ", "13700001111", "020-1"},
    };
    for (const Case& c : cases) {
        // Fresh strings for each case, so that a number left over from the case before cannot make
        // an expected value appear.
        std::string m, p;
        // Blanks separate the two numbers. Leading, trailing and repeated ones must not end up in
        // a number or produce an empty one, and a lone number is the mobile.
        splitContact(c.text, m, p);
        EXPECT_EQ(m, c.mobile) << c.text;
        EXPECT_EQ(p, c.phone) << c.text;
    }
}

TEST_F(ReaderTest, ChangedAddressWins) {
    // Puts a new row in front of the buyer message row. The replacement ends with the text it
    // replaced, so the message row stays whole and the usual address is still on the page to
    // compete with the new one.
    std::string page = text::replaceAll(tradePage(), "<tr><th>"_gbk + "买家留言："_gbk,
                                        "<tr><th>"_gbk + "新收货地址："_gbk + "</th><td>"_gbk +
                                            "周八，13811112222，上海 上海市 浦东新区 世纪大道3号，200120"_gbk +
                                            "</td></tr><tr><th>" + "买家留言："_gbk);
    orderDetail d = readTrade(page);
    EXPECT_EQ(d.name, "周八"_gbk);
    EXPECT_EQ(d.mobile, "13811112222");
    // The changed address has four fields and its third holds no "-", so there is no phone. The
    // empty value also shows that the phone of the usual address, 0571-88886666, is not kept.
    EXPECT_EQ(d.phone, "");
    EXPECT_EQ(d.address, "上海 上海市 浦东新区 世纪大道3号"_gbk);
    EXPECT_EQ(d.postcode, "200120");
    // The city is taken from the changed address as well, where it is the second part, and not
    // from the one it displaces.
    EXPECT_EQ(d.city, "上海市"_gbk);
}

TEST(OrderStatus, FirstRuleThatMatches) {
    struct Case {
        const char *page, *trade, *supplier;
    } cases[] = {
        {"买家已付款，等待卖家发货", "买家已付款", "买家已付款"},
        {"卖家已发货", "卖家已发货", "卖家已发货"},
        {"交易成功", "交易成功", "交易成功"},
        {"交易关闭", "交易关闭", "交易关闭"},
        {"等待付款", "等待买家付款", "等待买家付款"},
        {"买家已确认收货地址", "货到付款的订单", "货到付款的订单"},
        {"已发货", "", "卖家已发货"},
        {"别的", "", ""},
    };
    // Each text goes through both functions. They part only at the bare "已发货", which the supplier
    // page accepts as shipped while the trade page yields nothing; a text that fits no rule gives
    // an empty status in both.
    for (const Case& c : cases) {
        EXPECT_EQ(tradeOrderStatus(text::fromUtf8(c.page)), text::fromUtf8(c.trade)) << c.page;
        EXPECT_EQ(supplierOrderStatus(text::fromUtf8(c.page)), text::fromUtf8(c.supplier)) << c.page;
    }
}

TEST_F(ReaderTest, ItemReadsStayInTheirOwnItem) {
    // The first item has no price, quantity or status cell; the second one has them all.
    std::string page = "<a name=\"tab0\">订单信息</a><table>"_gbk
                       "<tr class=\"order-item\"><td><div class=\"desc\"><a target=\"_blank\">甲</a></div></td></tr>"_gbk
                       "<tr class=\"order-item\"><td><div class=\"desc\"><a target=\"_blank\">乙</a></div></td>"_gbk
                       "<td class=\"price\">9.00</td><td class=\"num\">4</td><td class=\"discount\">卖家优惠 2 元</td>"_gbk
                       "<td class=\"status\">交易关闭</td></tr></table>"_gbk;
    orderDetail d = readTrade(page);
    // Were the first item read past its own row, it would take over "交易关闭" from the second and be
    // dropped too, leaving no items.
    ASSERT_EQ(d.items.size(), 1u); // the second item is closed; the first does not borrow its state
    EXPECT_EQ(d.items[0].title, "甲"_gbk);
    // A missing price or quantity cell reads as 0, not as the 9.00 and 4 of the next row.
    EXPECT_DOUBLE_EQ(d.items[0].price, 0);
    EXPECT_DOUBLE_EQ(d.items[0].quantity, 0);
    EXPECT_TRUE(d.items[0].discount.pending);
}

TEST_F(ReaderTest, FirstItemWithoutTitleIsReplaced) {
    // Three rows: the first has a price but no title link, the other two have both.
    std::string page = "<a name=\"tab0\">订单信息</a><table>"_gbk
                       "<tr class=\"order-item\"><td><div class=\"desc\"></div></td><td class=\"price\">1</td></tr>"_gbk
                       "<tr class=\"order-item\"><td><div class=\"desc\"><a target=\"_blank\">乙</a></div></td><td class=\"price\">9</td></tr>"_gbk
                       "<tr class=\"order-item\"><td><div class=\"desc\"><a target=\"_blank\">丙</a></div></td><td class=\"price\">3</td></tr>"_gbk;
    orderDetail d = readTrade(page);
    // The second row takes the place of the untitled one instead of being added after it, so it
    // gets the bare order number and the third row gets -1.
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].itemOrderNumber, "555");
    EXPECT_EQ(d.items[0].title, "乙"_gbk);
    EXPECT_EQ(d.items[1].itemOrderNumber, "555-1");
}

TEST_F(ReaderTest, LinksToHostsOfTheirOwnAreFollowedOtherFormsNoted) {
    // Item and refund pages on hosts of their own, by either scheme, are read; a link
    // with user information and a relative one are not, and each is noted.
    const std::string itemUrl = "http://item.shop.example/item.htm?id=20000000001";
    const std::string refundUrl = "https://refund.shop.example/refund/detail.htm?biz_order_id=555&item=2";
    const std::string userLink = "http://" + host + "@evil.example/item.htm?id=20000000003";
    std::string page = text::replaceAll(tradePage(), "http://" + host + "/item.htm?id=20000000001", itemUrl);
    page = text::replaceAll(page, "http://" + host + "/refund/detail.htm?biz_order_id=555&item=2", refundUrl);
    page = text::replaceAll(page, "http://" + host + "/item.htm?id=20000000003", userLink);
    page = text::replaceAll(page, "http://" + host + "/item.htm?id=20000000004", "/item.htm?id=20000000004");
    web.goodsIds[itemUrl] = "20000000001";
    web.pages[refundUrl] = "<p>"_gbk + "退还给买家的金额："_gbk + "<em>59.70</em></p>";
    orderDetail d = readTrade(page);
    ASSERT_EQ(d.items.size(), 3u);
    EXPECT_EQ(d.items[0].goodsId, "20000000001");
    EXPECT_NEAR(d.refundTotal, 59.7, 1e-9);
    EXPECT_DOUBLE_EQ(d.items[1].quantity, 0); // fully refunded
    EXPECT_EQ(d.items[1].goodsId, "");
    EXPECT_EQ(d.items[2].goodsId, "");
    EXPECT_EQ(web.count("evil.example"), 0);
    EXPECT_EQ(web.requests.size(), 2u);
    ASSERT_EQ(d.notes.size(), 2u);
    EXPECT_TRUE(text::contains(d.notes[0], userLink)) << text::toUtf8(d.notes[0]);
    EXPECT_TRUE(text::contains(d.notes[1], "/item.htm?id=20000000004")) << text::toUtf8(d.notes[1]);
    EXPECT_TRUE(readTrade(tradePage()).notes.empty());
}

TEST_F(ReaderTest, NumbersOutOfRangeFailTheRead) {
    struct Case {
        const char* what; // the value named in the message
        const char* from; // replaced in the trade page
        const char* to;   // VALUE stands for the number
        bool supplier;
    } cases[] = {
        {"数量", "<td class=\"num\">2</td>", "<td class=\"num\">VALUE</td>", false},
        {"单价", "<td class=\"price\">25.00</td>", "<td class=\"price\">VALUE</td>", false},
        {"运费", "<span>10.00</span>", "<span>VALUE</span>", false},
        {"退款金额", "", "", false},
        {"收款", "<em>347.40</em>", "<em>VALUE</em>", false},
        {"数量", "<li class=\"num\">2</li>", "<li class=\"num\">VALUE</li>", true},
        {"快递费", "快递:8.00", "快递:VALUE", true},
    };
    for (const char* value : {"1e300", "1e19", "99999999999999999999", "-1e12"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + value);
            std::string page = c.supplier ? fixture("supplier.htm") : tradePage();
            if (*c.from) {
                ASSERT_TRUE(text::contains(page, text::fromUtf8(c.from)));
                page = text::replaceAll(page, text::fromUtf8(c.from), text::replaceAll(text::fromUtf8(c.to), "VALUE", value));
            }
            web.pages["http://" + host + "/refund/detail.htm?biz_order_id=555&item=2"] =
                "退还给买家的金额："_gbk + "<em>" + (*c.from ? "59.70" : value) + "</em>";
            DetailReader r(web.fetcher(), ReaderOptions{}, [](const std::string&) { return false; });
            try {
                c.supplier ? r.readSupplier(page) : r.readTrade(page, "555");
                ADD_FAILURE() << "read without an error";
            } catch (const text::UserError& e) {
                EXPECT_EQ(e.userText(), "详情页上“"_gbk + text::fromUtf8(c.what) + "”的值超出范围："_gbk + value);
            }
        }
    }
    // Just below the bound reads as it stands.
    std::string page = text::replaceAll(tradePage(), "<td class=\"price\">25.00</td>", "<td class=\"price\">999999999999</td>");
    EXPECT_DOUBLE_EQ(readTrade(page).items[2].price, 999999999999.0);
}

TEST_F(ReaderTest, SettingMatrixOfGoodsIdsAndCodes) {
    const std::string edit = "<li>"_gbk + "商家编码："_gbk + "<input value=\"MC-9\"></li><li>" + "货号："_gbk +
                             "<input value=\"\"></li><li>ISBN" + "编号："_gbk + "<input value=\"978-7\"></li>";
    for (int i = 1; i <= 4; ++i) web.pages[webpages::itemEditPageUrl("2000000000" + std::to_string(i))] = edit;
    struct Case {
        bool xzhpid, xzhhbm, mcxzhhbm;
        int itemPages, editPages;
        const char* firstCode;
    } cases[] = {
        {true, false, false, 3, 0, ""},
        {false, false, false, 0, 0, ""},
        {false, true, false, 0, 0, ""}, // no goods id: no edit page to read
        {true, true, false, 3, 2, ""},  // the library holds the first item's goods
        {true, true, true, 3, 3, "MC-9"},
    };
    for (const Case& c : cases) {
        web.requests.clear();
        ReaderOptions o;
        o.xzhpid = c.xzhpid;
        o.xzhhbm = c.xzhhbm;
        o.mcxzhhbm = c.mcxzhhbm;
        orderDetail d = readTrade(tradePage(), o, [](const std::string& id) { return id == "20000000001"; });
        SCOPED_TRACE(std::to_string(c.xzhpid) + std::to_string(c.xzhhbm) + std::to_string(c.mcxzhhbm));
        EXPECT_EQ(web.count("/item.htm"), c.itemPages);
        EXPECT_EQ(web.count("/edit.htm"), c.editPages);
        EXPECT_EQ(d.items[0].merchantCode, c.firstCode);
        if (c.xzhhbm && c.xzhpid) {
            EXPECT_EQ(d.items[1].merchantCode, "MC-9");
            EXPECT_EQ(d.items[1].articleNumber, "978-7"); // no article number: the ISBN
        }
        if (!c.xzhpid) {
            EXPECT_EQ(d.items[0].goodsId, "");
        }
    }
}

TEST_F(ReaderTest, PagesWithoutMarkersGiveNoAddress) {
    const std::string cases[] = {
        "",
        "<html><body><form action=\"/member/login.jhtml\"><input name=\"TPL_username\"></form></body></html>",
        text::toUtf8(tradePage()),           // the page in another encoding
        tradePage().substr(0, tradePage().find("<a name")),   // cut before its address
    };
    // An empty page, a login form, a page whose Chinese labels have other bytes and one cut short
    // must all end in an empty address without an exception, which would fail the test.
    for (const std::string& page : cases) {
        orderDetail d = readTrade(page);
        EXPECT_EQ(d.address, "");
    }
}

TEST(Money, CentsRoundHalfAwayFromZeroOnTheDecimalValue) {
    struct Case {
        double v;
        long long cents;
    } cases[] = {{0.125, 13}, {-0.125, -13}, {1.005, 101}, {-1.005, -101}, {2.675, 268}, {0.1 + 0.2, 30},
                 {19.9 * 3 - 59.7, 0}, {-0.004, 0}, {123456.785, 12345679}};
    for (const Case& c : cases) {
        EXPECT_EQ(toCents(c.v), c.cents) << c.v;
    }
    // No amount comes near these: refused, never turned into a wrong number of cents.
    for (double v : {1e300, -1e19, 1e12, std::nan(""), -HUGE_VAL}) EXPECT_THROW(toCents(v), text::UserError) << v;
}

TEST_F(ReaderTest, RefundedFirstItemAndMissingSectionMarker) {
    // Without the order-info marker the part read is the page less its first 26 bytes.
    const std::string address = "<tr><th>"_gbk + "收货地址："_gbk + "</th><td>"_gbk + "甲，1，2，省 市 区 路，9"_gbk + "</td></tr>";
    // The filler is exactly as long as the part cut off, so the address row survives whole.
    EXPECT_EQ(readTrade(std::string(26, 'x') + address).address, "省 市 区 路"_gbk);
    // Dropping the 8 bytes of "<tr><th>" leaves the row starting with its label. The cut then
    // takes the 18 filler bytes and 8 more, which are the four GBK characters "收货地址", and without
    // them the address is not found.
    EXPECT_EQ(readTrade(std::string(18, 'x') + address.substr(8)).address, ""); // its anchor falls in the cut

    web.pages["http://" + host + "/r"] = "退还给买家的金额："_gbk + "<em>40</em>";
    // This page has the order-info marker, so nothing is cut from its front. Its first item costs
    // 20 x 2 and links to the refund of 40 set up above.
    const std::string page = "<a name=\"tab0\">订单信息</a>"_gbk + address +
                             "<tr class=\"order-item\"><td><div class=\"desc\"><a target=\"_blank\">甲</a></div></td>"_gbk
                             "<td class=\"price\">20</td><td class=\"num\">2</td><td class=\"discount\">卖家优惠 3 元</td>"_gbk
                             "<td class=\"status\">退款成功 <a href=\"http://"_gbk + host + "/r\">看</a></td></tr>"_gbk +
                             "<tr class=\"order-item\"><td><div class=\"desc\"><a target=\"_blank\">乙</a></div></td>"_gbk
                             "<td class=\"price\">5</td><td class=\"num\">1</td></tr>"_gbk +
                             "<table><tr><td class=\"post-fee\"><span>6</span></td></tr></table>";
    orderDetail d = readTrade(page);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_DOUBLE_EQ(d.items[0].quantity, 0);         // 20 x 2 all refunded
    // -3 from the seller and -40 from the refund.
    EXPECT_DOUBLE_EQ(d.items[0].discount.amount, -43); // the seller's 3 and the refund
    EXPECT_DOUBLE_EQ(d.goodsValue, 6 + 0 + 5);        // a fully refunded first item adds only postage
    EXPECT_DOUBLE_EQ(d.refundTotal, 40);
    EXPECT_EQ(d.orderStatus, "退款中的订单"_gbk);
}

TEST_F(ReaderTest, PagesCutAnywhereReadWithoutHarm) {
    const std::string pages[] = {tradePage(), fixture("supplier.htm")};
    // The three switches are on so that the goods id and edit page reads run on the cut pages too.
    // One reader serves all the cuts, so nothing of an earlier page may show in a later result.
    DetailReader r(web.fetcher(), ReaderOptions{true, true, true, {}}, [](const std::string&) { return false; });
    for (const std::string& page : pages)
        for (std::size_t cut = 0; cut <= page.size(); ++cut) {
            // Cuts run from the empty string to the whole page and also fall inside tags and
            // between the two bytes of a GBK character.
            const std::string part = page.substr(0, cut);
            orderDetail t = r.readTrade(part, "1");
            orderDetail s = r.readSupplier(part);
            // The bound is one above the three items of the full page because a cut can remove the
            // status that marks the cancelled item, which is then kept. The supplier limit of 3
            // allows for its closed item in the same way.
            EXPECT_LE(t.items.size(), 4u);
            EXPECT_LE(s.items.size(), 3u);
        }
}
