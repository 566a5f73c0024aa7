#include "platform/web/document.h"
#include "platform/web/nesting.h"

#include "platform/text/log.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <utility>

using web::Document;
using web::Element;

namespace {

std::string bodyOf(const std::string& html) {
    auto doc = Document::parse(html, "http://shop.test/a/page.htm");
    return doc->body()->innerHTML();
}

// Tag names come out in upper case. A value such as x.png goes without quotes, while one that is
// empty or holds a space or a quote has them. CHECKED and SELECTED lose their value, and the table
// gains the TBODY that HTML parsing puts around bare rows.
TEST(Serialisation, OldBrowserStyle) {
    struct Case {
        const char* html;
        const char* inner;
    } cases[] = {
        {"<div class=\"a\">x</div>", "<DIV class=a>x</DIV>"},
        {"<div class=\"trigger J_Trigger\"></div>", "<DIV class=\"trigger J_Trigger\"></DIV>"},
        {"<input type=\"checkbox\" checked=\"checked\" value=\"12\" name=\"biz_order_id\">",
         "<INPUT type=checkbox CHECKED value=12 name=biz_order_id>"},
        {"<table><tr><td>1</td></tr></table>", "<TABLE><TBODY><TR><TD>1</TD></TR></TBODY></TABLE>"},
        {"<p>a &amp; b &lt; c&nbsp;d</p>", "<P>a &amp; b &lt; c&nbsp;d</P>"},
        {"<a href=\"/x.htm?a=1&amp;b=2\">n</a>", "<A href=\"/x.htm?a=1&amp;b=2\">n</A>"},
        {"<span title=\"\">t</span>", "<SPAN title=\"\">t</SPAN>"},
        {"<span title='say \"hi\"'>t</span>", "<SPAN title=\"say &quot;hi&quot;\">t</SPAN>"},
        {"<br/><img src=\"x.png\"><hr>", "<BR><IMG src=x.png><HR>"},
        {"<select name=\"s\"><option selected>1</option></select>", "<SELECT name=s><OPTION SELECTED>1</OPTION></SELECT>"},
        {"<b>x</b><!-- note -->", "<B>x</B><!-- note -->"},
        {"<b>x</b><script>if (a < b) x();</script>", "<B>x</B><SCRIPT>if (a < b) x();</SCRIPT>"},
        {"<custom-tag data-x=\"1\">y</custom-tag>", "<CUSTOM-TAG data-x=1>y</CUSTOM-TAG>"},
    };
    for (const auto& c : cases) EXPECT_EQ(bodyOf(c.html), c.inner) << c.html;
}

TEST(Serialisation, ChineseTextSurvivesInGbk) {
    std::string html = "<p class=\"error\">"_gbk + "运单号不符合规则"_gbk + "</p>";
    EXPECT_EQ(bodyOf(html), "<P class=error>"_gbk + "运单号不符合规则"_gbk + "</P>");
}

TEST(Document, CollectionsAndAttributes) {
    auto doc = Document::parse("<html><head><title>T</title></head><body>"
                               "<form name=\"f1\" id=\"F\"><input name=\"a\" value=\"1\" class=\"c d\"></form>"
                               "<a href=\"x.htm\" onclick=\"return changePage(2)\">2</a><a name=\"anchor\">no href</a>"
                               "<map><area href=\"/m\"></map><form name=\"f2\"></form></body></html>",
                               "http://shop.test/a/page.htm");
    auto all = doc->all();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(all[0]->tagName(), "HTML");
    EXPECT_EQ(doc->links().size(), 2u); // the named anchor without href is no link
    EXPECT_EQ(doc->forms().size(), 2u);
    EXPECT_EQ(doc->title(), "T");
    Element* a = doc->getElementsByName("a").at(0);
    EXPECT_EQ(a->className(), "c d");
    // Names match in any case, and properties can be read too: className gives the class and,
    // below, innerTEXT gives the text of the link.
    EXPECT_EQ(a->getAttribute("className"), "c d");
    EXPECT_EQ(a->getAttribute("NAME"), "a");
    EXPECT_EQ(a->form(), doc->getElementById("F"));
    Element* link = doc->links()[0];
    EXPECT_EQ(link->getAttribute("onclick"), "return changePage(2)");
    EXPECT_EQ(link->getAttribute("innerTEXT"), "2");
    EXPECT_EQ(doc->links()[1]->getAttribute("onclick"), "");
}

// Stores each request with its target instead of loading a page. The callback holds a pointer to
// this object, so it must neither move nor end while the document can still navigate.
struct Captured {
    std::vector<std::pair<http::Request, std::string>> requests;
    void attach(Document& d) {
        d.setNavigator([this](const http::Request& r, const std::string& t) { requests.emplace_back(r, t); });
    }
};

TEST(Document, FormFilledByNameSubmitsInGbk) {
    auto doc = Document::parse("<form method=\"post\" action=\"login.jhtml\">"
                               "<input name=\"TPL_username\"><input type=\"password\" name=\"TPL_password\">"
                               "<input type=\"checkbox\" name=\"keep\" value=\"1\"><input type=\"checkbox\" name=\"off\">"
                               "<input type=\"submit\" name=\"go\" value=\"ok\"><input name=\"dis\" disabled value=\"x\">"
                               "<select name=\"h\"><option>0</option><option>1</option><option value=\"two\">2</option></select>"
                               "<textarea name=\"t\">a b</textarea></form>",
                               "http://shop.test/member/start.htm");
    Captured cap;
    cap.attach(*doc);
    doc->getElementsByName("TPL_username")[0]->setValue("张三"_gbk);
    doc->getElementsByName("TPL_password")[0]->setValue("p&w");
    doc->getElementsByName("keep")[0]->click();
    Element* sel = doc->getElementsByName("h")[0];
    EXPECT_EQ(sel->optionCount(), 3);
    EXPECT_EQ(sel->selectedIndex(), 0);
    sel->setSelectedIndex(2);
    doc->forms()[0]->submit();
    ASSERT_EQ(cap.requests.size(), 1u);
    const http::Request& r = cap.requests[0].first;
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "http://shop.test/member/login.jhtml");
    EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    // Fields follow in page order. The name is the four GBK bytes D5 C5 C8 FD, & becomes %26 and a
    // space becomes +. The chosen option sends its value attribute, two, not its text. Left out
    // are off (unchecked), dis (disabled) and go, since submit() involves no click on that button.
    EXPECT_EQ(r.body, "TPL_username=%D5%C5%C8%FD&TPL_password=p%26w&keep=1&h=two&t=a+b");
}

