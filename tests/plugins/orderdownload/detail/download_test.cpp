// One order downloaded from the fake marketplace into a host folder's databases: the
// rows written, the pages asked for (the market's request log), the merge with stored
// rows, the goods library, and what a bad page or a failed write leaves behind.
#include "plugins/orderdownload/detail/downloadorder.h"
#include "plugins/orderdownload/detail/orderwrite.h"

#include "hostfixture.h"
#include "market/market.h"
#include "orderdb/datamd3.h"
#include "platform/http/cookies.h"
#include "platform/http/fetch.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "webpages/fetchers.h"
#include "webpages/pages.h"

#include <gtest/gtest.h>

using namespace dovrel;
using Rows = std::vector<std::string>;

namespace {

// Each test works against its own host folder, fake marketplace and data module. A test sets
// orders and settings, runs a download through get() or downloader(), then checks three things:
// the rows read back by SQL, the marketplace's request log, and what the recording callbacks
// collected.
class Download : public ::testing::Test {
protected:
    HostFixture h{hostsim::FolderOptions{true}};
    market::Market market;
    // Opened from h in SetUp. Members are destroyed in reverse order of declaration, so the module
    // goes before the host folder it was opened from; keep it declared below h.
    std::unique_ptr<orderdb::TDataModule3> dm;
    // Waits asked for by the downloader, in milliseconds, apart from the 120 ms fetch pause that
    // fetchPauses counts. Like questions and stages, it keeps growing over several downloads in
    // one test, so loops clear what they check.
    std::vector<int> sleeps;
    std::vector<std::string> questions;
    std::vector<int> stages;
    int fetchPauses = 0;
    // The reply given to whatever the downloader asks; a test that wants "yes" sets it before the
    // download.
    bool answer = false;

    // The order matters. The marketplace starts before its host is handed to the page URLs, and
    // old cookies go before the login so that no session of an earlier test is carried over. The
    // request log is emptied last, which keeps the login out of the counts a test makes.
    void SetUp() override {
        h.env().unset("http_proxy");
        h.env().unset("HTTP_PROXY");
        win::ensureApplication();
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        webpages::setScheme("http");
        market::DataSet data = market::DataSet::sample();
        data.ownItemHosts = true; // as on the real marketplace
        market.setData(data);
        http::clearCookies();
        http::Request login("http://" + market.host() + "/member/login.jhtml");
        login.method = "POST";
        login.contentType = "application/x-www-form-urlencoded";
        login.body = "TPL_username=seller&TPL_password=secret";
        // Just the session is wanted from this post, so the callback ignores the body and the
        // result is dropped.
        http::fetch(login, [](std::string_view) { return false; });
        dm = h.module();
        market.clearRequests();
    }
    void TearDown() override { market.stop(); }

    // Opens the settings file anew on each call. Tests write their switches through it before they
    // build the downloader. The file name is appended directly, so the folder text has to end in a
    // separator.
    settings::IniFile ini() const { return settings::IniFile(h.folderText() + "Ardessa.ini"); }

    // Builds a new OrderDownload on every call, so nothing one object remembers reaches the next.
    // A test about such memory has to keep the returned object, as the duplicate check does.
    OrderDownload downloader() {
        DownloadSetup s;
        s.module = dm.get();
        // No real time passes here: the wait is recorded and the download goes straight on.
        s.sleep = [this](int ms) {
            if (ms == 120) ++fetchPauses; // the fetch pause is not waited either
            else sleeps.push_back(ms);
        };
        s.ask = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        s.stage = [this](int g) { stages.push_back(g); };
        // A fixed run date and time make the written 日期 and 时间 predictable. They are far from the
        // machine's own date, which lets the merge test tell a date set by the run from one the
        // stored row already had.
        s.runDate = text::DateTime{2024, 5, 6};
        s.runTime = text::DateTime{2024, 5, 6, 7, 8, 9};
        // The rows are expected to carry "seller" as 店铺ID, the part before the colon.
        s.shopAccount = "seller:sub";
        return OrderDownload(s);
    }
    // Empty flag and kind stand for an order whose list gave neither; the flag may then have to be
    // fetched from the memo page.
    OrderDownload::Result get(const std::string& id, const std::string& flag = {}, const std::string& kind = {}) {
        return downloader().downloaddd(id, flag, kind);
    }
    // Gives one string per row with the columns joined by "|" and a database NULL shown as NULL.
    // The text is UTF-8, so expected rows are plain literals, while downloadResult and logLine are
    // compared with _gbk ones.
    Rows q(const std::string& sql) const { return h.rows("mydatabase.mdb", sql); }
    // The same for the second database, which holds the goods library houwu and the staff table
    // kf.
    Rows sys(const std::string& sql) const { return h.rows("sysdatabase.mdb", sql); }
    // Counts since the last clearRequests(), so a loop that checks page counts clears the log
    // before each case.
    int requests(const std::string& fragment) const { return int(market.requestsTo(fragment).size()); }
    // Replaces the orders but starts from the current data, which keeps the other settings, such
    // as ownItemHosts.
    void setOrders(std::vector<market::Order> orders) {
        market::DataSet d = market.data();
        d.orders = std::move(orders);
        market.setData(d);
    }
    // The sample's first order under another number. Buyer, address and state stay those of the
    // sample, so a test changes just the fields it is about.
    static market::Order order(const std::string& id) {
        market::Order o = market::DataSet::sample().orders[0];
        o.id = id;
        return o;
    }
};

// Takes UTF-8 text for the title, while price and quantity stay strings as a page would show them.
// Without a goodsId the goods library can match the item by its name alone.
market::Item item(const char* title, const char* price, const char* qty, const char* goodsId = "") {
    market::Item i;
    i.title = text::fromUtf8(title);
    i.price = price;
    i.quantity = qty;
    i.goodsId = goodsId;
    return i;
}

} // namespace

