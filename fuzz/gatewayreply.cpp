// The reading of SMS gateway replies: any bytes as the reply of each gateway to each
// operation, and as bytes to convert.
#include "apps/sms/gateway/gateway.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (const auto& gateway : sms::gatewayNames())
        for (const auto* op : {&sms::opBalance(), &sms::opSend(), &sms::opPassword()})
            (void)sms::readReply(gateway, reply, *op);
    (void)sms::cp1252ToUtf8(reply);
    return 0;
}
