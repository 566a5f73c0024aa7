#include "accounts.h"
#include "pages.h"
#include "relogin.h"
#include "trayrules.h"

#include "orderdb/rules/scramble.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/web/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace shipping;

// The path settles the kind, not the query. A login URL carries the consignment page in
// redirectURL and still counts as login, and "consign.htm" in the query of other.htm counts for
// nothing.
TEST(PageKind, PathDecidesAndTheLoginPageComesFirst) {
    struct Case {
        const char* url;
        PageKind kind;
    };
    const Case cases[] = {
        {"http://h/trade/consign.htm?trade_id=1", PageKind::consign},
        {"http://h/member/login.jhtml?redirectURL=http://h/trade/consign.htm%3Ftrade_id=1", PageKind::login},
        {"http://h/member/login.jhtml?ssl=false&redirectURL=http://h/mytaobao/message/check_buyers_msg.jhtml", PageKind::login},
        {"http://h/trade/order_detail_new.htm?biz_order_id=1&r=ok", PageKind::result},
        {"http://h/trade/logistics_status.htm?logis_type=1&biz_order_id=1&biz_type=200", PageKind::logisticsStatus},
        {"http://h/mytaobao/message/check_buyers_msg.jhtml", PageKind::loggedIn},
        {"http://h/other.htm?next=consign.htm", PageKind::other},
        {"http://h/myseller/seller_home.htm", PageKind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(pageKind(c.url), c.kind);
    }
}

// Bodies as the browser stand-in serialises them.
TEST(Judging, ConsignmentPageBranches) {
    const std::string err = "<P class=error>";
    struct Case {
        std::string body, retry;
        // True when the page gives no verdict, so the form still has to be filled; list and result
        // are then not compared.
        bool fill;
        ListKind list;
        std::string result;
    };
    // The third argument of judgeConsignPage is the order being retried. The same "already
    // shipped" body means "无需发货" on a first try, but "发货成功" when it equals order 1001, because the
    // first attempt then did ship it. A used tracking number gives no verdict here, since the
    // offline form may still take it.
    const Case cases[] = {
        {"<P>该订单已发货。物流编号：ST1</P>", "", false, ListKind::shipped, "无需发货"},
        {"<P>该订单已发货。物流编号：ST1</P>", "1001", false, ListKind::shipped, "发货成功"},
        {"<P class=warn>运单号不符合规则，请检查</P>", "", false, ListKind::failed, "运单号不符合规则"},
        {err + "该交易已关闭</P><FORM></FORM>", "", false, ListKind::failed, "该交易已关闭"},
        {err + "该运单号已被使用</P><FORM></FORM>", "", true, ListKind::failed, ""},
        {err + "Do not</P>", "", true, ListKind::failed, ""},
        {"<FORM></FORM>", "", true, ListKind::failed, ""},
    };
    for (const Case& c : cases) {
        std::string body = text::fromUtf8(c.body);
        SCOPED_TRACE(c.body);
        auto o = judgeConsignPage(body, "1001", c.retry);
        ASSERT_EQ(!o, c.fill);
        if (o) {
            EXPECT_EQ(o->list, c.list);
            EXPECT_EQ(text::toUtf8(o->result), c.result);
            EXPECT_FALSE(o->keepsRetry);
        }
    }
    // The server's own form of the paragraph is not what the browser shows.
    EXPECT_EQ(errorParagraph(text::fromUtf8("<P class=error>该交易已关闭</P>")), "该交易已关闭"_gbk);
}

// The success sentence counts only with the number of the order in hand: a page praising order
// 2002 fails order 1001. A body with no known wording ends as "发货异常失败!", and a tracking number on
// the page is judged by the retry number, as on the consignment page.
TEST(Judging, ResultPageBranchesAndFillFailures) {
    struct Case {
        const char* body;
        const char* retry;
        ListKind list;
        const char* result;
    };
    const Case cases[] = {
        {"<P>恭喜您，订单 1001 已成功发货！</P>", "", ListKind::shipped, "发货成功"},
        {"<P>恭喜您，订单 2002 已成功发货！</P>", "", ListKind::failed, "发货异常失败!"}, // another order's page
        {"<P>发货失败，请稍后再试。</P>", "", ListKind::failed, "发货失败"},
        {"<P>物流编号：X</P>", "1001", ListKind::shipped, "发货成功"},
        {"<P>物流编号：X</P>", "", ListKind::shipped, "无需发货"},
        {"<P>?</P>", "", ListKind::failed, "发货异常失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Outcome o = judgeResultPage(text::fromUtf8(c.body), "1001", c.retry);
        EXPECT_EQ(o.list, c.list);
        EXPECT_EQ(text::toUtf8(o.result), c.result);
    }
    // The argument is a code that fillAndConfirm returns. Codes 1 and 2 appear in the message,
    // while 3 gives the plain "无法发货".
    EXPECT_EQ(fillFailure(1).result, "无法发货，错误:1"_gbk);
    EXPECT_EQ(fillFailure(2).result, "无法发货，错误:2"_gbk);
    EXPECT_EQ(fillFailure(3).result, "无法发货"_gbk);
}

// Seconds become milliseconds within limits: "5" gives 5000, "1001" is held at 1000000, and zero,
// negative or non-numeric text falls to 100 rather than to no delay. Blanks around the number do
// not matter.
TEST(Pacing, SpinBoxTextToInterval) {
    const std::pair<const char*, int> cases[] = {{"", 100},   {"0", 100},   {"-3", 100},       {"1", 1000},
                                                 {"5", 5000}, {"1000", 1000000}, {"1001", 1000000}, {"abc", 100},
                                                 {" 7 ", 7000}};
    for (auto [t, ms] : cases) EXPECT_EQ(pacingIntervalMs(t), ms) << t;
}

// A consignment form like the marketplace's, with the codes given.
std::string consignHtml(bool usedNumber) {
    // Input ids are the mode, "MailNo" and the courier code, as in "onlineMailNoSTO", and each
    // button has its code as id. Filling depends on these ids and on the class words of the
    // buttons.
    std::string h = "<html><body>";
    if (usedNumber) h += "<p class=\"error\">该运单号已被使用</p>";
    for (const char* mode : {"online", "offline"}) {
        h += std::string("<form method=post action=/trade/consign.htm><input type=hidden name=mode value=") + mode + ">";
        // Just two codes, so that a known courier such as "顺丰速运" (SF) finds no input on the page.
        for (const char* c : {"STO", "POST"})
            h += std::string("<input type=text id=") + mode + "MailNo" + c + " name=mailNo_" + c +
                 "><button type=submit class=\"confirm logis:" + mode + "Confirm small-btn\" id=" + c +
                 " name=company value=" + c + ">ok</button>";
        h += "</form>";
    }
    // The form for couriers without a code: a choice of three, a field for the company name and
    // one for the number.
    h += "<form method=post action=/trade/consign.htm><input type=hidden name=mode value=other>"
         "<select id=logis:LeSelector><option>a</option><option>b</option><option>c</option></select>"
         "<input type=text id=logis:LeText><input type=text id=logis:other>"
         "<button type=submit class=\"confirm logis:otherConfirm small-btn\">ok</button></form></body></html>";
    return text::fromUtf8(h);
}

TEST(Filling, ModesCodesAndTheOtherCompany) {
    struct Case {
        const char* courier;
        int mode;
        bool used;
        int code;
        const char* filled; // the input that got the number, or ""
    };
    // Mode 0 tries online and then offline, mode 1 online only, mode 2 offline only. So a used
    // number moves mode 0 to the offline input but stops mode 1 with code 3. With SF, which has no
    // input in either form, mode 0 ends with 1 and mode 1 with 3. A courier without a code goes to
    // the separate form in all three modes.
    const Case cases[] = {
        {"申通E物流", 0, false, 0, "onlineMailNoSTO"},
        {"申通E物流", 1, false, 0, "onlineMailNoSTO"},
        {"申通E物流", 2, false, 0, "offlineMailNoSTO"},
        {"申通E物流", 0, true, 0, "offlineMailNoSTO"}, // the online form is given up
        {"申通E物流", 1, true, 3, ""},
        {"邮政平邮", 2, false, 0, "offlineMailNoPOST"},
        {"顺丰速运", 0, false, 1, ""}, // a code the page has no input for
        {"顺丰速运", 1, false, 3, ""},
        {"某某物流", 0, false, 0, "logis:other"},
        {"某某物流", 1, false, 0, "logis:other"},
        {"某某物流", 2, false, 0, "logis:other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.courier) + " mode " + std::to_string(c.mode) + (c.used ? " used" : ""));
        auto doc = web::Document::parse(consignHtml(c.used), "http://h/trade/consign.htm");
        EXPECT_EQ(fillAndConfirm(*doc, text::fromUtf8(c.courier), "ST1234567", c.mode, false), c.code);
        std::string filled;
        // Looks for the number itself instead of the expected id, so a number typed into the wrong
        // input shows up. With several matches the last in the document counts.
        for (web::Element* e : doc->all())
            if (e->tagName() == "INPUT" && e->value() == "ST1234567") filled = e->id();
        EXPECT_EQ(filled, c.filled);
        if (std::string(c.filled) == "logis:other") {
            // Index 2 is the last of the three options; the company name then goes in as text,
            // because there is no code to send.
            EXPECT_EQ(doc->getElementById("logis:LeSelector")->selectedIndex(), 2);
            EXPECT_EQ(doc->getElementById("logis:LeText")->value(), text::fromUtf8(c.courier));
        }
    }
    // Without a matching button: code 2.
    auto doc = web::Document::parse("<input id=offlineMailNoSTO><button class=x id=STO>b</button>", "http://h/consign.htm");
    // The input is there and the button has the id STO, but without the confirmation class that id
    // is not enough.
    EXPECT_EQ(fillAndConfirm(*doc, "申通E物流"_gbk, "ST1", 2, false), 2);
    // The details window: online first, or only the self-contacted input.
    doc = web::Document::parse(consignHtml(false), "http://h/trade/consign.htm");
    // With false as last argument the offline input gets the number and the online one stays
    // empty; with true the online input gets it.
    EXPECT_TRUE(fillDetails(*doc, "申通E物流"_gbk, "N1", false));
    EXPECT_EQ(doc->getElementById("offlineMailNoSTO")->value(), "N1");
    EXPECT_EQ(doc->getElementById("onlineMailNoSTO")->value(), "");
    EXPECT_TRUE(fillDetails(*doc, "申通E物流"_gbk, "N2", true));
    EXPECT_EQ(doc->getElementById("onlineMailNoSTO")->value(), "N2");
}

TEST(Relogin, ALoginPageLeadsToTheFormTheLoginWindowsOrARestart) {
    struct View : ReloginView {
        std::vector<std::string> calls;
        void reloginRefused(const std::string&) override { calls.push_back("box"); }
        void loginAgain() override { calls.push_back("windows"); }
        void restartAfterRefusal() override { calls.push_back("restart"); }
    };
    const std::string form = "<form action=/login method=post><input id=TPL_username name=u>"
                             "<input id=TPL_password name=p></form>";
    const std::string refused = "<P class=error>wrong</P>" + form;
    struct Case {
        const char* name;
        bool ordinary, restarted, loggedInSince;
        std::string page;
        std::vector<std::string> calls;
    } cases[] = {
        {"refused", true, false, false, refused, {"box", "restart"}},
        {"refused again after a restart", true, true, false, refused, {"box", "windows"}},
        {"refused after a restart that logged in", true, true, true, refused, {"box", "restart"}},
        {"after a web login", false, false, false, form, {"windows"}},
        {"ordinary", true, false, false, form, {}},
    };
    for (const Case& c : cases) {
        View view;
        Relogin r(view);
        r.startedByRestart = c.restarted;
        r.loggedInAs("seller", c.ordinary ? "secret" : "", c.ordinary);
        if (c.loggedInSince) r.loggedIn();
        auto doc = web::Document::parse(c.page, "http://h/login.jhtml");
        r.loginPage(*doc);
        EXPECT_EQ(view.calls, c.calls) << c.name;
        if (c.calls.empty()) {
            EXPECT_EQ(doc->getElementById("TPL_username")->value(), "seller") << c.name;
            EXPECT_EQ(doc->getElementById("TPL_password")->value(), "secret") << c.name;
        }
    }
}

TEST(TrayRules, HintsOfTheThreeStates) {
    EXPECT_EQ(idleHint("Pelmora"), "Pelmora");
    EXPECT_EQ(idleHint("Pelmora-seller"), "seller");
    EXPECT_EQ(idleHint("Pelmora-a-b"), "a-b");
    TrayLook t0 = trayLook(TrayState::loggingIn, "Pelmora-seller", "", true);
    EXPECT_EQ(t0.hint, "Pelmora");
    EXPECT_EQ(t0.cycleMs, 400);
    EXPECT_TRUE(t0.show);
    TrayLook t1 = trayLook(TrayState::idle, "Pelmora-seller", "1001", false);
    EXPECT_EQ(t1.hint, "seller");
    EXPECT_EQ(t1.cycleMs, 0);
    EXPECT_FALSE(t1.show);
    TrayLook t2 = trayLook(TrayState::shipping, "Pelmora-seller", "1001", false);
    EXPECT_EQ(t2.hint, "\"1001\"发货中..."_gbk);
    EXPECT_EQ(t2.iconList, 2);
    EXPECT_EQ(t2.cycleMs, 100);
    EXPECT_TRUE(t2.restartTimeout);
    // An empty queue: the idle hint with the shipping icons.
    TrayLook empty = trayLook(TrayState::shipping, "Pelmora-seller", "", true);
    EXPECT_EQ(empty.hint, "seller");
    EXPECT_EQ(empty.iconList, 2);
    EXPECT_FALSE(trayLook(TrayState(3), "x", "", true).apply);
}

class AccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests and parallel runs out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() / ("accounts_" + std::to_string(::getpid()) + "_" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // Copied into a string at once, because the pointer from getenv may no longer hold after
        // the setenv below.
        if (const char* old = std::getenv("DORRIT_SUITE_SETTINGS")) saved = old;
        setenv("DORRIT_SUITE_SETTINGS", (dir / "suite.ini").c_str(), 1);
        file = (dir / "tessaly.ini").string();
    }
    void TearDown() override {
        // An empty saved stands for a variable that was not set, so it is removed again instead of
        // being left pointing at the deleted directory.
        if (saved.empty()) unsetenv("DORRIT_SUITE_SETTINGS");
        else setenv("DORRIT_SUITE_SETTINGS", saved.c_str(), 1);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string file, saved;
};

// The steps build on each other: each call starts from what the earlier ones left in the file.
// "pass" is the placeholder shown in place of a stored password.
TEST_F(AccountStoreTest, RememberMatrix) {
    AccountStore s(file);
    EXPECT_TRUE(s.accounts().empty());
    // Typed password, box ticked: stored scrambled, the placeholder shows next time.
    EXPECT_EQ(s.rememberLogin("alice", "pw1", true), "pw1");
    EXPECT_TRUE(s.showsPlaceholder("alice"));
    EXPECT_EQ(s.storedPassword("alice"), "pw1");
    // Reads the file directly, past the store, to see that the password is not kept as typed.
    EXPECT_NE(settings::IniFile(file).readString("alice", "wwmm", ""), "pw1");
    // The placeholder with the box ticked keeps what is stored and logs in with it.
    EXPECT_EQ(s.passwordForPage("alice", "pass", true), "pw1");
    // rememberLogin returns the password to log in with. The placeholder therefore comes back as
    // "pw1", and "pass" must not overwrite the stored one.
    EXPECT_EQ(s.rememberLogin("alice", "pass", true), "pw1");
    EXPECT_EQ(s.storedPassword("alice"), "pw1");
    // The placeholder with the box unticked types nothing.
    EXPECT_EQ(s.passwordForPage("alice", "pass", false), "");
    // Unticked: forgotten.
    EXPECT_EQ(s.rememberLogin("alice", "pw2", false), "pw2");
    // "pw2" still serves for this login, yet nothing is kept: the earlier "pw1" is gone as well.
    EXPECT_FALSE(s.showsPlaceholder("alice"));
    EXPECT_FALSE(s.remembersPassword("alice"));
    EXPECT_EQ(s.storedPassword("alice"), "");
    // A new account goes in front; the default is the last one.
    s.rememberLogin("bob", "x", false);
    // Forgetting a password does not forget the account, so alice stays in the list.
    EXPECT_EQ(s.accounts(), (std::vector<std::string>{"bob", "alice"}));
    EXPECT_EQ(s.defaultAccount(), "bob");
    // The file holds secrets: owner-only.
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask covers the group and other bits; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(AccountStoreTest, WholeEntriesAndDamagedPasswords) {
    AccountStore s(file);
    // A plain search of the account list for "alice," would hit the end of "xalice," and take
    // alice for known, so entries have to be compared whole.
    s.rememberLogin("xalice", "a", true);
    // "alice," occurs inside "xalice,", yet alice is a new entry.
    EXPECT_FALSE(s.isRemembered("alice"));
    s.rememberLogin("alice", "b", true);
    EXPECT_EQ(s.accounts(), (std::vector<std::string>{"alice", "xalice"}));
    s.deleteAccount("alice");
    EXPECT_EQ(s.accounts(), (std::vector<std::string>{"xalice"}));
    // Deleting an account takes its password along, while that of xalice must stay.
    EXPECT_EQ(s.storedPassword("alice"), "");
    // The deleted account was the default; the remaining one does not move up in its place.
    EXPECT_EQ(s.defaultAccount(), "");
    EXPECT_EQ(s.storedPassword("xalice"), "a");
    // A damaged stored password is no stored password.
    settings::IniFile(file).writeString("xalice", "wwmm", "ZZ1");
    EXPECT_EQ(s.storedPassword("xalice"), "");
    EXPECT_FALSE(s.showsPlaceholder("xalice"));
    // With nothing usable stored, the placeholder becomes an empty password; the word "pass"
    // itself must not reach the login page.
    EXPECT_EQ(s.passwordForPage("xalice", "pass", true), "");
}

// A result means different things at different steps. From the ordinary login, 4 leads to the web
// login without button and 6 to the one with it; from either web login 6 leads back to the
// ordinary one, while 4 at the web login with button ends the program, as do 2 and 0 where they
// are tried.
TEST(LoginSequence, ResultsLeadOn) {
    struct Case {
        LoginStep from;
        int result;
        LoginStep to;
    };
    const Case cases[] = {
        {LoginStep::ordinary, 1, LoginStep::loggedIn},
        {LoginStep::ordinary, 4, LoginStep::webWithoutButton},
        {LoginStep::ordinary, 6, LoginStep::webWithButton},
        {LoginStep::ordinary, 2, LoginStep::endProgram},
        {LoginStep::webWithButton, 1, LoginStep::loggedIn},
        {LoginStep::webWithButton, 4, LoginStep::endProgram},
        {LoginStep::webWithButton, 6, LoginStep::ordinary},
        {LoginStep::webWithoutButton, 6, LoginStep::ordinary},
        {LoginStep::webWithoutButton, 0, LoginStep::endProgram},
    };
    // Both inputs are printed on failure, the step as a number, since the loop sets no trace of
    // its own.
    for (const Case& c : cases) EXPECT_EQ(nextLoginStep(c.from, c.result), c.to) << int(c.from) << " " << c.result;
}

} // namespace
