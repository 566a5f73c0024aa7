// Page addresses: resolving a reference against a page address and the form encoding
// of fields. Addresses are byte strings; nothing is decoded.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// ref resolved against base as a browser does (absolute, "//host", "/path", "?query",
// "#fragment", relative path with "." and ".." segments).
std::string resolveUrl(std::string_view base, std::string_view ref);

// Bytes outside printable ASCII (blanks, control characters, GBK bytes) as %XX, and every
// "?" after the first as %3F (servers read one query mark; a query that carries another
// address keeps its meaning); the rest as it stands, so an encoded address is left alone.
std::string escapeUnsafe(std::string_view url);

// application/x-www-form-urlencoded of one byte string: letters, digits and "*-._"
// stay, a blank becomes "+", every other byte %XX.
std::string formEncode(std::string_view bytes);
std::string formDecode(std::string_view encoded);

// name=value pairs joined by "&", each side form-encoded.
std::string formQuery(const std::vector<std::pair<std::string, std::string>>& fields);

// The address without its "#fragment"; the address without query and fragment.
std::string withoutFragment(std::string_view url);
std::string withoutQuery(std::string_view url);

} // namespace http
