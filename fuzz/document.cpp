// The browser stand-in's document: any bytes as a page (GBK, or UTF-8 when the first
// byte is odd), walked, written out in the old browser's style, an element's inner HTML
// replaced by part of the input, and written out again. A page never nests deeper than
// the document's bound.
#include "platform/web/document.h"

#include "quietlog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {
int depthOf(const web::Element* root) {
    int deepest = 0;
    std::vector<std::pair<const web::Element*, int>> stack{{root, 1}};
    while (!stack.empty()) {
        auto [e, d] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, d);
        for (const web::Element* c : e->children()) stack.emplace_back(c, d + 1);
    }
    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    bool utf8 = size > 0 && (data[0] & 1);
    auto doc = web::Document::parse(page, "http://shop.test/a/b.htm", utf8);
    // HTML, BODY and a table's implied TBODY and TR above the bound.
    if (depthOf(doc->documentElement()) > web::maxNesting + 4) std::abort();
    (void)doc->title();
    web::Element* body = doc->body();
    if (!body) std::abort();
    (void)body->innerHTML();
    (void)body->innerText();
    std::vector<web::Element*> all = doc->all();
    for (std::size_t i = 0; i < all.size() && i < 256; ++i) {
        web::Element* e = all[all.size() - 1 - i]; // the deepest last
        (void)e->getAttribute("value");
        (void)e->value();
        (void)e->selectedIndex();
        (void)e->form();
    }
    (void)doc->links();
    (void)doc->forms();
    if (!all.empty()) {
        web::Element* target = all[size % all.size()];
        target->setInnerHTML(page.substr(size / 2));
        (void)doc->documentElement()->outerHTML();
    }
    return 0;
}
