#include "goodswalk.h"

#include "hostfixture.h"
#include "market/market.h"
#include "market/shop.h"
#include "orderdb/picturecache.h"
#include "orderdb/schema.h"
#include "platform/http/cookies.h"
#include "platform/http/request.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "webpages/fetchers.h"
#include "webpages/pages.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

using dovkast::GoodsWalk;

namespace {

TEST(GoodsWalkRules, PageCountAndGoodsIds) {
    // A page holds 20 goods and a part page counts as a whole one: 40 goods fill 2 pages, 41 need
    // a third.
    const std::pair<long long, long long> pages[] = {{0, 0}, {1, 1}, {20, 1}, {21, 2}, {40, 2}, {41, 3}};
    for (auto [total, count] : pages) EXPECT_EQ(dovkast::goodsPageCount(total), count) << total;

    // A null second value means that the id must be refused. Spaces around the digits and leading
    // zeros go, but a lone 0 stays. The id of 30 digits does not fit a 64-bit integer, so it has
    // to be treated as text.
    const std::pair<const char*, const char*> ids[] = {
        {"000123", "123"}, {"0", "0"}, {" 42 ", "42"}, {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"1.5", nullptr}, {"-3", nullptr}, {"12a", nullptr}, {"", nullptr}, {"1e5", nullptr}};
    for (auto [raw, want] : ids) {
        const auto got = dovkast::normaliseGoodsId(raw);
        if (want) {
            // Fatal, because the next line dereferences the result.
            ASSERT_TRUE(got) << raw;
            EXPECT_EQ(*got, want) << raw;
        } else {
            EXPECT_FALSE(got) << raw;
        }
    }
}

TEST(GoodsWalkRules, ValuesOfOneGoodsAndTheirLeakageToTheNext) {
    // The first goods has no price and no merchant code: its block runs on into the
    // second goods, whose price it takes, as the list has always been read.
    const std::string page =
        "<input type=\"checkbox\" name=\"selectedIds\" value=\"0007\"><label for=\"selectedIds\" title=\"7\"></label>"
        "<label id=\"selectedIds:7\">无编码</label><img src=\"http://p/a.jpg?x=1\">"
        "<a href=\"#\" target=_blank title=\"T &quot;1&quot; [x]\">t</a>"
        "<input type=\"checkbox\" name=\"selectedIds\" value=\"8\"><label for=\"selectedIds\" title=\"8\"></label>"
        "<label id=\"selectedIds:8\">商家编码：C-8</label><span class=\"price-now\">12.50</span>"_gbk;
    const dovkast::GoodsValues a = dovkast::readGoods(page);
    EXPECT_EQ(a.id, "0007");
    EXPECT_EQ(a.merchantCode, "");
    EXPECT_EQ(a.price, "12.50");
    EXPECT_EQ(a.picture, "http://p/a.jpg?x=1");
    EXPECT_EQ(dovkast::cleanGoodsTitle(a.title), "T “1“ 【x】"_gbk);

    const dovkast::GoodsValues b = dovkast::readGoods(page.substr(page.rfind("name=\"selectedIds\"")));
    EXPECT_EQ(b.merchantCode, "C-8");
}

// A recording window: progress and a stop after a number of goods.
struct View : dovkast::GoodsWalkView {
    std::string text;
    long long max = 0, position = 0;
    long long stopAfter = -1;
    void progressText(const std::string& t) override { text = t; }
    void progressMaximum(long long m) override { max = m; }
    void progressStep() override {
        if (position < max) ++position;
    }
    std::vector<int> pauses;
    void processMessages() override {}
    void pauseMs(int ms) override { pauses.push_back(ms); }
    bool shouldStop() const override { return stopAfter >= 0 && position >= stopAfter; }
};

class GoodsWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.env().unset("http_proxy"); // the loopback server is never behind a proxy
        win::ensureApplication();
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        // Cookies outlive a single test, so an earlier login would otherwise carry over into this
        // one.
        http::clearCookies();
        dm = host.module();
        orderdb::upgradeSchema(dm->ADOConnection1, dm->ADOConnection2);
        std::filesystem::create_directories(host.dir() / "images");
    }
    void TearDown() override {
        // Pictures are fetched in the background. They must be finished while the marketplace
        // still runs and the host folder still exists.
        orderdb::pictures::waitUntilIdle();
        market.stop();
    }

    // Fills the shop with count goods and logs in. Index i gets id 5000 + i, code M and i, and
    // price 10 + i, so index 2 is 5002, M2 and 12.00. The adjust function runs after these
    // defaults and can therefore replace them.
    void shop(int count, const std::function<void(market::Goods&, int)>& adjust = {}) {
        market::DataSet d = market::DataSet::sample();
        d.goods = market::numberedGoods(count, 5000, "宝贝"_gbk, "M");
        for (int i = 0; i < count; ++i) {
            market::Goods& g = d.goods[std::size_t(i)];
            g.price = std::to_string(10 + i) + ".00";
            if (adjust) adjust(g, i);
        }
        market.setData(d);
        login();
    }
    void login() {
        market.logIn("seller", "secret", webpages::goodsOnSalePageUrl());
        // Drops the requests made by the login, so that fetch counts start with the walk.
        market.clearRequests();
    }
    // Builds a new GoodsWalk for each call, so two walks in one test share the database and the
    // files but no state of the object.
    dovkast::GoodsWalkResult walk(const dovkast::GoodsWalkOptions& o, View& v) {
        GoodsWalk w(dm->ADOConnection2, host.folderText(), orderdb::hostSettingsFile(),
                    [](const std::string& url, std::string_view stop) { return webpages::downsource(url, stop); });
        return w.run(o, v);
    }
    std::vector<std::string> library(const std::string& columns) {
        // Ordered by the row's own id, so rows that a test inserts by hand come before those the
        // walk adds.
        return host.rows("sysdatabase.mdb", "select " + columns + " from houwu order by id");
    }
    std::size_t fetchesOf(const std::string& path, const std::string& query = {}) {
        std::size_t n = 0;
        // An empty query is found in any string, so without a second argument each request to the
        // path counts.
        for (const auto& r : market.requestsTo(path)) n += r.query.find(query) != std::string::npos;
        return n;
    }

    // Members are destroyed in reverse order, so the data module and the marketplace go before the
    // host folder they work with.
    HostFixture host{hostsim::FolderOptions{.currentSchema = true}};
    market::Market market;
    std::unique_ptr<orderdb::TDataModule3> dm;
};

