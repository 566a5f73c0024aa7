// The SMS client's start: libraries written when missing or older, the history database
// made once, the clients registered, settings and the autostart entry; and the client
// state with its send timer on a manual clock.
#include "apps/sms/queue/smsclient.h"
#include "apps/sms/startup/startup.h"

#include "drivec.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/win/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace sms;
namespace fs = std::filesystem;

namespace {

// Gives each test its own program folder below the DriveC root. env is declared before dir because
// dir is initialised from it.
class Startup : public ::testing::Test {
protected:
    DriveC env;
    fs::path dir = env.root() / "program";
    std::string folder;
    const std::vector<EmbeddedFile> files = {{"winsms", "WINSMS-v2"}, {"ldwgsdk", "LDWG-v2"}, {"ldsdk", "LD-v2"}};

    void SetUp() override {
        fs::create_directories(dir);
        // The trailing slash matters: file names are appended straight to folder, here and in the
        // tests.
        folder = paths::fromNative(dir) + "/";
    }
    std::string content(const std::string& stem) { return paths::readFile(folder + gatewayLibraryFile(stem)); }
    // Replaces a library's bytes without touching the version stamps, so a later install has to
    // decide by the stamps alone. The temporary stream closes at the end of the statement, which
    // puts the bytes on disk before the next step.
    void setFile(const std::string& stem, const std::string& bytes) {
        std::ofstream(dir / gatewayLibraryFile(stem)) << bytes;
    }
    // Makes a new IniFile for each call, so a check does not lean on an object opened before the
    // install.
    settings::IniFile ini() { return settings::IniFile(parlenIni(folder)); }
};

using V = std::vector<std::string>;

} // namespace

TEST_F(Startup, LibrariesAreWrittenWhenMissingOrOlderEachByItsOwnStamp) {
    // The result names the stems that were written, in the order of files. With no library
    // present, that is the whole list.
    EXPECT_EQ(installLibraries(folder, files), (V{"winsms", "ldwgsdk", "ldsdk"}));
    EXPECT_EQ(content("ldsdk"), "LD-v2");
    EXPECT_EQ(ini().readString("system", "mverson", ""), "1.3");
    // Beside the module's version under "system" there is a stamp for each library under "verson".
    EXPECT_EQ(ini().readString("verson", "winsms", ""), "1.3");

    // The same version again: nothing is written.
    setFile("winsms", "OLD");
    // The stamps agree, so "OLD" stays. Contents are not compared, and a changed file of the same
    // version is not repaired.
    EXPECT_TRUE(installLibraries(folder, files).empty());
    EXPECT_EQ(content("winsms"), "OLD");

    // A rise of the module's version renews every library, not only the first.
    settings::IniFile(folder + "Tverson.ini").writeString("system", "mverson", "1.4");
    setFile("ldwgsdk", "OLD");
    EXPECT_EQ(installLibraries(folder, files), (V{"winsms", "ldwgsdk", "ldsdk"}));
    EXPECT_EQ(content("winsms"), "WINSMS-v2");
    EXPECT_EQ(content("ldwgsdk"), "LDWG-v2");
    EXPECT_EQ(ini().readString("system", "mverson", ""), "1.4");
    // An exact comparison of doubles, so the text "1.4" has to be read as the same double as the
    // literal.
    EXPECT_EQ(parlenVersion(folder), 1.4);

    // A library deleted by hand comes back whatever the stamps say.
    fs::remove(dir / gatewayLibraryFile("ldsdk"));
    // A missing file is enough reason to write it, even with matching stamps, and the two
    // libraries that are present are left out of the result.
    EXPECT_EQ(installLibraries(folder, files), V{"ldsdk"});

    // No temporary files are left.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST_F(Startup, TheHistoryDatabaseIsMadeOnceAndTheClientsRegisteredAtEveryStart) {
    ASSERT_TRUE(ensureHistoryDatabase(folder));
    const auto made = fs::last_write_time(dir / "parlen.mdb");
    // One appended byte makes the file differ from a new one, so a second creation would show up
    // as a changed size.
    std::ofstream(dir / "parlen.mdb", std::ios::app) << "x";
    const auto size = fs::file_size(dir / "parlen.mdb");
    EXPECT_TRUE(ensureHistoryDatabase(folder));
    EXPECT_EQ(fs::file_size(dir / "parlen.mdb"), size);
    // The append may have moved the time forward, so this is a lower bound; the size check above
    // is the strict one.
    EXPECT_GE(fs::last_write_time(dir / "parlen.mdb"), made);

    // Launches are recorded so that the commands can be read back. Clearing the record afterwards
    // keeps earlier launches out of the counts.
    win::recordLaunches(true);
    win::clearRecordedLaunches();
    registerClients(folder); // nothing present yet
    EXPECT_TRUE(win::recordedLaunches().empty());
    installLibraries(folder, files);
    registerClients(folder);
    // Three libraries were installed but two are registered; winsms is not among them. The
    // assertion also guards the indexing below.
    ASSERT_EQ(win::recordedLaunches().size(), 2u);
    EXPECT_EQ(win::recordedLaunches()[0].program, "regsvr32");
    EXPECT_EQ(win::recordedLaunches()[0].args, (V{"/s", folder + gatewayLibraryFile("ldwgsdk")}));
    EXPECT_EQ(win::recordedLaunches()[1].args, (V{"/s", folder + gatewayLibraryFile("ldsdk")}));
    win::recordLaunches(false);
}

