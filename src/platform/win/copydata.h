// Copy-data messages between programs, addressed by window caption. A window takes a
// caption (and takes it anew when its caption changes); a sender finds a window by its
// exact caption and hands it {tag, size, bytes}, waiting a bounded time for the window's
// integer answer, so a hung receiver never freezes the sender. Windows are local
// sockets in a per-user folder of mode 0700: no other user can reach one.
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
    // already holds that caption or the folder cannot be used; the window then has none.
    // An empty caption only gives up the old one.
    bool setCaption(std::string_view caption);
    const std::string& caption() const { return caption_; }
    bool registered() const;
    // Hands a message to the handler and returns its answer (a failing handler answers
    // 0): what a message from a socket or from a sender on this thread comes to.
    long deliver(const CopyData& msg);

private:
    class Server;
    std::string caption_;
    Handler handler_;
    std::unique_ptr<Server> server_;
};

// A window with exactly this caption exists (a live window holds it).
bool findWindow(std::string_view caption);

enum class SendStatus { answered, noWindow, timedOut, failed };
struct SendResult {
    SendStatus status = SendStatus::noWindow;
    long answer = 0; // the window's answer when answered
};

// Sends and waits up to timeoutMs for the answer. Messages above maxCopyDataSize fail.
SendResult sendCopyData(std::string_view caption, std::uint64_t tag, std::string_view bytes,
                        int timeoutMs = 5000);
// A text with its terminating NUL (size = length + 1) and the tag 0.
SendResult sendText(std::string_view caption, std::string_view text, int timeoutMs = 5000);

constexpr std::uint32_t maxCopyDataSize = 64u << 20;

// The per-user folder of the windows' sockets: $DORRIT_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/dorrit, else ~/.cache/dorrit/run; created with mode 0700 and refused
// (empty result) when it is not a folder of this user that only this user can enter.
std::string windowFolder();
// The socket that stands for a caption in that folder (empty when there is no folder).
std::string windowSocketPath(std::string_view caption);

} // namespace win