TEST_F(GoodsWalkTest, EveryGoodsOfEveryPageLandsInTheLibrary) {
    shop(21, [](market::Goods& g, int i) {
        if (i == 0) g.id = "000777";
        if (i == 1) g.title = "新款\"T恤\"[包邮]"_gbk;
        if (i == 2) g.picture = "http://127.0.0.1:1/img/p2.jpg?v=3";
        if (i == 3) g.price = "1e300"; // out of range: no number, the new row keeps 0
        if (i == 4) g.price = "99999999999999999999";
    });
    View v;
    dovkast::GoodsWalkOptions o;
    o.account = "seller";
    const auto r = walk(o, v);
    EXPECT_EQ(r.total, 21);
    EXPECT_EQ(r.written, 21);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(v.max, 21);
    EXPECT_EQ(v.position, 21);
    EXPECT_EQ(v.text, "正在下载宝贝 21/21"_gbk);
    // The first page once for its total and once more for its goods, then the second.
    EXPECT_EQ(fetchesOf("goods_on_sale.htm"), 3u);

    const auto rows = library("货品ID, 店铺ID, 规格, 货品名称, 图片, 销售价, 数量单位, 警戒数量");
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[0], text::toUtf8("777|seller|M0|宝贝0|images\\goods_000777.jpg|10|件|0"_gbk));
    EXPECT_EQ(rows[1], text::toUtf8("5001|seller|M1|新款“T恤“【包邮】|images\\goods_5001.jpg|11|件|0"_gbk));
    EXPECT_EQ(rows[2], text::toUtf8("5002|seller|M2|宝贝2|images\\p2.jpg|12|件|0"_gbk));
    EXPECT_EQ(rows[3], text::toUtf8("5003|seller|M3|宝贝3|images\\goods_5003.jpg|0|件|0"_gbk));
    EXPECT_EQ(rows[4], text::toUtf8("5004|seller|M4|宝贝4|images\\goods_5004.jpg|0|件|0"_gbk));
}

