// Copy-data messages between programs, addressed by window caption. A window takes a
// caption (and takes it anew when its caption changes); a sender finds a window by its
// exact caption and hands it {tag, size, bytes}, waiting a bounded time for the window's
// integer answer, so a hung receiver never freezes the sender. Windows are local
// sockets in a per-user folder of mode 0700: no other user can reach one. A caption
// belongs to one live window at a time, in whatever program: the window holds a lock on
// it for as long as it has it.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace win {

// One message as the receiver gets it: the tag and exactly the stated size of bytes.
struct CopyData {
    std::uint64_t tag = 0;
    std::string bytes;
    // The data read as a text: up to the first NUL, never beyond the size.
    std::string text() const;
};

// A receiving window. Its handler runs on the thread that owns the object, from that
// thread's event loop (or directly, for a sender on the same thread); its result is the
// answer. A handler may process pending messages; another message may then arrive.
class CopyDataWindow : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<long(const CopyData&)>;
    explicit CopyDataWindow(Handler handler, QObject* parent = nullptr);
    ~CopyDataWindow() override;

    // Takes the caption (GBK), giving up the one held before. False when a live window
    // (of this or another program) already holds that caption or the folder cannot be
    // used; the window then has none. An empty caption only gives up the old one.
    bool setCaption(std::string_view caption);
    const std::string& caption() const { return caption_; }
    bool registered() const;
    // Hands a message to the handler and returns its answer (a failing handler answers
    // 0): what a message from a socket or from a sender on this thread comes to.
    long deliver(const CopyData& msg);

private:
    class Server;
    // A server whose connection is being handled (a handler that changes the caption)
    // goes once that handling ends.
    struct ServerDeleter {
        void operator()(Server* s) const;
    };
    using ServerPtr = std::unique_ptr<Server, ServerDeleter>;
    std::string caption_;
    Handler handler_;
    ServerPtr server_;
};

// A window with exactly this caption exists (a live window holds it).
bool findWindow(std::string_view caption);

enum class SendStatus { answered, noWindow, timedOut, failed };
struct SendResult {
    SendStatus status = SendStatus::noWindow;
    long answer = 0; // the window's answer when answered
};

// Sends and waits up to timeoutMs for the answer. Messages above maxCopyDataSize fail.
// pump, when given, runs every few milliseconds while the answer is awaited, so that a
// window thread that waits on a slow or stopped receiver goes on handling its messages.
SendResult sendCopyData(std::string_view caption, std::uint64_t tag, std::string_view bytes,
                        int timeoutMs = 5000, const std::function<void()>& pump = {});
// A text with its terminating NUL (size = length + 1) and the tag 0.
SendResult sendText(std::string_view caption, std::string_view text, int timeoutMs = 5000,
                    const std::function<void()>& pump = {});

// The largest message: the real ones (an order with its SMS) stay under 1 KB.
constexpr std::uint32_t maxCopyDataSize = 64u << 10;
// A connection must bring its whole message within this time, or it is closed.
constexpr int copyDataRequestMs = 2000;

// The per-user folder of the windows' sockets: $DORRIT_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/dorrit, else ~/.cache/dorrit/run; created with mode 0700 and refused
// (empty result) when it is not a folder of this user that only this user can enter.
std::string windowFolder();
// The socket that stands for a caption in that folder (empty when there is no folder).
std::string windowSocketPath(std::string_view caption);
// Locks the caption of a socket path: a descriptor while no live program holds it
// (a socket file left at the path by a program that is gone is removed), else -1.
// The lock lasts until unlockCaption, or until the program ends in any way.
int lockCaption(const std::string& socketPath);
void unlockCaption(int fd);

} // namespace win
