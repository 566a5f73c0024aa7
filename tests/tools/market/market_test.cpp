#include "market/market.h"
#include "market/shop.h"

#include "platform/http/cookies.h"
#include "platform/http/fetch.h"
#include "platform/text/text.h"
#include "webpages/fetchers.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include "hostfixture.h"
#include "marketfixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace webpages;

namespace {

class MarketTest : public MarketFixture {
protected:
    market::Market& m = market;
};

TEST_F(MarketTest, PagesNeedASessionAndLoginReturnsToTheTarget) {
    m.setData(market::DataSet::sample());
    std::string url;
    http::fetch(http::Request{soldItemsPageUrl(true)}, nullptr);
    auto r = http::fetch(http::Request{soldItemsPageUrl(true)}, nullptr);
    // Without a session the sold-items address ends on the login form, which keeps the wanted page
    // in redirectURL.
    EXPECT_TRUE(text::contains(r.finalUrl, "/login.jhtml?redirectURL="));
    EXPECT_FALSE(text::contains(r.finalUrl, "ssl=false"));

    // The login form carries the target whole, query and all.
    std::string form = DownloadFile(loginPageUrl(LoginKind::automatic, soldItemsPageUrl(true)));
    // The target has a query of its own. Had it been cut at the first ampersand or left escaped,
    // the value read here would differ from the address asked for.
    EXPECT_EQ(midstr(form, "name=\"redirectURL\"", "value=\"", "\""), soldItemsPageUrl(true));

    std::string page = m.logIn("seller", "secret", soldItemsPageUrl(true), &url);
    EXPECT_EQ(url, soldItemsPageUrl(true));
    EXPECT_EQ(getcount(page, "class=\"order-hd\""), 3);
    // The last logged request carries the nick, so the session cookie reached the server along
    // with the page request and not just with the login form.
    EXPECT_EQ(m.requests().back().nick, "seller");
}

// On request the last page of a list still carries "下一页", and a session ends after a
// number of list pages: the next one leads to the login page, which leads back to it.
TEST_F(MarketTest, LastPageNextAnchorAndSessionsEndingAfterListPages) {
    using Next = market::DataSet::LastPageNext;
    market::DataSet d = market::shopWithOrders(20, "2024-03-01");
    d.sessionListPages = 2;
    const std::string page2 = soldItemsPageUrl(false) + "&page=2";
    const std::string page2Href = "/trade/itemlist/list_sold_items.htm?page=2";
    struct Case {
        Next next;
        std::string anchor; // the last page's "下一页" link, empty: none
    } cases[] = {{Next::none, ""}, {Next::disabled, "javascript:void(0)"}, {Next::samePage, page2Href}};
    for (const Case& c : cases) {
        d.lastPageNext = c.next;
        m.setData(d);
        http::clearCookies();
        m.logIn("seller", "secret", "");
        const std::string last = DownloadFile(page2);
        EXPECT_EQ(getcount(last, "class=\"order-hd\""), 5);
        const std::string pager = last.substr(last.find("class=\"pager\""));
        EXPECT_EQ(text::contains(pager, "下一页"_gbk), !c.anchor.empty());
        if (!c.anchor.empty()) {
            EXPECT_TRUE(text::contains(pager, "<a href=\"" + c.anchor + "\"")) << pager;
        }
    }
    // Two list pages served, the third ends the session; a detail page is no list page.
    DownloadFile(soldItemsPageUrl(false));
    auto r = http::fetch(http::Request{page2}, nullptr);
    EXPECT_TRUE(text::contains(r.finalUrl, "/login.jhtml?redirectURL=")) << r.finalUrl;
    EXPECT_EQ(m.requests().back().nick, "");
    EXPECT_TRUE(text::contains(DownloadFile(tradeDetailPageUrl("3000000001")), "用户登录"_gbk)); // ended for good
    std::string url;
    m.logIn("seller", "secret", page2, &url);
    EXPECT_EQ(url, page2);
    EXPECT_EQ(m.requests().back().nick, "seller");
}

TEST_F(MarketTest, RefusedLoginsAskForACheckCodeInTheEnd) {
    m.setData(market::DataSet::sample());
    std::string url;
    std::string page = m.logIn("seller", "bad", accountSecurityPageUrl(), &url);
    EXPECT_TRUE(text::contains(url, "/login.jhtml"));
    EXPECT_EQ(midstr(page, "<p class=\"error\"", ">", "<"), "您输入的密码和账户名不匹配，请重新输入。"_gbk);
    m.logIn("seller", "bad", accountSecurityPageUrl());
    // This is the third refusal in a row: the first one answers with the wrong-password text, this
    // one asks for a check code.
    page = m.logIn("seller", "bad", accountSecurityPageUrl());
    EXPECT_TRUE(text::contains(midstr(page, "<p class=\"error\"", ">", "<"), "校验码"_gbk));
    // Earlier refusals don't shut the account out for good: the right password still leads to the
    // target page.
    page = m.logIn("seller", "secret", accountSecurityPageUrl(), &url);
    EXPECT_EQ(url, accountSecurityPageUrl());
    EXPECT_EQ(midstr(page, "class=\"user-nick\"", ">", "<"), "seller");
}

TEST_F(MarketTest, TradeDetailCarriesTheMarkersOfEveryField) {
    market::DataSet d = market::DataSet::sample();
    // This refers into the local d, so the edits below must come before setData, and adding orders
    // to d in between could leave the reference dangling.
    market::Order& o = d.orders[0];
    o.sellerMemo = "先发"_gbk;
    o.buyerMessage = "快点"_gbk;
    o.postFee = "8.00";
    o.trackingNumber = "YT123";
    o.items[0].discount = "卖家优惠 5 元"_gbk;
    market::Item refunded;
    refunded.title = "第二件"_gbk;
    refunded.status = "退款中"_gbk;
    refunded.refund = "3.50";
    o.items.push_back(refunded);
    m.setData(d);
    m.logIn("seller", "secret", "");
    std::string p = DownloadFile(tradeDetailPageUrl(o.id));
    EXPECT_EQ(midstr(p, "昵称："_gbk, "class=\"nickname\">", "<"), "buyer1");
    EXPECT_EQ(midstr(p, "付款时间："_gbk, "class=\"pay-time\">", "</span>"), o.payTime);
    EXPECT_EQ(midstr(p, "<div class=\"bz\"", ">", "</div>"), "备注：先发"_gbk);
    EXPECT_EQ(midstr(p, "当前订单状态："_gbk, "class=\"wait\">", "</span>"), "买家已付款"_gbk);
    EXPECT_EQ(midstr(p, "运单号："_gbk, "<td>", "<"), "YT123");
    // 27 is the length of the marker in GBK bytes: 15 for the opening tag, 8 for four two-byte
    // characters and 4 for the closing tag. In UTF-8 the characters would take 12 bytes and the
    // offset would be wrong.
    std::string info = text::trim(p.substr(p.find("<a name=\"tab0\">订单信息</a>"_gbk) + 27));
    EXPECT_EQ(midstr(info, "收货地址："_gbk, "<td>", "</td>"),
              "张三，13800000000，010-12345678，北京 北京市 海淀区 中关村大街1号，100080"_gbk);
    EXPECT_EQ(midstr(p, "买家留言："_gbk, "<td>", "</td"), "快点"_gbk);
    // The page shows the fee as "8.00"; nzfloat drops the idle decimals, so the comparison is with
    // "8".
    EXPECT_EQ(nzfloat(midstr(p, "td class=\"post-fee\"", "<span>", "</span>")), "8");
    // Items, as the reader cuts them.
    std::string part = info.substr(info.find("<tr class=\"order-item\">") + 23);
    // The cut starts right behind the target attribute, so its first character is the ">" that
    // closes the tag; substr(1) drops it.
    EXPECT_EQ(midstr(part, "<div class=\"desc\">", "target=\"_blank\"", "</a>").substr(1), "测试宝贝1"_gbk);
    EXPECT_EQ(nzfloat(midstr(part, "<div class=\"desc\">", "class=\"price\">", "<")), "10");
    EXPECT_EQ(midstr(part, "class=\"desc\">", "class=\"discount\">", "</td>"), "卖家优惠 5 元"_gbk);
    std::string itemUrl = midhtml(part, "class=\"pic s50\">", "href=\"", "\"");
    EXPECT_EQ(downhpid(itemUrl), o.items[0].goodsId);
    // Since part begins behind the first row's tag, the next match is the second item. The 23
    // skipped bytes are the length of the row tag itself.
    std::string part2 = part.substr(part.find("<tr class=\"order-item\">") + 23);
    EXPECT_TRUE(text::contains(midstr(part2, "<div class=\"desc\">", "class=\"status\">", "</td>"), "退款"_gbk));
    std::string refundUrl = midhtml(part2, "<td class=\"status\">", "href=\"", "\"");
    EXPECT_EQ(midstr(DownloadFile(refundUrl), "退还给买家的金额："_gbk, "<em>", "</em>"), "3.50");
    // The memo page's checked flag.
    std::string memo = DownloadFile(sellerMemoPageUrl(o.id));
    // The flag number sits in the image name, so "op_memo_0.png" gives "0." with the dot still
    // attached. The two blanks before "checked" belong to the marker and must stay in the page.
    EXPECT_EQ(midhtml(memo, "name=\"flag\"  checked", "op_memo_", "png"), "0.");
}

TEST_F(MarketTest, SupplierDetailAndGoodsPages) {
    market::DataSet d = market::DataSet::sample();
    market::Order s;
    s.id = "3000000001";
    s.distribution = true;
    s.distributor = "小店"_gbk;
    s.mobile = "13900000000";
    s.phone = "0571-1234567";
    s.items.push_back({});
    s.items[0].title = "分销品"_gbk;
    s.items[0].merchantCode = "FX1";
    d.orders.push_back(s);
    const std::vector<market::Goods> more = market::numberedGoods(21, 50000000000LL, "货", "C");
    d.goods.insert(d.goods.end(), more.begin(), more.end());
    m.setData(d);
    m.logIn("seller", "secret", "");
    std::string p = DownloadFile(supplierOrderDetailPageUrl(s.id));
    EXPECT_EQ(midstr(p, "订单编号："_gbk, "</th>", "</td>"), s.id);
    EXPECT_EQ(midstr(p, "分销商商名称："_gbk, "<em>", "</em>"), "小店"_gbk);
    std::string part = text::trim(p.substr(p.find("<span>采购单信息</span>"_gbk) + 23));
    EXPECT_EQ(midstr(part, "联系电话："_gbk, "<td>", "</td>"), "13900000000 0571-1234567");
    EXPECT_EQ(midstr(part, "<td class=\"cell-log\"", ">", "</td>"), "没有留言"_gbk);
    std::string item = part.substr(part.find("<li class=\"pic\">") + 16);
    EXPECT_EQ(midstr(item, "<li class=\"desc\">", "title=\"", "\""), "分销品"_gbk);
    EXPECT_EQ(midstr(item, "<li class=\"desc\">", "商家编码："_gbk, "</span>"), "FX1");
    EXPECT_EQ(midstr(item, "<span class=\"ex-weaken-gray\">", "快递:"_gbk, "</span>"), "0.00"); // in the item's block

    // 24 goods: 20 on the first page, 4 on the second.
    std::string g1 = DownloadFileGoods(goodsOnSaleFetchUrl("", "", 1), "");
    EXPECT_EQ(text::toIntDef(midhtml(g1, "page-nav", "共有"_gbk, "条"_gbk), 0), 24);
    EXPECT_EQ(getcount(g1, "name=\"selectedIds\""), 20);
    EXPECT_EQ(getcount(DownloadFileGoods(goodsOnSaleFetchUrl("", "", 2), ""), "name=\"selectedIds\""), 4);
    std::string block = g1.substr(g1.find("name=\"selectedIds\""));
    std::string id = midstr(block, "name=\"selectedIds\"", "\"", "\"");
    std::string label = midstr(block, "for=\"selectedIds\"", "\"", "\"");
    EXPECT_EQ(label, id);
    std::string text = midstr(block, "selectedIds:" + label, ">", "</label>");
    EXPECT_EQ(midstr(text + "#@", "商家编码"_gbk, "："_gbk, "#@"), "MC1");
    EXPECT_EQ(midstr(block, "target=_blank", "title=\"", "\""), "测试宝贝1"_gbk);
    EXPECT_EQ(midstr(block, "class=\"price-now\"", ">", "</span>"), "10.00");
    // The item edit page's head up to "宝贝数量：" holds the article number.
    std::string head = downsource(itemEditPageUrl(id), "宝贝数量："_gbk);
    EXPECT_LE(head.size(), 2048u);
    EXPECT_EQ(midstr(head, "货号："_gbk, "value=\"", "\""), "HH1");
    EXPECT_EQ(getcount(DownloadFileGoods(goodsOnSaleFetchUrl("C20", "", 1), ""), "name=\"selectedIds\""), 1);
}

TEST_F(MarketTest, ItemAndRefundPagesOnHostsOfTheirOwn) {
    market::DataSet d = market::DataSet::sample();
    d.ownItemHosts = true;
    market::Item refunded;
    refunded.title = "退掉"_gbk;
    refunded.status = "退款成功"_gbk;
    refunded.refund = "3.50";
    d.orders[0].items.push_back(refunded);
    m.setData(d);
    m.logIn("seller", "secret", "");
    const std::string p = DownloadFile(tradeDetailPageUrl(d.orders[0].id));
    const std::string itemUrl = midhtml(p, "class=\"pic s50\">", "href=\"", "\"");
    const std::string second = p.substr(p.rfind("<tr class=\"order-item\">"));
    const std::string refundUrl = midhtml(second, "<td class=\"status\">", "href=\"", "\"");
    EXPECT_EQ(itemUrl, "http://" + m.itemHost() + "/item.htm?id=" + d.orders[0].items[0].goodsId);
    EXPECT_TRUE(text::startsWith(refundUrl, "http://" + m.refundHost() + "/refund/detail.htm?")) << refundUrl;
    EXPECT_EQ(downhpid(itemUrl), d.orders[0].items[0].goodsId);
    EXPECT_EQ(midstr(DownloadFile(refundUrl), "退还给买家的金额："_gbk, "<em>", "</em>"), "3.50");
    // Each host serves its own pages only; the session cookie stays with its host.
    const std::string path = itemUrl.substr(itemUrl.find("/item.htm"));
    EXPECT_EQ(http::fetch(http::Request{"http://" + m.host() + path}, nullptr).status, 404);
    EXPECT_EQ(http::fetch(http::Request{"http://" + m.itemHost() + "/trade/detail/trade_item_detail.htm"}, nullptr).status, 404);
    const auto refunds = m.requestsTo("/refund/detail.htm");
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds[0].host, m.refundHost());
    EXPECT_EQ(refunds[0].nick, "");
}

