// The order list's page reading: any bytes as a list page, built as the browser builds
// it and read from its body's serialisation block by block, with either list's marker,
// and the raw bytes with a marker from the first line.
#include "crawler.h"
#include "platform/web/document.h"
#include "webpages/pagetext.h"

#include "input.h"
#include "quietlog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page = fuzzinput::bytes(data, size);
    auto doc = web::Document::parse(page, "http://trade.test/trade/itemlist/list_sold_items.htm", false);
    const std::string body = doc->body() ? doc->body()->innerHTML() : std::string();
    for (const char* marker : {"class=order-hd", "class=dis"}) {
        for (const dovrel::ListEntry& e : dovrel::readListBlocks(body, marker))
            if (e.orderNumber.empty() || e.orderNumber.find('<') != std::string::npos) __builtin_trap();
        (void)webpages::getcount(body, marker);
    }
    std::string_view rest = page;
    std::string_view marker = fuzzinput::takeLine(rest);
    if (!marker.empty())
        for (const dovrel::ListEntry& e : dovrel::readListBlocks(rest, marker))
            if (e.orderNumber.empty() || e.orderNumber.find('<') != std::string::npos) __builtin_trap();
    return 0;
}
