/*
 * Converts between GBK and UTF-8 and does the string work on GBK texts, from trimming and
 * splitting to numbers and hex. The second byte of a GBK pair can equal an ASCII letter or sign,
 * so splitting, searching, replacing, case mapping and cutting step by charLen from the start of
 * the text. The conversions share one pair of tables, built for the first text that is not plain
 * ASCII. Input that cannot be read gives an empty optional, a default or a replacement character,
 * depending on the function.
 */
#include "text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace text {

bool isAsciiOnly(std::string_view s) {
    // Eight bytes at a time: any byte with its high bit set ends it.
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        // memcpy reads from any alignment, and the mask tests every byte alike, so byte order does
        // not matter. A text of 13 bytes takes one such step and five single ones.
        std::memcpy(&w, s.data() + i, sizeof w);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

namespace {

// The parameter is unsigned because a signed char would make bytes from 0x80 up negative and so
// count them as blank.
bool isBlankOrControl(unsigned char c) { return c <= 32; }

} // namespace

namespace {

// The code page as two tables, filled once from iconv: GBK code -> code point and code
// point (of the basic plane) -> GBK code. Conversions then need no call per text.
struct CodePage {
    std::vector<char32_t> toUnicode = std::vector<char32_t>(65536, 0); // 0: no character
    std::vector<std::uint16_t> fromUnicode = std::vector<std::uint16_t>(65536, 0);

    CodePage() {
        // With the byte order named, iconv writes no byte order mark, and the result can be read
        // as a char32_t on a little-endian machine.
        iconv_t cd = iconv_open("UTF-32LE", "GBK");
        if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert from GBK");
        auto one = [&](const char* in, std::size_t n) -> char32_t {
            // Puts the converter back to its initial state, so that a failed sequence does not
            // affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char32_t out[2] = {0, 0};
            char* src = const_cast<char*>(in);
            char* dst = reinterpret_cast<char*>(out);
            std::size_t srcLeft = n, dstLeft = sizeof out;
            // Accepted only if all input was read and exactly one code point came out; the room
            // for two lets a pair that decodes to two characters be noticed and refused.
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0 ||
                dstLeft != sizeof(char32_t))
                return 0;
            return out[0];
        };
        // Codes below 0x80 are left out of the tables: both conversions copy ASCII before looking
        // anything up.
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            char c = char(b);
            if (char32_t u = one(&c, 1)) add(b, u);
        }
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                char pair[2] = {char(lead), char(trail)};
                // The index is the pair read as one number: bytes 0xB0 0xA1 are entry 0xB0A1,
                // which holds U+554A.
                if (char32_t u = one(pair, 2)) add(lead << 8 | trail, u);
            }
        iconv_close(cd);
    }
    void add(unsigned code, char32_t u) {
        toUnicode[code] = u;
        // Where several codes give the same character, the first one added is used for the way
        // back. Characters above U+FFFF have no way back.
        if (u < 65536 && !fromUnicode[u]) fromUnicode[u] = std::uint16_t(code);
    }
};

const CodePage& codePage() {
    // Built once even when several threads arrive together; if the constructor throws, the next
    // call tries again.
    static const CodePage page;
    return page;
}

// Writes u as UTF-8 at p; returns the end.
[[gnu::always_inline]] inline char* putUtf8(char* p, char32_t u) {
    // U+4E2D, for example, takes the three-byte form: E4 B8 AD.
    if (u < 0x80) {
        *p++ = char(u);
    } else if (u < 0x800) {
        *p++ = char(0xC0 | (u >> 6));
        *p++ = char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *p++ = char(0xE0 | (u >> 12));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
        *p++ = char(0x80 | (u & 0x3F));
    } else {
        *p++ = char(0xF0 | (u >> 18));
        *p++ = char(0x80 | ((u >> 12) & 0x3F));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
        *p++ = char(0x80 | (u & 0x3F));
    }
    return p;
}

// GBK to UTF-8; a byte sequence that is no character fails (strict) or becomes U+FFFD.
// Written into room for the longest result (three bytes for each byte read), then cut.
bool decodeGbk(std::string_view in, std::string& out, bool strict) {
    const CodePage& cp = codePage();
    // A pair gives at most four bytes for the two read, and a single byte at most three, so p
    // needs no check against the end.
    out.resize(in.size() * 3);
    char* const begin = out.data();
    char* p = begin;
    auto replacement = [&p] {
        *p++ = '\xEF';
        *p++ = '\xBF';
        *p++ = '\xBD';
    };
    for (std::size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            *p++ = char(c);
            ++i;
            continue;
        }
        if (i + 1 < in.size() && isLeadByte(c)) {
            unsigned char t = static_cast<unsigned char>(in[i + 1]);
            if (char32_t u = cp.toUnicode[unsigned(c) << 8 | t]) {
                p = putUtf8(p, u);
                i += 2;
                continue;
            }
            if (strict) return false;
            replacement();
            // A second byte below 0x40 cannot belong to a pair, so it is read again by itself: a
            // line end after a stray lead byte survives. charLen draws the same boundary.
            i += t >= 0x40 ? 2 : 1;
            continue;
        }
        // A lead byte that is the last byte of the text is no character, even if the table has an
        // entry for it.
        if (char32_t u = cp.toUnicode[c]; u && !isLeadByte(c)) {
            p = putUtf8(p, u);
            ++i;
            continue;
        }
        if (strict) return false;
        replacement();
        ++i;
    }
    out.resize(std::size_t(p - begin));
    return true;
}

} // namespace

