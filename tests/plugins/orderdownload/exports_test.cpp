// The download window through the real exports, loaded by the host stand-in from the
// host folder and driven offscreen against the fake marketplace.
#include "hostfixture.h"
#include "market/market.h"
#include "market/shop.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "webpages/accounts.h"
#include "webpages/pages.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace {

// Looks for a piece of the output, not a whole line, so an expectation may stop after the part
// that matters.
bool has(const RunResult& r, const std::string& line) { return r.out.find(line) != std::string::npos; }

struct HostRun : ::testing::Test {
    explicit HostRun(const hostsim::FolderOptions& options = {}) : h(options) {}
    void SetUp() override {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        std::filesystem::copy_file(buildPath("tools/host/host"), h.file("host"),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        webpages::setScheme("http");
        market.setData(market::shopWithOrders(3, text::today().dateText()));
    }
    RunResult call(const std::string& script) {
        return runCommand("cd / && " + h.file("host").string() + " call " +
                              buildPath("src/plugins/orderdownload/libdovrel.so") + " downloaddata '" +
                              h.dir().string() + "/' Ardessa seller --script -",
                          script);
    }
    // Logs in with the typed account and downloads; finishes once the run is done.
    RunResult downloadAll() {
        return call("wait wwh\nset wwh seller\nset wwmm secret\nclick BitBtn1\nwaittext BitBtn1 下载完成\n"
                    "dump Label14 Label16\nclick BitBtn1\n");
    }
    HostFixture h;
    market::Market market;
};

TEST_F(HostRun, WholeDownloadIntoTheHostFoldersDatabase) {
    // The waits matter: the fields are set only once wwh exists, and the counters are dumped only
    // after BitBtn1 reads 下载完成, since the download goes on after the click.
    RunResult r = call(R"(wait wwh
dump BitBtn1 BitBtn2 Notebook1 Label15 CheckBox1 CheckBox4
set wwh seller
set wwmm secret
check CheckBox3 1
click BitBtn1
waittext BitBtn1 下载完成
dump Label13 Label14 Label16 Notebook1
click BitBtn1
)");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "result 1")) << r.out;
    EXPECT_TRUE(has(r, "widget BitBtn1 QPushButton shown=1 enabled=1 text=\"登录下载\"")) << r.out;
    EXPECT_TRUE(has(r, "widget BitBtn2 QPushButton shown=1 enabled=1 text=\"详细模式>>>\"")) << r.out; // xsms absent
    EXPECT_TRUE(has(r, "widget Label15 QLabel shown=1 enabled=1 text=\"E9.6\"")) << r.out;
    EXPECT_TRUE(has(r, "widget CheckBox1 QCheckBox shown=0")) << r.out;
    EXPECT_TRUE(has(r, "widget Label13 QLabel shown=1 enabled=1 text=\"3\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"3\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label16 QLabel shown=1 enabled=1 text=\"0\"")) << r.out;
    auto rows = h.rows("mydatabase.mdb", "select 物流订单号 from shou order by id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "3000000001");
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from item")[0], "3");
    // The remembered password and its account, owner-only.
    settings::IniFile ini(webpages::accountsFile);
    EXPECT_EQ(ini.readString("system", "defaultname", ""), "seller");
    EXPECT_TRUE(ini.readBool("seller", "bbmm", false));

    // A second call offers the remembered password; an existing order needs no download.
    market.setData(market::shopWithOrders(4, text::today().dateText()));
    r = call(R"(wait wwh
dump wwh wwmm CheckBox3
click BitBtn1
waittext BitBtn1 下载完成
dump Label14 Label16
click BitBtn1
)");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "text=\"seller\"")) << r.out;
    EXPECT_TRUE(has(r, "widget wwmm QLineEdit shown=1 enabled=1 text=\"pass\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"4\"")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from shou")[0], "4");
}

// Another program holds the order database's write lock through the whole run: the run
// stops at the first order with one Chinese message, writes nothing, and can go on from
// that order once the database is free.
TEST_F(HostRun, LockedOrderDatabaseStopsTheRunAtTheFirstOrder) {
    h.module(); // upgraded: opening the window only reads the database
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(h.file("mydatabase.mdb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunResult r = call(R"(wait wwh
timeout 40000
set wwh seller
set wwmm secret
click BitBtn1
answer ok
waittext BitBtn1 继续下载
dump Label13 Label14 Label16 Label8
close
answer yes
)");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(r.code, 0) << r.out;
    // One message for the run (the close question aside), with the counters untouched.
    const std::string busy = "message caption=\"Ardessa软件\" text=\"订单数据库正被其他程序使用，下载已停止。"
                             "没有下载任何订单。\\r\\n请关闭正在使用数据库的程序后再下载。\"";
    EXPECT_TRUE(has(r, busy)) << r.out;
    EXPECT_EQ(r.out.find(busy), r.out.rfind(busy)) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"0\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label16 QLabel shown=1 enabled=1 text=\"0\"")) << r.out;
    EXPECT_FALSE(has(r, "database is locked")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from shou")[0], "0");
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from item")[0], "0");
}

// A host folder without its system database: the goods library and the other system
// tables live in the order database, and each order's row, items and new goods are
// written in one transaction on that one file.
struct OneFileHostRun : HostRun {
    OneFileHostRun() : HostRun(oneFileFolder()) {}
};

TEST_F(OneFileHostRun, WholeDownloadIntoTheOrderDatabaseAlone) {
    ASSERT_FALSE(std::filesystem::exists(h.file("sysdatabase.mdb")));
    settings::IniFile(h.folderText() + "Ardessa.ini").writeBool("system", "xzhhbm", true); // unknown goods are added
    RunResult r = downloadAll();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"3\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label16 QLabel shown=1 enabled=1 text=\"0\"")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from shou")[0], "3");
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from item")[0], "3");
    // The unknown goods went into the goods library of the order database.
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from houwu where 货品ID<>''")[0], "3");
    EXPECT_FALSE(std::filesystem::exists(h.file("sysdatabase.mdb")));
}

TEST_F(HostRun, UnreachableDetailPagesAreCountedFailures) {
    // The list is read, then every detail page fails: each order is a counted failure.
    market.setRawPage("/trade/detail/trade_item_detail.htm", "", "text/html");
    // The script waits for the failure counter to reach 3 instead of the finished text of the
    // button.
    RunResult r = call(R"(wait wwh
set wwh seller
set wwmm secret
click BitBtn1
waittext Label16 3
dump Label14 Label16 BitBtn1
click BitBtn1
)");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"0\"")) << r.out;
    EXPECT_TRUE(has(r, "dovrel: 订单 3000000001 下载失败")) << r.out;
    // A failed order must leave no row behind, not even one with its number alone.
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from shou")[0], "0");
}