// The goods download's own fetch paces its pages through the window: the 120 ms before
// each page are the window's wait, not one of the fetcher's own.
TEST_F(GoodsWalkTest, TheStandardFetchPausesThroughTheWindow) {
    shop(3);
    View v;
    dovkast::GoodsWalkOptions o;
    o.account = "seller";
    GoodsWalk w(dm->ADOConnection2, host.folderText(), orderdb::hostSettingsFile());
    EXPECT_EQ(w.run(o, v).written, 3);
    EXPECT_EQ(v.pauses, std::vector<int>(fetchesOf("goods_on_sale.htm"), 120));
}

TEST_F(GoodsWalkTest, PresentGoodsAreSkippedOrUpdatedAsChosen) {
    // The first goods no longer has a merchant code: its label names none.
    shop(3, [](market::Goods& g, int i) {
        if (i == 0) g.merchantCode.clear();
    });
    // A row that lists two ids holds the second goods; the first goods has a row of
    // another shop with an article number and a code.
    host.sql("sysdatabase.mdb", "insert into houwu(货品ID, 店铺ID, 货号, 规格, 货品名称) values('4999,5001', 'old', 'A1', 'S1', 'x')");
    host.sql("sysdatabase.mdb", "insert into houwu(货品ID, 店铺ID, 货号, 规格, 货品名称) values('5000', 'other', 'A0', 'S0', 'y')");
    View v;
    dovkast::GoodsWalkOptions o;
    o.account = "seller";
    o.skipPresent = true;
    EXPECT_EQ(walk(o, v).written, 1); // only 5002 is new
    EXPECT_EQ(library("count(*)")[0], "3");

    o.skipPresent = false;
    View v2;
    EXPECT_EQ(walk(o, v2).written, 3);
    const auto rows = library("货品ID, 店铺ID, 货号, 规格, 货品名称");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], text::toUtf8("4999,5001|old|A1|M1|宝贝1"_gbk)); // the list stays whole
    EXPECT_EQ(rows[1], text::toUtf8("5000|other|A0||宝贝0"_gbk));
}

TEST_F(GoodsWalkTest, ArticleNumbersFromTheEditPage) {
    shop(3, [](market::Goods& g, int i) {
        if (i == 0) g.articleNumber = "HH-0";
        if (i == 1) g.isbn = "978-1";
    });
    host.sql("sysdatabase.mdb", "insert into houwu(货品ID, 货号, 货品名称) values('5002', 'KEEP', 'z')");
    View v;
    dovkast::GoodsWalkOptions o;
    o.articleNumbers = true;
    o.skipPresent = false;
    EXPECT_EQ(walk(o, v).written, 3);
    const auto rows = library("货品ID, 货号");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "5002|"); // neither number on the page: the stored one goes
    EXPECT_EQ(rows[1], "5000|HH-0");
    EXPECT_EQ(rows[2], "5001|978-1");
    // One fetch for a goods with its article number, two for the others.
    EXPECT_EQ(fetchesOf("edit.htm", "item_num_id=5000"), 1u);
    EXPECT_EQ(fetchesOf("edit.htm", "item_num_id=5001"), 2u);
    EXPECT_EQ(fetchesOf("edit.htm", "item_num_id=5002"), 2u);
}

