// What a page fetch asks for and what it got back, and the process-wide bounds every
// transfer keeps.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace http {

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
    bool stopped = false;           // the caller stopped it
    std::string finalUrl;           // after redirects (the request's address when none)
    long status = 0;                // HTTP status, 0 when no answer came
    std::string contentType;
    std::string error;              // why the transfer ended early, empty otherwise
};

// Bounds that keep a fetch from hanging or from filling the memory. Process-wide;
// tests may shorten them (before any transfer of theirs starts).
struct Limits {
    long connectTimeoutMs = 15000;
    long stallTimeoutMs = 60000;    // no byte for this long ends the transfer
    long totalTimeoutMs = 0;        // the whole transfer ends after this long; 0: no bound
    long maxRedirects = 20;
    std::size_t maxBytes = 64u << 20; // a longer body is cut here
};
Limits& limits();

} // namespace http
