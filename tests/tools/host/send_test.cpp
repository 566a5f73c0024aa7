/*
 * Runs the host program's send command as a child process and checks what a window in the test
 * process receives. Both sides find each other through the folder named in DORRIT_RUNTIME_DIR: the
 * test sets it for itself before creating its window, and hostSend hands the same folder to the
 * child. The child's exit code and output come back in a SendRun, while the message itself lands
 * in the window's handler.
 */
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/copydata.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct SendRun {
    int exitCode;
    std::string out;
};

// Runs "host send" against a window folder of the test's own, serving the test's
// windows while it runs.
SendRun hostSend(const std::filesystem::path& dir, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DORRIT_RUNTIME_DIR", QString::fromStdString(dir.string()));
    p.setProcessEnvironment(env);
    p.start(QString(SUITE_BINARY_DIR) + "/tools/host/host", QStringList{"send"} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    // The child needs an answer from a window that lives in this very thread, so events are pumped
    // until the child ends. One long blocking wait would leave its message unanswered.
    while (p.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(20);
    }
    return {p.exitCode(), p.readAllStandardOutput().toStdString()};
}

TEST(HostSend, SendsATextWithItsNulToTheCaptionAndPrintsTheAnswer) {
    win::ensureApplication();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hs" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const char* old = std::getenv("DORRIT_RUNTIME_DIR");
    // A later setenv may invalidate the pointer from getenv, so the value is copied first;
    // afterwards old serves just as a null test.
    std::string saved = old ? old : "";
    setenv("DORRIT_RUNTIME_DIR", dir.c_str(), 1);

    std::vector<win::CopyData> got;
    win::CopyDataWindow w([&](const win::CopyData& m) {
        got.push_back(m);
        return 0L;
    });
    ASSERT_TRUE(w.setCaption("Pelmora-卖家"_gbk));
    SendRun r = hostSend(dir, {"Pelmora-卖家", "123,申通,456,,"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "answer 0\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].tag, 0u);
    EXPECT_EQ(got[0].bytes, "123,申通,456,,"_gbk + std::string(1, '\0'));

    r = hostSend(dir, {"Pelmora-nobody", "x"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "no window\n");

    if (old) setenv("DORRIT_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("DORRIT_RUNTIME_DIR");
    std::filesystem::remove_all(dir);
}

} // namespace