TEST(Document, SubmitControlClickAndGetAction) {
    auto doc = Document::parse("<form action=\"/list.htm?old=1#f\"><input name=\"q\" value=\"v\">"
                               "<button class=\"confirm\" id=\"YTO\" name=\"company\" value=\"YTO\">ok</button></form>"
                               "<form target=\"_blank\" action=\"/other\"></form>",
                               "http://shop.test/a/b.htm");
    Captured cap;
    cap.attach(*doc);
    // A BUTTON without a type submits its form, and its own name and value go along as
    // company=YTO.
    doc->getElementById("YTO")->click();
    doc->forms()[1]->submit();
    ASSERT_EQ(cap.requests.size(), 2u);
    EXPECT_EQ(cap.requests[0].first.method, "GET");
    // For GET the fields take the place of the query in the action, so old=1 is gone, and so is
    // the fragment #f.
    EXPECT_EQ(cap.requests[0].first.url, "http://shop.test/list.htm?q=v&company=YTO");
    EXPECT_EQ(cap.requests[1].second, "_blank");
}

TEST(Document, LinkClickFollowsResolvedAddress) {
    auto doc = Document::parse("<a id=\"r\" href=\"../c/d.htm?page=2\"><img id=\"i\"></a>"
                               "<a id=\"j\" href=\"javascript:go()\">x</a><a id=\"abs\" href=\"//other.test/p\">y</a>",
                               "http://shop.test/a/b/page.htm");
    Captured cap;
    cap.attach(*doc);
    doc->getElementById("i")->click(); // a click inside the link follows it
    doc->getElementById("j")->click();
    doc->getElementById("abs")->click();
    // Three clicks give two requests, since the javascript: address leads to no navigation.
    ASSERT_EQ(cap.requests.size(), 2u);
    // ../c/d.htm is resolved against the folder /a/b/, which gives /a/c/d.htm; the address
    // starting with // takes only its scheme from the page.
    EXPECT_EQ(cap.requests[0].first.url, "http://shop.test/a/c/d.htm?page=2");
    EXPECT_EQ(cap.requests[1].first.url, "http://other.test/p");
}

TEST(Document, InnerHtmlWriteJoinsTheForm) {
    auto doc = Document::parse("<form name=\"queryForm\" action=\"/s.htm\"><input name=\"old\" value=\"x\"></form>",
                               "http://shop.test/");
    Captured cap;
    cap.attach(*doc);
    Element* form = doc->forms()[0];
    form->setInnerHTML("<INPUT name=a value=1><SELECT name=s><OPTION>x<OPTION SELECTED>y</SELECT>"
                       "<INPUT type=checkbox name=c CHECKED value=on2>");
    EXPECT_EQ(form->innerHTML(), "<INPUT name=a value=1><SELECT name=s><OPTION>x</OPTION><OPTION SELECTED>y</OPTION></SELECT>"
                                 "<INPUT type=checkbox name=c CHECKED value=on2>");
    EXPECT_TRUE(doc->getElementsByName("old").empty());
    form->submit();
    ASSERT_EQ(cap.requests.size(), 1u);
    // The new controls belong to the form at once: the second option sends its text y because it
    // has no value attribute, and the checked box sends on2.
    EXPECT_EQ(cap.requests[0].first.url, "http://shop.test/s.htm?a=1&s=y&c=on2");
}

