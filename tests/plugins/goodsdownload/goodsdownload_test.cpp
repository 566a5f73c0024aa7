#include "cmain.h"

#include "hostfixture.h"
#include "rununtil.h"
#include "market/market.h"
#include "market/shop.h"
#include "platform/http/cookies.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include "webpages/pages.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace {

using dovkast::GoodsPageRule;

TEST(GoodsPageRules, CompletedPagesInOrder) {
    const std::string goods = webpages::goodsOnSalePageUrl();
    struct Case {
        const char* name;
        std::string url;
        bool panelVisible;
        GoodsPageRule first, second; // the same page completing twice in one start
    } cases[] = {
        {"automatic login page", webpages::loginPageUrl(webpages::LoginKind::automatic, goods), true,
         GoodsPageRule::fillLogin, GoodsPageRule::loginFailed},
        {"login form again after a refusal", "http://h/member/login.jhtml?redirectURL=" + goods, true,
         GoodsPageRule::loginFailed, GoodsPageRule::loginFailed},
        {"login form while logged in", "http://h/member/login.jhtml?redirectURL=x", false, GoodsPageRule::fillLogin,
         GoodsPageRule::loginFailed},
        {"seller home", "http://h/seller_home.htm", false, GoodsPageRule::sellerHome, GoodsPageRule::sellerHome},
        {"blank", "about:blank", true, GoodsPageRule::blank, GoodsPageRule::blank},
        {"goods page", goods + "&outerId=&searchKeyword=", false, GoodsPageRule::goodsPage, GoodsPageRule::goodsPage},
        {"goods page without lx=dr", webpages::goodsOnSaleFetchUrl("", "", 1), false, GoodsPageRule::none,
         GoodsPageRule::none},
    };
    // Each case gets a fresh automaton, so a submission in one case cannot turn the next case's
    // login page into a refusal.
    for (const Case& c : cases) {
        webpages::LoginAutomaton a;
        a.start();
        // The address alone does not decide. The login form means loginFailed at once while the
        // panel is visible, but fillLogin while it is hidden, as two of the cases show.
        const GoodsPageRule first = dovkast::goodsPageRule(c.url, c.panelVisible, a);
        EXPECT_EQ(first, c.first) << c.name;
        // Only a submitted login makes the same page count as a refusal when it completes again.
        // The automatic page therefore goes from fillLogin to loginFailed, while the home, blank
        // and goods pages give the same answer twice.
        if (first == GoodsPageRule::fillLogin) a.submitted();
        EXPECT_EQ(dovkast::goodsPageRule(c.url, c.panelVisible, a), c.second) << c.name;
    }
}

// The real plug-in loaded by the host stand-in from the host folder, driven by a script,
// against the fake marketplace.
class GoodsDownload : public ::testing::Test {
protected:
    explicit GoodsDownload(const hostsim::FolderOptions& options = {}) : host(options) {}
    void SetUp() override {
        host.env().unset("http_proxy"); // the loopback server is never behind a proxy
        std::filesystem::copy_file(buildPath("tools/host/host"), host.file("host"),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_GT(market.start(), 0);
        webpages::setAllHosts(market.host());
        market::DataSet d = market::DataSet::sample();
        d.goods = market::numberedGoods(23, 8000, "店宝贝"_gbk, "K");
        for (std::size_t i = 0; i < d.goods.size(); ++i) d.goods[i].articleNumber = "H" + std::to_string(i);
        market.setData(d);
    }
    void TearDown() override { market.stop(); }

    // Runs the host program on the built library and feeds it the script as standard input.
    // Starting from the root directory means the host folder is found through the path passed on
    // the command line, not through the working directory. The caller gets the exit code and the
    // output, which the tests also print when an expectation fails.
    RunResult call(const std::string& script) {
        return runCommand("cd / && " + host.file("host").string() + " call " +
                              buildPath("src/plugins/goodsdownload/libdovkast.so") + " downloadhwdata '" +
                              host.dir().string() + "/' Ardessa seller --script -",
                          script);
    }

    // The run ended well and its output holds every one of texts (UTF-8).
    static void expectShown(const RunResult& r, std::initializer_list<const char*> texts) {
        ASSERT_EQ(r.code, 0) << r.out;
        for (const char* t : texts) EXPECT_NE(r.out.find(t), std::string::npos) << t << "\n" << r.out;
    }

    HostFixture host;
    market::Market market;
};

TEST_F(GoodsDownload, LoginAndWalkFillTheGoodsLibrary) {
    const RunResult r = call("wait BitBtn1\n"
                             "set wwh seller\n"
                             "set wwmm secret\n"
                             "check CheckBox1 1\n"
                             "click BitBtn1\n"
                             "waittext BitBtn1 下载完成\n"
                             "dump Label4 Label8\n"
                             "click BitBtn1\n");
    // The finished page says the walk is over, not that it is still going.
    expectShown(r, {"旺旺帐号：“seller”已登录！", "text=\"下载完成！已下载宝贝 23/23\""});
    const auto rows = host.rows("sysdatabase.mdb", "select 货品ID, 店铺ID, 规格, 货号, 图片 from houwu order by 货品ID");
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows[0], "8000|seller|K0|H0|images\\goods_8000.jpg");
    // The old order database gained the suite's columns, but not the delivery address.
    const auto cols = host.columns("mydatabase.mdb", "shou");
    EXPECT_TRUE(std::find(cols.begin(), cols.end(), "流水号") != cols.end());
    EXPECT_TRUE(std::find(cols.begin(), cols.end(), "收货地址") == cols.end());
    // The options and the account were kept; the picture reached the host folder.
    settings::IniFile hostIni(host.folderText() + "Ardessa.ini");
    EXPECT_TRUE(hostIni.readBool("system", "xzbbhh", false));
    for (int i = 0; i < 200 && !std::filesystem::exists(host.file("images/goods_8000.jpg")); ++i) usleep(50000);
    EXPECT_TRUE(std::filesystem::exists(host.file("images/goods_8000.jpg")));
}

