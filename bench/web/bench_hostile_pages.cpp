// Parses pages that nest without end (unclosed DIVs, formatting opened again, cells of
// closed tables) against a baseline measured in the same run: a page of the same size
// whose elements are all closed. Prints the time of each and its ratio to the baseline;
// a bounded parse stays within a small factor of it.
#include "platform/web/document.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

std::string repeatTo(std::size_t bytes, const std::function<std::string(int)>& piece) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) out += piece(i);
    return out;
}

// The best of a few runs, in milliseconds.
double timeParse(const std::string& page) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto doc = web::Document::parse(page, "http://bench.test/", true);
        auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

} // namespace

int main() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (std::size_t size : {std::size_t(100) << 10, std::size_t(1) << 20, web::maxDocumentBytes}) {
        const double base = timeParse(repeatTo(size, [](int) { return "<div><span>t</span></div>"; }));
        std::printf("%zu KB page: closed elements %.1f ms (baseline)\n", size >> 10, base);
        const std::pair<const char*, std::string> pages[] = {
            {"unclosed divs", repeatTo(size, [](int) { return "<div>"; })},
            {"formatting opened again",
             repeatTo(size, [](int i) { return "<div><b id=" + std::to_string(i) + ">t</div>x"; })},
            {"cells of closed tables", repeatTo(size, [](int) { return "<table><td></table><span><td>"; })},
            // Just within the bound: every later tag is read 500 levels deep.
            {"500 levels, then closed", repeatTo(2500, [](int) { return "<div>"; }) +
                                            repeatTo(size - 2500, [](int) { return "<div><span>t</span></div>"; })},
        };
        for (const auto& [what, page] : pages) {
            const double t = timeParse(page);
            std::printf("  %-26s %8.1f ms  %5.2fx\n", what, t, t / base);
        }
    }
}
