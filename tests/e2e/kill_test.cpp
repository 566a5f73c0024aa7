// The programs killed (SIGKILL) at random points while they work, and started again:
// parlen while packets are handed to it and sent through the fake gateway service,
// pelvaro while orders are handed to it and shipped on the fake marketplace. Nothing
// that a program answered for may be lost: every packet parlen took is sent, every
// order pelvaro took is shipped once and its buyer's SMS handed on.
#include "drivec.h"

#include "apps/shipping/orderlists.h"
#include "apps/sms/queue/listsfile.h"
#include "gateways/gatewayhttp.h"
#include "gateways/service.h"
#include "market/market.h"
#include "orderdb/rules/scramble.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/copydata.h"
#include "webpages/pages.h"

#include "copydatareceiver.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>

extern char** environ;

namespace {

namespace fs = std::filesystem;
const std::string RS = "\x1e";

// A program of the build copied into a folder of its own and started from there, with
// extra environment entries; killed or left to end with the test.
class Program {
public:
    Program(fs::path binary, fs::path folder, std::vector<std::string> env)
        : folder_(std::move(folder)), env_(std::move(env)) {
        fs::create_directories(folder_);
        exe_ = folder_ / binary.filename();
        fs::copy_file(binary, exe_, fs::copy_options::overwrite_existing);
    }
    ~Program() { kill(); }

    void start() {
        std::vector<std::string> entries(env_);
        for (char** e = environ; *e; ++e) entries.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& s : entries) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string exe = exe_.string();
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string out = (folder_ / "out.txt").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ++starts_;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    int starts() const { return starts_; }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_, exe_;
    std::vector<std::string> env_;
    pid_t pid_ = -1;
    int starts_ = 0;
};

// Lets the test's own windows (the SMS receiver) run while it waits.
void waitMs(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool waitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        waitMs(50);
    }
    return true;
}

// Hands a text to a window as the host does: until it is answered, the program being
// started again when it is not running (a kill may have hit it in between).
bool hand(Program& p, const std::string& caption, const std::string& text, const std::function<void()>& restart) {
    for (int tries = 0; tries < 600; ++tries) {
        if (win::sendText(caption, text, 10000).status == win::SendStatus::answered) return true;
        if (!p.running()) restart();
        waitMs(100);
    }
    return false;
}

class Kills : public ::testing::Test {
protected:
    void SetUp() override {
        env.unset("http_proxy");
        env.unset("HTTP_PROXY");
        win::ensureApplication();
        char run[] = "/tmp/killXXXXXX";
        ASSERT_NE(::mkdtemp(run), nullptr);
        runtime = run;
        env.set("DORRIT_RUNTIME_DIR", runtime.string());
        env.set("XDG_RUNTIME_DIR", runtime.string());
        env.set("DORRIT_LAUNCH_LOG", (env.root() / "launches.txt").string());
        env.set("QT_QPA_PLATFORM", "offscreen");
        settings::suiteSettingsIni().writeString("suite", "scramblingKey", "k3y");
        const unsigned seed = std::random_device{}();
        std::cout << "kill points from seed " << seed << "\n";
        rng.seed(seed);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }
    int randomMs(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); }

    DriveC env;
    fs::path runtime;
    std::mt19937 rng;
};

