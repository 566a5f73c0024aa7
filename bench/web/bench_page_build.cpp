// What the browser stand-in spends on a page on the window thread: the document's build
// (GBK to UTF-8, the nesting cut, the parse, the tree) and the serialisation of its body
// that the page readers take, for pages of seller lists up to 1 MB. The baseline is the
// HTML parser's own parse of the same bytes, measured in the same run; each step prints
// its time, its ratio to the baseline, and the whole its milliseconds per megabyte.
// With --once every step runs once on the 1 MB page (for a profiler).
#include "platform/text/text.h"
#include "platform/web/document.h"
#include "platform/web/nesting.h"

#include <QtGlobal>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

// A list page as the marketplace sends it (GBK): a search form, then blocks of orders
// with attributes, Chinese text, images and links, until the page has the size.
std::string listPage(std::size_t bytes) {
    std::string h = text::fromUtf8("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
                                   "<title>已卖出的宝贝</title><script>var a = 1 < 2;</script></head><body>"
                                   "<form id=\"queryConditionForm\" method=\"get\" action=\"/trade/list.htm\">"
                                   "<input type=\"text\" name=\"bizOrderDateBegin\" value=\"2024-03-01\">"
                                   "<select name=\"au\"><option value=\"0\">全部</option><option value=\"2\" selected>买家已付款</option></select>"
                                   "</form><table class=\"bought-table\">\r\n");
    const std::string block = text::fromUtf8(
        "<tbody class=\"order-hd\"><tr><td><input type=\"checkbox\" value=\"30123456%\" name=\"biz_order_id\"> "
        "<span class=\"order-number\">订单号：30123456%</span> <span class=\"nick\">买家&amp;小%</span> "
        "<img src=\"/img/op_memo_1.png\"><a href=\"/trade/detail.htm?id=30123456%&amp;x=1\" target=\"_blank\">详情</a>"
        "</td></tr></tbody>\r\n<tbody class=\"order-bd\"><tr><td class=\"sub-title\">子订单</td><td><font color=red>"
        "男装 春季新款 休闲裤&nbsp;黑色 XL</font></td><td>128.00</td><td>1</td></tr><tr><td colspan=4>买家已付款，"
        "等待卖家发货</td></tr></tbody>\r\n");
    for (int i = 0; h.size() < bytes; ++i) h += text::replaceAll(block, "%", std::to_string(i));
    return h + "</table></body></html>";
}

int runs = 7;

// The best of a few runs, in milliseconds.
double best(const std::function<void()>& run) {
    double t = 1e9;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        run();
        t = std::min(t, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const bool once = argc > 1 && std::string(argv[1]) == "--once";
    if (once) runs = 1;
    for (std::size_t size : {std::size_t(100) << 10, std::size_t(1) << 20}) {
        if (once && size < (std::size_t(1) << 20)) continue;
        const std::string page = listPage(size);
        const std::string utf8 = text::toUtf8(page);
        const double base = best([&] {
            GumboOptions o = kGumboDefaultOptions;
            o.max_errors = 0;
            gumbo_destroy_output(&o, gumbo_parse_with_options(&o, utf8.data(), utf8.size()));
        });
        std::printf("%zu KB list page: the parser alone %.1f ms (baseline)\n", page.size() >> 10, base);
        std::string body;
        const std::shared_ptr<web::Document> built = web::Document::parse(page, "http://bench.test/");
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"GBK to UTF-8", [&] { (void)text::toUtf8(page); }},
            {"nesting cut", [&] { (void)web::nestingCut(utf8, web::maxNesting); }},
            {"document", [&] { (void)web::Document::parse(page, "http://bench.test/"); }},
            {"body serialised", [&] { body = built->body()->innerHTML(); }},
            {"document and body", [&] { body = web::Document::parse(page, "http://bench.test/")->body()->innerHTML(); }},
        };
        double whole = 0;
        for (const auto& [what, run] : steps) {
            const double t = best(run);
            whole = t;
            std::printf("  %-20s %8.1f ms  %5.2fx\n", what, t, t / base);
        }
        std::printf("  document and body: %.0f ms a megabyte\n", whole * double(1 << 20) / double(page.size()));
    }
}
