// The pages the browser's context menu hands over: any bytes as the body of each kind of
// page, with the address's tail taken from the input too.
#include "plugins/orderdownload/popmenu/getddh.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    static const char* const pages[] = {"/list_sold_items.htm", "/order_list.htm",     "/order_detail.htm?orderId=",
                                        "/order_list_new.htm",  "/consign.htm",        "/batch_consign.htm",
                                        "/order_detail_new.htm", "/trade_item_detail.htm", "/index.htm"};
    for (const char* page : pages) {
        std::vector<dovrel::ListedOrder> list;
        (void)dovrel::getddh(std::string("http://h") + page + std::string(html.substr(0, 16)), html, list, true);
    }
    return 0;
}