TEST_F(Startup, SettingsAndTheAutostartEntry) {
    // No settings have been written yet, so these are the defaults. The interval fspl starts at 1.
    ParlenSettings s = ParlenSettings::load(folder);
    EXPECT_EQ(s.fspl, 1);
    EXPECT_TRUE(s.autoplay);
    EXPECT_FALSE(s.automin);
    EXPECT_TRUE(s.autosize);
    EXPECT_FALSE(s.autosysopen);
    s.fspl = 250;
    s.autosize = false;
    s.save(folder);
    EXPECT_EQ(ParlenSettings::load(folder).fspl, 250);
    EXPECT_FALSE(readAutosize(folder));
    ini().writeString("system", "fspl", "0");
    // A stored 0 is read as 1, so the loaded interval does not become zero.
    EXPECT_EQ(ParlenSettings::load(folder).fspl, 1);

    // Has to come before the first autostart call: it moves the entry into the test's folder, away
    // from the user's own configuration.
    env.set("XDG_CONFIG_HOME", (env.root() / "config").string());
    EXPECT_FALSE(autostartExists());
    // The space and the dollar sign test the quoting. The entry must hold the path in double
    // quotes with a backslash before the dollar, which the literal below spells with two
    // backslashes.
    addAutostart(folder + "par len$1");
    ASSERT_TRUE(autostartExists());
    const std::string entry = paths::readFile(paths::fromNative(autostartFile()));
    EXPECT_NE(entry.find("Exec=\"" + text::toUtf8(folder) + "par len\\$1\"\n"), std::string::npos) << entry;
    addAutostart("/elsewhere/parlen"); // an existing entry keeps its content
    EXPECT_EQ(paths::readFile(paths::fromNative(autostartFile())), entry);
    removeAutostart();
    EXPECT_FALSE(autostartExists());
}

namespace {

class CountingGateway : public GatewayPort {
public:
    int sends = 0;
    std::string balanceText = "9条"_gbk;
    GatewayResult balance(const std::string&, const std::string&, const std::string&) override {
        return {balanceText, true, true};
    }
    // Runs after the count has gone up and before the result is returned, that is, while the
    // client's tick is still waiting for the gateway.
    std::function<void()> onSend;
    std::string send(const Login&, const std::string&, const std::string&) override {
        ++sends;
        if (onSend) onSend();
        return sentText();
    }
    std::string changePassword(const Login&, const std::string&, const std::string&) override { return {}; }
};

class NoLog : public SentLog {
public:
    void logSent(const SmsItem&, const std::string&) override {}
};

} // namespace

// Follows one client through a single run on a manual clock, so the send counts add up from step
// to step and a step cannot be moved without changing the later numbers.
TEST(SmsClientTimer, TheTimerRunsExactlyWhileSendingIsOn) {
    win::ManualClock clock;
    CountingGateway gw;
    NoLog log;
    SmsClient c(gw, log, &clock);
    // Logging in is enough to switch sending on and start the timer; the test does not call for
    // either.
    c.setLogin({gatewayOne(), "acc", "pw"}, "9条"_gbk);
    EXPECT_TRUE(c.sending());
    EXPECT_TRUE(c.timer().running());
    c.setInterval(100);

    const PacketParts p = c.intake("138\x1e" "s\x1e" "hello");
    EXPECT_EQ(p.numbers, "138");
    c.intake("139");
    // With an interval of 100 the tick comes at exactly 100 and not at 99. Two messages are
    // waiting, yet one goes out per tick, so the second needs another 100.
    clock.advance(99);
    EXPECT_EQ(gw.sends, 0);
    clock.advance(1);
    EXPECT_EQ(gw.sends, 1);
    clock.advance(100);
    EXPECT_EQ(gw.sends, 2);
    EXPECT_EQ(c.lists.size(ListKind::Sent), 2u);
    EXPECT_TRUE(c.timer().running()); // an empty queue keeps the timer going

    std::vector<bool> switches;
    c.onSwitch = [&](bool on) { switches.push_back(on); };
    c.toggleSending();
    EXPECT_FALSE(c.timer().running());
    c.intake("140");
    // Ten intervals pass with the switch off, and 140 stays queued. Switching on again sends it
    // one interval later.
    clock.advance(1000);
    EXPECT_EQ(gw.sends, 2);
    c.toggleSending();
    clock.advance(100);
    EXPECT_EQ(gw.sends, 3);

    // A stop for lack of credit leaves the timer off until the switch goes on again.
    gw.balanceText = "0条"_gbk;
    c.intake("141");
    clock.advance(100);
    EXPECT_FALSE(c.sending());
    EXPECT_FALSE(c.timer().running());
    // The last false is the stop made by the tick itself; the first two entries are the toggles
    // above.
    EXPECT_EQ(switches, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(c.lists.items(ListKind::Queue)[0].state, stateNoCredit());
    gw.balanceText = "5条"_gbk;
    c.toggleSending();
    clock.advance(100);
    // The held message 141 is the fourth send. The tick that stopped added none.
    EXPECT_EQ(gw.sends, 4);
    EXPECT_TRUE(c.lists.empty(ListKind::Queue));

    // The switch worked during a tick leaves the timer to the tick's end.
    gw.onSend = [&] {
        c.toggleSending();
        c.toggleSending();
        EXPECT_FALSE(c.timer().running());
        c.onTimer(); // a nested tick does nothing
    };
    c.intake("142");
    c.intake("143");
    clock.advance(100);
    EXPECT_EQ(gw.sends, 5);
    EXPECT_TRUE(c.timer().running());
    // Taken away so that the next send does not toggle the switch again.
    gw.onSend = nullptr;
    clock.advance(100);
    EXPECT_EQ(gw.sends, 6);
}
