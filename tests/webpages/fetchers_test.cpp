#include "webpages/fetchers.h"

#include "market/market.h"
#include "platform/http/cookies.h"
#include "platform/http/fetch.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/win/app.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "marketfixture.h"
#include "tickgaps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

using namespace webpages;

namespace {

// Restores http::limits() after each test. Otherwise a shortened timeout or size limit would carry
// over into the tests that run later in the same process.
class FetchTest : public MarketFixture {
protected:
    void SetUp() override {
        MarketFixture::SetUp();
        saved = http::limits();
    }
    void TearDown() override {
        http::limits() = saved;
        MarketFixture::TearDown();
    }
    std::string url(const std::string& path) { return "http://" + market.host() + path; }

    http::Limits saved;
};

// A page of n bytes with marker placed at offset at.
std::string pageWith(std::size_t n, const std::string& marker, std::size_t at) {
    // The marker overwrites as many bytes as it has, so the page stays n bytes long as long as at
    // plus the marker's length doesn't exceed n.
    std::string p(n, 'x');
    if (!marker.empty()) p.replace(at, marker.size(), marker);
    return p;
}

TEST_F(FetchTest, StopMarkerEndsAtItsPiece) {
    const std::string stop = "宝贝数量："_gbk; // 10 bytes
    // Pieces end at multiples of 1024. A marker at 1014 fills bytes 1014 to 1023 and still counts
    // for the first piece, while one at 1020 leaves 4 bytes there and 6 in the second. At 2100 it
    // lies in the third piece, so 3 * 1024 = 3072 bytes come back.
    struct Case {
        const char* name;
        std::size_t at;     // where the marker starts (npos: none)
        std::size_t expect; // bytes returned
    } cases[] = {
        {"in the first piece", 100, 1024},
        {"ends the first piece", 1014, 1024},
        {"across the boundary", 1020, 5000}, // split over two pieces: never seen
        {"in the third piece", 2100, 3072},
        {"absent", std::string::npos, 5000},
    };
    for (const auto& c : cases) {
        // With npos the marker is empty and pageWith ignores the offset; 0 merely stands in so
        // that npos isn't passed on as a position.
        std::string page = pageWith(5000, c.at == std::string::npos ? "" : stop, c.at == std::string::npos ? 0 : c.at);
        market.setRawPage("/head.htm", page);
        std::string got = downsource(url("/head.htm"), stop);
        EXPECT_EQ(got.size(), c.expect) << c.name;
        EXPECT_EQ(got, page.substr(0, c.expect)) << c.name;
        EXPECT_EQ(DownloadFileGoods(url("/head.htm"), stop).size(), c.expect) << c.name;
    }
    market.setRawPage("/head.htm", pageWith(5000, stop, 100));
    EXPECT_EQ(downsource(url("/head.htm"), "").size(), 5000u);    // an empty marker never stops
    EXPECT_EQ(DownloadFile(url("/head.htm")).size(), 5000u);
}

TEST_F(FetchTest, PiecesAreExactlyTheSizeWhateverTheNetworkHandsOver) {
    market.setSlowPage("/slices.htm", std::string(4000, 'y'), 300, 5);
    std::vector<std::size_t> sizes;
    // Returning false keeps the reading going. The server sends 300 bytes at a time, yet the
    // callback sees full pieces and then the rest: 4000 - 3 * 1024 = 928.
    http::fetch(http::Request{url("/slices.htm")}, [&](std::string_view p) { sizes.push_back(p.size()); return false; });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1024, 1024, 1024, 928}));
}

TEST_F(FetchTest, BytesComeBackUnconverted) {
    // The lengths are given because a text built from a plain pointer would end at the first NUL
    // and lose "tail". The first part is 3 characters and 4 bytes above 0x7F.
    std::string page = std::string("<p>\xFF\xFE\x80\x81", 7) + "中文"_gbk + std::string("\0tail", 5);
    market.setRawPage("/bytes.htm", page);
    EXPECT_EQ(DownloadFile(url("/bytes.htm")), page);
}

