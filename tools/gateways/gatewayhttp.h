// How the gateway client libraries reach their service: one form POST to the address
// that the suite settings name ([gateways] address, "127.0.0.1:18090" by default),
// bounded by [gateways] timeout (milliseconds, 15000 by default).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gateways {

inline constexpr const char* settingsSection = "gateways";
inline constexpr const char* addressKey = "address";
inline constexpr const char* timeoutKey = "timeout";
inline constexpr const char* defaultAddress = "127.0.0.1:18090";
inline constexpr long defaultTimeoutMs = 15000;

using Fields = std::vector<std::pair<std::string, std::string>>;

// The reply body of path ("/ldwg/getblance"). Throws std::runtime_error (a GBK text
// without digits, so that it never reads as a reply code) when no reply came.
std::string post(std::string_view path, const Fields& fields);

} // namespace gateways
