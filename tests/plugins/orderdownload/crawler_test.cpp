#include "crawlfixture.h"

#include "webpages/accounts.h"

using dovrel::caption::finished;

namespace {

using Crawl = CrawlFixture;

TEST_F(Crawl, OnePageIsCountedAndDownloadedInOnePass) {
    shop(7);
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    const auto& m = crawler->model();
    EXPECT_EQ(m.total, 7);
    // Each order is worth 10 units of the bar, so 7 orders make 70.
    EXPECT_EQ(m.progressMax, 70);
    EXPECT_EQ(m.progressPos, 70);
    EXPECT_EQ(m.successes, 7);
    EXPECT_EQ(m.failures, 0);
    ASSERT_EQ(calls.size(), 7u);
    // Flags come from the list blocks: op_memo_0 gray, 1 red, ...
    EXPECT_EQ(calls[0][1], "灰旗"_gbk);
    EXPECT_EQ(calls[1][1], "红旗"_gbk);
    // The third argument is the order kind, which is empty for an ordinary order.
    EXPECT_EQ(calls[0][2], "");
    EXPECT_EQ(m.entries[3].state, "下载成功"_gbk);
    EXPECT_FALSE(m.loginPanelVisible);
    EXPECT_EQ(m.loggedInText, "旺旺帐号：“seller”已登录！"_gbk);
    // The automatic login posted once; the search carried the filters.
    EXPECT_EQ(market.requestsTo("/member/login.jhtml").size(), 2u); // the page and its post
    auto searches = market.requestsTo("list_sold_items.htm");
    ASSERT_GE(searches.size(), 2u);
    EXPECT_TRUE(text::contains(searches[1].query, "bizOrderDateBegin=2024-01-01")) << searches[1].query;
    // The typed account is remembered as the last one; the password is not (box unticked).
    settings::IniFile ini(webpages::accountsFile);
    EXPECT_EQ(ini.readString("system", "defaultname", ""), "seller");
    EXPECT_EQ(ini.readString("seller", "wwkl", "x"), "");
}

TEST_F(Crawl, WithoutFlagsTheEntriesComeFromTheOrderInputs) {
    // Written before the run starts. With this option off, the calls carry the bare order number
    // without a flag.
    settings::IniFile(orderdb::hostSettingsFile()).writeBool("system", "xzqb", false);
    shop(3);
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], (std::vector<std::string>{"3000000003", "", ""}));
}

TEST_F(Crawl, FourPagesVisitLastThenFirstThenFollowNextPage) {
    shop(54);
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    const auto& m = crawler->model();
    EXPECT_EQ(m.total, 54); // 9 + 3 x 15
    EXPECT_EQ(m.successes, 54);
    EXPECT_EQ(calls.size(), 54u);
    // The first 1 is the search result. Page 4 is opened to count its 9 orders, and with three
    // full pages of 15 that gives 54. Then pages 1 to 4 are walked for the download.
    EXPECT_EQ(listPagesVisited(), (std::vector<std::string>{"1", "4", "1", "2", "3", "4"}));
    std::vector<std::string> numbers = calledNumbers();
    // Sorted first, because std::unique finds only neighbouring duplicates.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end()); // each once
}

TEST_F(Crawl, ShowMorePageNumbersIsClickedBeforeCounting) {
    shop(100); // seven pages, five shown at first
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    auto lists = market.requestsTo("list_sold_items.htm");
    ASSERT_GE(lists.size(), 3u);
    EXPECT_FALSE(text::contains(lists[1].query, "more=1")); // the search result
    EXPECT_TRUE(text::contains(lists[2].query, "more=1"));  // the pager asked to show all
    EXPECT_FALSE(text::contains(lists[2].query, "page=7"));
    // Six full pages of 15 and a last one of 10. Counting from the five page numbers shown at
    // first would miss the last two pages.
    EXPECT_EQ(crawler->model().total, 100);
    EXPECT_EQ(calls.size(), 100u);
}

