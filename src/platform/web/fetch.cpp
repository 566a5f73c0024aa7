#include "platform/web/fetch.h"

#include "platform/web/transfer.h"
#include "platform/win/app.h"

namespace web {

Response fetch(const Request& req, const PieceTest& onPiece, Messages messages) {
    Transfer t(req);
    const bool pump = messages == Messages::betweenPieces;
    for (;;) {
        // Short waits while messages are pumped keep the window answering even when
        // the server sends nothing for a while.
        bool more = t.step(pump ? 20 : 200);
        while (auto piece = t.nextPiece()) {
            if (onPiece && onPiece(*piece)) {
                t.abort("stopped");
                return t.response();
            }
            if (pump) win::processMessages();
        }
        if (!more) break;
        if (pump) win::processMessages();
    }
    return t.response();
}

std::string fetchText(const std::string& url, Messages messages) {
    std::string text;
    fetch(Request{url}, [&](std::string_view p) { text.append(p); return false; }, messages);
    return text;
}

} // namespace web