std::string toUtf8(std::string_view gbk) {
    if (isAsciiOnly(gbk)) return std::string(gbk);
    std::string out;
    decodeGbk(gbk, out, false);
    return out;
}

std::optional<std::string> toUtf8Strict(std::string_view gbk) {
    if (isAsciiOnly(gbk)) return std::string(gbk);
    std::string out;
    // On failure out holds unfinished bytes at its full working size, so it is dropped.
    if (!decodeGbk(gbk, out, true)) return std::nullopt;
    return out;
}

// Runs the whole conversion and drops its result; an empty text is valid.
bool isValidGbk(std::string_view s) { return toUtf8Strict(s).has_value(); }

std::string fromUtf8(std::string_view utf8) {
    if (isAsciiOnly(utf8)) return std::string(utf8);
    const CodePage& cp = codePage();
    // Written into room for the result, which is never longer than the text read: each
    // character takes at most as many bytes in GBK as in UTF-8.
    std::string out(utf8.size(), '\0');
    char* const begin = out.data();
    char* p = begin;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            *p++ = char(c);
            ++i;
            continue;
        }
        // The lead byte gives the length. A continuation byte standing alone gets 1 and is refused
        // on the line after next.
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t u = n == 4 ? c & 0x07 : n == 3 ? c & 0x0F : c & 0x1F;
        // A sequence cut off by the end of the text counts as broken, which also keeps the loop
        // below inside the text.
        bool ok = n > 1 && i + n <= utf8.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            unsigned char x = static_cast<unsigned char>(utf8[i + k]);
            ok = (x & 0xC0) == 0x80;
            u = u << 6 | (x & 0x3F);
        }
        std::uint16_t code = ok && u < 65536 ? cp.fromUnicode[u] : 0;
        if (code > 0xFF) {
            *p++ = char(code >> 8);
            *p++ = char(code & 0xFF);
        } else if (code) {
            *p++ = char(code);
        } else {
            *p++ = '?'; // a character that GBK lacks, or a broken sequence
        }
        i += ok ? n : 1;
    }
    out.resize(std::size_t(p - begin));
    return out;
}

std::size_t charLen(std::string_view s, std::size_t i) {
    // i must be the start of a character; from the middle of a pair the answer would be wrong. A
    // lead byte at the very end counts as 1, so stepping never passes the end.
    if (i + 1 < s.size() && isLeadByte(static_cast<unsigned char>(s[i])) &&
        static_cast<unsigned char>(s[i + 1]) >= 0x40)
        return 2;
    return 1;
}

std::string trim(std::string_view s) { return std::string(trimmed(s)); }

// The result points into the caller's text and is valid only as long as that is. Bytes can be
// taken off the end without looking for pairs, since a second byte is 0x40 or more and so never
// blank.
std::string_view trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string trimLeft(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && isBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
    return std::string(s.substr(b));
}

std::string trimRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && isBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(0, e));
}

bool inCommaList(std::string_view value, std::string_view list) {
    // Whether ",value," occurs in ",list,": value where an entry begins and ends.
    for (std::size_t p = list.find(value); p != std::string_view::npos; p = list.find(value, p + 1)) {
        // A hit inside a longer entry is passed over and the search goes on one byte later: "1" in
        // "11,1" is refused at 0 and 1 and accepted at 3. An empty value matches only an empty
        // entry.
        const std::size_t end = p + value.size();
        if ((p == 0 || list[p - 1] == ',') && (end == list.size() || list[end] == ',')) return true;
    }
    return false;
}

// Returns only the entries that a separator closes: "a;b;c" gives "a" and "b", and the rest after
// the last separator is left out.
std::vector<std::string> takenEntries(std::string_view list, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); i += charLen(list, i)) {
        if (list[i] == sep) {
            out.emplace_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out = takenEntries(s, sep);
    // Finds the start of that rest by the same steps as takenEntries, so that a separator's code
    // inside a pair is ignored in both. The result has one entry more than there are separators;
    // an empty text gives one empty entry.
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); i += charLen(s, i))
        if (s[i] == sep) last = i + 1;
    out.emplace_back(s.substr(last));
    return out;
}

