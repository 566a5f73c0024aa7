// GBK byte strings, as the suite keeps every text: conversion at the edges (iconv),
// character-aware cutting, replacing and upper-casing, trimming, comma lists and
// fixed-format number texts. Searches that need no boundary test are plain byte searches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The hash of a text that finds a std::string key by a view, without a copy:
// std::unordered_map<std::string, V, text::ViewHash, std::equal_to<>>.
struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Whether every byte is ASCII: such a text is the same in GBK and UTF-8.
bool isAsciiOnly(std::string_view s);

// Conversions. toUtf8 maps an invalid or unmappable byte to U+FFFD; fromUtf8 maps a
// character that GBK lacks to '?'. The strict forms report failure instead.
std::string toUtf8(std::string_view gbk);
std::string fromUtf8(std::string_view utf8);
std::optional<std::string> toUtf8Strict(std::string_view gbk);
bool isValidGbk(std::string_view s);

// Length in bytes (1 or 2) of the character that starts at s[i].
std::size_t charLen(std::string_view s, std::size_t i);
inline bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Blanks and control characters (codes up to 32) off both ends; trimmed gives the
// part of s that trim would copy.
std::string trim(std::string_view s);
std::string_view trimmed(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

// "," + value + "," occurs in "," + list + ",": a whole entry of a comma list.
bool inCommaList(std::string_view value, std::string_view list);

// Every text of list that a sep follows, in order (a text after the last sep is not taken).
std::vector<std::string> takenEntries(std::string_view list, char sep = ',');

// Plain splitting at every sep: n separators give n + 1 parts.
std::vector<std::string> split(std::string_view s, char sep);

// First occurrence of needle that starts on a character boundary, or npos.
std::size_t findChar(std::string_view s, std::string_view needle, std::size_t from = 0);
// Every boundary-aligned occurrence of from replaced by to, left to right.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string replaceFirst(std::string_view s, std::string_view from, std::string_view to);
// ASCII letters upper-cased; the bytes of double-byte characters stay as they are.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// At most maxBytes bytes, never ending inside a double-byte character.
std::string cut(std::string_view s, std::size_t maxBytes);

inline bool contains(std::string_view s, std::string_view needle) {
    return s.find(needle) != std::string_view::npos;
}
inline bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
inline bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Numbers. toInt/toFloat accept surrounding blanks and an optional sign, nothing else.
std::optional<long long> toInt(std::string_view s);
std::optional<double> toFloat(std::string_view s);
long long toIntDef(std::string_view s, long long def);
double toFloatDef(std::string_view s, double def);
// The size that no amount or quantity of an order comes near: a number read from an
// export file or a page whose size reaches it is refused as out of range.
inline constexpr double maxNumber = 1e12;
inline bool inNumberRange(double v) { return v < maxNumber && v > -maxNumber; }
// Shortest decimal form with up to 15 significant digits: 2 -> "2", 1.5 -> "1.5", 11.8 -> "11.8".
std::string formatNumber(double v);
// Fixed number of decimals, '.' as the separator.
std::string formatFixed(double v, int decimals);
// Decimal with leading zeros to at least width digits.
std::string padInt(long long v, int width);

// Rounding of a half to the even neighbour.
long long roundHalfEven(double v);

// Bytes as upper-case hex digits, two per byte, and back (empty for anything but pairs
// of hex digits).
std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view digits);

} // namespace text

// "买家已付款"_gbk: a UTF-8 source literal as a GBK text, converted once per literal.
namespace text::detail {
template <std::size_t N>
struct Literal {
    char chars[N];
    constexpr Literal(const char (&s)[N]) { std::copy_n(s, N, chars); }
    constexpr std::string_view view() const { return {chars, N - 1}; }
};
} // namespace text::detail

template <text::detail::Literal L>
const std::string& operator""_gbk() {
    static const std::string converted = text::fromUtf8(L.view());
    return converted;
}