// Another program holds the goods library's database: the walk stops at the first goods
// with one Chinese message, writes nothing, and can be started again.
TEST_F(GoodsDownload, LockedLibraryStopsTheWalkWithOneMessage) {
    host.module(); // upgraded: opening the window only reads the databases
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(host.file("sysdatabase.mdb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const RunResult r = call("wait BitBtn1\n"
                             "timeout 40000\n"
                             "set wwh seller\n"
                             "set wwmm secret\n"
                             "click BitBtn1\n"
                             "answer ok\n"
                             "waittext BitBtn1 开始下载\n"
                             "waitenabled BitBtn1\n"
                             "close\n"
                             "answer yes\n");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string busy = "message caption=\"Ardessa软件\" text=\"货品数据库正被其他程序使用，下载已停止。"
                             "没有下载任何宝贝。\\r\\n请关闭正在使用数据库的程序后再下载。\"";
    EXPECT_NE(r.out.find(busy), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(busy), r.out.rfind(busy)) << r.out;
    EXPECT_EQ(host.rows("sysdatabase.mdb", "select count(*) from houwu")[0], "0");
}

// A host folder without its system database: the goods library is the order database's.
class OneFileGoodsDownload : public GoodsDownload {
protected:
    OneFileGoodsDownload() : GoodsDownload(oneFileFolder()) {}
};

TEST_F(OneFileGoodsDownload, WalkFillsTheGoodsLibraryOfTheOrderDatabase) {
    const RunResult r = call("wait BitBtn1\n"
                             "set wwh seller\n"
                             "set wwmm secret\n"
                             "click BitBtn1\n"
                             "waittext BitBtn1 下载完成\n"
                             "dump Label8\n"
                             "click BitBtn1\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("下载完成！已下载宝贝 23/23"), std::string::npos) << r.out;
    EXPECT_EQ(host.rows("mydatabase.mdb", "select count(*), min(货品ID) from houwu")[0], "23|8000");
    EXPECT_FALSE(std::filesystem::exists(host.file("sysdatabase.mdb")));
}

TEST_F(GoodsDownload, EmptyPasswordRefusedLoginAndNothingToDownload) {
    const RunResult r = call("wait BitBtn1\n"
                             "set wwh seller\n"
                             "set wwmm \n"
                             "click BitBtn1\n"
                             "answer ok\n"
                             "set wwmm wrong\n"
                             "click BitBtn1\n"
                             "answer ok\n"
                             "waitenabled BitBtn1\n"
                             "set mjnc NOPE\n"
                             "set wwmm secret\n"
                             "click BitBtn1\n"
                             "answer ok\n"
                             "waittext BitBtn1 开始下载\n"
                             "waitenabled BitBtn1\n"
                             "dump BitBtn1\n"
                             "close\n"
                             "answer yes\n");
    expectShown(r, {"旺旺帐号或密码不能为空！", "帐号或密码错误，登录失败！", "没有可下载的宝贝！"});
    EXPECT_EQ(host.rows("sysdatabase.mdb", "select count(*) from houwu")[0], "0");
}

TEST_F(GoodsDownload, WindowOpensWhenTheDatabasesCannotBeOpened) {
    std::filesystem::remove(host.file("mydatabase.mdb"));
    const RunResult r = call("answer ok\n"
                             "wait BitBtn1\n"
                             "dump BitBtn1\n"
                             "close\n"
                             "answer yes\n");
    // The error was shown, and then the window answered.
    expectShown(r, {"message caption=\"Ardessa软件提示\"", "登录下载"});
}

} // namespace

namespace {

// The window's own guards, driven directly.
class GoodsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        win::ensureApplication();
        orderdb::DataModule3 = new orderdb::TDataModule3({false, false, false});
        orderdb::hostFolder = host.folderText();
        orderdb::hostName = "Ardessa";
    }
    void TearDown() override {
        delete orderdb::DataModule3;
        orderdb::DataModule3 = nullptr;
    }
    HostFixture host;
};

