// Page fetches over libcurl with the process cookie store. The body reaches the caller
// in pieces of exactly pieceSize bytes (the last one may be shorter), whatever sizes
// the network hands over; the caller's test on each piece can stop the transfer.
#pragma once

#include "platform/http/request.h"

#include <functional>
#include <string>
#include <string_view>

namespace http {

// Called with each piece; returns true to stop the transfer at once.
using PieceTest = std::function<bool(std::string_view piece)>;

// Called after each piece that does not stop and while the fetch waits for the
// network (a window passes its message processing here); empty for none.
using Pump = std::function<void()>;

// Fetches req, sending every request header that the suite's fetches send: the agent
// text, no-cache (always from the server) and the process cookies; redirects followed.
Response fetch(const Request& req, const PieceTest& onPiece, const Pump& pump = {});

// The whole body (no stop test), for callers that need nothing else.
std::string fetchText(const std::string& url, const Pump& pump = {});

} // namespace http
