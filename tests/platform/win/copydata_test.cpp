#include "platform/win/app.h"
#include "platform/win/copydata.h"
#include "platform/text/text.h"
#include "copydatareceiver.h"
#include "rununtil.h"
#include "tickgaps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every test gets a window folder of its own; the variable is restored afterwards.
class CopyDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::ensureApplication();
        if (const char* old = std::getenv("DORRIT_RUNTIME_DIR")) saved = old;
        // Socket paths are short: the folder name is kept short too.
        static int n = 0;
        // Process id and counter keep the name apart from other runs and tests. The folder is only
        // named here: it is left to win::windowFolder to make it.
        dir = std::filesystem::temp_directory_path() /
              ("cd" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        std::filesystem::remove_all(dir);
        setenv("DORRIT_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (saved) setenv("DORRIT_RUNTIME_DIR", saved->c_str(), 1);
        else unsetenv("DORRIT_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::optional<std::string> saved;
};

// Stops the receiver at the end of the scope, also when a failed ASSERT returns early. Declared
// after the receiver, it is destroyed first, while the receiver still exists.
struct Running {
    CopyDataReceiver& t;
    explicit Running(CopyDataReceiver& r) : t(r) { t.begin(); }
    ~Running() { t.stop(); }
};

// The trailing byte 1E is part of the caption, so a search without it finds nothing.
const std::string smsCaption = "Vexlo手机短信通"_gbk + "\x1e";

// A program of its own that holds a caption (copydata_holder).
class Holder {
public:
    Holder(const std::string& caption, long answer) {
        p.start(QString(SUITE_BINARY_DIR) + "/tests/platform/win/copydata_holder",
                {QString::fromStdString(caption), QString::number(answer)});
    }
    ~Holder() {
        if (p.state() == QProcess::NotRunning) return;
        p.kill();
        p.waitForFinished(10000);
    }
    // "held" or "refused"; empty when it said nothing in time.
    std::string said() {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(20000)) return {};
        return p.readLine().trimmed().toStdString();
    }
    // Ends as a program ends, its window giving the caption up.
    bool end() {
        p.closeWriteChannel();
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Dies without a word, as a crash: its socket file stays behind.
    void die() {
        p.kill();
        p.waitForFinished(10000);
    }
    QProcess p;
};

// "host send" from a program of its own, while this thread's windows go on.
struct HostSend {
    explicit HostSend(const QStringList& args) {
        p.start(QString(SUITE_BINARY_DIR) + "/tools/host/host", QStringList{"send"} + args);
    }
    bool done() const { return p.state() == QProcess::NotRunning; }
    std::string finish() {
        runUntil([&] {
            p.waitForFinished(0); // takes notice of an end
            return done();
        });
        return p.readAllStandardOutput().toStdString();
    }
    QProcess p;
};

TEST_F(CopyDataTest, WindowOfAnotherThreadGetsTagSizeAndBytesAndAnswers) {
    CopyDataReceiver r(smsCaption, 42);
    Running run(r);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(win::findWindow(smsCaption));
    EXPECT_FALSE(win::findWindow("Vexlo手机短信通"_gbk)); // exact caption only

    std::string data("ab\0cd", 5);
    auto res = win::sendCopyData(smsCaption, 7, data);
    EXPECT_EQ(res.status, win::SendStatus::answered);
    EXPECT_EQ(res.answer, 42);
    res = win::sendText(smsCaption, "13800000000\x1e标题\x1e内容"_gbk);
    EXPECT_EQ(res.status, win::SendStatus::answered);

    auto got = r.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].tag, 7u);
    EXPECT_EQ(got[0].bytes, data);
    EXPECT_EQ(got[0].text(), "ab"); // up to the first NUL
    EXPECT_EQ(got[1].tag, 0u);
    EXPECT_EQ(got[1].text(), "13800000000\x1e标题\x1e内容"_gbk);
}

TEST_F(CopyDataTest, TextStopsAtTheSizeWithoutANul) {
    win::CopyData m{0, std::string("abc")};
    EXPECT_EQ(m.text(), "abc");
    m.bytes = std::string("\0abc", 4);
    EXPECT_EQ(m.text(), "");
}

