#include "copydata.h"
#include "copydataframe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace win {
namespace {

constexpr int maxConnections = 64;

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

// The listening socket of one caption, the lock on the caption, and its connections.
//
// A handler may process pending messages, and the sender may give up meanwhile: a
// connection is never deleted while a frame is inside its reading, and never by
// anything but deleteLater, so no socket goes away inside its own readyRead.
class CopyDataWindow::Server : public QObject {
public:
    Server(CopyDataWindow* owner) : QObject(owner), owner_(owner), server_(this) {
        // No access option: with one, the socket would be bound elsewhere and renamed over
        // the path, replacing a live window's. The folder is this user's alone anyway.
        server_.setSocketOptions(QLocalServer::NoOptions);
        server_.setMaxPendingConnections(maxConnections);
        QObject::connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
    }
    ~Server() override { retire(); }

    // Takes the caption when no live window holds it: locked first, then bound, so two
    // programs never both take it and none removes the other's socket.
    bool listen(const std::string& path) {
        lock_ = lockCaption(path);
        if (lock_ < 0) return false;
        if (server_.listen(QString::fromLocal8Bit(path.data(), qsizetype(path.size())))) return true;
        unlockCaption(lock_);
        lock_ = -1;
        return false;
    }

    // Gives the caption up: the socket file (still this window's, under the lock) goes,
    // then the lock. Connections already accepted are still answered.
    void retire() {
        server_.close();
        unlockCaption(lock_);
        lock_ = -1;
    }
    // Frees the object once no connection of it is being read (now, when none is).
    void release() {
        retire();
        released_ = true;
        if (reading_ == 0) delete this;
    }

private:
    struct Link {
        QByteArray buffer;
        bool handled = false; // the request came whole; anything after it is ignored
        int reading = 0;      // frames inside read() for this connection
        bool ended = false;   // it went (or was dropped) while a frame was reading it
        bool finished = false;
    };

    void accept() {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            if (open_ >= maxConnections) {
                s->abort();
                s->deleteLater();
                continue;
            }
            ++open_;
            auto link = std::make_shared<Link>();
            // A sender writes its whole message at once: one that sends nothing, or not
            // all of it, is not waited for long.
            auto* request = new QTimer(s);
            request->setObjectName("request");
            request->setSingleShot(true);
            QObject::connect(request, &QTimer::timeout, this, [this, s, link] { drop(s, link); });
            request->start(copyDataRequestMs);
            QObject::connect(s, &QLocalSocket::disconnected, this, [this, s, link] { finish(s, link); });
            QObject::connect(s, &QLocalSocket::readyRead, this, [this, s, link] { read(s, link); });
            if (s->bytesAvailable() > 0) read(s, link);
        }
    }

    void drop(QLocalSocket* s, const std::shared_ptr<Link>& link) {
        s->abort();
        finish(s, link);
    }

    // The connection is done with: deleted later, unless a frame is still reading it,
    // which then finishes it itself.
    void finish(QLocalSocket* s, const std::shared_ptr<Link>& link) {
        if (link->finished) return;
        if (link->reading > 0) {
            link->ended = true;
            return;
        }
        link->finished = true;
        --open_;
        s->deleteLater();
    }

    // Reads what has come; handles the request once it is whole. A malformed or
    // oversized request closes the connection without an answer.
    void read(QLocalSocket* s, const std::shared_ptr<Link>& link) {
        if (link->finished) return;
        if (link->handled) {
            s->readAll();
            return;
        }
        link->buffer.append(s->readAll());
        frame::Request req;
        switch (frame::readRequest(std::string_view(link->buffer.constData(), std::size_t(link->buffer.size())),
                                   maxCopyDataSize, req)) {
        case frame::Read::incomplete: return;
        case frame::Read::bad:
            ++link->reading; // the abort may report the end at once
            s->abort();
            --link->reading;
            finish(s, link);
            return;
        case frame::Read::complete: break;
        }
        link->buffer.clear();
        link->handled = true;
        if (auto* request = s->findChild<QTimer*>("request", Qt::FindDirectChildrenOnly)) request->stop();

        std::uint8_t status = 1;
        long answer = 0;
        ++link->reading;
        ++reading_;
        if (!released_ && req.caption == owner_->caption_) {
            status = 0;
            answer = owner_->deliver(CopyData{req.tag, std::move(req.bytes)});
        }
        --reading_;
        // A sender that gave up while the handler ran waits for no answer.
        if (!link->ended && s->state() == QLocalSocket::ConnectedState) {
            s->write(bytes(frame::answer(status, answer)));
            s->flush();
            s->disconnectFromServer(); // may report the end at once
        }
        --link->reading;
        if (link->ended || s->state() == QLocalSocket::UnconnectedState) finish(s, link);
        if (released_ && reading_ == 0) deleteLater();
    }

