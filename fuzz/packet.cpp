// The packets other programs hand to the SMS client: any bytes split into numbers,
// subject and content, and the content measured as the send loop and the compose
// dialog measure it.
#include "apps/sms/queue/message.h"

#include "input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view packet = fuzzinput::bytes(data, size);
    const sms::PacketParts p = sms::splitPacket(packet);
    for (const std::string* f : {&p.numbers, &p.subject, &p.content})
        if (f->find('\x1e') != std::string::npos) __builtin_trap();
    if (packet.substr(0, p.numbers.size()) != p.numbers) __builtin_trap();
    (void)sms::intakeBalloonText(p.numbers);
    const int length = sms::messageLength(p.content);
    if (length < 0 || std::size_t(length) > p.content.size()) __builtin_trap();
    if (sms::strsize(p.content) != (length > 70)) __builtin_trap();
    const sms::ComposeCounters c = sms::composeCounters(p.content);
    if (c.parts < 0 || c.total < 0) __builtin_trap();
    (void)sms::composeRefusal(p.numbers, p.content);
    return 0;
}