// Sender and window share one thread and the test runs no event loop in between, so the handler
// has to run inside sendText.
TEST_F(CopyDataTest, SameThreadWindowIsHandledAtOnceAndReRegistersItsCaption) {
    std::vector<std::string> got;
    win::CopyDataWindow w([&](const win::CopyData& m) {
        got.push_back(m.text());
        return 0L;
    });
    ASSERT_TRUE(w.setCaption("Pelmora"));
    EXPECT_EQ(win::sendText("Pelmora", "激活"_gbk).status, win::SendStatus::answered);
    // A window holds one caption: taking the new one gives up the old, which is why x below finds
    // no window and is absent from the list.
    ASSERT_TRUE(w.setCaption("Pelmora-acc"));
    EXPECT_FALSE(win::findWindow("Pelmora"));
    EXPECT_TRUE(win::findWindow("Pelmora-acc"));
    EXPECT_EQ(win::sendText("Pelmora", "x").status, win::SendStatus::noWindow);
    EXPECT_EQ(win::sendText("Pelmora-acc", "y").status, win::SendStatus::answered);
    EXPECT_EQ(got, (std::vector<std::string>{"激活"_gbk, "y"}));
    // A second window of this process cannot take a caption that is held.
    win::CopyDataWindow other([](const win::CopyData&) { return 0L; });
    EXPECT_FALSE(other.setCaption("Pelmora-acc"));
    EXPECT_FALSE(other.registered());
}

TEST_F(CopyDataTest, LiveCaptionIsNotTakenOverButAStaleSocketIs) {
    CopyDataReceiver r("Pelmora-acc", 1);
    Running run(r);
    ASSERT_TRUE(r.ok());
    win::CopyDataWindow second([](const win::CopyData&) { return 2L; });
    EXPECT_FALSE(second.setCaption("Pelmora-acc"));

    // A socket file whose window is gone, left behind as by a crashed program.
    std::string path = win::windowSocketPath("stale");
    ASSERT_FALSE(path.empty());
    // bind creates the socket file and close does not remove it, so what remains is a file that
    // nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file alone does not make a window: findWindow has to notice that nobody listens, and
    // setCaption may then take the name over.
    EXPECT_FALSE(win::findWindow("stale"));
    win::CopyDataWindow revived([](const win::CopyData&) { return 3L; });
    EXPECT_TRUE(revived.setCaption("stale"));
    EXPECT_EQ(win::sendText("stale", "x").status, win::SendStatus::answered);
}

TEST_F(CopyDataTest, FolderIsOwnerOnly) {
    ASSERT_FALSE(win::windowFolder().empty());
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder that others can enter is closed before use.
    ::chmod(dir.c_str(), 0755);
    ASSERT_FALSE(win::windowFolder().empty());
    ::stat(dir.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A file in its place is refused.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir.parent_path());
    { std::FILE* f = std::fopen(dir.c_str(), "w"); std::fclose(f); }
    EXPECT_TRUE(win::windowFolder().empty());
    EXPECT_EQ(win::sendText("any", "x").status, win::SendStatus::noWindow);
    std::filesystem::remove(dir);
}

TEST_F(CopyDataTest, NoWindowIsReportedAtOnce) {
    EXPECT_FALSE(win::findWindow("nobody"));
    EXPECT_EQ(win::sendText("nobody", "x").status, win::SendStatus::noWindow);
    EXPECT_EQ(win::sendText("", "x").status, win::SendStatus::noWindow);
}

TEST_F(CopyDataTest, MessagesUpToTheBoundArriveWholeAndLargerOnesAreRefused) {
    CopyDataReceiver r("big", 5);
    Running run(r);
    std::string big(win::maxCopyDataSize, 'x');
    for (std::size_t i = 0; i < big.size(); i += 97) big[i] = char(i & 0xFF);
    auto res = win::sendCopyData("big", 1, big, 20000);
    EXPECT_EQ(res.status, win::SendStatus::answered);
    // One byte more is not sent at all.
    EXPECT_EQ(win::sendCopyData("big", 1, big + "y", 20000).status, win::SendStatus::failed);
    auto got = r.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, big);
    EXPECT_EQ(got[0].text(), std::string(big.c_str()));

    // A sender of another kind that announces more is cut off at the announcement.
    QLocalSocket s;
    s.connectToServer(QString::fromStdString(win::windowSocketPath("big")));
    ASSERT_TRUE(s.waitForConnected(2000));
    QByteArray head("CPYD\x03\x00\x00\x00big", 11);
    head.append(QByteArray(8, '\0'));
    const std::uint32_t over = win::maxCopyDataSize + 1;
    for (int i = 0; i < 4; ++i) head.append(char((over >> (8 * i)) & 0xFF));
    s.write(head);
    s.waitForBytesWritten(2000);
    EXPECT_TRUE(s.state() == QLocalSocket::UnconnectedState || s.waitForDisconnected(1000));
    EXPECT_EQ(s.readAll(), QByteArray()); // no answer
}

