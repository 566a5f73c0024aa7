/*
 * Takes page addresses apart and puts them together as byte strings, keeping no state between
 * calls. resolveUrl splits the base with parse, takes from it the parts that the reference leaves
 * out, and tidies the joined path with removeDots. The other public functions cut or encode text:
 * formQuery builds on formEncode, while escapeUnsafe works on a whole address and so leaves
 * separators such as "/" and "&" alone.
 */
#include "platform/http/url.h"

#include <cctype>

namespace http {

namespace {

// Length of "scheme:" when s starts with one, else 0.
std::size_t schemeLength(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == ':') return i + 1;
        // A character that no scheme may hold ends the search, so "list.asp?u=http:" has no
        // scheme: its "?" comes before the colon.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

struct Parts {
    std::string scheme;    // "http:"
    std::string authority; // "//host:port" or empty
    std::string path;
    std::string query;     // with "?"
};

Parts parse(std::string_view u) {
    Parts p;
    const std::string whole = withoutFragment(u);
    u = whole;
    std::size_t s = schemeLength(u);
    p.scheme = std::string(u.substr(0, s));
    u.remove_prefix(s);
    if (u.substr(0, 2) == "//") {
        // A "?" ends the host just as "/" does: "//host?x=1" gives the authority "//host", an
        // empty path and the query "?x=1".
        std::size_t end = u.find_first_of("/?", 2);
        p.authority = std::string(u.substr(0, end));
        u.remove_prefix(end == std::string_view::npos ? u.size() : end);
    }
    std::size_t q = u.find('?');
    p.path = std::string(u.substr(0, q));
    if (q != std::string_view::npos) p.query = std::string(u.substr(q));
    return p;
}

// Moves the path from in to out segment by segment, and a ".." takes the last segment off out
// again. "/a/b/../c" builds "/a/b", falls back to "/a" and ends as "/a/c". Above the root there is
// nothing to take off, so "/../x" gives "/x".
std::string removeDots(const std::string& path) {
    std::string in = path, out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) in.erase(0, 3);
        else if (in.rfind("./", 0) == 0) in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0) in.erase(0, 2);
        else if (in == "/.") in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            std::size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") in.clear();
        else {
            // The search skips a leading slash; found at 0, it would move nothing and the loop
            // would never end.
            std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

} // namespace

std::string withoutFragment(std::string_view url) {
    return std::string(url.substr(0, url.find('#')));
}

std::string withoutQuery(std::string_view url) {
    std::string u = withoutFragment(url);
    return u.substr(0, u.find('?'));
}

std::string resolveUrl(std::string_view base, std::string_view ref) {
    std::size_t b = 0, e = ref.size();
    while (b < e && static_cast<unsigned char>(ref[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(ref[e - 1]) <= 32) --e;
    ref = ref.substr(b, e - b);
    if (schemeLength(ref)) return std::string(ref);
    Parts p = parse(base);
    if (ref.substr(0, 2) == "//") return p.scheme + std::string(ref);
    if (ref.empty()) return withoutFragment(base);
    if (ref[0] == '#') return withoutFragment(base) + std::string(ref);
    if (ref[0] == '?') return p.scheme + p.authority + p.path + std::string(ref);
    std::string r(ref), frag;
    // The fragment is cut first, since a "?" behind "#" belongs to it. With fragment and query
    // both off, dots and slashes in them stay out of reach of removeDots.
    if (auto h = r.find('#'); h != std::string::npos) {
        frag = r.substr(h);
        r.erase(h);
    }
    std::string query;
    if (auto q = r.find('?'); q != std::string::npos) {
        query = r.substr(q);
        r.erase(q);
    }
    std::string path;
    if (!r.empty() && r[0] == '/') {
        path = r;
    } else {
        std::size_t slash = p.path.rfind('/');
        // Base path "/a/b.asp" and reference "../c.asp" join to "/a/../c.asp", which becomes
        // "/c.asp". A base with a host but no path needs the "/", or the reference would run into
        // the host name.
        std::string dir = slash == std::string::npos ? (p.authority.empty() ? "" : "/") : p.path.substr(0, slash + 1);
        path = dir + r;
    }
    return p.scheme + p.authority + removeDots(path) + query + frag;
}

std::string escapeUnsafe(std::string_view url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    bool query = false;
    for (unsigned char c : url) {
        // "a?b=c?d" becomes "a?b=c%3Fd", and a second run changes nothing, since the added "%"
        // passes as it is.
        if (c == '?' && !query) {
            query = true;
            out += '?';
        } else if (c <= 32 || c >= 127 || c == '"' || c == '<' || c == '>' || c == '?') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string formEncode(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string formDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') out += ' ';
        else if (c == '%' && i + 2 < s.size() &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            // The digits are checked first because stoi throws on text that is no number; a "%"
            // without two hex digits behind it is kept as it stands.
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

std::string formQuery(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string q;
    for (const auto& [name, value] : fields) {
        // Each pair adds at least "=", so q is empty only before the first one.
        if (!q.empty()) q += '&';
        q += formEncode(name) + "=" + formEncode(value);
    }
    return q;
}

} // namespace http
