// parlen as a program of its own among others: a second copy cannot take the first
// one's caption, and a hand-over while the gateway is slow is answered at once and
// breaks nothing. The programs run from a folder of their own, played by scripts
// through the preloaded script driver; packets come from the host stand-in.
#include "drivec.h"
#include "gateways/gatewayhttp.h"
#include "gateways/service.h"
#include "hostfixture.h"
#include "rununtil.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/win/app.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const smsCaption = "Vexlo手机短信通\x1e";
const char* const login = "wait loginForm\n"
                          "set ComboBox1 服务器三\n"
                          "set ComboBox2 zh3\n"
                          "set Edit1 mm3\n"
                          "click BitBtn1\n"
                          "wait ListView1\n"
                          "dump ListView1\n";

// One running parlen and its script.
struct Program {
    QProcess p;
    fs::path script, out;

    // The driver follows the script file: lines added later run in turn.
    void tell(const std::string& lines) { std::ofstream(script, std::ios::app) << lines; }
    std::string shown() const {
        std::ifstream in(out, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool running() {
        p.waitForFinished(0); // takes notice of an end
        return p.state() != QProcess::NotRunning;
    }
    bool await(const std::string& fragment) {
        return runUntil([&] { return shown().find(fragment) != std::string::npos || !running(); }) &&
               shown().find(fragment) != std::string::npos;
    }
    // Ended by itself, well.
    bool endedWell(int ms = 30000) {
        return p.waitForFinished(ms) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
};

class Programs : public ::testing::Test {
protected:
    DriveC env;
    fs::path prog = env.root() / "parlen";
    fs::path runtime;
    gateways::Service service;

    void SetUp() override {
        win::ensureApplication();
        // Socket paths are short: the windows' folder cannot lie in the test's folder.
        char run[] = "/tmp/smsprogXXXXXX";
        ASSERT_NE(::mkdtemp(run), nullptr);
        runtime = run;
        env.set("DORRIT_RUNTIME_DIR", runtime.string());
        env.set("XDG_CONFIG_HOME", (env.root() / "config").string());
        env.unset("http_proxy");
        env.unset("HTTP_PROXY");
        fs::create_directories(prog);
        fs::create_directories(env.drive() / "windows");
        fs::copy_file(buildPath("src/apps/sms/parlen"), prog / "parlen");

        ASSERT_GT(service.start(), 0);
        settings::IniFile suite(paths::fromNative(env.suiteSettings()));
        suite.writeString("suite", "scramblingKey", "k3y");
        suite.writeString(gateways::settingsSection, gateways::addressKey, service.address());
        suite.writeInteger(gateways::settingsSection, gateways::timeoutKey, 60000);
        service.addAccount(gateways::Gateway::winsms, {"zh3", "mm3", 25.5});
    }
    void TearDown() override {
        service.stop();
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }

    std::unique_ptr<Program> start(const std::string& name, const std::string& lines) {
        auto r = std::make_unique<Program>();
        r->script = env.root() / (name + ".script");
        r->out = env.root() / (name + ".txt");
        std::ofstream(r->script) << "timeout 20000\n" << lines;
        std::ofstream(r->out).flush();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("DORRIT_SCRIPT", QString::fromStdString(r->script.string()));
        e.insert("DORRIT_SCRIPT_OUT", QString::fromStdString(r->out.string()));
        e.insert("LD_PRELOAD", QString::fromStdString(buildPath("tools/host/libhostscript.so")));
        // Freed memory is overwritten at once, so that a socket used after it was freed
        // fails where it is used, although the window library is not instrumented.
        const QString asan = e.value("ASAN_OPTIONS");
        e.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") +
                                     "verify_asan_link_order=0:max_free_fill_size=1048576:detect_leaks=0");
        r->p.setProcessEnvironment(e);
        r->p.setWorkingDirectory(QString::fromStdString(prog.string()));
        r->p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        r->p.start(QString::fromStdString((prog / "parlen").string()), {});
        EXPECT_TRUE(r->p.waitForStarted(10000));
        return r;
    }

    // "host send" to parlen's caption: its output ("answer 0", "timed out", ...).
    std::string hand(const std::string& packetUtf8, int timeoutMs) {
        QProcess host;
        host.start(QString::fromStdString(buildPath("tools/host/host")),
                   {"send", QString::fromUtf8(smsCaption), QString::fromStdString(packetUtf8), "--timeout",
                    QString::number(timeoutMs)});
        if (!host.waitForFinished(timeoutMs + 20000)) return "host did not end";
        return host.readAllStandardOutput().trimmed().toStdString();
    }
};

TEST_F(Programs, ASecondCopyIsRefusedAndLeavesTheFirstReachable) {
    auto first = start("first", login);
    ASSERT_TRUE(first->await("widget ListView1")) << first->shown();

    auto second = start("second", "answer ok\n");
    ASSERT_TRUE(second->endedWell()) << second->shown();
    EXPECT_NE(second->shown().find("text=\"Vexlo已经打开,不能重复打开程序！\""), std::string::npos) << second->shown();

    // The first copy still gets the packets, and sends them.
    EXPECT_EQ(hand("13800138000\x1e发货\x1e您的包裹已发出", 5000), "answer 0");
    ASSERT_TRUE(runUntil([&] { return service.sent().size() == 1; }));
    EXPECT_EQ(service.sent()[0].account, "zh3");
    EXPECT_EQ(text::toUtf8(service.sent()[0].content), "您的包裹已发出");

    first->tell("close msgForm\nanswer yes\n");
    EXPECT_TRUE(first->endedWell()) << first->shown();
}

// The sender gives up after a second and a half while the gateway takes seconds to
// answer: each packet is queued at once, and the program lives on. (The half second is
// room for a loaded machine: the answer waits for the lists file to be written.) The send timer may fall due
// while a packet is taken in; a few rounds give it the chance.
TEST_F(Programs, AHandOverWhileTheGatewayIsSlowIsAnsweredAtOnceAndBreaksNothing) {
    auto parlen = start("parlen", login);
    ASSERT_TRUE(parlen->await("widget ListView1")) << parlen->shown();

    const int rounds = 4;
    for (int i = 1; i <= rounds; ++i) {
        service.hang();
        service.clearLog();
        EXPECT_EQ(hand("1380013800" + std::to_string(i) + "\x1e\x1e第" + std::to_string(i) + "条", 1500), "answer 0")
            << "round " << i;
        ASSERT_TRUE(runUntil([&] { return !service.requests().empty() || !parlen->running(); }));
        QThread::msleep(2000); // the sender is long gone
        service.answerNormally();
        ASSERT_TRUE(runUntil([&] { return service.sent().size() == std::size_t(i) || !parlen->running(); }));
        ASSERT_TRUE(parlen->running()) << "round " << i << "\n" << parlen->shown();
    }
    EXPECT_EQ(hand("13800138009\x1e\x1e最后", 5000), "answer 0");
    ASSERT_TRUE(runUntil([&] { return service.sent().size() == rounds + 1u || !parlen->running(); }));
    EXPECT_EQ(text::toUtf8(service.sent().back().content), "最后");

    parlen->tell("close msgForm\nanswer yes\n");
    EXPECT_TRUE(parlen->endedWell()) << parlen->shown();
}

} // namespace
