/*
 * Sends tagged byte messages to windows found by caption and brings back a number as the answer.
 * setCaption opens a local socket whose path comes from the caption and enters the window in a map
 * shared by the process's threads under localMutex. sendCopyData calls deliver directly when the
 * map shows a window of the calling thread; otherwise it connects, writes one request and waits
 * for one answer of fixed size. On the receiving side Server gathers the bytes until the request
 * is whole, has its owner deliver it and replies, so a connection serves a single request.
 */
#include "copydata.h"
#include "copydataframe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <cstring>
#include <map>
#include <mutex>

namespace win {
namespace {

constexpr int maxConnections = 64;
// Counted from the accept, not from the last byte, so a sender that trickles data is cut off after
// 30 seconds too.
constexpr int connectionLifeMs = 30000;

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// The windows of this process by caption, with the thread that owns each.
struct Local {
    // Not owned; setCaption, which the destructor also calls, takes the entry out.
    CopyDataWindow* window;
    QThread* thread;
};
std::mutex localMutex;
// The transparent std::less<> allows a lookup by string_view without building a string.
std::map<std::string, Local, std::less<>>& locals() {
    static std::map<std::string, Local, std::less<>> m;
    return m;
}

} // namespace

// Ends at the first zero byte: the bytes "ab\0cd" give "ab". Without a zero byte the whole content
// is the text.
std::string CopyData::text() const {
    std::size_t n = bytes.find('\0');
    return n == std::string::npos ? bytes : bytes.substr(0, n);
}

// The listening socket of one caption and its connections.
class CopyDataWindow::Server : public QObject {
public:
    Server(CopyDataWindow* owner) : owner_(owner) {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        server_.setMaxPendingConnections(maxConnections);
        QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
    }
    ~Server() override { server_.close(); }

    bool listen(const std::string& path) {
        QString name = QString::fromLocal8Bit(path.data(), qsizetype(path.size()));
        if (server_.listen(name)) return true;
        // A socket file left by a window that is gone is taken over; a live one is not.
        QLocalSocket probe;
        // A successful connection proves that someone still listens, and then the name is refused.
        // Removing the socket without this test would cut a live window off from its senders.
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) return false;
        QLocalServer::removeServer(name);
        return server_.listen(name);
    }

private:
    void accept() {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            if (open_ >= maxConnections) {
                s->abort();
                s->deleteLater();
                continue;
            }
            ++open_;
            // Lives until the disconnected handler deletes it, which also lowers the open count.
            auto* buffer = new QByteArray;
            auto* life = new QTimer(s);
            life->setSingleShot(true);
            QObject::connect(life, &QTimer::timeout, s, [s] { s->abort(); });
            life->start(connectionLifeMs);
            QObject::connect(s, &QLocalSocket::disconnected, this, [this, s, buffer] {
                --open_;
                delete buffer;
                s->deleteLater();
            });
            QObject::connect(s, &QLocalSocket::readyRead, this, [this, s, buffer] { read(s, buffer); });
            // Bytes that came before readyRead was connected would otherwise wait for a signal
            // that may not come again.
            if (s->bytesAvailable() > 0) read(s, buffer);
        }
    }

    // Reads what has come; handles the request once it is whole. A malformed or
    // oversized request closes the connection without an answer.
    void read(QLocalSocket* s, QByteArray* buffer) {
        // Anything after the first whole request is read and dropped.
        if (s->property("handled").toBool()) {
            s->readAll();
            return;
        }
        buffer->append(s->readAll());
        frame::Request req;
        switch (frame::readRequest(std::string_view(buffer->constData(), std::size_t(buffer->size())), maxCopyDataSize, req)) {
        case frame::Read::incomplete: return;
        // abort can emit disconnected at once, which deletes the buffer, so nothing may touch it
        // afterwards.
        case frame::Read::bad: s->abort(); return;
        case frame::Read::complete: break;
        }
        buffer->clear();
        // Set before the handler runs: a handler that processes events can let readyRead come back
        // into this method.
        s->setProperty("handled", true);

        // The handler may run an event loop in which the socket is closed and deleted; the guard
        // then turns null and no answer is written.
        QPointer<QLocalSocket> guard(s);
        // Status 1 means that the request names another caption than the owner's; sendCopyData
        // reports it as noWindow.
        std::uint8_t status = 1;
        long answer = 0;
        if (req.caption == owner_->caption_) {
            status = 0;
            answer = owner_->deliver(CopyData{req.tag, std::move(req.bytes)});
        }
        if (!guard) return;
        guard->write(bytes(frame::answer(status, answer)));
        guard->flush();
        // Qt closes the connection only after the waiting bytes are written, so the answer is not
        // lost.
        guard->disconnectFromServer();
    }

    CopyDataWindow* owner_;
    QLocalServer server_;
    int open_ = 0;
};

