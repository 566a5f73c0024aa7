#include "text.h"

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace text {
namespace {

// One converter per direction and thread, reset before each use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; on an invalid sequence calls onBad(out, remaining) which may append a
    // replacement and returns how many input bytes to skip (0 stops with failure).
    template <typename OnBad>
    bool run(std::string_view in, std::string& out, OnBad onBad) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        out.reserve(in.size() * 3 / 2 + 8);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            std::size_t dstLeft = sizeof buf;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                std::size_t skip = onBad(out, std::string_view(src, srcLeft));
                if (skip == 0) return false;
                src += skip;
                srcLeft -= skip;
            }
        }
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, dst - buf);
        return true;
    }

private:
    iconv_t cd_;
};

Converter& gbkToUtf8() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}
Converter& utf8ToGbk() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

bool isAsciiOnly(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool isBlankOrControl(unsigned char c) { return c <= 32; }

} // namespace

std::string toUtf8(std::string_view gbk) {
    if (isAsciiOnly(gbk)) return std::string(gbk);
    std::string out;
    gbkToUtf8().run(gbk, out, [](std::string& o, std::string_view rest) -> std::size_t {
        o += "\xEF\xBF\xBD";
        return rest.size() >= 2 && isLeadByte(static_cast<unsigned char>(rest[0])) &&
                       static_cast<unsigned char>(rest[1]) >= 0x40
                   ? 2
                   : 1;
    });
    return out;
}

std::optional<std::string> toUtf8Strict(std::string_view gbk) {
    if (isAsciiOnly(gbk)) return std::string(gbk);
    std::string out;
    if (!gbkToUtf8().run(gbk, out, [](std::string&, std::string_view) -> std::size_t { return 0; }))
        return std::nullopt;
    return out;
}

bool isValidGbk(std::string_view s) { return toUtf8Strict(s).has_value(); }

std::string fromUtf8(std::string_view utf8) {
    if (isAsciiOnly(utf8)) return std::string(utf8);
    std::string out;
    utf8ToGbk().run(utf8, out, [](std::string& o, std::string_view rest) -> std::size_t {
        o += '?';
        // Skip one whole UTF-8 sequence (or one stray byte).
        unsigned char c = static_cast<unsigned char>(rest[0]);
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return std::min(n, rest.size());
    });
    return out;
}

std::size_t charLen(std::string_view s, std::size_t i) {
    if (i + 1 < s.size() && isLeadByte(static_cast<unsigned char>(s[i])) &&
        static_cast<unsigned char>(s[i + 1]) >= 0x40)
        return 2;
    return 1;
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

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
    std::string v;
    v.reserve(value.size() + 2);
    v += ',';
    v += value;
    v += ',';
    std::string l;
    l.reserve(list.size() + 2);
    l += ',';
    l += list;
    l += ',';
    return l.find(v) != std::string::npos;
}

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
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); i += charLen(s, i))
        if (s[i] == sep) last = i + 1;
    out.emplace_back(s.substr(last));
    return out;
}

std::size_t findChar(std::string_view s, std::string_view needle, std::size_t from) {
    if (needle.empty()) return std::string_view::npos;
    std::size_t i = 0;
    while (i < from && i < s.size()) i += charLen(s, i);
    for (; i + needle.size() <= s.size(); i += charLen(s, i))
        if (s.compare(i, needle.size(), needle) == 0) return i;
    return std::string_view::npos;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, from.size(), from) == 0 && i + from.size() <= s.size()) {
            out += to;
            i += from.size();
        } else {
            std::size_t n = charLen(s, i);
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string replaceFirst(std::string_view s, std::string_view from, std::string_view to) {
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
    if (i == t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        if (v > (9223372036854775807LL - (t[i] - '0')) / 10) return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return neg ? -v : v;
}

std::optional<double> toFloat(std::string_view s) {
    std::string t = trim(s);
    if (t.empty()) return std::nullopt;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

long long toIntDef(std::string_view s, long long def) { return toInt(s).value_or(def); }
double toFloatDef(std::string_view s, double def) { return toFloat(s).value_or(def); }

std::string formatNumber(double v) {
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    // %g may use an exponent for very large or small values; keep plain digits
    // in the range the suite's amounts and quantities live in.
    if (s.find('e') != std::string::npos && std::fabs(v) >= 1e-4 && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.6f", v);
        s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string formatFixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string padInt(long long v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    return buf;
}

long long roundHalfEven(double v) { return static_cast<long long>(std::nearbyint(v)); }

} // namespace text