TEST_F(GoodsWalkTest, StopNothingToDownloadAndNewRowDefaults) {
    shop(5);
    View stopping;
    stopping.stopAfter = 2;
    const auto r = walk({}, stopping);
    // The stop is asked for after the second goods has been counted, so both are stored in full
    // and the third is not begun.
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(library("count(*)")[0], "2");

    // New rows take the unit and alert quantity of the host settings.
    settings::IniFile(orderdb::hostSettingsFile()).writeString("system", "mrsldw", "双"_gbk);
    settings::IniFile(orderdb::hostSettingsFile()).writeInteger("system", "kcjjsl", 4);
    View v;
    walk({}, v);
    // Looks at the last row, because the first two were created before the settings were written.
    EXPECT_EQ(library("数量单位, 警戒数量").back(), text::toUtf8("双|4"_gbk));

    // A filter that matches nothing, and a marketplace that is gone, give a total of 0.
    dovkast::GoodsWalkOptions none;
    none.merchantCode = "NOPE";
    View v3;
    EXPECT_EQ(walk(none, v3).total, 0);
    market.stop();
    View v4;
    // By the total alone a caller cannot tell an unreachable marketplace from an empty result.
    EXPECT_EQ(walk({}, v4).total, 0);
    EXPECT_EQ(v4.max, 0);
}

// A picture longer than a transfer may be is never stored: its row keeps no picture,
// whether the length was announced or only found while streaming.
TEST_F(GoodsWalkTest, PictureTooLargeToStoreLeavesTheRowWithoutOne) {
    orderdb::pictures::waitUntilIdle();
    const std::size_t bound = http::limits().maxBytes;
    http::limits().maxBytes = 100 * 1024; // above every list page, below the market's huge pictures
    shop(3, [this](market::Goods& g, int i) {
        if (i == 0) g.picture = "http://" + market.host() + "/img/huge.jpg";
        if (i == 1) g.picture = "http://" + market.host() + "/img/huge_streamed.jpg";
    });
    View v;
    EXPECT_EQ(walk({}, v).written, 3);
    // The walk has seen every fetch of its pictures end.
    EXPECT_EQ(library("货品ID, 图片"), (std::vector<std::string>{"5000|", "5001|", "5002|images\\goods_5002.jpg"}));
    EXPECT_FALSE(std::filesystem::exists(host.dir() / "images" / "huge.jpg"));
    EXPECT_TRUE(std::filesystem::exists(host.dir() / "images" / "goods_5002.jpg"));

    // Met again, the picture is not fetched again and the row stays without it.
    market.clearRequests();
    dovkast::GoodsWalkOptions update;
    update.skipPresent = false;
    View v2;
    walk(update, v2);
    EXPECT_EQ(library("图片")[0], "");
    EXPECT_EQ(market.requestsTo("/img/huge.jpg").size(), 0u);
    orderdb::pictures::waitUntilIdle();
    http::limits().maxBytes = bound;
}

} // namespace

namespace {

// Another program holds the goods library's database: the walk stops at the first goods,
// writes nothing and says so, the window pumped while it waited.
TEST_F(GoodsWalkTest, LockedLibraryStopsTheWalkAtTheFirstGoods) {
    shop(25);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(host.file("sysdatabase.mdb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    int pumps = 0;
    const db::BusyWait old = db::setBusyWait({[&] { ++pumps; }, std::chrono::milliseconds(300)});
    View v;
    const dovkast::GoodsWalkResult r = walk({}, v);
    db::setBusyWait(old);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(r.busy);
    EXPECT_EQ(r.written, 0);
    EXPECT_GE(pumps, 5);
    EXPECT_EQ(fetchesOf("/goods_on_sale.htm"), 2u); // the count and the first page, no further page
    EXPECT_EQ(library("count(*)"), std::vector<std::string>{"0"});
}

} // namespace