// parlen takes 150 packets while it sends them; it is killed at random points, 12 times,
// during the hand-over and the sending. Every packet it answered for goes out.
TEST_F(Kills, ParlenLosesNoMessageItTook) {
    gateways::Service service;
    ASSERT_GT(service.start(), 0);
    service.addAccount(gateways::Gateway::winsms, {"demo", "secret", 1e6});
    settings::IniFile suite = settings::suiteSettingsIni();
    suite.writeString(gateways::settingsSection, gateways::addressKey, service.address());
    // The remembered account logs in by itself at every start.
    fs::create_directories(env.drive() / "windows");
    settings::IniFile("c:\\windows\\tessaly.ini").writeString("system", "defaultzhlx", "服务器三"_gbk);
    settings::IniFile account("c:\\windows\\winsms.ini");
    account.writeString("system", "sjzh", "demo,");
    account.writeString("system", "defaultsjname", "demo");
    account.writeString("demo", "sjmm", orderdb::EncrypKey("secret", "k3y"));
    account.writeBool("demo", "bcsjmm", true);
    account.writeBool("demo", "autosjlogin", true);

    Program parlen(SUITE_BINARY_DIR "/src/apps/sms/parlen", env.root() / "sms", {});
    settings::IniFile(paths::fromNative(parlen.folder() / "parlen.ini")).writeInteger("system", "fspl", 20);
    const std::string caption = text::fromUtf8("Vexlo手机短信通") + RS;
    auto restart = [&] {
        parlen.start();
        waitFor([&] { return win::findWindow(caption); }, 60000);
    };
    restart();
    ASSERT_TRUE(win::findWindow(caption));

    const int packets = 150, kills = 12;
    std::set<int> killAt;
    while (int(killAt.size()) < kills / 2) killAt.insert(randomMs(1, packets - 1));
    std::set<std::string> taken;
    int killed = 0;
    for (int i = 0; i < packets; ++i) {
        const std::string content = "msg" + std::to_string(i);
        if (hand(parlen, caption, "1390000" + std::to_string(1000 + i) + RS + "s" + RS + content, restart))
            taken.insert(content);
        if (killAt.count(i)) {
            parlen.kill();
            ++killed;
            restart();
        }
    }
    // The rest of the kills while it sends.
    auto sentContents = [&] {
        std::set<std::string> s;
        for (const auto& m : service.sent()) s.insert(m.content);
        return s;
    };
    while (killed < kills && sentContents().size() < taken.size()) {
        waitMs(randomMs(50, 600));
        parlen.kill();
        ++killed;
        restart();
    }
    ASSERT_EQ(taken.size(), std::size_t(packets));
    ASSERT_TRUE(waitFor([&] { return sentContents().size() >= taken.size(); }, 120000))
        << sentContents().size() << " of " << taken.size() << " sent";
    std::vector<std::string> missing;
    for (const auto& c : taken)
        if (!sentContents().count(c)) missing.push_back(c);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    const std::size_t twice = service.sent().size() - sentContents().size();
    std::cout << killed << " kills, " << taken.size() << " packets taken, all sent, " << twice
              << " sent a second time (a kill between the send and its record)\n";
    EXPECT_LE(twice, std::size_t(killed));

    // The kept lists agree: nothing waits, nothing failed.
    sms::SmsLists kept;
    ASSERT_TRUE(waitFor(
        [&] {
            kept = sms::SmsLists();
            const fs::path f = parlen.folder() / "parlen.lists";
            return fs::exists(f) && sms::loadLists(kept, paths::readFile(paths::fromNative(f))) &&
                   kept.empty(sms::ListKind::Queue);
        },
        20000));
    EXPECT_TRUE(kept.empty(sms::ListKind::Failed));
    parlen.kill();
    service.stop();
}