// The full path of a trade order that came without flag or kind. Brackets in a title and quotes in
// a message are stored as their full-width forms, the picture address loses its query, and the
// second item is numbered with "-1" after the order number.
TEST_F(Download, TradeOrderBecomesARowWithItsItems) {
    market::Order o = order("7001");
    o.buyerNick = "buyer7";
    o.sellerMemo = "送手套"_gbk;
    o.buyerMessage = "周末送'货'"_gbk;
    o.postFee = "10.00";
    o.trackingNumber = "YT123";
    o.items = {item("围巾[新款]", "100.00", "1", "12345678901"), item("手套", "20.00", "2", "12345678902")};
    o.items[0].props = "颜色:红色"_gbk;
    o.items[0].picture = "http://" + market.host() + "/img/w.jpg?size=80";
    o.items[1].discount = "卖家优惠 5 元"_gbk;
    o.flag = 3;
    setOrders({o});
    // Without this switch no edit page would be read, and the codes MC1 and MC2 expected below
    // come from there.
    ini().writeBool("system", "xzhhbm", true);

    OrderDownload::Result r = get("7001");
    // Compares the prefix because the row id is not fixed in advance; the log line is printed to
    // explain a failure.
    ASSERT_EQ(r.downloadResult.substr(0, 3), "id=") << text::toUtf8(r.logLine);
    EXPECT_EQ(r.downloadResult, "id=" + std::to_string(r.rowId));
    EXPECT_EQ(q("SELECT 昵称, 姓名, 手机, 电话, 地址, 原始地址, 邮编, 省, 城市, 区, 快件号, 物流订单号, 订单状态, 旗标, 订单备注, 店铺ID, "
                "备注, 日期, 时间, 类别, 比率, 订单时间, 订单日期 FROM shou"),
              Rows{"buyer7|张三|13800000000|010-12345678|北京 北京市 海淀区 中关村大街1号|北京 北京市 海淀区 中关村大街1号|100080|"
                   "北京|北京市|海淀区|YT123|7001|买家已付款|绿旗|送手套|seller|周末送＇货＇\r\n|2024-05-06 00:00:00|"
                   "2024-05-06 07:08:09|销售|1|2024-01-02 10:05:00|2024-01-02 00:00:00"});
    // The paid amount is the goods less the seller's discount plus postage: nothing to share out.
    EXPECT_EQ(q("SELECT 物流订单号, 货品名称, 货品价格, 数量, 客户支付邮费, 优惠金额, 总金额, 货品ID, 图片, 规格, 货号, 店铺ID, 颜色 "
                "FROM item ORDER BY id"),
              (Rows{"7001|围巾【新款】|100|1.0|10|0|110|12345678901|http://" + market.host() + "/img/w.jpg|MC1|HH1|seller|红色",
                    "7001-1|手套|20|2.0|0|-5|35|12345678902|http://" + market.host() + "/img/goods_12345678902.jpg|MC2|HH2|seller|"}));
    // The row's total is the sum of its items. The first is 100 x 1 + 10 postage = 110, the second
    // 20 x 2 - 5 = 35, together 145. Postage is booked on the first item alone.
    EXPECT_EQ(q("SELECT 总金额, 款数 FROM shou"), Rows{"145|2"});
    // The flag came from the memo page; the goods ids from the item pages, the codes from
    // the edit pages; unknown goods went into the library.
    EXPECT_EQ(stages, (std::vector<int>{0, 1, 3, 4, 6, 9}));
    EXPECT_EQ(fetchPauses, 2); // before the detail page and the memo page
    EXPECT_EQ(requests("/update_sell_memo.htm"), 1);
    // One item page and one edit page per item, as both have a goods id and the library knows
    // neither yet.
    EXPECT_EQ(requests("/item.htm"), 2);
    EXPECT_EQ(requests("/edit.htm"), 2);
    EXPECT_EQ(sys("SELECT 货品名称, 货品ID, 规格, 货号, 销售价 FROM houwu ORDER BY id"),
              (Rows{"围巾【新款】|12345678901|MC1|HH1|100", "手套|12345678902|MC2|HH2|20"}));
}

