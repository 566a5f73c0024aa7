// The copy-data intake: any bytes as they come from another program's connection,
// read as a request frame, and a delivered message read by the shipping program as a
// ship request (or an activation), queued, and carried through its restart file.
#include "apps/shipping/orderlists.h"
#include "platform/win/copydataframe.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    win::frame::Request req;
    std::string message;
    // Framed input is read as the receiver reads it; anything else is taken as the
    // message itself, so that the intake sees every kind of text.
    if (win::frame::readRequest(in, 1u << 20, req) == win::frame::Read::complete) message = req.bytes;
    else message.assign(in);
    std::size_t nul = message.find('\0');
    std::string text = nul == std::string::npos ? message : message.substr(0, nul);

    shipping::OrderLists lists;
    if (auto r = shipping::parseShipRequest(text)) {
        lists.enqueue(*r);
        lists.enqueue(*r);
        lists.requeueFailed({});
        shipping::OrderLists back;
        if (!back.load(lists.save())) __builtin_trap();
        if (back.queue().size() != 2 || back.queue()[0].rec.smsText != r->rec.smsText) __builtin_trap();
    }
    (void)lists.load(in);
    return 0;
}
