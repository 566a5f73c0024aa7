// The page kinds of the context menu over small pages in the old browser's
// serialisation (upper-case tags, unquoted simple attribute values).
#include "getddh.h"

#include "platform/text/text.h"
#include "webpages/pagetext.h"

#include <gtest/gtest.h>

namespace {

using dovrel::ListedOrder;

// The tables are written in UTF-8 while getddh works on GBK text, so page texts and expected names
// pass through here.
std::string g(const std::string& utf8) { return text::fromUtf8(utf8); }

// One block of the sold-orders list.
std::string soldBlock(const std::string& id, bool ticked, int flag) {
    // The order number stands in the tick box value and again in the visible text. The digit in
    // the image name carries the flag; in the cases below 0 is 灰旗, 1 红旗, 2 黄旗 and 4 蓝旗.
    return "<TBODY class=order-hd><TR><TD><INPUT type=checkbox " + std::string(ticked ? "CHECKED " : "") +
           "value=" + id + " name=biz_order_id> <SPAN class=order-number>订单号：" + id +
           "</SPAN><IMG src=\"http://img/op_memo_" + std::to_string(flag) +
           ".png\"></TD></TR></TBODY><TBODY class=order-bd><TR><TD class=sub-title>子订单list</TD></TR></TBODY>\r\n";
}

std::string distributionBlock(const std::string& id, bool ticked) {
    // The flag image is fixed at 3, so the distribution list cases expect 绿旗 for each order.
    return "<DIV class=dis><SPAN><INPUT type=checkbox " + std::string(ticked ? "CHECKED " : "") + "value=" + id +
           " name=orderId></SPAN><IMG src=\"op_memo_3.png\"></DIV>\r\n";
}

std::string newerBlock(const std::string& id, bool ticked, const std::string& label) {
    // The class value is quoted because it contains a space. An empty label leaves the first link
    // out, giving a block with the details link alone, which still counts as downloadable.
    return "<TBODY class=\"trigger J_Trigger\"><TR><TD><INPUT type=checkbox " + std::string(ticked ? "CHECKED " : "") +
           "value=" + id + " name=orderId> <SPAN class=order-number>订单编号：" + id + "</SPAN></TD><TD>" +
           (label.empty() ? "" : "<A href=\"#\">" + label + "</A>") + "<A href=\"#\">详情</A></TD></TR></TBODY>\r\n";
}

struct Case {
    const char* name;
    std::string address;
    std::string html; // UTF-8
    // With this off, the flag image is ignored and the colour stays empty.
    bool xzqb;
    // The number of orders appended. 0 means the page yielded no order at all; -1 means a list had
    // orders but none that was ticked and could be taken.
    int result;
    std::vector<ListedOrder> orders; // UTF-8 texts
};

TEST(Getddh, PageKindTable) {
    const std::string host = "https://trade.example/trade/";
    const std::vector<Case> cases{
        {"three ticked of four", host + "list_sold_items.htm?x=1",
         soldBlock("1001", true, 1) + soldBlock("1002", false, 2) + soldBlock("1003", true, 2) + soldBlock("1004", true, 0),
         true, 3,
         {{"1001", "红旗", ""}, {"1003", "黄旗", ""}, {"1004", "灰旗", ""}}},
        {"flag colours off", host + "list_sold_items.htm", soldBlock("1001", true, 1), false, 1, {{"1001", "", ""}}},
        {"none ticked", host + "list_sold_items.htm", soldBlock("1001", false, 1) + soldBlock("1002", false, 1), true, -1, {}},
        // The tick of the next block is not this block's: reads end at the next marker.
        {"tick bounded to its block", host + "list_sold_items.htm",
         "<TBODY class=order-hd><TR><TD><INPUT type=checkbox value=1001 name=biz_order_id></TD></TR></TBODY>" +
             soldBlock("1002", true, 4),
         true, 1, {{"1002", "蓝旗", ""}}},
        {"distribution list", host + "order_list.htm?page=2", distributionBlock("2001", true) + distributionBlock("2002", false) + distributionBlock("2003", true),
         true, 2, {{"2001", "绿旗", "分销"}, {"2003", "绿旗", "分销"}}},
        {"distribution list none ticked", host + "order_list.htm", distributionBlock("2001", false), true, -1, {}},
        {"distribution detail", host + "order_detail.htm?orderId=123", "<DIV>no number here</DIV>", true, 1,
         {{"123", "", "分销"}}},
        // A single-order page without its number still lists its one order.
        {"distribution detail without id", host + "order_detail.htm", "<DIV></DIV>", true, 1, {{"", "", "分销"}}},
        {"newer list, re-ship skipped", host + "order_list_new.htm",
         newerBlock("3001", true, "发货") + newerBlock("3002", true, "重新发货") + newerBlock("3003", false, "发货") +
             newerBlock("3004", true, ""),
         true, 2, {{"3001", "", ""}, {"3004", "", ""}}},
        {"newer list, only re-ship ticked", host + "order_list_new.htm", newerBlock("3002", true, "重新发货"), true, -1, {}},
        {"consignment", host + "consign.htm?id=9", "<SPAN class=order-number>订单编号：4001</SPAN>", true, 1, {{"4001", "", ""}}},
        {"consignment without number", host + "consign.htm", "<SPAN class=order-number></SPAN>", true, 1, {{"", "", ""}}},
        {"batch consignment", host + "batch_consign.htm",
         "<DIV><SPAN class=order-number>订单编号：5001</SPAN></DIV><DIV><SPAN class=order-number>订单编号：5002</SPAN></DIV>",
         true, 2, {{"5001", "", ""}, {"5002", "", ""}}},
        {"batch consignment without numbers", host + "batch_consign.htm",
         "<DIV>nothing</DIV><SPAN class=order-number></SPAN>", true, 0, {}},
        {"newer detail", host + "order_detail_new.htm?bizOrderId=6001", "<P><SPAN class=order-number>订单编号：6001</SPAN></P>",
         true, 1, {{"6001", "", ""}}},
        {"trade detail", host + "trade_item_detail.htm?bizOrderId=7001",
         "<DIV class=order-info-hd>订单编号：<SPAN class=order-num>7001</SPAN></DIV>", true, 1, {{"7001", "", ""}}},
        {"trade detail without number", host + "trade_item_detail.htm", "<DIV>none</DIV>", true, 1, {{"", "", ""}}},
        {"unknown page", "https://www.example/index.htm", soldBlock("1001", true, 1), true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListedOrder> list{{"kept", "", ""}};
        EXPECT_EQ(dovrel::getddh(c.address, g(c.html), list, c.xzqb), c.result);
        ASSERT_EQ(list.size(), c.orders.size() + 1);
        EXPECT_EQ(list[0].orderNumber, "kept"); // appended, never replaced
        for (std::size_t i = 0; i < c.orders.size(); ++i) {
            EXPECT_EQ(list[i + 1].orderNumber, c.orders[i].orderNumber);
            EXPECT_EQ(list[i + 1].flagColour, g(c.orders[i].flagColour));
            EXPECT_EQ(list[i + 1].orderKind, g(c.orders[i].orderKind));
        }
    }
}

TEST(Getddh, KindsFollowTheFirstFragment) {
    using dovrel::PageKind;
    EXPECT_EQ(dovrel::pageKind("/order_list_new.htm?x"), PageKind::newOrderList);
    EXPECT_EQ(dovrel::pageKind("/order_detail_new.htm"), PageKind::newOrderDetail);
    EXPECT_EQ(dovrel::pageKind("/batch_consign.htm"), PageKind::batchConsign);
    EXPECT_EQ(dovrel::pageKind("/x/list_sold_items.htm?r=/order_list.htm"), PageKind::soldItems);
    EXPECT_EQ(dovrel::pageKind(""), PageKind::unknown);
    EXPECT_EQ(webpages::listBlocks("aXbXc", "X"), (std::vector<std::string_view>{"Xb", "Xc"}));
    EXPECT_TRUE(webpages::listBlocks("abc", "").empty());
}

} // namespace