TEST_F(MarketTest, LogisticsStatusLeadsToConsignmentOrStays) {
    market::DataSet d = market::DataSet::sample();
    d.orders[1].shipped = true;
    d.orders[1].trackingNumber = "SF1";
    m.setData(d);
    m.logIn("seller", "secret", "");
    std::string url;
    // Follows the redirects and keeps just the address where they end. The name is allowed, as
    // final is a keyword in C++ in certain places only.
    auto final = [&](const std::string& u) { return http::fetch(http::Request{u}, nullptr).finalUrl; };
    EXPECT_TRUE(text::contains(final(logisticsStatusPageUrl(d.orders[0].id)), "consign.htm"));
    // An unknown order isn't redirected; the unshipped order above goes to the consignment page
    // instead.
    EXPECT_TRUE(text::contains(final(logisticsStatusPageUrl("999")), "logistics_status.htm"));
    std::string shipped = DownloadFile(logisticsStatusPageUrl(d.orders[1].id));
    EXPECT_TRUE(text::contains(shipped, "物流编号："_gbk));
    // All three visits count, including the one that was redirected away.
    EXPECT_EQ(m.requestsTo("logistics_status.htm").size(), 3u);
}

// The program's command line: --help and a wrong argument say how to call it and end
// without serving (a server would keep the command from ending before its time-out).
TEST(MarketProgram, HelpAndWrongArgumentsEndWithoutServing) {
    struct Case {
        const char* args;
        int code;
    } cases[] = {{"--help", 0}, {"-h", 0}, {"--bogus", 2}, {"80x", 2}, {"70000", 2}, {"0 --orders", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = runCommand("timeout 10 " + buildPath("tools/market/market") + " " + c.args + " 2>&1");
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find("usage: market [port] [--orders N] [--log FILE]"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("listening on"), std::string::npos) << r.out;
    }
}

} // namespace