TEST_F(GoodsWindow, FramesRepeatedPressesAndADeclinedCloseDuringALogin) {
    {
        dovkast::TcmainForm w;
        w.prepare();
        // A frame's login page is not the browser's document: nothing is filled or shown.
        auto frame = web::Document::parse("<form><input name=TPL_username></form>", "http://h/member/login.jhtml");
        win::scriptAnswers({});
        w.WebBrowser1DocumentComplete(frame.get(), "http://h/member/login.jhtml");
        EXPECT_TRUE(win::shownMessages().empty());

        // A login under way: the button is disabled, a second press starts nothing, and
        // declining the close question leaves the button usable again.
        w.wwh->setCurrentText("seller");
        w.wwmm->setText("secret");
        w.BitBtn1Click();
        EXPECT_FALSE(w.BitBtn1->isEnabled());
        w.BitBtn1Click();
        win::scriptAnswers({win::IDNO});
        EXPECT_FALSE(w.FormCloseQuery());
        EXPECT_TRUE(w.BitBtn1->isEnabled());
        EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("登录下载"));
        EXPECT_FALSE(w.stopRequested);
        win::endScript();
    }
}

// The account box: a changed account is a typed one, and the refusal of an account
// name says what is refused.
TEST_F(GoodsWindow, AccountChangeAndAccountNames) {
    webpages::setAllHosts("127.0.0.1:9"); // a login that starts goes nowhere
    {
        dovkast::TcmainForm w;
        w.prepare();
        w.wwhTag = 1; // the account came from a web login
        w.wwh->setCurrentText("other");
        EXPECT_EQ(w.wwhTag, 0);

        struct Case {
            const char* account;
            bool refused;
        } cases[] = {{"a]b", true}, {"a\nb", true}, {"a[b", false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.account);
            w.BitBtn1->setEnabled(true);
            w.wwh->setCurrentText(c.account);
            w.wwmm->setText("secret");
            win::clearShownMessages();
            win::scriptAnswers({});
            w.BitBtn1Click();
            if (c.refused) {
                ASSERT_EQ(win::shownMessages().size(), 1u);
                EXPECT_EQ(text::toUtf8(win::shownMessages()[0].text), "旺旺帐号不能含有“]”或换行，请重新输入！");
                EXPECT_TRUE(w.BitBtn1->isEnabled());
            } else {
                EXPECT_TRUE(win::shownMessages().empty());
                EXPECT_FALSE(w.BitBtn1->isEnabled()); // the login has started
            }
            win::endScript();
        }
        w.WebBrowser1->Navigate("about:blank");
    }
}

// The marketplace ends the session after the button's login has served its pages; the
// goods page opened again (as the web login's end does) meets the login form, which is
// filled again rather than taken for a refused login.
TEST_F(GoodsWindow, SessionEndedAfterALoginLogsInAgain) {
    host.env().unset("http_proxy");
    market::Market market;
    ASSERT_GT(market.start(), 0);
    webpages::setAllHosts(market.host());
    market::DataSet d = market::DataSet::sample();
    d.sessionListPages = 2; // the goods page and the walk's first page
    market.setData(d);
    http::clearCookies();
    win::scriptAnswers({});
    win::clearShownMessages();
    {
        dovkast::TcmainForm w;
        w.prepare();
        w.wwh->setCurrentText("seller");
        w.wwmm->setText("secret");
        w.mjnc->setText("NOPE"); // nothing to download: the walk ends at once
        w.BitBtn1Click();
        auto walked = [&](std::size_t n) {
            return [&, n] { return win::shownMessages().size() >= n && w.BitBtn1->isEnabled() && !w.WebBrowser1->Busy(); };
        };
        ASSERT_TRUE(runUntil(walked(1)));
        EXPECT_TRUE(w.Panel7->isHidden());
        w.WebBrowser1->Navigate(webpages::goodsOnSalePageUrl());
        ASSERT_TRUE(runUntil(walked(2)));
        std::vector<std::string> texts;
        for (const auto& m : win::shownMessages()) texts.push_back(m.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"没有可下载的宝贝！"_gbk, "没有可下载的宝贝！"_gbk}));
        std::size_t posts = 0;
        for (const auto& r : market.requestsTo("/member/login.jhtml")) posts += r.method == "POST";
        EXPECT_EQ(posts, 2u);
        EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("开始下载"));
    }
    win::endScript();
    market.stop();
}

} // namespace
