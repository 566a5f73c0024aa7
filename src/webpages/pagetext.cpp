#include "webpages/pagetext.h"

#include "platform/text/text.h"

#include <cctype>

namespace webpages {

namespace {


// The value between the markers, trimmed, as a part of source (nothing is copied), or
// false when a marker is missing.
bool cutBetween(std::string_view source, std::string_view anchor, std::string_view begin,
                std::string_view end, std::string_view& value) {
    std::string_view rest = source;
    if (!anchor.empty()) {
        auto a = source.find(anchor);
        if (a == std::string_view::npos) return false;
        rest = text::trimmed(source.substr(a + anchor.size()));
    }
    if (begin.empty()) return false;
    auto b = rest.find(begin);
    if (b == std::string_view::npos) return false;
    std::string_view after = rest.substr(b + begin.size());
    auto e = after.find(end);
    if (e == std::string_view::npos) return false;
    value = text::trimmed(after.substr(0, e));
    return true;
}

const std::string crlf = "\r\n";

} // namespace

std::string midstr(std::string_view source, std::string_view anchor, std::string_view beginMarker,
                   std::string_view endMarker) {
    std::string_view v;
    if (!cutBetween(source, anchor, beginMarker, endMarker, v)) return {};
    return text::trim(HtmlToTxt(v));
}

std::string midhtml(std::string_view source, std::string_view anchor, std::string_view beginMarker,
                    std::string_view endMarker) {
    std::string_view v;
    if (!cutBetween(source, anchor, beginMarker, endMarker, v)) return {};
    return std::string(v);
}

int getcount(std::string_view text, std::string_view marker) {
    // An empty marker would be found at the same place again and again, and the loop would not
    // end.
    if (marker.empty()) return 0;
    int n = 0;
    // The search resumes behind each hit, so hits do not overlap: "aa" counts twice in "aaaa".
    for (auto p = text.find(marker); p != std::string_view::npos; p = text.find(marker, p + marker.size())) ++n;
    return n;
}

std::string getqb(std::string_view text) {
    struct Flag {
        const char* image;
        const std::string& colour;
    };
    const Flag flags[] = {
        {"op_memo_0.png", "灰旗"_gbk}, {"op_memo_1.png", "红旗"_gbk}, {"op_memo_2.png", "黄旗"_gbk},
        {"op_memo_3.png", "绿旗"_gbk}, {"op_memo_4.png", "蓝旗"_gbk}, {"op_memo_5.png", "粉旗"_gbk},
    };
    // The table's order decides, not the place in the text: with op_memo_3.png standing before
    // op_memo_1.png the result is still 红旗.
    for (const Flag& f : flags)
        if (text.find(f.image) != std::string_view::npos) return f.colour;
    return {};
}

std::string nzyb(std::string_view numberText) {
    auto v = text::toFloat(text::trim(numberText));
    return v ? text::formatNumber(*v) : std::string();
}

std::string nzfloat(std::string_view numberText) {
    auto v = text::toFloat(text::trim(numberText));
    // Text that is no number becomes "0" here, while nzyb gives an empty string.
    return v ? text::formatNumber(*v) : std::string("0");
}

bool isInt64Text(std::string_view s) { return text::toInt(s).has_value(); }

std::string linkTarget(std::string_view tag) {
    auto lt = tag.find('<');
    if (lt == std::string_view::npos) return {};
    std::string t = text::trim(tag.substr(lt + 1));
    auto gt = t.find('>');
    if (gt == std::string::npos) return {};
    t.erase(gt);
    // The upper-case copy serves the comparisons; the target is cut from t and keeps its letter
    // case.
    std::string up = text::upper(t);
    if (!text::startsWith(up, "A ")) return {};
    auto href = up.find("HREF");
    if (href == std::string::npos) return {};
    auto q1 = t.find('"');
    if (q1 == std::string::npos) return {};
    auto q2 = t.find('"', q1 + 1);
    // The first quoted value must stand after HREF, so <a title="x" href="y"> gives nothing.
    if (q2 == std::string::npos || q1 < href) return {};
    std::string target = t.substr(q1 + 1, q2 - q1 - 1);
    if (text::startsWith(target, "#") || text::startsWith(target, "javascript:")) return {};
    return target;
}

namespace {

// Translates one token at a time. Its fields carry state from an opening tag to later tokens, so
// one text needs one Converter and its tokens in order.
struct Converter {
    bool pre = false;
    std::string pendingLink;

    std::string entity(std::string_view token) {
        std::string e = text::lower(token);
        if (e == "&nbsp;") return " ";
        if (e == "&quot;") return "\"";
        if (e == "&gt;") return ">";
        if (e == "&lt;") return "<";
        if (e == "&middot;") return "·"_gbk;
        if (e == "&trade;") return " TM ";
        if (e == "&copy;") return "(c)";
        if (e == "&reg;") return "(R)";
        if (e == "&amp;") return "&";
        // Entities outside the list give nothing, and so does a listed one without its semicolon.
        return {};
    }

