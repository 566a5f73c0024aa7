// The orders of a page that the browser's context menu hands over: the kind of page is
// taken from its address, list pages give their ticked orders block by block, the
// single-order pages their one order, the batch consignment page every order it shows.
// No window: the context-menu object puts the result into the download window's list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

struct ListedOrder {
    std::string orderNumber;
    std::string flagColour; // list pages with xzqb on: the colour of the block's flag image
    std::string orderKind;  // "分销" for the distribution pages
};

// The kinds of page, in the order their address fragments are tried.
enum class PageKind {
    soldItems,           // "/list_sold_items.htm"
    supplierOrderList,   // "/order_list.htm"
    supplierOrderDetail, // "/order_detail.htm"
    newOrderList,        // "/order_list_new.htm"
    consign,             // "/consign.htm"
    batchConsign,        // "/batch_consign.htm"
    newOrderDetail,      // "/order_detail_new.htm"
    tradeDetail,         // "/trade_item_detail.htm"
    unknown
};
PageKind pageKind(std::string_view address);

// Appends the orders of the page to list and returns how many it listed; -1 for a list
// page on which no order is ticked, 0 for a page of no known kind or a batch page without
// order numbers; a single-order page gives its one entry, its number empty when the page
// shows none. xzqb: whether list entries carry their flag colour.
int getddh(std::string_view address, std::string_view html, std::vector<ListedOrder>& list, bool xzqb);

} // namespace dovrel
