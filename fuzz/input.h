// Cutting a fuzz input into the fields a target hands on: leading lines, then the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzzinput {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The text up to the first line feed (all of in when there is none); in keeps what follows.
inline std::string_view takeLine(std::string_view& in) {
    const std::size_t lf = in.find('\n');
    std::string_view line = in.substr(0, lf);
    in = lf == std::string_view::npos ? std::string_view() : in.substr(lf + 1);
    return line;
}

} // namespace fuzzinput
