// Page addresses and form encoding: the first line as a page address, the second as a
// reference resolved against it, the rest as form fields (name=value lines).
#include "platform/http/url.h"

#include "input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The bytes formEncode may emit. A '%' passes without a look at what follows it; the decode round
// trip further down covers that.
bool formSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_' || c == '+' || c == '%';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in = fuzzinput::bytes(data, size);
    const std::string_view base = fuzzinput::takeLine(in);
    const std::string_view ref = fuzzinput::takeLine(in);

    const std::string resolved = http::resolveUrl(base, ref);
    (void)http::resolveUrl(resolved, ref);
    const std::string escaped = http::escapeUnsafe(resolved);
    for (unsigned char c : escaped)
        if (c <= ' ' || c >= 0x7F) __builtin_trap();
    const std::size_t query = escaped.find('?');
    // Only the '?' that opens the query may stay bare: with "/a?b?c" the search from query + 1
    // would find the second one and trap.
    if (query != std::string::npos && escaped.find('?', query + 1) != std::string::npos) __builtin_trap();
    if (http::withoutFragment(resolved).find('#') != std::string::npos) __builtin_trap();
    const std::string bare = http::withoutQuery(resolved);
    if (bare.find('?') != std::string::npos || bare.find('#') != std::string::npos) __builtin_trap();

    std::vector<std::pair<std::string, std::string>> fields;
    while (!in.empty()) {
        std::string_view line = fuzzinput::takeLine(in);
        const std::size_t eq = line.find('=');
        // Without '=' eq is npos, so substr(0, eq) takes the whole line as the name and the value
        // is empty; "a=b=c" splits into "a" and "b=c".
        fields.emplace_back(std::string(line.substr(0, eq)), eq == std::string_view::npos ? "" : std::string(line.substr(eq + 1)));
    }
    for (const auto& [name, value] : fields) {
        const std::string encoded = http::formEncode(value);
        for (char c : encoded)
            if (!formSafe(c)) __builtin_trap();
        // The value can hold any byte but a line feed, where takeLine cuts, and must come back
        // unchanged. The name is decoded raw, so malformed escapes reach the decoder too.
        if (http::formDecode(encoded) != value) __builtin_trap();
        (void)http::formDecode(name);
    }
    (void)http::formQuery(fields);
    return 0;
}