    CopyDataWindow* owner_;
    QLocalServer server_;
    int lock_ = -1;
    int open_ = 0;
    int reading_ = 0;
    bool released_ = false;
};

CopyDataWindow::CopyDataWindow(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

CopyDataWindow::~CopyDataWindow() { setCaption({}); }

void CopyDataWindow::ServerDeleter::operator()(Server* s) const {
    if (s) s->release();
}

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
    if (server_ && caption == caption_) return true;
    if (server_) {
        std::lock_guard lock(localMutex);
        auto it = locals().find(caption_);
        if (it != locals().end() && it->second.window == this) locals().erase(it);
    }
    server_.reset();
    caption_.assign(caption);
    if (caption.empty()) return true;

    {
        std::lock_guard lock(localMutex);
        if (locals().count(caption_)) return false; // another window of this process has it
    }
    std::string path = windowSocketPath(caption);
    if (path.empty()) return false;
    ServerPtr server(new Server(this));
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

SendResult sendCopyData(std::string_view caption, std::uint64_t tag, std::string_view bytes, int timeoutMs,
                        const std::function<void()>& pump) {
    if (caption.empty()) return {SendStatus::noWindow, 0};
    if (bytes.size() > maxCopyDataSize || caption.size() > frame::maxCaption) return {SendStatus::failed, 0};

    // A window of the sending thread is handled at once, as a sent message is.
    {
        std::unique_lock lock(localMutex);
        auto it = locals().find(caption);
        if (it != locals().end() && it->second.thread == QThread::currentThread()) {
            QPointer<CopyDataWindow> w(it->second.window);
            lock.unlock();
            CopyData msg{tag, std::string(bytes)};
            return {SendStatus::answered, w->deliver(msg)};
        }
    }

    std::string path = windowSocketPath(caption);
    if (path.empty()) return {SendStatus::noWindow, 0};
    QDeadlineTimer deadline(timeoutMs < 0 ? 0 : timeoutMs);
    // Each wait lasts what is left, or a slice of it when messages are to be handled.
    auto slice = [&] {
        int left = int(std::max<qint64>(0, deadline.remainingTime()));
        return pump ? std::min(left, 10) : left;
    };
    auto between = [&] {
        if (pump && !deadline.hasExpired()) pump();
    };

    QLocalSocket s;
    s.connectToServer(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
    while (!s.waitForConnected(slice())) {
        if (s.state() == QLocalSocket::UnconnectedState || deadline.hasExpired()) {
            auto e = s.error();
            bool missing = e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError;
            return {missing ? SendStatus::noWindow : SendStatus::timedOut, 0};
        }
        between();
    }
    s.write(win::bytes(frame::request(caption, tag, bytes)));
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(slice())) {
            if (s.state() != QLocalSocket::ConnectedState) return {SendStatus::failed, 0};
            if (deadline.hasExpired()) return {SendStatus::timedOut, 0};
            between();
        }
    }
    QByteArray answer;
    while (answer.size() < qsizetype(frame::answerSize)) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(slice())) {
            if (s.bytesAvailable() > 0) continue;
            if (s.state() != QLocalSocket::ConnectedState) return {SendStatus::failed, 0}; // closed unanswered
            if (deadline.hasExpired()) return {SendStatus::timedOut, 0};
            between();
            continue;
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

SendResult sendText(std::string_view caption, std::string_view text, int timeoutMs,
                    const std::function<void()>& pump) {
    std::string data(text);
    data.push_back('\0');
    return sendCopyData(caption, 0, data, timeoutMs, pump);
}

} // namespace win