TEST_F(CopyDataTest, HungReceiverTimesOutTheSenderWhoseWindowGoesOn) {
    // A window whose program never reads its messages: the connection is accepted by
    // the system, but nothing is read or answered.
    std::string path = win::windowSocketPath("hung");
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(QString::fromStdString(path)));
    EXPECT_EQ(win::sendText("hung", "x", 300).status, win::SendStatus::timedOut);
    EXPECT_EQ(win::sendCopyData("hung", 0, std::string(win::maxCopyDataSize, 'y'), 300).status,
              win::SendStatus::timedOut);
    // A sender that hands its pump over keeps its own events running while it waits.
    TickGaps window(20);
    int pumped = 0;
    auto r = win::sendText("hung", "x", 500, [&] {
        ++pumped;
        win::processMessages();
    });
    EXPECT_EQ(r.status, win::SendStatus::timedOut);
    EXPECT_GE(pumped, 10);
    EXPECT_LT(window.longest(), 250);
}

TEST_F(CopyDataTest, AConnectionThatSendsNothingIsClosedSoon) {
    CopyDataReceiver r("idle", 1);
    Running run(r);
    QElapsedTimer took;
    took.start();
    QLocalSocket s;
    s.connectToServer(QString::fromStdString(win::windowSocketPath("idle")));
    ASSERT_TRUE(s.waitForConnected(2000));
    QLocalSocket half; // sends the start of a message and then nothing
    half.connectToServer(QString::fromStdString(win::windowSocketPath("idle")));
    ASSERT_TRUE(half.waitForConnected(2000));
    half.write(QByteArray("CPYD\x04\x00", 6));
    half.waitForBytesWritten(1000);
    EXPECT_TRUE(s.waitForDisconnected(win::copyDataRequestMs + 3000));
    EXPECT_TRUE(half.state() == QLocalSocket::UnconnectedState || half.waitForDisconnected(1000));
    EXPECT_LT(took.elapsed(), win::copyDataRequestMs + 3000);
    EXPECT_EQ(win::sendText("idle", "after").status, win::SendStatus::answered);
}

TEST_F(CopyDataTest, SlowHandlerTimesOutTheSenderAndStillGetsTheMessage) {
    CopyDataReceiver r("slow", 9, 600);
    Running run(r);
    // The handler's delay of 600 outlasts the limit of 100. The second send waits out the rest of
    // the first handling and then its own, well within 5000.
    EXPECT_EQ(win::sendText("slow", "first", 100).status, win::SendStatus::timedOut);
    // The next sender waits long enough; the first message was not lost.
    EXPECT_EQ(win::sendText("slow", "second", 5000).status, win::SendStatus::answered);
    auto got = r.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text(), "first");
}

TEST_F(CopyDataTest, GarbageAndSendersThatNeverReadLeaveTheWindowWorking) {
    CopyDataReceiver r("robust", 1);
    Running run(r);
    std::string path = win::windowSocketPath("robust");
    auto raw = [&](const QByteArray& bytes) {
        QLocalSocket s;
        s.connectToServer(QString::fromStdString(path));
        ASSERT_TRUE(s.waitForConnected(2000));
        s.write(bytes);
        s.waitForBytesWritten(2000);
        // Never reads the answer; lets the connection go without a word.
    };
    raw(QByteArray("\x00\x01\x02garbage", 10));
    // The length is little-endian: FF FF FF 7F announces 2147483647 bytes, and the size FF FF FF
    // FF in the next request 4294967295. Both have to be refused on the number alone, as no such
    // data follows.
    raw(QByteArray("CPYD\xff\xff\xff\x7f", 8));                    // caption too long
    raw(QByteArray("CPYD\x01\x00\x00\x00r\0\0\0\0\0\0\0\0\xff\xff\xff\xff", 21)); // size too big
    // A whole request whose answer is never read.
    QByteArray ok("CPYD", 4);
    // A request is CPYD, a four-byte caption length, the caption, eight more bytes, a four-byte
    // size and the data; here the lengths are 6 for robust and 2 for hi.
    ok.append(QByteArray("\x06\x00\x00\x00robust", 10));
    ok.append(QByteArray(8, '\0'));
    ok.append(QByteArray("\x02\x00\x00\x00hi", 6));
    raw(ok);
    auto res = win::sendText("robust", "after");
    EXPECT_EQ(res.status, win::SendStatus::answered);
    auto got = r.received();
    // Only hi and after are counted: the three broken requests never reach the handler.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, "hi");
    EXPECT_EQ(got[1].text(), "after");
}

