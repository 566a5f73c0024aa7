#include "platform/http/fetch.h"

#include "platform/http/transfer.h"

namespace http {

Response fetch(const Request& req, const PieceTest& onPiece, const Pump& pump) {
    Transfer t(req);
    for (;;) {
        // Short waits while a pump is given keep the window answering even when the
        // server sends nothing for a while.
        bool more = t.step(pump ? 20 : 200);
        while (auto piece = t.nextPiece()) {
            if (onPiece && onPiece(*piece)) {
                t.abort("stopped");
                // Stopped even when the whole body had arrived before the test said so.
                Response r = t.response();
                r.stopped = true;
                return r;
            }
            if (pump) pump();
        }
        if (!more) break;
        if (pump) pump();
    }
    return t.response();
}

std::string fetchText(const std::string& url, const Pump& pump) {
    std::string text;
    fetch(Request{url}, [&](std::string_view p) { text.append(p); return false; }, pump);
    return text;
}

} // namespace http