// The kind "分销" sends the download to another detail page. The first item comes to 45.5 x 2 + 8
// postage = 99 and the second to 30. The distributor's name is stored as the nickname behind
// "卖家ID:", and the size is cut out of a property text whose parts are separated by a full-width
// comma.
TEST_F(Download, DistributionOrder) {
    market::Order o = order("8001");
    o.distribution = true;
    o.distributor = "好店"_gbk;
    o.mobile = "13700001111";
    o.phone = "020-1234";
    o.postFee = "8";
    o.items = {item("T恤", "45.5", "2"), item("短裤", "30", "1")};
    o.items[0].merchantCode = "FX-1";
    o.items[0].props = "颜色:黑色，尺码:XL"_gbk;
    setOrders({o});
    OrderDownload::Result r = get("8001", "红旗"_gbk, "分销"_gbk);
    ASSERT_EQ(r.downloadResult.substr(0, 3), "id=") << text::toUtf8(r.logLine);
    EXPECT_EQ(q("SELECT 昵称, 手机, 电话, 旗标, 物流订单号 FROM shou"), Rows{"卖家ID:好店|13700001111|020-1234|红旗|8001"});
    // The merchant code ends up in 规格; the second item has none, so its field stays empty.
    EXPECT_EQ(q("SELECT 物流订单号, 货品名称, 数量, 客户支付邮费, 优惠金额, 总金额, 规格, 图片, 尺码 FROM item ORDER BY id"),
              (Rows{"8001|T恤|2.0|8|0|99|FX-1||XL", "8001-1|短裤|1.0|0|0|30|||"}));
    EXPECT_EQ(stages, (std::vector<int>{1, 3, 4, 6, 9}));
    EXPECT_EQ(requests("/update_sell_memo.htm"), 0); // the list gave the flag
    EXPECT_EQ(requests("/order_detail.htm"), 1);
}

// Order numbers are stored as a comma-separated list, so a plain substring search would take 123
// for the stored 1234. Here 123 has to be downloaded, while 1234 and 555 are skipped without
// asking for a page.
TEST_F(Download, DuplicatePreCheckTakesWholeEntriesOnly) {
    setOrders({order("123"), order("555")});
    // The other address and nickname keep this row from being joined, so it matters to the
    // duplicate check alone. Its old date and printed state do not stop it from counting.
    h.sql("mydatabase.mdb", "INSERT INTO shou(原始地址, 昵称, 物流订单号, 日期, 是否打印, 清单是否打印) "
                            "VALUES('别处', 'x', '1234,555', '2020-01-01 00:00:00', -1, -1)");
    struct Case {
        const char* id;
        bool skip;
        const char* result;
        int fetches;
    } cases[] = {{"555", true, "无需下载", 0}, {"1234", true, "无需下载", 0}, {"123", true, "id=", 1}, {"555", false, "id=", 1}};
    // The last case downloads 555 although it is listed, because skipping is switched off for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        market.clearRequests();
        OrderDownload d = downloader();
        // setup() gives access to the settings after construction; the change has to come before
        // downloaddd().
        d.setup().skipDuplicates = c.skip;
        OrderDownload::Result r = d.downloaddd(c.id, "红旗"_gbk, {});
        EXPECT_EQ(r.downloadResult.substr(0, std::string(c.result).size()), text::fromUtf8(c.result));
        EXPECT_EQ(requests("/trade_item_detail.htm"), c.fetches);
    }
    // One download over several orders: what it wrote is found again, and a row that
    // listed an order when the download began but was deleted since no longer counts.
    setOrders({order("888")});
    h.sql("mydatabase.mdb", "INSERT INTO shou(原始地址, 昵称, 物流订单号, 日期, 是否打印, 清单是否打印) "
                            "VALUES('别处', 'x', '777,888', '2020-01-01 00:00:00', -1, -1)");
    // The same object is used for all three calls, since the point is what it remembers between
    // them: skipped while the row exists, downloaded once the row is deleted, then skipped again
    // because of the row it has just written.
    OrderDownload d = downloader();
    d.setup().skipDuplicates = true;
    EXPECT_EQ(d.downloaddd("888", {}, {}).downloadResult, "无需下载"_gbk);
    h.sql("mydatabase.mdb", "DELETE FROM shou WHERE 物流订单号='777,888'");
    EXPECT_EQ(d.downloaddd("888", {}, {}).downloadResult.substr(0, 3), "id=");
    EXPECT_EQ(d.downloaddd("888", {}, {}).downloadResult, "无需下载"_gbk);
}

// A page without a readable delivery address must not be taken for an order. Each body lacks it in
// a different way, and each ends as failure (1) after a second try.
TEST_F(Download, BadPagesAreCountedFailuresAndWriteNothing) {
    const std::string path = "/trade/detail/trade_item_detail.htm";
    // Fetched before any page is replaced, as two of the cases are made from a real answer.
    const std::string good = http::fetchText(webpages::tradeDetailPageUrl("1000000001"));
    ASSERT_NE(good.find("<a name=\"tab0\">"), std::string::npos);
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"login page", "<html><body><form action=\"/member/login.jhtml\"><input name=\"TPL_username\"></form></body></html>"},
        {"cut short", good.substr(0, good.find("<a name=\"tab0\">") + 40)},
        {"other encoding", text::toUtf8(good)},
        {"no markers", "<html><body><p>系统繁忙，请稍后再试</p></body></html>"_gbk},
    };
    // Every case gets a fresh log and an empty sleeps list, because both are compared in full.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        market.setRawPage(path, c.body);
        market.clearRequests();
        sleeps.clear();
        OrderDownload::Result r = get("1000000001");
        EXPECT_EQ(r.downloadResult, "下载失败(1)"_gbk);
        // The log line names the order and the part that was not found, so that a user can tell
        // which order to look up.
        EXPECT_NE(r.logLine.find("1000000001"), std::string::npos);
        EXPECT_NE(r.logLine.find("收货地址"_gbk), std::string::npos) << text::toUtf8(r.logLine);
        EXPECT_EQ(requests("/trade_item_detail.htm"), 2); // fetched again after the pause
        // One wait of a second between the two fetches, and none after the second.
        EXPECT_EQ(sleeps, std::vector<int>{1000});
        EXPECT_EQ(q("SELECT count(*) FROM shou"), Rows{"0"});
        EXPECT_EQ(q("SELECT count(*) FROM item"), Rows{"0"});
    }
    // With the marketplace gone the result code is the same, but the log line says that the page
    // could not be opened rather than that the address was missing.
    market.stop();
    OrderDownload::Result r = get("1000000001");
    EXPECT_EQ(r.downloadResult, "下载失败(1)"_gbk);
    EXPECT_NE(r.logLine.find("打不开"_gbk), std::string::npos) << text::toUtf8(r.logLine);
}

