/*
 * Converts texts between std::string and the host's length-prefixed form, copying in both
 * directions.
 */
#include "platform/hostabi/hostabi.h"

#include <cstring>

namespace hostabi {

std::string hostText(const char* p) {
    if (!p) return {};
    std::int32_t len;
    std::memcpy(&len, p - 4, sizeof len);
    if (len < 0) return {};
    // The stated length is trusted only up to the terminating NUL.
    std::size_t n = std::strlen(p);
    return std::string(p, std::min<std::size_t>(n, std::size_t(len)));
}

HostString::HostString(std::string_view gbk) {
    if (gbk.empty()) return;
    // For "abc" this is 12 bytes: two 4-byte headers, 3 characters and the NUL. An empty text
    // leaves buf_ empty, so get() returns null.
    buf_.resize(8 + gbk.size() + 1);
    std::int32_t ref = -1, len = std::int32_t(gbk.size());
    std::memcpy(buf_.data(), &ref, 4);
    std::memcpy(buf_.data() + 4, &len, 4);
    std::memcpy(buf_.data() + 8, gbk.data(), gbk.size());
    buf_.back() = '\0';
}

} // namespace hostabi