std::size_t findChar(std::string_view s, std::string_view needle, std::size_t from) {
    if (needle.empty()) return std::string_view::npos;
    // Boundaries are known only from the start of the text, so it walks up to from; when from
    // falls inside a pair, the search begins after that pair.
    std::size_t i = 0;
    while (i < from && i < s.size()) i += charLen(s, i);
    // Compared only where the first byte matches: a character boundary holding it.
    for (; i + needle.size() <= s.size(); i += charLen(s, i))
        if (s[i] == needle[0] && s.compare(i, needle.size(), needle) == 0) return i;
    return std::string_view::npos;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // Without the bytes of from anywhere there is nothing to walk character by character.
    if (from.empty() || s.find(from) == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0, kept = 0; // the text from kept up to i is copied as it stands
    while (i < s.size()) {
        if (s[i] == from[0] && s.compare(i, from.size(), from) == 0 && i + from.size() <= s.size()) {
            out.append(s.substr(kept, i - kept));
            out += to;
            // The search goes on behind the match and never looks at inserted text, so to may
            // contain from: "a" to "aa" ends normally.
            i += from.size();
            kept = i;
        } else {
            // Steps over whole characters, so a match cannot begin at the second byte of a pair.
            i += charLen(s, i);
        }
    }
    out.append(s.substr(kept));
    return out;
}

std::string replaceFirst(std::string_view s, std::string_view from, std::string_view to) {
    // The plain find of string_view could hit the second byte of a pair and tear that character
    // apart.
    std::size_t p = findChar(s, from);
    if (p == std::string_view::npos) return std::string(s);
    std::string out(s.substr(0, p));
    out += to;
    out += s.substr(p + from.size());
    return out;
}

namespace {
template <typename F>
std::string mapAscii(std::string_view s, F f) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t n = charLen(out, i);
        // Pairs stay untouched: their second byte may have the code of a letter, and changing it
        // would make another character. f must itself leave a lone byte above 0x7F alone, as it
        // can be given one.
        if (n == 1) out[i] = f(out[i]);
        i += n;
    }
    return out;
}
} // namespace

std::string upper(std::string_view s) {
    return mapAscii(s, [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
}

std::string lower(std::string_view s) {
    return mapAscii(s, [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
}

std::string cut(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return std::string(s);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = charLen(s, i);
        // A pair that would cross the limit is left out whole: one letter and one pair cut to 2
        // bytes give just the letter.
        if (i + n > maxBytes) break;
        i += n;
    }
    return std::string(s.substr(0, i));
}

std::optional<long long> toInt(std::string_view s) {
    std::string t = trim(s);
    if (t.empty()) return std::nullopt;
    std::size_t i = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        i = 1;
    }
    // A sign without digits is no number.
    if (i == t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        // Tested before multiplying, so v cannot overflow. With 922337203685477580 read so far, a
        // 7 still fits and an 8 is refused. Digits are gathered as a positive number, so the same
        // limit holds below zero.
        if (v > (9223372036854775807LL - (t[i] - '0')) / 10) return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return neg ? -v : v;
}

std::optional<double> toFloat(std::string_view s) {
    std::string t = trim(s);
    if (t.empty()) return std::nullopt;
    // strtod alone would also take "inf", "nan" and hexadecimal numbers.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // The end test refuses texts read only in part, as "1-2" or "1e"; the other refuses overflow,
    // as "1e999".
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

long long toIntDef(std::string_view s, long long def) { return toInt(s).value_or(def); }
double toFloatDef(std::string_view s, double def) { return toFloat(s).value_or(def); }

std::string formatNumber(double v) {
    // Also catches negative zero, which would otherwise be written with a sign by %g.
    if (v == 0) return "0";
    // A whole number below 1e15 is written by %.15g as its digits alone.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
    char buf[64];
    // Fifteen digits hide the rounding of binary fractions: 0.1 + 0.2 gives "0.3".
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    // %g may use an exponent for very large or small values; keep plain digits
    // in the range the suite's amounts and quantities live in.
    if (s.find('e') != std::string::npos && std::fabs(v) >= 1e-4 && std::fabs(v) < 1e15) {
        // Reached by 999999999999999.875, for example, which fifteen digits round up to "1e+15".
        // Six decimals give "999999999999999.875000", and the zeros are then taken off.
        std::snprintf(buf, sizeof buf, "%.6f", v);
        s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string formatFixed(double v, int decimals) {
    char buf[64];
    // Rounds the stored binary value: 1.005 lies slightly below its decimal form, so two decimals
    // give "1.00".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string padInt(long long v, int width) {
    if (v >= 0 && width < 32) { // what fits the buffer below
        std::string s = std::to_string(v);
        // 7 at width 3 gives "007"; a number longer than width keeps all its digits.
        if (int(s.size()) < width) s.insert(0, std::size_t(width) - s.size(), '0');
        return s;
    }
    char buf[32];
    // The sign counts towards the width: -7 at width 4 gives "-007".
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    return buf;
}

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The result
// must fit a long long, as the cast is undefined for NaN and larger values.
long long roundHalfEven(double v) { return static_cast<long long>(std::nearbyint(v)); }

std::string toHex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Read as unsigned, so that the shift gives an index from 0 to 15 for bytes above 0x7F too.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view s) {
    // Two digits make one byte, so an odd length is refused; an empty text gives an empty string,
    // not a failure.
    if (s.size() % 2) return std::nullopt;
    auto v = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        // Only capitals are taken, the form that toHex writes; "4f" is refused.
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int a = v(s[i]), b = v(s[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        // "4F" gives 4 * 16 + 15 = 79.
        out.push_back(char(a * 16 + b));
    }
    return out;
}

} // namespace text
