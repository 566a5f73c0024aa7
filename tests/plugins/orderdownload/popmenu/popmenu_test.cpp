// The context-menu object through the real library: registered by the host stand-in as
// an installer does, created from its ProgID by the browser stand-in, handed pages of
// the fake marketplace.
#include "hostfixture.h"
#include "market/market.h"
#include "market/shop.h"

#include "iepopmenu.h"

#include "platform/automation/client.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "webpages/pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// A plain search in the combined output text, so part of a line is enough.
bool has(const RunResult& r, const std::string& line) { return r.out.find(line) != std::string::npos; }

struct PopMenu : ::testing::Test {
    void SetUp() override {
        h.env().unset("http_proxy");
        h.env().unset("HTTP_PROXY");
        // Names a log inside the test's own folder, which launches() reads back to see which
        // programs were started.
        h.env().set("DORRIT_LAUNCH_LOG", (h.env().root() / "launches.txt").string());
        std::filesystem::copy_file(buildPath("tools/host/host"), h.file("host"),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        webpages::setScheme("http");
        market.setData(market::shopWithOrders(3, text::today().dateText()));
        // The installer's step: a second host folder created with the object registered.
        RunResult r = runCommand(h.file("host").string() + " create " + (h.env().root() / "installed").string() +
                                 " --register " + library);
        // Without a registered object the tests have nothing to create, so a failed registration
        // stops here and shows the output.
        ASSERT_EQ(r.code, 0) << r.out;
    }
    RunResult popmenu(const std::string& address, const std::string& options, const std::string& script) {
        // The options go into the command unquoted so that one string can hold several switches; a
        // value that is empty or has special characters needs its own quotes, as in --identity ''.
        return runCommand("cd / && " + h.file("host").string() + " popmenu '" + h.dir().string() + "' '" + address +
                              "' " + options + " --script -",
                          script);
    }
    // A log that was never written reads as an empty string.
    std::string launches() {
        std::ifstream in(h.env().root() / "launches.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const std::string library = buildPath("src/plugins/orderdownload/libdovrel.so");
    HostFixture h;
    market::Market market;
};

TEST_F(PopMenu, RegistrationRoundTrip) {
    EXPECT_EQ(automation::classIdOf(dovrel::popMenuProgId), dovrel::popMenuClassId);
    // The registered path is compared with the canonical one, in which symbolic links and relative
    // parts are resolved.
    EXPECT_EQ(paths::toNative(automation::serverPathOf(dovrel::popMenuClassId)), std::filesystem::canonical(library));
    auto menu = automation::Object::create(dovrel::popMenuProgId);
    try {
        // The object has no member of this name, and the caller must get that as an error status,
        // not as an empty result.
        menu.call("GetData", {});
        ADD_FAILURE() << "no error";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.status(), automation::Status::unknownName);
    }
    // The object is let go before its library is unregistered.
    menu.release();
    ASSERT_EQ(automation::unregisterLibrary(paths::fromNative(library)), automation::Status::ok);
    EXPECT_EQ(automation::classIdOf(dovrel::popMenuProgId), "");
}

TEST_F(PopMenu, TickedOrdersLandInTheHostDatabase) {
    // The first and third orders are ticked and the second is not, so taking the first two by
    // position would fail the row checks.
    RunResult r = popmenu(webpages::soldItemsPageUrl(false), "--login seller secret --tick 3000000001 --tick 3000000003",
                          "wait Label13\ndump Label13\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "setdata done")) << r.out;
    EXPECT_TRUE(has(r, "text=\"2\"")) << r.out;
    auto rows = h.rows("mydatabase.mdb", "select 物流订单号 from shou order by id");
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0], "3000000001");
    EXPECT_EQ(rows[1], "3000000003");
    // The handed-over page, owner-only; the host program started at the end.
    struct stat st{};
    ASSERT_EQ(::stat(paths::toNative(dovrel::pageDumpFile).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(text::contains(paths::readFile(dovrel::pageDumpFile), "3000000003"));
    // A log entry holds the program path, a tab and the argument, here gl.
    EXPECT_TRUE(text::contains(launches(), h.file("host").string() + "\tgl")) << launches();
}

TEST_F(PopMenu, NothingTickedAskedAndRefused) {
    RunResult r = popmenu(webpages::soldItemsPageUrl(false), "--login seller secret", "answer no\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "你没有勾选任何订单！系统将自动下载全部页次的订单，是否继续？")) << r.out;
    EXPECT_TRUE(has(r, "Ardessa软件")) << r.out;
    // Refusing must leave the table empty, although the page handed over does list orders.
    EXPECT_TRUE(h.rows("mydatabase.mdb", "select id from shou").empty());
}

TEST_F(PopMenu, NothingTickedAllPagesOnYes) {
    RunResult r = popmenu(webpages::soldItemsPageUrl(false), "--login seller secret", "answer yes\nwait Label13\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "setdata done")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from shou")[0], "3") << r.out;
    EXPECT_FALSE(market.requestsTo("list_sold_items.htm").empty());
    bool allPages = false;
    // The list page may be requested more than once, and one request with lb=all among them is
    // enough.
    for (const auto& req : market.requestsTo("list_sold_items.htm")) allPages |= text::contains(req.query, "lb=all");
    EXPECT_TRUE(allPages);
}

// An all-pages run on the supplier list whose last page links "下一页" back to itself:
// the page that brings no new order ends the run.
TEST_F(PopMenu, SupplierListEndsWhereNextPageBringsNothingNew) {
    market::DataSet d = market::shopWithOrders(20, text::today().dateText(), 3000000001LL, 1);
    d.lastPageNext = market::DataSet::LastPageNext::samePage;
    market.setData(d);
    settings::IniFile(h.folderText() + "Ardessa.ini").writeBool("system", "xzclose", false);
    const std::string supplierList = "http://" + market.host() + "/supplier/order/order_list.htm";
    RunResult r = popmenu(supplierList, "--login seller secret",
                          "answer yes\nwaittext BitBtn1 下载完成\ndump Label13 Label14\nclick BitBtn1\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "widget Label14 QLabel shown=1 enabled=1 text=\"20\"")) << r.out;
    EXPECT_TRUE(has(r, "dovrel: “下一页”没有新的订单，订单列表到此为止")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select count(*) from shou")[0], "20");
}

TEST_F(PopMenu, UnknownPageWarnsAndMissingIdentityDoesNothing) {
    RunResult r = popmenu(webpages::pageUrl(webpages::Page::accountSecurityPage), "--login seller secret", "answer ok\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "此页面没有找到任何可下载的订单，可能原因：")) << r.out;

    std::filesystem::remove(paths::toNative(dovrel::pageDumpFile));
    r = popmenu(webpages::soldItemsPageUrl(false), "--identity ''", "");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "setdata done")) << r.out;
    EXPECT_FALSE(paths::fileExists(dovrel::pageDumpFile));
}

TEST_F(PopMenu, DamagedAccountRecordIsTheCallsError) {
    // Not hex, an odd number of digits, empty: the call fails with its reason, before
    // any window or page dump.
    for (const char* cname : {"'zz'", "'123'", "''"}) {
        RunResult r = popmenu(webpages::soldItemsPageUrl(false), std::string("--login seller secret --cname ") + cname,
                              "dump Label13\n");
        EXPECT_EQ(r.code, 1) << cname << r.out;
        EXPECT_TRUE(has(r, "setdata error: 传入的账户信息已损坏，无法读出，没有下载订单。")) << cname << r.out;
        EXPECT_FALSE(has(r, "widget Label13")) << cname << r.out;
    }
    EXPECT_FALSE(paths::fileExists(dovrel::pageDumpFile));
    EXPECT_TRUE(h.rows("mydatabase.mdb", "select id from shou").empty());
}

TEST_F(PopMenu, SingleOrderPageWithoutNumberIsACountedFailure) {
    // The page's one order is listed with no number; its download fails without a fetch.
    market.setRawPage("/trade/detail/trade_item_detail.htm",
                      "<html><body><div class=\"order-info-hd\">订单编号：</div></body></html>"_gbk);
    RunResult r = popmenu(webpages::tradeDetailPageUrl("1"), "",
                          "waittext BitBtn1 下载完成\ndump Label13 Label14 Label16\nclick BitBtn1\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(has(r, "此页面没有找到任何可下载的订单")) << r.out;
    EXPECT_TRUE(has(r, "widget Label13 QLabel shown=1 enabled=1 text=\"1\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label16 QLabel shown=1 enabled=1 text=\"1\"")) << r.out;
    EXPECT_TRUE(has(r, "页面上没有订单编号")) << r.out;
    EXPECT_EQ(market.requestsTo("/trade_item_detail.htm").size(), 1u); // the browser's own visit only
    EXPECT_TRUE(h.rows("mydatabase.mdb", "select id from shou").empty());
}

TEST_F(PopMenu, DistributionOrderTakesItsFirstItemsOwnExpressFee) {
    // The first item on the page is closed: the order's postage is the next item's fee.
    market::DataSet d = market::shopWithOrders(1, text::today().dateText());
    market::Order& o = d.orders[0];
    o.distribution = true;
    market::Item closed = o.items[0];
    closed.status = "交易关闭"_gbk;
    closed.expressFee = "5.00";
    o.items[0].expressFee = "8.00";
    o.items.insert(o.items.begin(), closed);
    market.setData(d);
    RunResult r = popmenu(webpages::supplierOrderDetailPageUrl(o.id), "--login seller secret", "wait Label13\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "setdata done")) << r.out;
    EXPECT_EQ(h.rows("mydatabase.mdb", "select 物流订单号, 客户支付邮费 from item"),
              std::vector<std::string>{o.id + "|8"});
}

} // namespace