    std::string tag(std::string_view token) {
        std::string t = text::lower(token);
        auto starts = [&](std::string_view p) { return text::startsWith(t, p); };
        if (t == "<br>") return crlf;
        // Has to come before the "<p" test, which would also match "<pre" and leave pre unset.
        if (starts("<pre")) {
            pre = true;
            return crlf;
        }
        if (starts("<p")) return crlf + crlf;
        if (starts("<hr")) return crlf + std::string(40, '-') + crlf;
        if (starts("<ol") || starts("<ul")) return crlf;
        if (starts("<li")) return "·"_gbk;
        if (starts("</li") || starts("</tr")) return crlf;
        if (t == "</td>") return "\t";
        if (t == "<title>") return "《"_gbk;
        if (t == "</title>") return "》"_gbk + crlf + crlf;
        if (t == "</pre>") {
            pre = false;
            return {};
        }
        if (starts("<table")) return crlf;
        if (t.size() > 1 && t[1] == 'a') {
            // Gets the token as written, since t is in lower case and would change the address. A
            // link Go to p.htm comes out as "[Go p.htm ]". A tag without a usable target empties
            // pendingLink, so its "</a>" adds nothing.
            pendingLink = linkTarget(token);
            return pendingLink.empty() ? std::string() : "[";
        }
        if (t == "</a>" && !pendingLink.empty()) return " " + pendingLink + " ]";
        return {};
    }

    std::string textRun(std::string_view token) {
        if (pre) return std::string(token);
        std::string out;
        for (std::size_t i = 0; i < token.size(); ++i) {
            // Outside pre a line break in the source is dropped with nothing in its place: "a",
            // CRLF, "b" gives "ab". Looking for the pair is enough, because normaliseBreaks has
            // already run.
            if (token[i] == '\r' && i + 1 < token.size() && token[i + 1] == '\n') {
                ++i;
                continue;
            }
            out += token[i];
        }
        return out;
    }

    std::string convert(std::string_view token) {
        if (token.empty()) return {};
        if (token[0] == '&') return entity(token);
        if (token[0] == '<') return tag(token);
        return textRun(token);
    }
};

std::string normaliseBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            char other = c == '\r' ? '\n' : '\r';
            // Takes a mixed pair in either order as one break, while two equal characters, such as
            // "\n\n", stay two breaks.
            if (i + 1 < s.size() && s[i + 1] == other) ++i;
            out += crlf;
        } else {
            out += c;
        }
    }
    return out;
}

// The token that starts at pos.
std::string_view nextHtmlToken(std::string_view s, std::size_t pos) {
    // Needs pos inside the text. The token holds at least this character, so the caller's loop
    // moves on. The delimiters lie below 0x40 and cannot be the second byte of a GBK character.
    char c = s[pos];
    if (c == '&') {
        auto e = s.find_first_of("; \r&<", pos + 1);
        if (e == std::string_view::npos) return s.substr(pos);
        // The semicolon belongs to the entity; another delimiter stays for the next token. "&lt;b"
        // gives "&lt;", and "&lt b" gives "&lt".
        return s.substr(pos, e - pos + (s[e] == ';' ? 1 : 0));
    }
    if (c == '<') {
        auto e = s.find('>', pos + 1);
        return e == std::string_view::npos ? s.substr(pos) : s.substr(pos, e - pos + 1);
    }
    auto e = s.find_first_of("&<", pos + 1);
    return e == std::string_view::npos ? s.substr(pos) : s.substr(pos, e - pos);
}

// Position after a script block whose tag ends at pos: the start of its "</script>",
// or the end of the text.
std::size_t skipScript(std::string_view s, std::size_t pos) {
    bool quoted = false;
    while (pos < s.size()) {
        char c = s[pos];
        if (c == '"') {
            quoted = !quoted;
            ++pos;
            continue;
        }
        // Quotes are tracked for this test alone, so that "<!--" inside a string does not start a
        // comment. A "</script>" within a comment is passed over, and an unclosed comment swallows
        // the rest.
        if (!quoted && s.substr(pos, 4) == "<!--") {
            auto e = s.find("-->", pos + 4);
            if (e == std::string_view::npos) return s.size();
            pos = e + 3;
            continue;
        }
        // The end tag is left for the caller's loop, where tag turns it into nothing.
        if (text::lower(s.substr(pos, 9)) == "</script>") return pos;
        ++pos;
    }
    return s.size();
}

} // namespace

std::string HtmlToTxt(std::string_view html) {
    // Text without a tag, an entity or a line break comes out as it stands.
    if (html.find_first_of("<&\r\n") == std::string_view::npos) return std::string(html);
    const std::string src = normaliseBreaks(html);
    const std::string_view s(src);
    Converter conv;
    std::string out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::string_view token = nextHtmlToken(s, pos);
        pos += token.size();
        if (text::lower(token.substr(0, 6)) == "<style") {
            bool closed = false;
            while (pos < s.size()) {
                std::string_view t = nextHtmlToken(s, pos);
                pos += t.size();
                if (text::lower(t) == "</style>") {
                    closed = true;
                    break;
                }
            }
            if (!closed || pos >= s.size()) break;
            token = nextHtmlToken(s, pos);
            pos += token.size();
        }
        if (text::lower(token.substr(0, 7)) == "<script") {
            pos = skipScript(s, pos);
            continue;
        }
        out += conv.convert(token);
    }
    return out;
}

std::vector<std::string_view> listBlocks(std::string_view html, std::string_view marker) {
    std::vector<std::string_view> out;
    if (marker.empty()) return out;
    std::size_t p = html.find(marker);
    while (p != std::string_view::npos) {
        std::size_t next = html.find(marker, p + marker.size());
        out.push_back(html.substr(p, next == std::string_view::npos ? std::string_view::npos : next - p));
        p = next;
    }
    return out;
}

} // namespace webpages