CopyDataWindow::CopyDataWindow(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

CopyDataWindow::~CopyDataWindow() { setCaption({}); }

long CopyDataWindow::deliver(const CopyData& msg) {
    if (!handler_) return 0;
    try {
        return handler_(msg);
    } catch (...) {
        return 0; // a failing handler answers 0, as an unhandled message does
    }
}

bool CopyDataWindow::registered() const { return server_ != nullptr; }

bool CopyDataWindow::setCaption(std::string_view caption) {
    // After a failed attempt server_ is null, so the same caption is tried again instead of being
    // taken as set.
    if (server_ && caption == caption_) return true;
    if (server_) {
        std::lock_guard lock(localMutex);
        auto it = locals().find(caption_);
        if (it != locals().end() && it->second.window == this) locals().erase(it);
    }
    server_.reset();
    // Kept even when a later step fails; registered() tells whether the window is really
    // listening. The old entry had to be erased first, as it is looked up by the old caption.
    caption_.assign(caption);
    if (caption.empty()) return true;

    {
        // The lock covers only the lookup, because listen below may wait up to 500 ms for its
        // probe.
        std::lock_guard lock(localMutex);
        if (locals().count(caption_)) return false; // another window of this process has it
    }
    std::string path = windowSocketPath(caption);
    if (path.empty()) return false;
    auto server = std::make_unique<Server>(this);
    if (!server->listen(path)) return false;
    server_ = std::move(server);
    std::lock_guard lock(localMutex);
    locals()[caption_] = {this, thread()};
    return true;
}

bool findWindow(std::string_view caption) {
    if (caption.empty()) return false;
    {
        std::lock_guard lock(localMutex);
        if (locals().count(caption)) return true;
    }
    std::string path = windowSocketPath(caption);
    if (path.empty()) return false;
    QLocalSocket s;
    s.connectToServer(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
    return s.waitForConnected(1000);
}

SendResult sendCopyData(std::string_view caption, std::uint64_t tag, std::string_view bytes, int timeoutMs) {
    if (caption.empty()) return {SendStatus::noWindow, 0};
    if (bytes.size() > maxCopyDataSize || caption.size() > frame::maxCaption) return {SendStatus::failed, 0};

    // A window of the sending thread is handled at once, as a sent message is.
    {
        std::unique_lock lock(localMutex);
        auto it = locals().find(caption);
        // Waiting on a socket here would block the very thread that has to answer, until the time
        // runs out.
        if (it != locals().end() && it->second.thread == QThread::currentThread()) {
            QPointer<CopyDataWindow> w(it->second.window);
            // Released before the handler runs, since a handler that sends or changes a caption
            // locks this same non-recursive mutex.
            lock.unlock();
            CopyData msg{tag, std::string(bytes)};
            return {SendStatus::answered, w->deliver(msg)};
        }
    }

    std::string path = windowSocketPath(caption);
    if (path.empty()) return {SendStatus::noWindow, 0};
    // One deadline covers connecting, writing and reading: of 1000 ms, 300 spent on connecting
    // leave 700 for the rest. A negative timeout counts as 0.
    QDeadlineTimer deadline(timeoutMs < 0 ? 0 : timeoutMs);
    auto left = [&] { return int(std::max<qint64>(0, deadline.remainingTime())); };

    QLocalSocket s;
    s.connectToServer(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
    if (!s.waitForConnected(left())) {
        auto e = s.error();
        // Both errors mean that nobody listens under this path; any other failure to connect is
        // reported as timedOut.
        bool missing = e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError;
        return {missing ? SendStatus::noWindow : SendStatus::timedOut, 0};
    }
    s.write(win::bytes(frame::request(caption, tag, bytes)));
    while (s.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !s.waitForBytesWritten(left())) {
            if (s.state() != QLocalSocket::ConnectedState) return {SendStatus::failed, 0};
            if (deadline.hasExpired()) return {SendStatus::timedOut, 0};
        }
    }
    QByteArray answer;
    while (answer.size() < qsizetype(frame::answerSize)) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(left())) {
            // The receiver closes right after answering, so a wait can fail although bytes have
            // arrived; they are still taken.
            if (s.bytesAvailable() > 0) {
                answer.append(s.readAll());
                continue;
            }
            if (deadline.hasExpired()) return {SendStatus::timedOut, 0};
            return {SendStatus::failed, 0}; // the window closed the connection unanswered
        }
        answer.append(s.readAll());
    }
    std::uint8_t status = 0;
    long value = 0;
    if (!frame::readAnswer(std::string_view(answer.constData(), std::size_t(answer.size())), status, value))
        return {SendStatus::failed, 0};
    if (status != 0) return {SendStatus::noWindow, 0};
    return {SendStatus::answered, value};
}

SendResult sendText(std::string_view caption, std::string_view text, int timeoutMs) {
    std::string data(text);
    // The closing zero travels with the text: "abc" is sent as 4 bytes, and CopyData::text gives
    // "abc" again.
    data.push_back('\0');
    return sendCopyData(caption, 0, data, timeoutMs);
}

} // namespace win
