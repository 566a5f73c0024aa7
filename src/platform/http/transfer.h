// One libcurl transfer driven step by step, so that a caller can run it inside its own
// loop (a blocking fetch) or from the event loop (the browser stand-in). The body is
// re-cut into pieces of pieceSize bytes as it arrives.
#pragma once

#include "platform/http/request.h"

#include <memory>
#include <optional>
#include <string>

namespace http {

class Transfer {
public:
    explicit Transfer(const Request& req);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Moves the transfer on, waiting at most waitMs for the network. Returns false once
    // the transfer has ended (all pieces may still be taken).
    bool step(int waitMs);

    // The next whole piece, or, once the transfer has ended, the short rest; nothing
    // while a piece is still being filled.
    std::optional<std::string> nextPiece();

    // Ends the transfer now and closes its connection.
    void abort(const std::string& why);

    bool running() const;
    Response response() const; // the result so far
    long long bytesReceived() const;
    long long expectedBytes() const; // -1 when the server gave no length

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace http
