/*
 * Checks by exact strings how references resolve against a page address and how form values and
 * addresses are escaped.
 */
#include "platform/http/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, ResolveAgainstPageAddress) {
    // The base carries a query and a fragment to show what survives: "?x=2" replaces the query,
    // "#top" keeps it, and an empty reference drops only the fragment.
    const char* base = "http://h.test/a/b/c.htm?q=1#f";
    struct Case {
        const char* ref;
        const char* out;
    } cases[] = {
        {"d.htm", "http://h.test/a/b/d.htm"},     {"../d.htm", "http://h.test/a/d.htm"},
        {"./d.htm?x=1", "http://h.test/a/b/d.htm?x=1"}, {"/d.htm", "http://h.test/d.htm"},
        {"?x=2", "http://h.test/a/b/c.htm?x=2"},  {"#top", "http://h.test/a/b/c.htm?q=1#top"},
        {"", "http://h.test/a/b/c.htm?q=1"},      {"//o.test/p", "http://o.test/p"},
        {"http://o.test/x", "http://o.test/x"},   {"../../../../d.htm", "http://h.test/d.htm"},
        {" d.htm ", "http://h.test/a/b/d.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(http::resolveUrl(base, c.ref), c.out) << c.ref;
    EXPECT_EQ(http::resolveUrl("http://h.test", "x.htm"), "http://h.test/x.htm");
}

TEST(Url, FormEncodingRoundTrip) {
    std::string bytes = "a b&c=d\xD5\xC5*-._~";
    EXPECT_EQ(http::formEncode(bytes), "a+b%26c%3Dd%D5%C5*-._%7E");
    EXPECT_EQ(http::formDecode(http::formEncode(bytes)), bytes);
    // Neither escape is two hex digits, so both stay as written.
    EXPECT_EQ(http::formDecode("%zz%4"), "%zz%4");
    EXPECT_EQ(http::escapeUnsafe("http://h/p?k=\xD5\xC5 x"), "http://h/p?k=%D5%C5%20x");
    // The first ? opens the query and stays; the later one becomes %3F, while = and & are kept.
    EXPECT_EQ(http::escapeUnsafe("http://h/l.jhtml?r=http://h/x.htm?lx=dr&lb=all"),
              "http://h/l.jhtml?r=http://h/x.htm%3Flx=dr&lb=all");
}

} // namespace