TEST(Document, TableFragmentAndRowContext) {
    auto doc = Document::parse("<table><tbody id=\"b\"><tr><td>1</td></tr></tbody></table>", "http://shop.test/");
    Element* tbody = doc->getElementById("b");
    // The fragment has to be parsed as content of a TBODY. Read as body content, the TR and TD
    // tags would be ignored and only the 2 would remain.
    tbody->setInnerHTML("<tr><td>2</td></tr>");
    EXPECT_EQ(tbody->innerHTML(), "<TR><TD>2</TD></TR>");
}

TEST(Document, MalformedAndInvalidInputGivesADocument) {
    const std::string inputs[] = {"", "<<<>>>", "<div><table><tr><td>x</div></span></p>", std::string("\xFF\xFE\x80<b>\x81</b>", 8),
                                  std::string(3000, '<') + "<div>", "<form><input name=a value=\"unterminated"};
    for (const auto& in : inputs) {
        auto doc = Document::parse(in, "http://shop.test/");
        ASSERT_NE(doc->body(), nullptr);
        EXPECT_NO_THROW(doc->body()->innerHTML());
        EXPECT_NO_THROW(doc->body()->innerText());
    }
    // Invalid GBK bytes read as '?', valid ones as they are.
    auto doc = Document::parse(std::string("<b>\xFF") + "好"_gbk + "</b>", "http://shop.test/");
    // The byte FF stands alone and must not take the next byte with it, or the two-byte character
    // after it would be torn apart.
    EXPECT_EQ(doc->body()->innerHTML(), "<B>?"_gbk + "好"_gbk + "</B>");
}

TEST(Document, DeepNestingDoesNotOverflow) {
    std::string html;
    for (int i = 0; i < 5000; ++i) html += "<div>";
    auto doc = Document::parse(html, "http://shop.test/");
    EXPECT_NO_THROW(doc->body()->innerHTML());
    EXPECT_GT(doc->all().size(), 100u);
}

// The log notes given while it lives.
struct LogCapture {
    std::vector<std::string> seen;
    LogCapture() {
        text::setLogSink([this](std::string_view line) { seen.emplace_back(line); });
    }
    ~LogCapture() { text::setLogSink(nullptr); }
};

// Walks the tree with a stack of its own, since recursion could use up the call stack on a very
// deep tree. The root counts as 1, so HTML, BODY and P give 3.
int depthOf(const Element* root) {
    int deepest = 0;
    std::vector<std::pair<const Element*, int>> stack{{root, 1}};
    while (!stack.empty()) {
        auto [e, d] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, d);
        for (const Element* c : e->children()) stack.emplace_back(c, d + 1);
    }
    return deepest;
}

// The highest memory use of the process so far, in kilobytes on Linux. It never falls, so a
// difference of two readings shows only growth beyond the earlier peak.
long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string repeat(int n, const std::function<std::string(int)>& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece(i);
    return out;
}

// Pages that nest without end. The parser's work grows with the open elements at every
// tag and it kept a copy of them for every error: 20,000 unclosed DIVs (100 KB) took
// gigabytes. Such a page is read up to the tag that would nest too deep, with a note.
TEST(Document, HostileNestingIsReadToABoundWithANote) {
    const std::pair<const char*, std::string> pages[] = {
        {"unclosed divs", repeat(20000, [](int) { return "<div>"; })},
        {"ends of elements that are not open", repeat(20000, [](int) { return "<div></x>"; })},
        {"formatting opened again at every text", repeat(2000, [](int i) {
             // The ids have to differ: HTML parsing keeps at most three identical formatting
             // elements to be opened again, so equal tags would not pile up. With different ids
             // that limit does not apply.
             return "<div><b id=" + std::to_string(i) + "><i id=" + std::to_string(i) + ">t</div>x";
         })},
        {"cells outside a table", repeat(5000, [](int i) { return "<td><u id=" + std::to_string(i) + "></td>t"; })},
        {"nested tables", repeat(5000, [](int) { return "<table><td>"; })},
        {"cells of closed tables", repeat(5000, [](int) { return "<table><td></table><span><td>"; })},
        {"rows around foreign elements", repeat(5000, [](int) { return "<table><div><td>"; })},
        {"svg", "<svg>" + repeat(20000, [](int) { return "<g>"; })},
    };
    for (const auto& [what, body] : pages) {
        SCOPED_TRACE(what);
        LogCapture log;
        long before = peakKb();
        auto doc = Document::parse("<p id=first>kept</p>" + body, "http://shop.test/deep.htm");
        EXPECT_LT(peakKb() - before, 100 * 1024) << "kilobytes";
        ASSERT_NE(doc->getElementById("first"), nullptr);
        EXPECT_LE(depthOf(doc->documentElement()), web::maxNesting + 4); // with HTML, BODY, TBODY and TR
        // The lower limit catches a parser that gives up early: more than half of the allowed
        // depth has to be reached.
        EXPECT_GT(depthOf(doc->documentElement()), web::maxNesting / 2);
        // One note for the whole page, however many tags follow the one that went too deep.
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_NE(log.seen[0].find("deep.htm: elements nested deeper than 512 levels"), std::string::npos) << log.seen[0];
        EXPECT_NO_THROW(doc->body()->innerHTML());
    }
}