// The row, its items and the goods library have to be left as they were when a write fails in the
// middle of an order.
TEST_F(Download, AFailedWriteLeavesNoHalfOrder) {
    // The second item cannot be stored: neither the row nor the first item stays.
    market::Order o = order("7002");
    o.items = {item("甲", "1", "1"), item("乙", "2", "1")};
    setOrders({o});
    // The trigger fires on the second item's number, when the row and the first item are already
    // inserted. In SQLite, RAISE(ABORT) undoes just the failing statement, so the earlier inserts
    // vanish only if the download rolls its whole transaction back.
    h.sql("mydatabase.mdb", "CREATE TRIGGER no_second BEFORE INSERT ON item WHEN NEW.物流订单号='7002-1' "
                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    ini().writeBool("system", "xzhhbm", true);
    OrderDownload::Result r = get("7002", "红旗"_gbk);
    // A failed write gives code 0, whereas an unreadable or unreachable page gives 1.
    EXPECT_EQ(r.downloadResult, "下载失败(0)"_gbk);
    EXPECT_NE(r.logLine.find("disk full"), std::string::npos) << text::toUtf8(r.logLine);
    EXPECT_EQ(q("SELECT count(*) FROM shou"), Rows{"0"});
    EXPECT_EQ(q("SELECT count(*) FROM item"), Rows{"0"});
    EXPECT_EQ(sys("SELECT count(*) FROM houwu WHERE 货品ID<>''"), Rows{"0"});
    // The next order goes through as usual.
    h.sql("mydatabase.mdb", "DROP TRIGGER no_second");
    // Success here also shows that the failed download left no open transaction behind.
    EXPECT_EQ(get("7002", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
    EXPECT_EQ(q("SELECT count(*) FROM item"), Rows{"2"});
}

// Shows which switch costs which pages. xzhpid reads the item pages, which give the goods ids;
// xzhhbm reads edit pages for goods the library does not hold; mcxzhhbm extends that to known
// goods but does nothing while xzhhbm is off. For 1,1,0 the first item takes K1 from the library
// and the second is looked up and gives MC2.
TEST_F(Download, SettingMatrixThroughTheRequestLog) {
    market::Order o = order("7003");
    o.items = {item("已知", "1", "1", "12345678901"), item("新品", "2", "1", "12345678902")};
    setOrders({o});
    // 货品ID is a comma-separated list too: the first item's id is its second entry.
    h.sql("sysdatabase.mdb", "INSERT INTO houwu(货品名称, 货品ID, 规格, 货号) VALUES('库里的', '99,12345678901', 'K1', 'KH1')");
    struct Case {
        int xzhpid, xzhhbm, mcxzhhbm;
        int itemPages, editPages;
        const char* codes; // 规格 of the two items
    } cases[] = {
        {1, 0, 0, 2, 0, "K1,"},      // no edit pages; the library completes the known goods
        {0, 1, 0, 0, 0, "K1,"},      // no goods ids: nothing to look up on edit pages; name match
        {1, 1, 0, 2, 1, "K1,MC2"},   // the library holds the first goods: only the second page
        {1, 1, 1, 2, 2, "MC1,MC2"},  // every edit page
        {1, 0, 1, 2, 0, "K1,"},
    };
    // Gives the library row the first item's title, so that the case without goods ids can still
    // match it by name.
    h.sql("sysdatabase.mdb", "UPDATE houwu SET 货品名称='已知' WHERE 货品ID LIKE '%12345678901%'");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xzhpid) + std::to_string(c.xzhhbm) + std::to_string(c.mcxzhhbm));
        h.sql("mydatabase.mdb", "DELETE FROM shou; DELETE FROM item");
        // Removes goods that an earlier case may have added; a second item already in the library
        // would save an edit page and change the counts.
        h.sql("sysdatabase.mdb", "DELETE FROM houwu WHERE 货品名称<>'已知'");
        settings::IniFile f = ini();
        f.writeBool("system", "xzhpid", c.xzhpid);
        f.writeBool("system", "xzhhbm", c.xzhhbm);
        f.writeBool("system", "mcxzhhbm", c.mcxzhhbm);
        market.clearRequests();
        ASSERT_EQ(get("7003", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
        EXPECT_EQ(requests("/item.htm"), c.itemPages);
        EXPECT_EQ(requests("/edit.htm"), c.editPages);
        // group_concat leaves out NULL values, so ifnull keeps an item without a code visible as
        // an empty entry.
        Rows codes = q("SELECT group_concat(ifnull(规格,''), ',') FROM (SELECT 规格 FROM item ORDER BY id)");
        EXPECT_EQ(codes, Rows{c.codes});
    }
}

// The sum to share is the paid amount less the goods value and less the explicit discounts. With
// 50 at -5, 50 pending and 85 paid, that is 85 - 100 + 5 = -10, which goes to the pending item. If
// no item is pending, the difference is spread over the explicit amounts instead, as in the case
// with 27.1 paid.
TEST(Apportion, Examples) {
    // Builds an order of single pieces and returns the discounts after sharing. The goods value is
    // the postage plus the prices before discounts, so 100 with postage 10 gives 110, and 95 paid
    // leaves -15.
    auto trade = [](std::vector<std::pair<double, Discount>> items, double paid, double postage, double refund = 0) {
        orderDetail d;
        d.paidTotal = paid;
        d.refundTotal = refund;
        d.goodsValue = postage;
        for (auto& [price, disc] : items) {
            detailItem it;
            it.price = price;
            it.quantity = 1;
            it.discount = disc;
            d.items.push_back(it);
            d.goodsValue += price;
        }
        // Works in place: the items' discounts are replaced by their final amounts.
        apportion(d);
        std::vector<double> out;
        for (auto& it : d.items) {
            // No share may stay pending, whatever the weights. The amounts are compared exactly,
            // so they have to be rounded to cents.
            EXPECT_FALSE(it.discount.pending);
            out.push_back(it.discount.amount);
        }
        return out;
    };
    using V = std::vector<double>;
    // One item of 100 without a seller discount, postage 10, paid 95: the discount is -15.
    EXPECT_EQ(trade({{100, Discount::share(100)}}, 95, 10), V{-15});
    // Explicit discounts and 0.10 more paid over three items: 0.03, 0.03 and the rest.
    EXPECT_EQ(trade({{10, Discount::of(-1)}, {10, Discount::of(-1)}, {10, Discount::of(-1)}}, 27.1, 0), (V{-0.97, -0.97, -0.96}));
    // Pending shares of 100 and 50 and a difference of -30.
    EXPECT_EQ(trade({{100, Discount::share(100)}, {50, Discount::share(50)}}, 120, 0), (V{-20, -10}));
    // The last pending share takes the remainder after the rounded ones before it.
    EXPECT_EQ(trade({{1, Discount::share(1)}, {1, Discount::share(1)}, {1, Discount::share(1)}}, 2, 0), (V{-0.33, -0.33, -0.34}));
    // An explicit amount stays while the pending ones share the rest.
    EXPECT_EQ(trade({{50, Discount::of(-5)}, {50, Discount::share(50)}}, 85, 0), (V{-5, -10}));
    // Weights that add up to nothing split evenly.
    EXPECT_EQ(trade({{0, Discount::share(0)}, {0, Discount::share(0)}}, -3, 0), (V{-1.5, -1.5}));
    // Amounts round half away from zero on their decimal value.
    EXPECT_EQ(trade({{1, Discount::share(1)}, {1, Discount::share(1)}}, 1.99, 0), (V{-0.01, 0}));
    // Nothing to share: the amounts stay.
    EXPECT_EQ(trade({{10, Discount::of(-2)}}, 8, 0), V{-2});
}

// The stored row has the buyer's nickname and address, so its print state, date and listed orders
// decide what happens. An unprinted row is joined and keeps its date; a printed one is joined if
// it lists the order already, or reopened after a "yes", which clears the print mark and sets the
// run date.
TEST_F(Download, MergeTable) {
    const std::string address = "北京 北京市 海淀区 中关村大街1号";
    struct Case {
        const char* name;
        int printed;        // 是否打印 of the stored row
        int daysAgo;        // its 日期
        const char* listed; // its 物流订单号
        bool ask;           // zjcftx
        bool answer;
        bool question;
        Rows expected;      // id|物流订单号|是否打印|日期
    } cases[] = {
        {"unprinted: joined", 0, 0, "A1", false, false, false, {"1|A1,1000000001|0|today"}},
        {"printed, not asked: new row", -1, 0, "A1", false, false, false, {"1|A1|-1|today", "2|1000000001|0|2024-05-06 00:00:00"}},
        {"printed, asked, no: new row", -1, 0, "A1", true, false, true, {"1|A1|-1|today", "2|1000000001|0|2024-05-06 00:00:00"}},
        {"printed, asked, yes: reopened", -1, 0, "A1", true, true, true, {"1|A1,1000000001|0|2024-05-06 00:00:00"}},
        {"printed and listing the order: joined", -1, 0, "1000000001", true, false, false, {"1|1000000001|-1|today"}},
        // sfcz still finds the row, but the rows an order may join end three days back
        {"printed five days ago: never edited", -1, 5, "A1", true, true, false,
         {"1|A1|-1|5 days ago", "2|1000000001|0|2024-05-06 00:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing sqlite_sequence restarts the row ids at 1, which the expected rows rely on.
        h.sql("mydatabase.mdb", "DELETE FROM shou; DELETE FROM item; DELETE FROM sqlite_sequence");
        // Uses the machine's date and not the run date, because how far back a row may be joined
        // is counted from today.
        const std::string day = "date('now','localtime','-" + std::to_string(c.daysAgo) + " days')||' 00:00:00'";
        h.sql("mydatabase.mdb", "INSERT INTO shou(原始地址,地址,昵称,日期,是否打印,清单是否打印,物流订单号,总金额) VALUES('" + address +
                                    "','" + address + "','buyer1'," + day + "," + std::to_string(c.printed) + ",0,'" + c.listed + "',10)");
        h.sql("mydatabase.mdb", "INSERT INTO item(conno,物流订单号,货品名称,数量,总金额,性质) VALUES(1,'" + std::string(c.listed) + "','旧货',1,10,'')");
        ini().writeBool("system", "zjcftx", c.ask);
        answer = c.answer;
        questions.clear();
        ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
        // The words "today" and "5 days ago" in the table are filled in from the database's own
        // clock, the one that dated the stored row.
        const std::string today = q("SELECT date('now','localtime')")[0] + " 00:00:00";
        const std::string back = q("SELECT date('now','localtime','-5 days')")[0] + " 00:00:00";
        Rows expected;
        for (std::string e : c.expected) expected.push_back(text::toUtf8(text::replaceAll(text::replaceAll(text::fromUtf8(e), "5 days ago", back), "today", today)));
        EXPECT_EQ(q("SELECT id, 物流订单号, 是否打印, 日期 FROM shou ORDER BY id"), expected);
        // An assertion rather than an expectation, since questions[0] is read below.
        ASSERT_EQ(questions.size(), c.question ? 1u : 0u);
        // Stage 5 reports that a row was located, not that it was joined: it also appears for a
        // printed row that ends up untouched beside a new one.
        const bool located = c.daysAgo == 0; // among the rows the order may join
        EXPECT_EQ(std::count(stages.begin(), stages.end(), 5), located ? 1 : 0);
        stages.clear();
        if (c.question) {
            EXPECT_EQ(questions[0], "客户[buyer1]在\"最近已打印快递\"中已存在(清单未打印),\r\n是否附加到原数据后重新打印？"_gbk);
        }
    }
}

// The memo is merged by whole entries between full-width commas: "加急" is already there and adds
// nothing, but "急" is just a part of "加急" and is appended. A stored state of waiting for payment
// survives, while the other stored states give way to the page's.
TEST_F(Download, JoinedRowKeepsUnpaidStateMergesMemoAndPicksStaff) {
    const std::string address = "北京 北京市 海淀区 中关村大街1号";
    // One name is the beginning of another. A memo with the longer name contains both, and the
    // longer one has to be picked.
    h.sql("sysdatabase.mdb", "INSERT INTO kf(客服名) VALUES('小王'),('小王子'),('阿三')");
    struct Case {
        const char *storedState, *storedMemo, *pageMemo, *state, *memo, *staff;
    } cases[] = {
        {"等待买家付款", "送手套，加急", "加急", "等待买家付款", "送手套，加急", ""},
        {"卖家已发货", "送手套", "小王子跟进", "买家已付款", "送手套，小王子跟进", "小王子"},
        {"", "", "小王跟进", "买家已付款", "小王跟进", "小王"},
        {"交易成功", "加急", "急", "买家已付款", "加急，急", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageMemo);
        h.sql("mydatabase.mdb", "DELETE FROM shou; DELETE FROM item");
        h.sql("mydatabase.mdb", "INSERT INTO shou(原始地址,地址,昵称,日期,是否打印,清单是否打印,物流订单号,订单状态,订单备注,客服) VALUES('" +
                                    address + "','" + address + "','buyer1',date('now','localtime'),0,0,'A1','" + c.storedState + "','" +
                                    c.storedMemo + "','')");
        market::Order o = order("1000000001");
        o.sellerMemo = text::fromUtf8(c.pageMemo);
        setOrders({o});
        ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
        EXPECT_EQ(q("SELECT 订单状态, 订单备注, 客服 FROM shou"), Rows{std::string(c.state) + "|" + c.memo + "|" + c.staff});
    }
}

// A flag from the list is used as it is. Without one, the memo page is read when xzqb is on, and a
// marketplace flag of -1 is stored as gray; with xzqb off no page is asked for.
TEST_F(Download, FlagColour) {
    struct Case {
        const char* listFlag;
        bool xzqb;
        int marketFlag;
        const char* stored; // 旗标 written; with xzqb off a new row keeps its default
        int memoPages;
    } cases[] = {{"黄旗", true, 1, "黄旗", 0}, {"", true, 1, "红旗", 1}, {"", true, -1, "灰旗", 1}, {"", false, 1, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        h.sql("mydatabase.mdb", "DELETE FROM shou; DELETE FROM item");
        market::Order o = order("1000000001");
        o.flag = c.marketFlag;
        setOrders({o});
        ini().writeBool("system", "xzqb", c.xzqb);
        market.clearRequests();
        ASSERT_EQ(get("1000000001", text::fromUtf8(c.listFlag)).downloadResult.substr(0, 3), "id=");
        // Showing NULL as "-" proves that the untouched default is an empty text and not NULL.
        EXPECT_EQ(q("SELECT ifnull(旗标,'-') FROM shou"), Rows{c.stored});
        EXPECT_EQ(requests("/update_sell_memo.htm"), c.memoPages);
    }
}

// The order is stored under a new row because row 50 has another address and nickname. Row 50
// loses the order's number and item and is left with B2, total 20 and one item.
TEST_F(Download, ItemsAndTheGoodsLibrary) {
    // A stale copy of the item under another row goes, and that row is recomputed.
    h.sql("mydatabase.mdb", "INSERT INTO shou(id,原始地址,昵称,日期,是否打印,清单是否打印,物流订单号,货品名称,总金额,款数) "
                            "VALUES(50,'别处','other',date('now','localtime'),0,0,'1000000001,B2','旧',30,2)");
    h.sql("mydatabase.mdb", "INSERT INTO item(conno,物流订单号,货品名称,数量,总金额,性质) VALUES(50,'1000000001','测试宝贝1',1,10,''),"
                            "(50,'B2','留下',1,20,'')");
    market::Order o = order("1000000001");
    o.items = {item("测试宝贝1", "20", "3", "12345678901"), item("无号", "1", "1")};
    o.items[0].discount = "卖家优惠 5 元"_gbk;
    o.postFee = "10";
    setOrders({o});
    // The library row matches through the second of its comma-separated names, as its 货品ID is
    // empty.
    h.sql("sysdatabase.mdb", "INSERT INTO houwu(货品名称,货品ID,货品简称,货号,规格,成本价,重量,条形码) "
                             "VALUES('别名,测试宝贝1','','短名','LIB-H','LIB-G',7,0.5,'690')");
    settings::IniFile f = ini();
    f.writeBool("system", "xzhhbm", true);
    f.writeBool("system", "mcxzhhbm", true); // edit pages read, nothing added to the library
    ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
    EXPECT_EQ(q("SELECT 物流订单号, 总金额, 款数 FROM shou WHERE id=50"), Rows{"B2|20|1"});
    // 20 x 3 + postage 10 - 5 = 65; the library's article number replaces the edit page's.
    EXPECT_EQ(q("SELECT 物流订单号, 总金额, 货品简称, 货号, 规格, 成本价, 条形码 FROM item WHERE conno<>50 ORDER BY id"),
              (Rows{"1000000001|65|短名|LIB-H|MC1|7|690", "1000000001-1|1|无号|||0|NULL"}));
    EXPECT_EQ(sys("SELECT count(*) FROM houwu"), Rows{"1"});

    // Downloaded again: nothing doubles.
    ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
    // Two items of the order plus B2: the second download replaces the order's items instead of
    // adding to them.
    EXPECT_EQ(q("SELECT count(*) FROM item"), Rows{"3"});
}

// A closed order is still recorded with its state, but gets no items, and its old copy is removed
// from the earlier row as for any other order.
TEST_F(Download, ClosedOrderAddsNoItemsButLeavesTheBuyersEarlierRow) {
    // The buyer's earlier, unprinted row still holds a copy of the now cancelled order.
    h.sql("mydatabase.mdb", "INSERT INTO shou(id,原始地址,昵称,日期,是否打印,清单是否打印,物流订单号,总金额,款数) "
                            "VALUES(50,'别处','other',date('now','localtime'),0,0,'1000000001,B2',30,2)");
    h.sql("mydatabase.mdb", "INSERT INTO item(conno,物流订单号,货品名称,数量,总金额,性质) VALUES(50,'1000000001','测试宝贝1',1,10,''),"
                            "(50,'B2','留下',1,20,'')");
    market::Order o = order("1000000001");
    o.status = "交易关闭"_gbk;
    // The item itself looks completed, so it is the order's state that keeps it out.
    o.items[0].status = "交易成功"_gbk;
    setOrders({o});
    OrderDownload::Result r = get("1000000001", "红旗"_gbk);
    ASSERT_EQ(r.downloadResult.substr(0, 3), "id=");
    EXPECT_EQ(q("SELECT conno, 物流订单号 FROM item"), Rows{"50|B2"});
    EXPECT_EQ(q("SELECT 物流订单号, 总金额, 款数 FROM shou WHERE id=50"), Rows{"B2|20|1"});
    EXPECT_EQ(q("SELECT 订单状态 FROM shou WHERE id=" + std::to_string(r.rowId)), Rows{"交易关闭"});
}

// spkglfs "1" matches goods by id; the other values tried, including an unknown number and a
// letter, match by name. The two library rows have different short names, which tells the match
// that was made. An item with no match takes its title as short name.
TEST_F(Download, GoodsMatchingSettings) {
    h.sql("sysdatabase.mdb", "INSERT INTO houwu(货品名称,货品ID,货品简称) VALUES('名字对上','','按名'),('别的名','12345678901','按号')");
    market::Order o = order("1000000001");
    o.items = {item("名字对上", "1", "1", "12345678901"), item("无号", "1", "1")};
    setOrders({o});
    struct Case {
        const char* spkglfs;
        const char* shortNames;
    } cases[] = {{"0", "按名,无号"}, {"1", "按号,无号"}, {"2", "按名,无号"}, {"7", "按名,无号"}, {"x", "按名,无号"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spkglfs);
        h.sql("mydatabase.mdb", "DELETE FROM shou; DELETE FROM item");
        ini().writeString("system", "spkglfs", c.spkglfs);
        // With this on, unknown goods can be added to the library, which gives the last check its
        // meaning.
        ini().writeBool("system", "xzhhbm", true);
        ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
        EXPECT_EQ(q("SELECT group_concat(货品简称, ',') FROM (SELECT 货品简称 FROM item ORDER BY id)"), Rows{c.shortNames});
    }
    // An item without a goods id is never added to the library.
    EXPECT_EQ(sys("SELECT count(*) FROM houwu WHERE 货品名称='无号'"), Rows{"0"});
}

// A cancelled item is left out before numbering, so the refunded one becomes "-1" and not "-2".
// Its refund of 59.70 equals 19.90 x 3, which takes the quantity down to 0 but keeps the item.
TEST_F(Download, RefundedAndCancelledItemsFromTheMarket) {
    market::Order o = order("1000000001");
    o.items = {item("留下", "30", "1"), item("取消", "5", "1"), item("退掉", "19.90", "3")};
    o.items[1].status = "已取消"_gbk;
    o.items[2].status = "退款成功"_gbk;
    o.items[2].refund = "59.70";
    setOrders({o});
    ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
    EXPECT_EQ(q("SELECT 订单状态 FROM shou"), Rows{"退款中的订单"});
    // The cancelled item takes no number; the fully refunded one is kept with no quantity.
    EXPECT_EQ(q("SELECT 物流订单号, 货品名称, 数量 FROM item ORDER BY id"), (Rows{"1000000001|留下|1.0", "1000000001-1|退掉|0.0"}));
    // The refund page is asked for once, for the refunded item; the cancelled one needs none.
    EXPECT_EQ(requests("/refund/detail.htm"), 1);
}

// The changed address is one text with fields between full-width commas, and the phone may be
// missing. With four fields the address and postcode must not shift into the wrong columns, and
// the phone becomes empty instead of keeping the one from the original address.
TEST_F(Download, ChangedAddressFromTheMarket) {
    struct Case {
        const char *changed, *name, *mobile, *phone, *address, *postcode;
    } cases[] = {
        {"周八，13811112222，021-5555，上海 上海市 浦东新区 世纪大道3号，200120", "周八", "13811112222", "021-5555", "上海 上海市 浦东新区 世纪大道3号", "200120"},
        {"周八，13811112222，上海 上海市 浦东新区 世纪大道3号，200120", "周八", "13811112222", "", "上海 上海市 浦东新区 世纪大道3号", "200120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        h.sql("mydatabase.mdb", "DELETE FROM shou; DELETE FROM item");
        market::Order o = order("1000000001");
        o.changedAddress = text::fromUtf8(c.changed);
        setOrders({o});
        ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
        EXPECT_EQ(q("SELECT 姓名, 手机, 电话, 地址, 邮编, 城市 FROM shou"),
                  Rows{std::string(c.name) + "|" + c.mobile + "|" + c.phone + "|" + c.address + "|" + c.postcode + "|上海市"});
    }
}

// The whole path for the first Apportion example: 100 + 10 postage against 95 paid gives a
// discount of -15, and both item and row come to 95.
TEST_F(Download, PaidAmountIsSharedOverTheItems) {
    market::Order o = order("1000000001");
    o.items = {item("一件", "100", "1")};
    o.postFee = "10";
    o.paid = "95";
    setOrders({o});
    ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
    EXPECT_EQ(q("SELECT 优惠金额, 总金额 FROM item"), Rows{"-15|95"});
    EXPECT_EQ(q("SELECT 总金额 FROM shou"), Rows{"95"});
}

// textAfter returns what follows the found text, or nothing if it is absent or empty. The short
// name is looked for in the memo behind the item's title, so "毛衣" gives M2 and not the W1 that
// stands earlier.
TEST_F(Download, ShortNameAndArticleNumberFromTitleOrMemo) {
    EXPECT_EQ(orderdb::textAfter("甲：简A，乙：简B"_gbk, "乙"_gbk), "：简B"_gbk);
    EXPECT_EQ(orderdb::textAfter("甲", "乙"_gbk), "");
    EXPECT_EQ(orderdb::textAfter("甲", ""), "");
    market::Order o = order("1000000001");
    o.items = {item("毛衣", "1", "1")};
    o.sellerMemo = "围巾[W1] 毛衣[M2]"_gbk;
    setOrders({o});
    settings::IniFile f = ini();
    f.writeBool("system", "frombz_jc", true);
    f.writeString("system", "jc_qbj", "[");
    f.writeString("system", "jc_hbj", "]");
    f.writeBool("system", "frombt_hh", true);
    // These two words mark the start and the end of the title instead of being searched for in it.
    // The size of 2 counts GBK bytes, so "毛衣" is cut to its first character.
    f.writeString("system", "hh_qbj", "最前面"_gbk);
    f.writeString("system", "hh_hbj", "最后面"_gbk);
    f.writeInteger("system", "hh_size", 2);
    ASSERT_EQ(get("1000000001", "红旗"_gbk).downloadResult.substr(0, 3), "id=");
    EXPECT_EQ(q("SELECT 货品简称, 货号 FROM item"), Rows{"M2|毛"});
}