TEST_F(Crawl, ShowMorePageNumbersIsClickedOncePerPage) {
    // A pager that keeps offering the link cannot hold the run on one page.
    market::DataSet d = market::shopWithOrders(40, "2024-03-01");
    // The link is still offered after it was clicked, so its presence cannot serve as the sign
    // that a click is needed.
    d.moreLinkStays = true;
    market.setData(d);
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    EXPECT_EQ(crawler->model().successes, 40);
    size_t moreClicks = 0;
    for (const auto& r : market.requestsTo("list_sold_items.htm")) moreClicks += text::contains(r.query, "more=1");
    // 40 orders make 3 pages, which in the visiting order of the four-page test is 5 visits, so
    // the bound of 8 leaves some room.
    EXPECT_LE(moreClicks, 8u); // at most once per page visited
}

TEST_F(Crawl, ACountedRunEndsAtItsCountThoughTheListGrew) {
    // The pager says two pages; the marketplace has three by the time page 2 is read:
    // the run ends with the pass over page 2 and never asks for page 3.
    shop(20);
    bool grown = false;
    onDownload = [&](const std::string&) {
        if (grown) return;
        grown = true;
        market.setData(market::shopWithOrders(45, "2024-03-01"));
    };
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    EXPECT_EQ(crawler->model().successes, 30); // what the two pages listed
    EXPECT_EQ(listPagesVisited(), (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_EQ(crawler->model().progressPos, crawler->model().progressMax);
}

// A last page that still carries "下一页" ends the run by its count.
TEST_F(Crawl, LastPageWithANextPageAnchorCompletes) {
    using Next = market::DataSet::LastPageNext;
    for (Next next : {Next::disabled, Next::samePage}) {
        SCOPED_TRACE(int(next));
        market::DataSet d = market::shopWithOrders(20, "2024-03-01");
        d.lastPageNext = next;
        market.setData(d);
        market.clearRequests();
        calls.clear();
        http::clearCookies();
        crawler->model().buttonCaption = dovrel::caption::login();
        crawler->model().loginPanelVisible = true;
        ASSERT_TRUE(pressAndRun([&] { return finished(); }));
        EXPECT_EQ(crawler->model().successes, 20);
        EXPECT_EQ(calls.size(), 20u);
        EXPECT_EQ(listPagesVisited(), (std::vector<std::string>{"1", "2", "1", "2"}));
    }
}

// Where the count cannot end the run, a "下一页" page without a new order ends the list;
// a list shorter than its count ends when "下一页" leads nowhere. Either leaves a note.
TEST_F(Crawl, ListEndsWhereNextPageBringsNothingNew) {
    using Next = market::DataSet::LastPageNext;
    const std::string supplierForm =
        "<FORM id=queryForm name=queryForm><INPUT name=_fmt.q._0.bizorder value=\"\">"
        "<INPUT type=submit id=submitNameId class=small-btn value=搜索></FORM>"_gbk;
    market::DataSet d = market::shopWithOrders(20, "2024-03-01", 3000000001LL, 1); // all distribution orders
    d.lastPageNext = Next::samePage;
    market.setData(d);
    loggedIn();
    crawler->startAllPagesRun(supplierForm, webpages::supplierOrderListPageUrl());
    ASSERT_TRUE(runUntil([&] { return finished(); }, 30000));
    EXPECT_EQ(calls.size(), 20u);
    EXPECT_EQ(crawler->model().log.back(), "“下一页”没有新的订单，订单列表到此为止"_gbk);
    EXPECT_EQ(closes, 1);

    // Sold items counted 20, but the list has shrunk to one page by the time "下一页" is
    // asked for: the marketplace answers page 1 again.
    calls.clear();
    closes = 0;
    market.setData(market::shopWithOrders(20, "2024-03-01"));
    onDownload = [&](const std::string&) {
        if (calls.size() == 1) market.setData(market::shopWithOrders(15, "2024-03-01"));
    };
    crawler->model().launchMode = 0;
    crawler->model().buttonCaption = dovrel::caption::start();
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    EXPECT_EQ(calls.size(), 15u);
    EXPECT_EQ(crawler->model().log.back(), "“下一页”没有新的订单，订单列表到此为止"_gbk);
}

// A marketplace that ends the session in the middle of a run: the login page that follows
// a list page logs in again, once, and the run goes on where it was.
TEST_F(Crawl, SessionEndedDuringARunLogsInAgainOnce) {
    market::DataSet d = market::shopWithOrders(50, "2024-03-01");
    d.sessionListPages = 4; // search form, result, last page, first page; "下一页" ends it
    market.setData(d);
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    EXPECT_TRUE(win::shownMessages().empty()) << text::toUtf8(shownTexts().front());
    EXPECT_EQ(crawler->model().successes, 50);
    EXPECT_EQ(listPagesVisited(), (std::vector<std::string>{"1", "4", "1", "2", "2", "3", "4"}));
    size_t posts = 0;
    for (const auto& r : market.requestsTo("/member/login.jhtml")) posts += r.method == "POST";
    EXPECT_EQ(posts, 2u);

    // The password changed meanwhile: the second login is refused, once, without a loop.
    market.clearRequests();
    calls.clear();
    http::clearCookies();
    crawler->model().buttonCaption = dovrel::caption::login();
    crawler->model().loginPanelVisible = true;
    onDownload = [&](const std::string&) {
        if (calls.size() != 1) return;
        market::DataSet changed = market.data();
        changed.accounts[0].password = "changed";
        market.setData(changed);
    };
    ASSERT_TRUE(pressAndRun([&] { return !win::shownMessages().empty() && idle(); }));
    runUntil([] { return false; }, 300);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"帐号或密码错误，登录失败！"_gbk}));
    EXPECT_EQ(crawler->model().buttonCaption, dovrel::caption::login());
    EXPECT_TRUE(crawler->model().loginPanelVisible);
    posts = 0;
    for (const auto& r : market.requestsTo("/member/login.jhtml")) posts += r.method == "POST";
    EXPECT_EQ(posts, 2u);
    EXPECT_EQ(calls.size(), 15u); // the first page's orders; the rest wait
}