TEST_F(HostRun, ItemAndRefundPagesOnHostsOfTheirOwn) {
    // Goods ids from the item host, refunds from the refund host: the goods are matched
    // and added to the library, and a fully refunded item keeps no quantity.
    market::DataSet d = market::shopWithOrders(2, text::today().dateText());
    d.ownItemHosts = true;
    market::Item refunded = d.orders[1].items[0];
    refunded.goodsId = d.goods[2].id;
    refunded.title = d.goods[2].title;
    refunded.price = "19.90";
    refunded.quantity = "3";
    refunded.status = "退款成功"_gbk;
    refunded.refund = "59.70";
    d.orders[1].items.push_back(refunded);
    market.setData(d);
    settings::IniFile(h.folderText() + "Ardessa.ini").writeBool("system", "xzhhbm", true);
    RunResult r = downloadAll();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"2\"")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select 物流订单号, 货品ID, 规格, 数量 from item order by id"),
              (std::vector<std::string>{"3000000001|12345678901|MC1|1.0", "3000000002|12345678902|MC2|1.0",
                                        "3000000002-1|12345678903|MC3|0.0"}));
    EXPECT_EQ(h.rows("mydatabase.mdb", "select 订单状态 from shou where 物流订单号='3000000002'")[0], "退款中的订单");
    EXPECT_EQ(h.rows("sysdatabase.mdb", "select group_concat(货品ID) from (select 货品ID from houwu order by id)")[0],
              "12345678901,12345678902,12345678903");
    const auto items = market.requestsTo("/item.htm"), refunds = market.requestsTo("/refund/detail.htm");
    ASSERT_EQ(items.size(), 3u);
    for (const auto& q : items) EXPECT_EQ(q.host, market.itemHost());
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds[0].host, market.refundHost());
}

TEST_F(HostRun, NumberOutOfRangeFailsItsOrderWithTheReason) {
    market::DataSet d = market::shopWithOrders(3, text::today().dateText());
    d.orders[1].items[0].quantity = "1e300";
    market.setData(d);
    RunResult r = downloadAll();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"2\"")) << r.out;
    EXPECT_TRUE(has(r, "dovrel: 订单 3000000002 下载失败(0)：订单3000000002：详情页上“数量”的值超出范围：1e300")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select 物流订单号 from shou order by id"),
              (std::vector<std::string>{"3000000001", "3000000003"}));
    EXPECT_EQ(h.rows("mydatabase.mdb", "select max(数量) from item")[0], "1.0");
}

// Runs that used to stand still or loop: a last page that still carries "下一页", and a
// marketplace that ends the session after a few list pages. Each ends with "下载完成".
TEST_F(HostRun, RunsEndWhereTheListEndsAndSurviveAnEndedSession) {
    using Next = market::DataSet::LastPageNext;
    struct Case {
        const char* name;
        Next next;
        int sessionListPages;
        size_t loginPosts;
    } cases[] = {
        {"disabled next page", Next::disabled, 0, 1},
        {"next page back to itself", Next::samePage, 0, 1},
        {"session ended at page 2", Next::none, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        market::DataSet d = market::shopWithOrders(20, text::today().dateText(), 3000000001LL + 100 * (&c - cases));
        d.lastPageNext = c.next;
        d.sessionListPages = c.sessionListPages;
        market.setData(d);
        market.clearRequests();
        RunResult r = downloadAll();
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"20\"")) << r.out;
        size_t posts = 0;
        for (const auto& q : market.requestsTo("/member/login.jhtml")) posts += q.method == "POST";
        EXPECT_EQ(posts, c.loginPosts);
    }
    // Every order of the three runs reached the order database.
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from item")[0], "60");
}

} // namespace
