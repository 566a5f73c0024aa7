#include "copydata.h"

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

// Frames, little-endian. Request: "CPYD", caption length (u32), caption, tag (u64),
// size (u32), bytes. Answer: "CPYA", status (u8: 0 handled, 1 not this caption), answer (i64).
constexpr char requestMagic[4] = {'C', 'P', 'Y', 'D'};
constexpr char answerMagic[4] = {'C', 'P', 'Y', 'A'};
constexpr std::uint32_t maxCaption = 4096;
constexpr int answerSize = 13;
constexpr int maxConnections = 64;
constexpr int connectionLifeMs = 30000;

template <typename T>
void put(QByteArray& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.append(char((std::uint64_t(v) >> (8 * i)) & 0xFF));
}
template <typename T>
T get(const char* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return static_cast<T>(v);
}

QByteArray requestFrame(std::string_view caption, std::uint64_t tag, std::string_view bytes) {
    QByteArray f;
    f.reserve(qsizetype(24 + caption.size() + bytes.size()));
    f.append(requestMagic, 4);
    put<std::uint32_t>(f, std::uint32_t(caption.size()));
    f.append(caption.data(), qsizetype(caption.size()));
    put<std::uint64_t>(f, tag);
    put<std::uint32_t>(f, std::uint32_t(bytes.size()));
    f.append(bytes.data(), qsizetype(bytes.size()));
    return f;
}

QByteArray answerFrame(std::uint8_t status, long answer) {
    QByteArray f(answerMagic, 4);
    put<std::uint8_t>(f, status);
    put<std::int64_t>(f, std::int64_t(answer));
    return f;
}

// The windows of this process by caption, with the thread that owns each.
struct Local {
    CopyDataWindow* window;
    QThread* thread;
};
std::mutex localMutex;
std::map<std::string, Local, std::less<>>& locals() {
    static std::map<std::string, Local, std::less<>> m;
    return m;
}

} // namespace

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
            if (s->bytesAvailable() > 0) read(s, buffer);
        }
    }

    // Reads what has come; handles the request once it is whole. A malformed or
    // oversized request closes the connection without an answer.
    void read(QLocalSocket* s, QByteArray* buffer) {
        if (s->property("handled").toBool()) {
            s->readAll();
            return;
        }
        buffer->append(s->readAll());
        const QByteArray& b = *buffer;
        if (b.size() < 8) return;
        if (std::memcmp(b.constData(), requestMagic, 4) != 0) return s->abort();
        auto captionLen = get<std::uint32_t>(b.constData() + 4);
        if (captionLen > maxCaption) return s->abort();
        qsizetype head = 8 + qsizetype(captionLen) + 12;
        if (b.size() < head) return;
        auto size = get<std::uint32_t>(b.constData() + head - 4);
        if (size > maxCopyDataSize) return s->abort();
        if (b.size() < head + qsizetype(size)) return;
        if (b.size() > head + qsizetype(size)) return s->abort();

        std::string caption(b.constData() + 8, captionLen);
        CopyData msg;
        msg.tag = get<std::uint64_t>(b.constData() + 8 + captionLen);
        msg.bytes.assign(b.constData() + head, size);
        buffer->clear();
        s->setProperty("handled", true);

        QPointer<QLocalSocket> guard(s);
        QPointer<CopyDataWindow> owner(owner_);
        std::uint8_t status = 1;
        long answer = 0;
        if (caption == owner_->caption_) {
            status = 0;
            answer = owner_->deliver(msg);
        }
        if (!guard) return;
        guard->write(answerFrame(status, answer));
        guard->flush();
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
    if (bytes.size() > maxCopyDataSize || caption.size() > maxCaption) return {SendStatus::failed, 0};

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
    auto left = [&] { return int(std::max<qint64>(0, deadline.remainingTime())); };

    QLocalSocket s;
    s.connectToServer(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
    if (!s.waitForConnected(left())) {
        auto e = s.error();
        bool missing = e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError;
        return {missing ? SendStatus::noWindow : SendStatus::timedOut, 0};
    }
    s.write(requestFrame(caption, tag, bytes));
    while (s.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !s.waitForBytesWritten(left())) {
            if (s.state() != QLocalSocket::ConnectedState) return {SendStatus::failed, 0};
            if (deadline.hasExpired()) return {SendStatus::timedOut, 0};
        }
    }
    QByteArray answer;
    while (answer.size() < answerSize) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(left())) {
            if (s.bytesAvailable() > 0) {
                answer.append(s.readAll());
                continue;
            }
            if (deadline.hasExpired()) return {SendStatus::timedOut, 0};
            return {SendStatus::failed, 0}; // the window closed the connection unanswered
        }
        answer.append(s.readAll());
    }
    if (std::memcmp(answer.constData(), answerMagic, 4) != 0) return {SendStatus::failed, 0};
    if (static_cast<unsigned char>(answer[4]) != 0) return {SendStatus::noWindow, 0};
    return {SendStatus::answered, long(get<std::int64_t>(answer.constData() + 5))};
}

SendResult sendText(std::string_view caption, std::string_view text, int timeoutMs) {
    std::string data(text);
    data.push_back('\0');
    return sendCopyData(caption, 0, data, timeoutMs);
}

} // namespace win
