#include "webpages/accounts.h"
#include "webpages/login.h"

#include "hostfixture.h"
#include "orderdb/rules/scramble.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/web/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace webpages;

namespace {

TEST(RememberedAccounts, RuleTable) {
    HostFixture h; // drive C and the suite key of its own
    RememberedAccounts acc;
    settings::IniFile ini(accountsFile);
    // Nothing stored: empty box, unticked.
    auto s = acc.accountChange("seller");
    EXPECT_EQ(s.passwordBox, "");
    EXPECT_FALSE(s.remember);
    EXPECT_EQ(acc.accountChange("").passwordBox, "");

    // Storing with the box ticked scrambles the password, differently each time.
    ASSERT_TRUE(acc.save("seller", "secret", true));
    std::string first = ini.readString("seller", "wwkl", "");
    ASSERT_TRUE(acc.save("seller", "secret", true));
    EXPECT_NE(ini.readString("seller", "wwkl", ""), first);
    EXPECT_EQ(orderdb::UncrypKey(ini.readString("seller", "wwkl", ""), settings::scramblingKey()), "secret");
    EXPECT_EQ(ini.readString("system", "defaultname", ""), "seller");
    struct stat st {};
    ASSERT_EQ(::stat(paths::toNative(accountsFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // per user and owner-only
    s = acc.accountChange("seller");
    EXPECT_EQ(s.passwordBox, "pass");
    EXPECT_TRUE(s.remember);
    EXPECT_EQ(acc.loginPassword("seller", "pass", true), std::optional<std::string>("secret"));
    EXPECT_EQ(acc.loginPassword("seller", "pass", false), std::nullopt);
    EXPECT_EQ(acc.loginPassword("seller", "typed", false), std::optional<std::string>("typed"));

    // The placeholder with the box ticked keeps the stored password.
    std::string kept = ini.readString("seller", "wwkl", "");
    ASSERT_TRUE(acc.save("seller", "pass", true));
    EXPECT_EQ(ini.readString("seller", "wwkl", ""), kept);
    // Unticked: forgotten.
    ASSERT_TRUE(acc.save("seller", "pass", false));
    EXPECT_EQ(ini.readString("seller", "wwkl", "x"), "");
    EXPECT_FALSE(ini.readBool("seller", "bbmm", true));

    // A stored password with bbmm false shows nothing.
    ini.writeString("other", "wwkl", orderdb::EncrypKey("pw", settings::scramblingKey()));
    EXPECT_EQ(acc.accountChange("other").passwordBox, "");
    // A damaged stored value counts as no password: no placeholder, nothing filled.
    ini.writeString("broken", "wwkl", "XYZ");
    ini.writeBool("broken", "bbmm", true);
    s = acc.accountChange("broken");
    EXPECT_EQ(s.passwordBox, "");
    EXPECT_TRUE(s.remember);
    EXPECT_EQ(acc.loginPassword("broken", "pass", true), std::nullopt);

    // Unticking the box empties a shown placeholder only.
    EXPECT_EQ(RememberedAccounts::rememberBoxClicked("pass", false), "");
    EXPECT_EQ(RememberedAccounts::rememberBoxClicked("pass", true), "pass");
    EXPECT_EQ(RememberedAccounts::rememberBoxClicked("typed", false), "typed");

    // Accounts that would break a section are refused and write nothing.
    for (std::string bad : {"a]b", "a\nb", "a\rb", ""}) {
        EXPECT_FALSE(RememberedAccounts::validAccountName(bad));
        EXPECT_FALSE(acc.save(bad, "pw", true));
    }
    EXPECT_EQ(ini.readString("system", "defaultname", ""), "seller");
    EXPECT_TRUE(RememberedAccounts::validAccountName("主帐号:子帐号"_gbk));
    ASSERT_TRUE(acc.save("a[b", "pw", true)); // a section name may hold "["
    EXPECT_EQ(acc.loginPassword("a[b", "pass", true), std::optional<std::string>("pw"));
    // 乚 ends in the byte of "]": it is a character of the name, not a bracket.
    const std::string trail = "张"_gbk + "\x81\x5d";
    ASSERT_TRUE(acc.save(trail, "pw2", true));
    EXPECT_EQ(acc.loginPassword(trail, "pass", true), std::optional<std::string>("pw2"));

    // The shipping program's keys live beside them in the same file.
    RememberedAccounts shipping({"defaultwwname", "wwmm", "bcmm"});
    ASSERT_TRUE(shipping.save("seller", "other", true));
    EXPECT_EQ(ini.readString("system", "defaultwwname", ""), "seller");
    EXPECT_TRUE(ini.readBool("seller", "bcmm", false));
    EXPECT_FALSE(ini.readBool("seller", "bbmm", true));
}

TEST(LoginAutomaton, StepsOfOneStart) {
    const std::string automatic = "http://h/member/login.jhtml?ssl=false&redirectURL=http://h/x";
    const std::string refused = "http://h/member/login.jhtml?err=1&redirectURL=http://h/x";
    // Each case gives the step for a fresh start and the step when the same address turns up
    // again. A form that returns after submitted() means the login was refused. A login address
    // with neither a leading ssl=false nor a redirectURL, or a page other than the login, gives
    // none both times.
    struct Case {
        std::string url;
        bool panelVisible;
        LoginAutomaton::Step first, second;
    } cases[] = {
        {automatic, true, LoginAutomaton::Step::fill, LoginAutomaton::Step::refused},
        {refused, true, LoginAutomaton::Step::refused, LoginAutomaton::Step::refused},
        {refused, false, LoginAutomaton::Step::fill, LoginAutomaton::Step::refused}, // logged out meanwhile
        {"http://h/member/login.jhtml?x=1&ssl=false", true, LoginAutomaton::Step::none, LoginAutomaton::Step::none},
        {"http://h/trade/list_sold_items.htm?lx=dr", true, LoginAutomaton::Step::none, LoginAutomaton::Step::none},
    };
    for (const Case& c : cases) {
        LoginAutomaton a;
        a.start();
        LoginAutomaton::Step s = a.step(c.url, c.panelVisible);
        EXPECT_EQ(s, c.first) << c.url;
        // Tells the automaton that the form has gone out; the caller must do this after a fill, as
        // the second step depends on it.
        if (s == LoginAutomaton::Step::fill) a.submitted();
        EXPECT_EQ(a.step(c.url, c.panelVisible), c.second) << c.url;
        a.start();
        EXPECT_EQ(a.step(c.url, c.panelVisible), c.first) << c.url; // a new press tries again
    }
}

// A session that the marketplace ends after the login: the login page that follows a
// logged-in page is filled again, once; the one that answers that submission is refused.
TEST(LoginAutomaton, SessionEndedAfterALoggedInPageLogsInOnceMore) {
    using S = LoginAutomaton::Step;
    const std::string automatic = "http://h/member/login.jhtml?ssl=false&redirectURL=http://h/x";
    const std::string again = "http://h/member/login.jhtml?redirectURL=http://h/trade/list_sold_items.htm%3Fpage=3";
    const std::string list = "http://h/trade/list_sold_items.htm?page=2";
    struct Visit {
        std::string url;
        S step;
    } visits[] = {
        {automatic, S::fill}, {list, S::none},  {again, S::fill},      {list, S::none},
        {again, S::fill},     {again, S::refused}, {"about:blank", S::none}, {again, S::refused},
    };
    LoginAutomaton a;
    a.start();
    int i = 0;
    for (const Visit& v : visits) {
        const S s = a.step(v.url, false);
        EXPECT_EQ(s, v.step) << "visit " << i++ << " " << v.url;
        if (s == S::fill) a.submitted();
    }
}

TEST(LoginAutomaton, LoggedInTestAndNick) {
    const std::vector<std::string> landing{"account_security.htm", "seller_home.htm"};
    EXPECT_TRUE(loggedInTest("http://h/member/fresh/account_security.htm", landing));
    EXPECT_TRUE(loggedInTest("http://h/myseller/seller_home.htm?a=1", landing));
    // The name of a landing page isn't enough: from=login in the query rules it out, and in the
    // next line the name appears just in the query of the login page. An ordinary query such as
    // a=1 does no harm.
    EXPECT_FALSE(loggedInTest("http://h/member/fresh/account_security.htm?from=login", landing));
    EXPECT_FALSE(loggedInTest("http://h/member/login.jhtml?redirectURL=seller_home.htm", landing));
    EXPECT_FALSE(loggedInTest("http://h/trade/list_sold_items.htm", landing));
    // The markup has upper-case tags and an attribute without quotes, so the nick must be found in
    // that spelling as well.
    EXPECT_EQ(loggedInNick("<DIV><SPAN class=user-nick>卖家</SPAN></DIV>"_gbk), "卖家"_gbk);
}

TEST(LoginAutomaton, FillsTheFirstFormAndLeavesAMissingPasswordAlone) {
    struct Sent {
        std::string body;
    } sent;
    auto doc = web::Document::parse("<form method=post action=/member/login.jhtml><input name=TPL_username>"
                                    "<input name=TPL_password value=keep></form><form action=/other></form>",
                                    "http://h/member/login.jhtml");
    // Catches the request that submitting produces, so nothing goes over the network and the
    // encoded body can be compared.
    doc->setNavigator([&](const http::Request& r, const std::string&) { sent.body = r.body; });
    // Without a password the field keeps what the page put there, here "keep"; the user name is
    // still filled in and the form is sent.
    ASSERT_TRUE(fillLoginForm(doc.get(), "seller", std::nullopt));
    EXPECT_EQ(sent.body, "TPL_username=seller&TPL_password=keep");
    ASSERT_TRUE(fillLoginForm(doc.get(), "seller", std::string("s&1")));
    // The ampersand is escaped as %26 and followed by the 1, hence "s%261". Unescaped, it would
    // start a new field and cut the password to "s".
    EXPECT_EQ(sent.body, "TPL_username=seller&TPL_password=s%261");
    EXPECT_FALSE(fillLoginForm(nullptr, "seller", std::nullopt));
}

} // namespace
