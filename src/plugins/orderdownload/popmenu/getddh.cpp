#include "getddh.h"

#include "platform/text/text.h"
#include "webpages/pagetext.h"

namespace dovrel {

namespace {

using webpages::midhtml;

struct Fragment {
    const char* text;
    PageKind kind;
};

// The first match wins. Each text includes the slash and the extension, so "/order_list.htm" does
// not match an address holding "/order_list_new.htm".
constexpr Fragment fragments[] = {
    {"/list_sold_items.htm", PageKind::soldItems},
    {"/order_list.htm", PageKind::supplierOrderList},
    {"/order_detail.htm", PageKind::supplierOrderDetail},
    {"/order_list_new.htm", PageKind::newOrderList},
    {"/consign.htm", PageKind::consign},
    {"/batch_consign.htm", PageKind::batchConsign},
    {"/order_detail_new.htm", PageKind::newOrderDetail},
    {"/trade_item_detail.htm", PageKind::tradeDetail},
};

const std::string& newListMarker() {
    static const std::string m = "class=\"trigger J_Trigger\"";
    return m;
}

// A newer-list block whose first label ending in "发货<" is "重新发货<" shows an order
// that is already shipped.
bool reshipBlock(std::string_view head) {
    const std::string& label = "发货<"_gbk;
    std::size_t p = text::findChar(head, label);
    if (p == std::string_view::npos) return false;
    // The cut ends right behind the first label, so a "重新发货<" further on in the block does not
    // count.
    return text::contains(head.substr(0, p + label.size()), "重新发货<"_gbk);
}

int listPage(std::string_view html, std::string_view marker, std::string_view begin, std::string_view end,
             std::string_view kind, bool xzqb, bool newer, std::vector<ListedOrder>& list) {
    int n = 0;
    for (std::string_view block : webpages::listBlocks(html, marker)) {
        std::string head = midhtml(block, marker, begin, end);
        if (!text::contains(head, "CHECKED")) continue;
        if (newer && reshipBlock(head)) continue;
        std::string number = newer ? webpages::midstr(head, "order-number", "订单编号："_gbk, "<")
                                   : midhtml(block, marker, "value=", " ");
        if (number.empty()) continue;
        std::string flag;
        if (xzqb && !newer) flag = webpages::getqb("op_memo_" + midhtml(block, marker, "op_memo_", "png") + "png");
        list.push_back({number, flag, std::string(kind)});
        ++n;
    }
    return n == 0 ? -1 : n;
}

// A single-order page lists its order also when it shows no number: that order's
// download then fails and is counted, so the user sees which page gave nothing.
int single(std::string number, std::string_view kind, std::vector<ListedOrder>& list) {
    list.push_back({std::move(number), {}, std::string(kind)});
    return 1;
}

} // namespace

PageKind pageKind(std::string_view address) {
    for (const Fragment& f : fragments)
        if (text::contains(address, f.text)) return f.kind;
    return PageKind::unknown;
}

int getddh(std::string_view address, std::string_view html, std::vector<ListedOrder>& list, bool xzqb) {
    const std::string& distribution = "分销"_gbk;
    const std::string& numberMarker = "订单编号："_gbk;
    switch (pageKind(address)) {
    case PageKind::soldItems:
        return listPage(html, "class=order-hd", ">", "子订单list"_gbk, {}, xzqb, false, list);
    case PageKind::supplierOrderList:
        return listPage(html, "class=dis", ">", "</SPAN>", distribution, xzqb, false, list);
    case PageKind::supplierOrderDetail:
        return single(midhtml(std::string(address) + "<", "orderId", "=", "<"), distribution, list);
    case PageKind::newOrderList:
        return listPage(html, newListMarker(), "=", "</TBODY>", {}, false, true, list);
    case PageKind::consign:
    case PageKind::newOrderDetail:
        return single(midhtml(html, "<SPAN class=order-number>", numberMarker, "<"), {}, list);
    case PageKind::batchConsign: {
        const std::string marker = "<SPAN class=order-number>";
        int n = 0;
        for (std::string_view block : webpages::listBlocks(html, marker)) {
            std::string number = midhtml(block, marker, numberMarker, "<");
            if (number.empty()) continue;
            n += single(std::move(number), {}, list);
        }
        return n;
    }
    case PageKind::tradeDetail:
        return single(midhtml(html, "class=order-num", ">", "<"), {}, list);
    case PageKind::unknown:
        break;
    }
    return 0;
}

} // namespace dovrel
