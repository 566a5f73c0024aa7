// UncrypKey: any text as a stored scrambled password, under a key from the input, read
// the same by both forms; and any text scrambled and read back.
#include "orderdb/rules/scramble.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::size_t bar = in.find('|');
    std::string_view key = bar == std::string_view::npos ? std::string_view("k") : in.substr(0, bar);
    std::string_view scrambled = bar == std::string_view::npos ? in : in.substr(bar + 1);
    if (key.empty()) return 0; // the empty key is a setting
    auto plain = orderdb::tryUncrypKey(scrambled, key);
    try {
        std::string again = orderdb::UncrypKey(scrambled, key);
        if (!plain || again != *plain) std::abort();
    } catch (const orderdb::ScrambleError&) {
        if (plain) std::abort();
    }
    // Any text without the bytes 0 and 255 (which scrambling, counting modulo 255, may
    // give back as each other) reads back as it was scrambled.
    std::string text(scrambled);
    std::erase_if(text, [](char c) { return c == '\0' || c == '\xFF'; });
    if (orderdb::tryUncrypKey(orderdb::EncrypKey(text, key, std::uint8_t(size)), key) != text) std::abort();
    return 0;
}
