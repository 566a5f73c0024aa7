#include "webpages/pagetext.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

using namespace webpages;

namespace {

struct HtmlCase {
    const char* html;
    std::string text;
};

TEST(HtmlToTxt, TableOfCases) {
    const std::string crlf = "\r\n";
    const HtmlCase cases[] = {
        {"a&amp;b", "a&b"},
        {"x & y", "x  y"},                      // a lone "&" gives nothing, both blanks stay
        {"a&foo;b", "ab"},                      // unknown entity
        {"a&amp", "a"},                         // entity without ";" at the end: not listed
        {"&NBSP;&quot;&gt;&lt;&trade;&copy;&reg;", " \">< TM (c)(R)"},
        {"line1\r\nline2", "line1line2"},
        {"line1\nline2\rline3\n\rline4", "line1line2line3line4"},
        {"<pre>a\nb</pre>c\nd", crlf + "a" + crlf + "bcd"},
        {"<BR>", crlf},
        {"<br/>", ""},
        {"<p>x", crlf + crlf + "x"},
        {"<P class=x>", crlf + crlf},
        {"<param name=a>", crlf + crlf},
        {"<hr size=1>", crlf + std::string(40, '-') + crlf},
        {"<ul><li>x</li></ul>", crlf + "·"_gbk + "x" + crlf},
        {"<table><tr><td>a</td><td>b</td></tr></table>", crlf + "a\tb\t" + crlf},
        {"<title>T</title>", "《"_gbk + "T" + "》"_gbk + crlf + crlf},
        {"<a href=\"/x.htm\">Go</a>", "[Go /x.htm ]"},
        {"<A HREF=\"list.htm?p=2\">2</A>", "[2 list.htm?p=2 ]"},
        {"<a href=\"#top\">Go</a>", "Go"},
        {"<a href=\"javascript:go()\">Go</a>", "Go"},
        {"<a name=\"x\" href=\"y\">Go</a>", "Go"},   // first quote before HREF: no target
        {"a<style>b{}</style>c", "ac"},
        {"a<STYLE>b{}", "a"},                        // swallows the rest
        {"a<script>if (x<y) s=\"</script>\";</script>b", "a\";b"}, // a quote does not hide the end tag
        {"a<script>s=\"<!--\"; t=1;</script>b", "ab"},      // but it does hide a comment start
        {"a<script><!-- </script> -->x</script>b", "ab"},
        {"a<script>never closed", "a"},
        {"<style>x</style><script>y</script>z", "z"},
        {"<b>bold</b> &middot; <i>it</i>", "bold " + "·"_gbk + " it"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlToTxt(text::fromUtf8(c.html)), c.text) << c.html;
}

TEST(HtmlToTxt, MalformedAndBinaryInputNeverFails) {
    const std::string odd[] = {"<", "&", "<<<>>>", "<a href=\"", "<script", std::string("\x81\x00\xFF<p", 5),
                               std::string(200000, '<')};
    for (const auto& s : odd) EXPECT_NO_THROW(HtmlToTxt(s));
}

struct MidCase {
    const char* source;
    const char* anchor;
    const char* begin;
    const char* end;
    const char* str; // midstr
    const char* html; // midhtml
};

TEST(Mid, TableOfCases) {
    const MidCase cases[] = {
        {"<td>x</td>", "", "<td>", "</td>", "x", "x"},
        {"A<b>1</b>", "Z", "<b>", "</b>", "", ""},            // anchor absent, markers present
        {"name:  <b>  v  </b>", "name:", "<b>", "</b>", "v", "v"},
        {"k:<i>a &amp; b</i>", "k:", "<i>", "</i>", "a & b", "a &amp; b"},
        {"k:<i><b>x</b></i>", "k:", "<i>", "</i>", "x", "<b>x</b>"},
        {"k:<i>x</i>", "k:", "", "</i>", "", ""},               // empty begin never occurs
        {"k:<i>x", "k:", "<i>", "</i>", "", ""},                // end absent
        {"<i>1</i> k:<i>2</i>", "k:", "<i>", "</i>", "2", "2"}, // searched after the anchor
        {"k: value=123 name=x", "k:", "value=", " ", "123", "123"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(midstr(c.source, c.anchor, c.begin, c.end), c.str) << c.source;
        EXPECT_EQ(midhtml(c.source, c.anchor, c.begin, c.end), c.html) << c.source;
    }
}

TEST(Mid, GbkMarkers) {
    std::string page = "<th>"_gbk + "订单编号："_gbk + "</th><td> 123 </td>";
    EXPECT_EQ(midstr(page, "订单编号："_gbk, "</th>", "</td>"), "123");
}

TEST(Getcount, CountsWithoutOverlap) {
    EXPECT_EQ(getcount("aaaa", "aa"), 2);
    EXPECT_EQ(getcount("aaa", "aa"), 1);
    EXPECT_EQ(getcount("abcabc", "bc"), 2);
    EXPECT_EQ(getcount("abc", ""), 0);
    EXPECT_EQ(getcount("", "a"), 0);
}

TEST(Getqb, FlagColours) {
    EXPECT_EQ(getqb("<img src=op_memo_0.png>"), "灰旗"_gbk);
    EXPECT_EQ(getqb("op_memo_1.png"), "红旗"_gbk);
    EXPECT_EQ(getqb("op_memo_2.png"), "黄旗"_gbk);
    EXPECT_EQ(getqb("op_memo_3.png"), "绿旗"_gbk);
    EXPECT_EQ(getqb("op_memo_4.png"), "蓝旗"_gbk);
    EXPECT_EQ(getqb("op_memo_5.png"), "粉旗"_gbk);
    EXPECT_EQ(getqb("op_memo_5.png op_memo_1.png"), "红旗"_gbk); // table order, not text order
    EXPECT_EQ(getqb("op_memo_png"), "");
    EXPECT_EQ(getqb("op_memo_6.png"), "");
}

TEST(NumberTexts, NzybAndNzfloat) {
    struct Case {
        const char* in;
        const char* yb;
        const char* fl;
    } cases[] = {
        {"12.50", "12.5", "12.5"}, {" 3 ", "3", "3"},     {"-0.50", "-0.5", "-0.5"},
        {"1.0", "1", "1"},         {"abc", "", "0"},      {"", "", "0"},
        {"12,5", "", "0"},         {"0", "0", "0"},       {"1e3", "1000", "1000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nzyb(c.in), c.yb) << c.in;
        EXPECT_EQ(nzfloat(c.in), c.fl) << c.in;
    }
}

} // namespace