// Pages where the parser drops tags that open elements elsewhere, or opens elements
// where tags are dropped elsewhere: inside a select only options (and the tags that end
// the select) count, a select ended inside a table cell stays ended, in svg every tag
// nests (a cell or a select too), a link ends the one before it before the formatting
// opens again, an ended form still holds what it held, forms in a template nest, and
// the end of an unknown element ends the nearest unknown one of any name.
TEST(Document, NestingIsCountedAsTheParserReadsIt) {
    const std::pair<const char*, std::string> pages[] = {
        {"framesets in framesets", repeat(5000, [](int) { return "<frameset>"; })},
        {"an input after a select ended in a dropped cell",
         repeat(20, [](int) { return "<select><table><td><select>" + repeat(100, [](int) { return "<div>"; }) + "<input>"; })},
        {"plaintext in a select", "<select><plaintext></select>" + repeat(5000, [](int) { return "<div>"; })},
        {"style in a select", "<select><style></select>" + repeat(5000, [](int) { return "<div>"; })},
        {"title in a select", "<select><title></select>" + repeat(5000, [](int) { return "<div>"; }) + "</title>"},
        {"xmp in a select", "<select><xmp></select>" + repeat(5000, [](int) { return "<div>"; })},
        {"cells in svg", "<svg>" + repeat(2000, [](int) { return "<th>"; })},
        {"selects in svg", "<svg>" + repeat(2000, [](int) { return "<select><x>"; })},
        {"links in links", repeat(2000, [](int) { return "<a><b><b>"; })},
        {"ends of forms", repeat(2000, [](int) { return "<form><span></form>"; })},
        {"forms in a template", "<template>" + repeat(2000, [](int) { return "<form>"; })},
        {"ends of other unknown elements", repeat(2000, [](int) { return "<x><y></x>"; })},
    };
    for (const auto& [what, page] : pages) {
        SCOPED_TRACE(what);
        // Cut before the parser, which then has no deeper page to read.
        EXPECT_NE(web::nestingCut(page, web::maxNesting), std::string_view::npos);
        LogCapture log;
        auto doc = Document::parse(page, "http://shop.test/deep.htm");
        EXPECT_LE(depthOf(doc->documentElement()), web::maxNesting + 4);
        EXPECT_GT(depthOf(doc->documentElement()), web::maxNesting / 2);
        ASSERT_EQ(log.seen.size(), 1u);
        EXPECT_NE(log.seen[0].find("elements nested deeper than 512 levels"), std::string::npos) << log.seen[0];
    }
}

// What real pages do many times over without nesting deep is read whole, without a note.
TEST(Document, WidePagesAreReadWhole) {
    const std::pair<const char*, std::string> pages[] = {
        {"unclosed paragraphs with a font", repeat(3000, [](int) { return "<p><font color=red>t"; })},
        {"rows with unclosed cells and fonts",
         "<table>" + repeat(3000, [](int) { return "<tr><td><font size=2>a<td><b>b"; }) + "</table>"},
        {"list items and options", "<ul>" + repeat(3000, [](int) { return "<li><a href=x>t"; }) + "</ul><select>" +
                                       repeat(3000, [](int) { return "<option>o"; }) + "</select>"},
        {"selects in cells", "<table>" + repeat(3000, [](int) { return "<tr><td><select name=s><option>1<option>2</select><b>x"; }) + "</table>"},
        {"closed elements", repeat(5000, [](int) { return "<div><span><b>t</b></span></div>"; })},
        {"scripts and comments", repeat(3000, [](int) { return "<script>if (a<b) document.write('<div>')</script><!-- <div> -->"; })},
    };
    for (const auto& [what, body] : pages) {
        SCOPED_TRACE(what);
        LogCapture log;
        auto doc = Document::parse(body + "<p id=last>end</p>", "http://shop.test/wide.htm");
        EXPECT_NE(doc->getElementById("last"), nullptr);
        EXPECT_TRUE(log.seen.empty()) << log.seen[0];
    }
}

} // namespace
