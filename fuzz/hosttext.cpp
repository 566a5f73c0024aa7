// The host's text form: a stated 32-bit length before the characters, any length
// against any characters (the NUL the host puts after them always there).
#include "platform/hostabi/hostabi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::vector<char> buf(4 + 4 + (size - 4) + 1);
    std::memset(buf.data(), 0xFF, 4);                     // reference count
    std::memcpy(buf.data() + 4, data, 4);                 // stated length, as the input says
    std::memcpy(buf.data() + 8, data + 4, size - 4);      // characters
    buf.back() = '\0';
    std::string t = hostabi::hostText(buf.data() + 8);
    if (t.size() > size - 4) std::abort();
    hostabi::HostString again(t);
    if (hostabi::hostText(again.get()) != t) std::abort();
    return 0;
}