// ---- captions across programs ----

TEST_F(CopyDataTest, ACaptionHeldByARunningProgramIsRefusedToASecondOneAndStaysWithTheFirst) {
    Holder first("Pelmora-acc", 11);
    ASSERT_EQ(first.said(), "held");
    {
        Holder second("Pelmora-acc", 22);
        EXPECT_EQ(second.said(), "refused");
        EXPECT_TRUE(second.p.waitForFinished(10000));
    }
    // A window of this process is refused as well, and its refusal removes nothing.
    win::CopyDataWindow local([](const win::CopyData&) { return 33L; });
    EXPECT_FALSE(local.setCaption("Pelmora-acc"));
    auto r = win::sendText("Pelmora-acc", "x");
    EXPECT_EQ(r.status, win::SendStatus::answered);
    EXPECT_EQ(r.answer, 11);

    // The first program's end gives the caption up; the next program takes it.
    ASSERT_TRUE(first.end());
    EXPECT_FALSE(std::filesystem::exists(win::windowSocketPath("Pelmora-acc")));
    EXPECT_EQ(win::sendText("Pelmora-acc", "x").status, win::SendStatus::noWindow);
    Holder third("Pelmora-acc", 44);
    ASSERT_EQ(third.said(), "held");
    EXPECT_EQ(win::sendText("Pelmora-acc", "x").answer, 44);
}

TEST_F(CopyDataTest, TheCaptionOfAProgramThatDiedGoesToExactlyOneOfThoseStartingTogether) {
    {
        Holder gone("Pelmora-acc", 1);
        ASSERT_EQ(gone.said(), "held");
        gone.die();
    }
    ASSERT_TRUE(std::filesystem::exists(win::windowSocketPath("Pelmora-acc"))); // left behind
    EXPECT_FALSE(win::findWindow("Pelmora-acc"));

    std::vector<std::unique_ptr<Holder>> next;
    for (long i = 0; i < 6; ++i) next.push_back(std::make_unique<Holder>("Pelmora-acc", 100 + i));
    long holder = -1;
    int held = 0;
    for (long i = 0; i < 6; ++i) {
        const std::string said = next[std::size_t(i)]->said();
        EXPECT_TRUE(said == "held" || said == "refused") << said;
        if (said == "held") ++held, holder = 100 + i;
    }
    EXPECT_EQ(held, 1);
    auto r = win::sendText("Pelmora-acc", "x");
    EXPECT_EQ(r.status, win::SendStatus::answered);
    EXPECT_EQ(r.answer, holder);
}

// A handler that lets the window's events run for a while (as one that waits on a slow
// gateway does), while its sender gives up: the connection is not deleted inside its
// own reading, and the window goes on answering.
TEST_F(CopyDataTest, ASenderThatGivesUpWhileTheHandlerRunsEventsLeavesItsConnectionAlone) {
    win::CopyDataWindow* self = nullptr;
    std::vector<QPointer<QLocalSocket>> reading;
    bool deletedInside = false;
    int handled = 0;
    win::CopyDataWindow w([&](const win::CopyData& m) {
        ++handled;
        if (m.text() != "slow") return 7L;
        for (QLocalSocket* s : self->findChildren<QLocalSocket*>()) reading.emplace_back(s);
        win::pauseMs(1500);
        for (const auto& s : reading) deletedInside = deletedInside || !s;
        return 7L;
    });
    self = &w;
    ASSERT_TRUE(w.setCaption("slowcaller"));

    HostSend impatient({"slowcaller", "slow", "--timeout", "300"});
    EXPECT_EQ(impatient.finish(), "timed out\n");
    ASSERT_FALSE(reading.empty());
    EXPECT_FALSE(deletedInside);
    HostSend after({"slowcaller", "after"});
    EXPECT_EQ(after.finish(), "answer 7\n");
    EXPECT_EQ(handled, 2);
}

} // namespace