TEST_F(Crawl, RefusedLoginIsReportedOncePerPressUpToTheCheckCode) {
    shop(3);
    login.passwordBox = "wrong";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        win::clearShownMessages();
        ASSERT_TRUE(pressAndRun([&] { return !win::shownMessages().empty() && idle(); }));
        EXPECT_EQ(shownTexts(), (std::vector<std::string>{"帐号或密码错误，登录失败！"_gbk}));
        EXPECT_EQ(crawler->model().status, "登录失败！"_gbk); // no longer "counting the orders"
        EXPECT_EQ(crawler->model().buttonCaption, dovrel::caption::login());
        EXPECT_TRUE(crawler->model().loginPanelVisible);
        size_t posts = 0;
        for (const auto& r : market.requestsTo("/member/login.jhtml")) posts += r.method == "POST";
        EXPECT_EQ(posts, size_t(attempt)); // never submitted again by itself
    }
    // The third refusal asks for a check code.
    EXPECT_TRUE(text::contains(browser->LocationURL(), "err=2"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Crawl, PauseFinishesTheCurrentOrderAndContinueResumes) {
    shop(20); // two pages
    onDownload = [&](const std::string&) {
        // Presses the button from inside the third download. That order is already recorded in
        // calls and still has to be finished and counted, hence 3 successes below.
        if (calls.size() == 3) crawler->BitBtn1Click(); // "暂停下载"
    };
    ASSERT_TRUE(pressAndRun([&] { return crawler->model().buttonCaption == dovrel::caption::resume() && !crawler->timerActive(); }));
    // The condition never holds, so this runs for the full time and would expose a step that is
    // still pending.
    runUntil([] { return false; }, 200); // nothing moves while paused
    EXPECT_EQ(crawler->model().successes, 3);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(listPagesVisited().back(), "1"); // no further page opened
    onDownload = nullptr;
    crawler->BitBtn1Click(); // "继续下载"
    ASSERT_TRUE(runUntil([&] { return finished(); }));
    EXPECT_EQ(crawler->model().successes, 20);
    // Exactly 20 calls for 20 orders: the three done before the pause are not downloaded again.
    EXPECT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls[3][0], "3000000004"); // resumed at the first order not counted
}