TEST_F(FetchTest, NoAnswerGivesEmptyTextQuickly) {
    market::Market closed;
    int port = closed.start();
    // Starting and stopping a server yields a port number on which it no longer listens, so the
    // connection fails at once.
    closed.stop();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(DownloadFile("http://127.0.0.1:" + std::to_string(port) + "/x.htm"), "");
    EXPECT_EQ(downhpid("http://127.0.0.1:" + std::to_string(port) + "/item.htm"), "");
    EXPECT_EQ(downsource("not a url", "x"), "");
    EXPECT_EQ(DownloadFile("ftp://127.0.0.1/x"), ""); // only web addresses are fetched
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(FetchTest, SilentServerEndsAtTheStallLimit) {
    // The first bytes come only after four seconds.
    market.setSlowPage("/silent.htm", "abc", 3, 4000);
    // The stall limit lies well below the server's four seconds. Ending before 3900 ms shows that
    // the limit ended the fetch and not the arrival of the data.
    http::limits().stallTimeoutMs = 1000;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(DownloadFile(url("/silent.htm")), "");
    EXPECT_LT(t.elapsed(), 3900);
}

// The 120 ms before a page stay (the marketplace's pacing), and a window that hands in its
// wait, as the windows do, goes on through them: its timers keep their pace. Handed none,
// the fetch pauses as long with a plain wait.
TEST_F(FetchTest, ThePauseBeforeAPageKeepsTheWindowAnswering) {
    market.setSlowPage("/small.htm", "abc", 3, 0);
    const Pause windowWait = [](int ms) { win::pauseMs(ms); };
    const std::function<std::string(const Pause&)> fetches[] = {
        [&](const Pause& pause) { return DownloadFile(url("/small.htm"), win::processMessages, pause); },
        [&](const Pause& pause) { return DownloadFileGoods(url("/small.htm"), "", win::processMessages, pause); },
    };
    for (const auto& fetch : fetches) {
        {
            TickGaps window(10);
            EXPECT_EQ(fetch(windowWait), "abc");
            EXPECT_GE(window.elapsed(), 120);
            EXPECT_LT(window.longest(), 110); // a blocked window waits the whole pause at once
        }
        QElapsedTimer plain;
        plain.start();
        EXPECT_EQ(fetch({}), "abc");
        EXPECT_GE(plain.elapsed(), 120);
    }
}

TEST_F(FetchTest, SlowPageKeepsTheWindowAnswering) {
    market.setSlowPage("/slow.htm", std::string(6 * 1024, 'z'), 1024, 150);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer t;
    t.start();
    // The window's own pump, as the windows hand it to the fetches.
    std::string page = DownloadFile(url("/slow.htm"), win::processMessages);
    EXPECT_EQ(page.size(), 6u * 1024);
    // Roughly one tick per 20 ms of the fetch reached the window.
    EXPECT_GE(ticks, static_cast<int>(t.elapsed() / 20 / 3));
    EXPECT_GE(ticks, 10);
}

TEST_F(FetchTest, RedirectLoopAndHugePageEndCleanly) {
    market.setRedirect("/loop.htm", "/loop.htm");
    // A page that redirects to itself must end with empty text instead of going round forever.
    EXPECT_EQ(DownloadFile(url("/loop.htm")), "");
    market.setRedirect("/hop.htm", "/target.htm");
    market.setRawPage("/target.htm", "arrived");
    EXPECT_EQ(DownloadFile(url("/hop.htm")), "arrived");

    market.setRawPage("/huge.htm", std::string(3 << 20, 'h'));
    EXPECT_EQ(DownloadFile(url("/huge.htm")).size(), 3u << 20);
    // Set after the first download, which needs a limit of at least 3 MiB to come back whole.
    http::limits().maxBytes = 1 << 20;
    EXPECT_EQ(DownloadFile(url("/huge.htm")).size(), 1u << 20); // cut at the limit, not lost
}

TEST_F(FetchTest, GoodsIdByEachRule) {
    market::DataSet data = market::DataSet::sample();
    data.goods.clear();
    for (int rule = 1; rule <= 5; ++rule) {
        market::Goods g;
        g.id = std::to_string(40000000000LL + rule);
        // Selects how the item page presents its id, so that the loop below takes downhpid through
        // the five rules one after another.
        g.idRule = rule;
        data.goods.push_back(g);
    }
    market.setData(data);
    for (const auto& g : data.goods) EXPECT_EQ(downhpid(url("/item.htm?id=" + g.id)), g.id) << "rule " << g.idRule;
}

TEST_F(FetchTest, GoodsIdRulesSkipWrongCandidates) {
    // A candidate of the wrong length or with a letter in it is passed over and the next rule gets
    // its turn: 8 and 16 digits are refused here, 9 and 12 accepted. If no candidate is left, the
    // result is empty.
    struct Case {
        std::string page;
        const char* id;
    } cases[] = {
        {"pageId:\"1234567890123456\" <span class=\"product-number\">" + "商品ID:"_gbk + "123456789</span>", "123456789"},
        {"pageId:\"12345678\" item_num_id=987654321&x", "987654321"},
        {"pageId:\"12345678a9\" pageId:'555555555'", "555555555"}, // rule 2 reads on past rule 1's anchor
        {"item_num_id=1234567890123456&", ""},
        {"已被编辑"_gbk + " id=123456789012\"", "123456789012"},
        {"nothing here", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(goodsIdRules(c.page), c.id) << c.page;
    // No id within the first 30000 characters: reading stops there.
    market.setRawPage("/long.htm", std::string(40000, ' ') + "pageId:\"123456789\"");
    EXPECT_EQ(downhpid(url("/long.htm")), "");
    market.setRawPage("/short.htm", std::string(20000, ' ') + "pageId:\"123456789\"");
    EXPECT_EQ(downhpid(url("/short.htm")), "123456789");
}

TEST_F(FetchTest, LoginInTheBrowserServesTheFetches) {
    std::string detail = tradeDetailPageUrl("1000000001");
    // Without a session the page leads to the login form.
    EXPECT_TRUE(text::contains(DownloadFile(detail), "TPL_username"));

    web::WebBrowser browser;
    int done = 0;
    QObject::connect(&browser, &web::WebBrowser::DocumentComplete, [&](web::Document* d, const std::string&) {
        // Completions for a document other than the browser's own aren't counted, so done stands
        // for whole page loads.
        if (d == browser.document()) ++done;
    });
    browser.Navigate(loginPageUrl(LoginKind::automatic, accountSecurityPageUrl()));
    // Both waits below share this timer and thus ten seconds in total.
    QElapsedTimer t;
    t.start();
    while (done < 1 && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(done, 1);
    browser.document()->getElementsByName("TPL_username")[0]->setValue("seller");
    browser.document()->getElementsByName("TPL_password")[0]->setValue("secret");
    browser.document()->forms()[0]->submit();
    while (done < 2 && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(done, 2);

    // The same address that led to the login form now gives the order, so the browser's login and
    // the plain fetches use one cookie store.
    std::string page = DownloadFile(detail);
    EXPECT_EQ(midstr(page, "昵称："_gbk, "class=\"nickname\">", "<"), "buyer1");
    EXPECT_EQ(market.requestsTo("/trade_item_detail.htm").back().nick, "seller");
}

} // namespace