// pelvaro takes 40 orders while it ships them; it is killed at random points, 10 times,
// and logs in again at each start. Every order it answered for is shipped, and counted
// as our own shipment with the buyer's SMS handed to the SMS client.
TEST_F(Kills, PelvaroLosesNoOrderAndNoSmsItTook) {
    market::Market market;
    ASSERT_GT(market.start(), 0);
    market::DataSet data = market::DataSet::sample();
    data.orders.clear();
    data.courierCodes = {"EMS", "STO", "POST"};
    const int orders = 40, kills = 10;
    for (int i = 0; i < orders; ++i) {
        market::Order o;
        o.id = std::to_string(7100000 + i);
        o.items.push_back({});
        data.orders.push_back(o);
    }
    market.setData(data);
    webpages::setAllHosts(market.host());
    webpages::setScheme("http");

    CopyDataReceiver sms(text::fromUtf8("Vexlo手机短信通") + RS);
    sms.begin();
    ASSERT_TRUE(sms.ok());

    const fs::path folder = env.root() / "ship";
    fs::create_directories(folder);
    const fs::path script = folder / "login.script";
    { std::ofstream(script) << "timeout 60000\nwait TloginForm\nset wwh seller\nset wwmm secret\nclick suiButton1\n"; }
    Program pelvaro(SUITE_BINARY_DIR "/src/apps/shipping/pelvaro", folder,
                    {"DORRIT_SCRIPT=" + script.string(), "DORRIT_SCRIPT_OUT=" + (folder / "script.txt").string(),
                     "LD_PRELOAD=" SUITE_BINARY_DIR "/tools/host/libhostscript.so",
                     "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    settings::IniFile ini(paths::fromNative(folder / "pelvaro.ini"));
    ini.writeBool("system", "fhtz", true);
    const std::string caption = "Pelmora-seller";
    auto restart = [&] {
        pelvaro.start();
        waitFor([&] { return win::findWindow(caption); }, 60000);
    };
    restart();
    ASSERT_TRUE(win::findWindow(caption)) << paths::readFile(paths::fromNative(folder / "script.txt"));

    std::set<int> killAt;
    while (int(killAt.size()) < kills / 2) killAt.insert(randomMs(1, orders - 1));
    std::map<std::string, std::string> taken; // order number -> its SMS packet
    int killed = 0;
    for (int i = 0; i < orders; ++i) {
        const std::string number = std::to_string(7100000 + i);
        const std::string packet = "1380000" + std::to_string(1000 + i) + RS + "发货通知"_gbk + RS + "订单"_gbk + number;
        if (hand(pelvaro, caption, number + ",申通,ST" + number + ",," + packet + ",", restart)) taken[number] = packet;
        waitMs(randomMs(0, 150));
        if (killAt.count(i)) {
            pelvaro.kill();
            ++killed;
            restart();
        }
    }
    const fs::path listsFile = folder / "pelvaro.lists";
    auto kept = [&] {
        shipping::OrderLists l;
        shipping::readListsFile(l, paths::fromNative(listsFile));
        return l;
    };
    auto done = [&] {
        shipping::OrderLists l = kept();
        if (!l.queue().empty()) return false;
        for (const auto& e : l.list(shipping::ListKind::shipped))
            if (e.smsPending) return false;
        return true;
    };
    while (killed < kills && !done()) {
        waitMs(randomMs(100, 1500));
        pelvaro.kill();
        ++killed;
        restart();
    }
    ASSERT_EQ(taken.size(), std::size_t(orders));
    ASSERT_TRUE(waitFor(done, 180000)) << kept().save();

    const shipping::OrderLists l = kept();
    EXPECT_TRUE(l.list(shipping::ListKind::failed).empty()) << l.save();
    std::map<std::string, int> ours, shipments, smsOf;
    for (const auto& e : l.list(shipping::ListKind::shipped))
        if (e.status == "发货成功"_gbk) ++ours[e.orderNumber];
    for (const auto& s : market.shipments()) ++shipments[s.orderId];
    std::map<std::string, std::string> byPacket;
    for (const auto& [number, packet] : taken) byPacket[packet] = number;
    for (const auto& m : sms.received()) ++smsOf[byPacket[m.text()]];
    for (const auto& [number, packet] : taken) {
        SCOPED_TRACE(number);
        EXPECT_EQ(shipments[number], 1);
        EXPECT_EQ(ours[number], 1);
        EXPECT_GE(smsOf[number], 1);
    }
    int twice = 0;
    for (const auto& [number, n] : smsOf) twice += n > 1 ? n - 1 : 0;
    std::cout << killed << " kills, " << taken.size() << " orders taken, all shipped once with their SMS, " << twice
              << " SMS handed a second time\n";
    pelvaro.kill();
    sms.stop();
    market.stop();
}

} // namespace
