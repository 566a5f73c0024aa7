// Page fetches over libcurl with the process cookie store. The body reaches the caller
// in pieces of exactly pieceSize bytes (the last one may be shorter), whatever sizes
// the network hands over; the caller's test on each piece can stop the transfer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace web {

inline constexpr std::size_t pieceSize = 1024;
inline constexpr const char* userAgent = "MicroSoft Internet Explorer";

struct Request {
    Request() = default;
    Request(std::string u) : url(std::move(u)) {}

    std::string url;
    std::string method = "GET";     // "GET" or "POST"
    std::string body;               // POST body
    std::string contentType;        // POST content type
    std::string referer;
};

struct Response {
    bool completed = false;         // the transfer ran to the end of the body
    bool stopped = false;           // the caller's piece test stopped it
    std::string finalUrl;           // after redirects (the request's address when none)
    long status = 0;                // HTTP status, 0 when no answer came
    std::string contentType;
    std::string error;              // why the transfer ended early, empty otherwise
};

// Bounds that keep a fetch from hanging or from filling the memory. Process-wide;
// tests may shorten them.
struct Limits {
    long connectTimeoutMs = 15000;
    long stallTimeoutMs = 60000;    // no byte for this long ends the transfer
    long maxRedirects = 20;
    std::size_t maxBytes = 64u << 20; // a longer body is cut here
};
Limits& limits();

// Called with each piece; returns true to stop the transfer at once.
using PieceTest = std::function<bool(std::string_view piece)>;

enum class Messages {
    never,          // no window message is processed during the fetch
    betweenPieces   // pending messages are processed after each piece that does not
                    // stop, and while the fetch waits for the network
};

// Fetches req, sending every request header that the suite's fetches send: the agent
// text, no-cache (always from the server) and the process cookies; redirects followed.
Response fetch(const Request& req, const PieceTest& onPiece, Messages messages);

// The whole body (no stop test), for callers that need nothing else.
std::string fetchText(const std::string& url, Messages messages = Messages::never);

} // namespace web