TEST_F(Crawl, RetryListsTheFailedOrdersWithTheirFlags) {
    shop(6);
    // Two different failure texts, and both count as failures. Orders without an entry in answers
    // succeed.
    answers["3000000002"] = "下载失败(1)"_gbk;
    answers["3000000005"] = "下载失败(0)"_gbk;
    ASSERT_TRUE(pressAndRun([&] { return finished(); }));
    EXPECT_EQ(crawler->model().failures, 2);
    // With the failure texts gone, the retried orders can succeed; with calls emptied, the list
    // below holds the retry alone.
    answers.clear();
    calls.clear();
    crawler->Label12Click();
    // The retry is a run of its own: total, bar and counters start again for the 2 failed orders,
    // so it ends with 2 successes and not 6.
    EXPECT_EQ(crawler->model().total, 2);
    EXPECT_EQ(crawler->model().progressMax, 20);
    ASSERT_TRUE(runUntil([&] { return finished(); }));
    ASSERT_EQ(calls.size(), 2u);
    // The retry passes on the flag that each order had in the first run: red for the second order,
    // blue for the fifth.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"3000000002", "红旗"_gbk, ""}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"3000000005", "蓝旗"_gbk, ""}));
    EXPECT_EQ(crawler->model().successes, 2);
    EXPECT_EQ(crawler->model().failures, 0);
    // Without failures the link only says so.
    win::clearShownMessages();
    crawler->Label12Click();
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"没有下载失败的订单！"_gbk}));
}

TEST_F(Crawl, EmptySearchSaysSoAndReturnsToTheFilters) {
    shop(0);
    ASSERT_TRUE(pressAndRun([&] { return !win::shownMessages().empty() && idle(); }));
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"没有搜索到任何符合条件的订单！"_gbk}));
    EXPECT_EQ(crawler->model().status, "没有搜索到任何符合条件的订单！"_gbk);
    EXPECT_EQ(crawler->model().buttonCaption, dovrel::caption::start());
    EXPECT_EQ(crawler->model().page, dovrel::CrawlModel::p1);
}

TEST_F(Crawl, UnreachableMarketplaceEndsTheStepWithALogLine) {
    shop(3);
    // Stopped after the data was set, so the very first page of the run cannot be opened.
    market.stop();
    ASSERT_TRUE(pressAndRun([&] { return idle() && !crawler->model().log.empty(); }));
    EXPECT_TRUE(text::startsWith(crawler->model().log.back(), "无法打开网页 "_gbk)) << text::toUtf8(crawler->model().log.back());
    // The button goes back to the login caption, so the run can be tried again.
    EXPECT_EQ(crawler->model().buttonCaption, dovrel::caption::login());
    EXPECT_TRUE(calls.empty());
}

