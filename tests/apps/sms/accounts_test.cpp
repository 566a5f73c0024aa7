// Gateway account files and the login rules: what the dialog offers and shows, the
// remember cycle, failed logins, the delete icon and the automatic login at start.
#include "apps/sms/accounts/loginrules.h"

#include "drivec.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace sms;
namespace fs = std::filesystem;

namespace {

// Answers balance queries from a table of accounts and passwords.
class Accounts : public GatewayPort {
public:
    // The name "b" is also the end of "ab", which lets a test notice account lists searched by
    // substring.
    std::map<std::string, std::string> passwords{{"acc", "secret"}, {"ab", "x"}, {"b", "y"}};
    std::string reply = "120条"_gbk; // what a right password reads
    // Set to false, a right password still gets reply, but not as a balance.
    bool replyIsBalance = true;
    std::vector<std::string> asked; // account:password of every query

    GatewayResult balance(const std::string&, const std::string& account, const std::string& password) override {
        // Recorded before the password is checked, so refused queries count too and an empty list
        // proves that the gateway was not asked.
        asked.push_back(account + ":" + password);
        auto it = passwords.find(account);
        if (it == passwords.end() || it->second != password) return {"用户名或者密码错误!"_gbk, true, false};
        return {reply, replyIsBalance, replyIsBalance};
    }
    // The login rules need only the balance query, so the other two calls do nothing.
    std::string send(const Login&, const std::string&, const std::string&) override { return {}; }
    std::string changePassword(const Login&, const std::string&, const std::string&) override { return {}; }
};

class AccountRules : public ::testing::Test {
protected:
    DriveC env;
    fs::path libs = env.root() / "program";
    Accounts port;
    LoginRules rules;

    void SetUp() override {
        fs::create_directories(libs);
        fs::create_directories(env.drive() / "windows");
        // The library folder is a process-wide setting, which TearDown puts back to the program
        // folder. The trailing slash is needed because file names are appended to it.
        setLibraryFolder(paths::fromNative(libs) + "/");
        // The scrambling key is in place before a test stores its first password.
        settings::IniFile(paths::fromNative(env.suiteSettings())).writeString("suite", "scramblingKey", "k3y");
    }
    void TearDown() override { setLibraryFolder(paths::programFolder()); }

    void library(const std::string& gateway) {
        // A gateway counts as present when its library file exists; these tests never load it, so
        // the content is arbitrary.
        std::ofstream(libs / gatewayLibraryFile(getwgywm(gateway))) << "lib";
    }
    // Opened anew for each check, so that values written by a login in between are read from the
    // file.
    settings::IniFile file(const std::string& gateway) { return settings::IniFile(AccountFile::pathFor(getwgywm(gateway))); }
    LoginRules::Outcome login(const std::string& account, const std::string& box, bool remember, bool autoLogin = false,
                              const std::string& gateway = gatewayOne()) {
        return rules.login({gateway, account, box, remember, autoLogin}, port);
    }
};

// Gateway texts are GBK; as UTF-8 they compare with the literals here and stay readable in a
// failure message.
std::string u(const std::string& gbk) { return text::toUtf8(gbk); }

} // namespace

TEST_F(AccountRules, TheDialogOffersTheGatewaysWhoseLibraryIsThere) {
    // With no library present there is nothing to offer, and -1 stands for no selection.
    EXPECT_TRUE(rules.offeredGateways().names.empty());
    EXPECT_EQ(rules.offeredGateways().selected, -1);
    EXPECT_EQ(u(login("acc", "secret", false, false, "").warning), "必需选择网关类型！");

    library(gatewayOne());
    library(gatewayThree());
    struct Case {
        std::string last;
        int selected;
    } cases[] = {{"", 0}, {"服务器三"_gbk, 1}, {"服务器二"_gbk, 0}, {"服务器四"_gbk, 0}};
    // The offer is {one, three}, so a remembered three selects index 1, while two and four have no
    // library and fall back to 0. The empty case has to come first, since a stored last gateway
    // remains for the cases after it.
    for (const Case& c : cases) {
        if (!c.last.empty()) setLastGateway(c.last);
        const auto g = rules.offeredGateways();
        EXPECT_EQ(g.names, (std::vector<std::string>{gatewayOne(), gatewayThree()}));
        EXPECT_EQ(g.selected, c.selected) << u(c.last);
    }
}

