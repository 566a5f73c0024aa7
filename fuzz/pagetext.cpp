// The page-reading functions: any bytes as a page, read with markers taken from it,
// turned into plain text, and searched for flags and numbers.
#include "webpages/pagetext.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    // Markers cut from the page itself, so that they occur.
    std::size_t third = size / 3;
    std::string_view anchor = page.substr(0, size % 4), begin = page.substr(third, size % 3 + 1),
                     end = page.substr(2 * third, size % 2 + 1);
    (void)webpages::midstr(page, anchor, begin, end);
    (void)webpages::midhtml(page, "", begin, end);
    (void)webpages::getcount(page, begin);
    (void)webpages::getqb(page);
    (void)webpages::nzyb(page.substr(0, 24));
    (void)webpages::nzfloat(page.substr(0, 24));
    (void)webpages::isInt64Text(page.substr(0, 24));
    (void)webpages::HtmlToTxt(page);
    (void)webpages::linkTarget(page.substr(0, 200));
    return 0;
}