// The host program at the end of a context-menu run, by what the run counted.
TEST_F(Crawl, HostCommandLineForms) {
    struct Case {
        // One download result per order. A lone order with an id passes that id on, two orders
        // give gl even if one needed no download, and a lone order without an id starts the host
        // with no argument.
        std::vector<std::string> results;
        std::vector<std::string> args;
    } cases[] = {
        {{"id=17"}, {"id=17"}},
        {{"id=17", "无需下载"_gbk}, {"gl"}},
        {{"无需下载"_gbk}, {}},
    };
    for (const Case& c : cases) {
        // One crawler serves all the cases, so launches, calls and answers of the previous case
        // must go first, and resetRun clears its counts.
        win::clearRecordedLaunches();
        calls.clear();
        answers.clear();
        std::vector<dovrel::ListEntry> entries;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            entries.push_back({std::to_string(i + 1), {}, {}});
            answers[std::to_string(i + 1)] = c.results[i];
        }
        crawler->resetRun();
        crawler->setEntries(entries);
        // No page is opened in this test. The entries and these fields are set by hand to stand
        // for a list that has already been collected, with 10 bar units per entry.
        crawler->model().launchMode = 1;
        crawler->model().progressMax = 10 * int(entries.size());
        crawler->model().buttonCaption = dovrel::caption::pause();
        crawler->startTimer();
        ASSERT_TRUE(runUntil([&] { return finished(); }));
        ASSERT_EQ(win::recordedLaunches().size(), 1u);
        EXPECT_EQ(win::recordedLaunches()[0].program, "/opt/host/host.exe");
        EXPECT_EQ(win::recordedLaunches()[0].args, c.args);
    }
    EXPECT_EQ(dovrel::hostCommandLine("C:\\h\\host.exe", 1, "id=17"), "\"C:\\h\\host.exe\" id=17");
    EXPECT_EQ(dovrel::hostCommandLine("C:\\h\\host.exe", 3, "id=17"), "\"C:\\h\\host.exe\" gl");
    // With one order and no id the space after the quoted program stays.
    EXPECT_EQ(dovrel::hostCommandLine("C:\\h\\host.exe", 1, ""), "\"C:\\h\\host.exe\" ");
}

TEST_F(Crawl, FailedContextRunStartsTheHostOnlyOnFinishAndOnlyOnce) {
    // With this option off, a run that had a failure neither closes the window nor starts the host
    // by itself.
    settings::IniFile(orderdb::hostSettingsFile()).writeBool("system", "xzclose", false);
    answers["2"] = "下载失败(0)"_gbk;
    crawler->setEntries({{"1", {}, {}}, {"2", {}, {}}});
    crawler->model().launchMode = 1;
    crawler->model().progressMax = 20;
    crawler->startTimer();
    ASSERT_TRUE(runUntil([&] { return finished(); }));
    EXPECT_TRUE(win::recordedLaunches().empty());
    EXPECT_EQ(closes, 0);
    crawler->BitBtn1Click(); // "下载完成"
    // The second press closes again but must not launch again: two closes, one launch.
    crawler->BitBtn1Click();
    ASSERT_EQ(win::recordedLaunches().size(), 1u);
    // One success and one failure give id=1 and not gl, so the failed order does not count towards
    // the choice.
    EXPECT_EQ(win::recordedLaunches()[0].args, (std::vector<std::string>{"id=1"}));
    EXPECT_EQ(closes, 2);
}

