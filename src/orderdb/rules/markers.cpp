#include "markers.h"

#include "platform/text/text.h"

namespace orderdb {

namespace {

std::string_view after(std::string_view s, std::size_t pos, std::size_t len) {
    return pos == std::string_view::npos ? s : s.substr(pos + len);
}

std::string_view startPart(std::string_view t, std::string_view marker) {
    if (marker == "最前面"_gbk) return t;
    if (marker == "第一个空格"_gbk) return after(t, t.find(' '), 1);
    if (marker == "第二个空格"_gbk) {
        std::string_view r = after(t, t.find(' '), 1);
        return after(r, r.find(' '), 1);
    }
    if (marker == "最后一个空格"_gbk) return after(t, t.rfind(' '), 1);
    if (marker == "回车"_gbk) return after(t, t.find('\r'), 1);
    // Literal markers are found on character boundaries: a trail byte of a double-byte
    // character may equal an ASCII character of the marker.
    return after(t, text::findChar(t, marker), marker.size());
}

// The part of r before the end marker into out; false when r does not hold it.
bool endPart(std::string_view r, std::string_view marker, std::string_view& out) {
    std::size_t pos;
    if (marker == "最后面"_gbk) {
        out = r;
        return true;
    }
    if (marker == "空格"_gbk)
        pos = r.find(' ');
    else if (marker == "回车"_gbk)
        pos = r.find('\r');
    else
        pos = text::findChar(r, marker);
    if (pos == std::string_view::npos) return false;
    out = r.substr(0, pos);
    return true;
}

// The last n bytes of s, starting on a character boundary.
std::string_view lastBytes(std::string_view s, std::size_t n) {
    if (n >= s.size()) return s;
    std::size_t i = 0;
    while (i < s.size() - n) i += text::charLen(s, i);
    return s.substr(i);
}

} // namespace

std::string get_str(std::string_view t, std::string_view startMarker, std::string_view endMarker, long long size) {
    if (t.empty() || startMarker.empty() || endMarker.empty()) return {};
    std::string_view r = startPart(t, startMarker);
    if (r.empty()) return {};
    if (!endPart(r, endMarker, r)) return {};
    if (size > 0) return text::cut(r, std::size_t(size));
    if (size < 0) return std::string(lastBytes(r, std::size_t(-(size + 1)) + 1));
    return std::string(r);
}

} // namespace orderdb