TEST_F(AccountRules, ARememberedPasswordStaysScrambledAndStandsBehindThePlaceholder) {
    auto first = login("acc", "secret", true);
    ASSERT_TRUE(first.ok) << u(first.warning);
    EXPECT_EQ(u(first.balance), "120条");
    EXPECT_EQ(first.login.password, "secret");
    EXPECT_EQ(u(lastGateway()), "服务器一");
    auto f = file(gatewayOne());
    // Each name in the list is followed by a comma, the last one included.
    EXPECT_EQ(f.readString("system", "sjzh", ""), "acc,");
    EXPECT_EQ(f.readString("system", "defaultsjname", ""), "acc");
    const std::string scrambled = f.readString("acc", "sjmm", "");
    EXPECT_FALSE(scrambled.empty());
    // Searches the raw file, so the plain password would be found under whatever key it had been
    // written.
    EXPECT_FALSE(text::contains(paths::readFile(f.fileName()), "secret"));
    EXPECT_EQ((fs::status(paths::toNative(f.fileName())).permissions() & (fs::perms::group_all | fs::perms::others_all)),
              fs::perms::none);

    // The next opening shows the account with the placeholder.
    const auto g = rules.gatewayChanged(gatewayOne());
    EXPECT_EQ(g.accounts, std::vector<std::string>{"acc"});
    EXPECT_EQ(g.account, "acc");
    const auto a = rules.accountChanged(gatewayOne(), "acc");
    // The placeholder is a fixed word that gives away neither the password nor its length:
    // "secret" has six letters, this has four.
    EXPECT_EQ(a.password, "pass");
    EXPECT_TRUE(a.remember);
    EXPECT_FALSE(a.autoLogin);

    // The placeholder logs in with the stored password and writes none.
    auto again = login("acc", "pass", true, true);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(port.asked.back(), "acc:secret");
    // The stored string is unchanged, so the placeholder itself was not scrambled and saved over
    // the password.
    EXPECT_EQ(file(gatewayOne()).readString("acc", "sjmm", ""), scrambled);
    EXPECT_TRUE(file(gatewayOne()).readBool("acc", "autosjlogin", false));

    // The placeholder without the box is a typed password.
    EXPECT_FALSE(login("acc", "pass", false).ok);
    EXPECT_EQ(port.asked.back(), "acc:pass");

    // Unticked, a login clears the remembered password.
    ASSERT_TRUE(login("acc", "secret", false).ok);
    // The default "-" tells a stored empty value from a missing key.
    EXPECT_EQ(file(gatewayOne()).readString("acc", "sjmm", "-"), "");
    EXPECT_FALSE(file(gatewayOne()).readBool("acc", "bcsjmm", true));
    EXPECT_EQ(rules.accountChanged(gatewayOne(), "acc").password, "");
}

TEST_F(AccountRules, OnlyABalanceLogsIn) {
    struct Case {
        std::string reply;
        bool isBalance;
        const char* shown;
    } cases[] = {
        {"发送成功!"_gbk, false, "发送成功!"},
        {"<html>502 Bad Gateway</html>", false, "<html>502 Bad Gateway</html>"},
        {"", false, "网关没有返回帐户余额！"},
    };
    for (const Case& c : cases) {
        port.reply = c.reply;
        port.replyIsBalance = c.isBalance;
        // Account and password are right in each case, so the refusal comes from the reply alone.
        // An empty reply gets a message of its own, the others are shown as they came.
        const auto o = login("acc", "secret", true);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(u(o.warning), c.shown);
    }
    const auto wrong = login("acc", "nope", true);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(u(wrong.warning), "用户名或者密码错误!");
    // No failed login wrote anything.
    EXPECT_FALSE(paths::fileExists(AccountFile::pathFor(getwgywm(gatewayOne()))));
    // Remembering was requested in each attempt, so the missing files show that storing waits for
    // a successful login.
    EXPECT_FALSE(paths::fileExists(sharedSettingsFile()));
}