TEST_F(Crawl, DownloadLoopRunsOnTheCrawlersClock) {
    win::ManualClock clock;
    dovrel::OrderCrawler timed(browser.get(), view, &clock);
    timed.downloaddd = crawler->downloaddd;
    timed.setEntries({{"1", {}, {}}, {"2", {}, {}}});
    timed.model().launchMode = 1;
    timed.model().progressMax = 20;
    timed.startTimer();
    QCoreApplication::processEvents(); // the event loop alone never fires it
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(timed.timerActive());
    clock.advance(1);
    EXPECT_EQ(calledNumbers(), (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(timed.timerActive());
    EXPECT_EQ(timed.model().buttonCaption, dovrel::caption::finished());
}

TEST(ListBlocks, EachBlockReadsOnlyItsOwnValues) {
    // The second block has no flag image and the third no order number: neither borrows
    // from the block after it.
    std::string html = "<TBODY class=order-hd><INPUT value=111 name=biz_order_id><IMG src=\"op_memo_1.png\"></TBODY>"
                       "<TBODY class=order-hd><INPUT value=222 name=biz_order_id></TBODY>"
                       "<TBODY class=order-hd><SPAN>x</SPAN></TBODY>"
                       "<TBODY class=order-hd><INPUT value=44<4 name=biz_order_id></TBODY>"
                       "<TBODY class=order-hd><INPUT value=555 name=biz_order_id><IMG src=\"op_memo_3.png\"></TBODY>";
    auto entries = dovrel::readListBlocks(html, "class=order-hd");
    // Five blocks give three entries. The block without an order number is dropped, and so is the
    // one whose value 44<4 is not a plain number.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].orderNumber, "111");
    EXPECT_EQ(entries[0].rec.flagColour, "红旗"_gbk);
    EXPECT_EQ(entries[1].orderNumber, "222");
    // An empty colour shows that the search for a flag stopped at the end of the block and did not
    // reach op_memo_3 further on.
    EXPECT_EQ(entries[1].rec.flagColour, "");
    EXPECT_EQ(entries[2].orderNumber, "555");
    EXPECT_EQ(entries[2].rec.flagColour, "绿旗"_gbk);
    // The other kind of block keeps its number in a field named orderId, and its entry is marked
    // with the distribution kind.
    auto dis = dovrel::readListBlocks("<DIV class=dis><INPUT value=9 name=orderId></DIV>", "class=dis");
    ASSERT_EQ(dis.size(), 1u);
    EXPECT_EQ(dis[0].rec.orderKind, "分销"_gbk);
}

} // namespace

namespace {

// The all-pages runs of the context menu: the user's own search form copied into the
// marketplace's page, searched, counted, collected and downloaded.
TEST_F(Crawl, AllPagesRunsCopyTheUsersSearchForm) {
    struct Case {
        const char* name;
        // The search form as the user filled it in, with its filter values inside; the run has to
        // search with these.
        std::string copied;
        std::string url;
        size_t orders;
        std::string kind;
    } cases[] = {
        {"sold items",
         "<DIV><FORM id=queryConditionForm name=queryConditionForm method=get><INPUT name=_fmt.q._0.b value=buyer2>"
         "<BUTTON id=J_SearchOrders type=submit>搜索</BUTTON></FORM></DIV>"_gbk,
         webpages::soldItemsPageUrl(true), 1, ""},
        {"supplier list",
         "<FORM id=queryForm name=queryForm><INPUT name=_fmt.q._0.bizorder value=3000000003>"
         "<INPUT type=submit id=submitNameId class=small-btn value=搜索></FORM>"_gbk,
         webpages::supplierOrderListPageUrl(), 1, "分销"_gbk},
        {"newer list, one order shipped",
         "<FORM id=form1 name=form1 method=get><INPUT name=buyerNick value=\"\"><INPUT type=submit class=search value=搜索></FORM>"_gbk,
         "http://" + market.host() + "/trade/order_list_new.htm", 19, ""},
    };
    // Every third order a distribution order: 20 trade orders on two pages of the newer list.
    market::DataSet d = market::shopWithOrders(30, "2024-03-01", 3000000001LL, 3);
    // Of 30 orders 10 are distribution orders, which leaves 20 trade orders. The shipped one drops
    // out of the newer list, so the third case expects 19. Order 3000000003, searched for in the
    // second case, is the third and so a distribution order.
    d.orders[4].shipped = true;
    market.setData(d);
    loggedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        win::clearRecordedLaunches();
        closes = 0;
        // The same crawler runs all the cases, so a mark left by an earlier search has to be taken
        // back before the next one.
        crawler->model().newListSearchSubmitted = false;
        crawler->startAllPagesRun(c.copied, c.url);
        ASSERT_TRUE(runUntil([&] { return finished(); }));
        EXPECT_EQ(calls.size(), c.orders);
        // An empty list has already failed the expectation above; going on would read calls[0] out
        // of range.
        if (calls.empty()) continue;
        EXPECT_EQ(calls[0][2], c.kind);
        EXPECT_EQ(closes, 1); // a run without failures closes the window
        ASSERT_EQ(win::recordedLaunches().size(), 1u);
        // A single order hands its id to the host, while 19 orders give gl.
        EXPECT_EQ(win::recordedLaunches()[0].args, (std::vector<std::string>{c.orders == 1 ? "id=1" : "gl"}));
    }
}

} // namespace