TEST_F(AccountRules, AccountsAreWholeEntries) {
    // The list "ab," contains "b," as a substring. A search by substring would take b for known
    // and not add it.
    file(gatewayOne()).writeString("system", "sjzh", "ab,");
    ASSERT_TRUE(login("b", "y", true).ok);
    EXPECT_EQ(file(gatewayOne()).readString("system", "sjzh", ""), "b,ab,");
    ASSERT_TRUE(login("ab", "x", false).ok);
    // A known account keeps its place; only a new one is put in front.
    EXPECT_EQ(file(gatewayOne()).readString("system", "sjzh", ""), "b,ab,");

    // Must remove the entry "b" alone and leave "ab" whole, although that ends in the same letter.
    rules.forget(gatewayOne(), "b");
    auto f = file(gatewayOne());
    EXPECT_EQ(f.readString("system", "sjzh", ""), "ab,");
    EXPECT_EQ(f.readString("system", "defaultsjname", ""), "ab"); // another account: kept
    EXPECT_EQ(f.readString("b", "sjmm", "-"), "");
    EXPECT_TRUE(f.readBool("b", "bcsjmm", false)); // the choices stay
    rules.forget(gatewayOne(), "ab");
    // This time the forgotten account was the default one, so the default is emptied along with
    // it.
    EXPECT_EQ(file(gatewayOne()).readString("system", "defaultsjname", "-"), "");
    EXPECT_TRUE(rules.gatewayChanged(gatewayOne()).accounts.empty());
}

TEST_F(AccountRules, NamesThatWouldBreakTheFileAreRefused) {
    for (const std::string bad : {"a]b", "[x", "a=b", "a,b", " a", "a ", "a\tb", "a\nb"}) {
        // The gateway would accept each of these names, so a refusal can come only from the name
        // rule.
        port.passwords[bad] = "p";
        const auto o = login(bad, "p", true);
        EXPECT_FALSE(o.ok) << bad;
        EXPECT_EQ(u(o.warning), "手机帐号不能含有空格、逗号、方括号、等号或控制字符！");
    }
    // The names were turned down before a query went out.
    EXPECT_TRUE(port.asked.empty());
    EXPECT_TRUE(validAccountName("张三"_gbk));
    EXPECT_TRUE(validAccountName("\xb0\x5d")); // a double-byte character whose second byte is "]"
    EXPECT_EQ(u(login("", "p", true).warning), "手机帐号或密码不能为空！");
}

TEST_F(AccountRules, TheAutomaticLoginNeedsBothChoices) {
    library(gatewayOne());
    EXPECT_FALSE(rules.autoLogin(port)); // nothing remembered
    // Stores the automatic choice without a password, so the next call has nothing to log in with
    // and returns no outcome at all.
    ASSERT_TRUE(login("acc", "secret", false, true).ok);
    EXPECT_FALSE(rules.autoLogin(port)); // automatic, but the password is not remembered
    ASSERT_TRUE(login("acc", "secret", true, true).ok);
    auto o = rules.autoLogin(port);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->ok);
    EXPECT_EQ(o->login.account, "acc");
    EXPECT_EQ(o->login.password, "secret");

    // A stored password that no longer works gives the gateway's reason.
    port.passwords["acc"] = "changed";
    // An attempt that was made and refused returns an outcome with ok = false, unlike the empty
    // result above, which means that none was made.
    o = rules.autoLogin(port);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->ok);
    EXPECT_EQ(u(o->warning), "用户名或者密码错误!");

    // A password change re-stores a remembered password.
    AccountFile(getwgywm(gatewayOne())).passwordChanged("acc", "changed");
    // The stored password now matches the gateway again, so the login works without anything being
    // typed.
    o = rules.autoLogin(port);
    ASSERT_TRUE(o && o->ok);

    // A last gateway outside the table means the first one present.
    setLastGateway("服务器九"_gbk);
    // Only the first gateway has a library here, so it is the one that gets chosen, and its
    // remembered account logs in.
    o = rules.autoLogin(port);
    ASSERT_TRUE(o && o->ok);
    EXPECT_EQ(o->login.gateway, gatewayOne());
}
