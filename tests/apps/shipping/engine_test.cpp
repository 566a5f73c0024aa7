// The engine against the fake marketplace through the browser stand-in, on a manual
// clock: the pacing and time-out timers run only when the test moves time on.
#include "engine.h"

#include "marketfixture.h"
#include "platform/http/cookies.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "webpages/pages.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace shipping;

const std::string RS = "\x1e";

struct FakeHost : EngineHost {
    ShippingEngine* engine = nullptr;
    std::vector<int> trays;
    std::vector<std::string> sms;
    int mode = 0;
    bool smsOn = true;
    std::string pacing = "0";
    std::string account = "seller", password = "secret";
    int loginPages = 0, loggedInPages = 0, keepAlive = 0;

    void tbzt(TrayState s) override {
        trays.push_back(int(s));
        if (s == TrayState::shipping) engine->restartTimeout();
    }
    void processMessages() override { QCoreApplication::processEvents(); }
    std::string pacingText() override { return pacing; }
    int shippingMode() override { return mode; }
    bool smsNoticeOn() override { return smsOn; }
    void sendSms(const std::string& p) override { sms.push_back(p); }
    void renewKeepAlive() override { ++keepAlive; }
    void loginPage(web::Document& doc) override {
        ++loginPages;
        doc.getElementById("TPL_username")->setValue(account);
        doc.getElementById("TPL_password")->setValue(password);
        doc.forms().front()->submit();
    }
    void loggedInPage() override { ++loggedInPages; }
    void listsChanged() override {}
};

market::Order order(const std::string& id) {
    market::Order o;
    o.id = id;
    o.buyerNick = "buyer" + id;
    o.items.push_back({});
    return o;
}

class EngineTest : public MarketFixture {
protected:
    void SetUp() override {
        MarketFixture::SetUp();
        data = market::DataSet::sample();
        data.orders.clear();
        data.courierCodes = {"EMS", "YTO", "ZTO", "STO", "POST", "SF"};
        host.engine = &engine;
        QObject::connect(&browser, &web::WebBrowser::NavigateComplete2,
                         [this](web::Document* d, const std::string& u) { engine.NavigateComplete2(d, u); });
        QObject::connect(&browser, &web::WebBrowser::DocumentComplete,
                         [this](web::Document* d, const std::string& u) { engine.DocumentComplete(d, u); });
    }

    void addOrder(market::Order o) { data.orders.push_back(std::move(o)); }
    void publish() { market.setData(data); }
    void logIn() {
        browser.Navigate(webpages::loginPageUrl(webpages::LoginKind::automatic, webpages::buyerMessagesPageUrl()));
        ASSERT_TRUE(pump([&] { return host.loggedInPages > 0; }));
        engine.setLoggedIn(true);
    }
    void request(const std::string& t) {
        bool wasEmpty = lists.queue().empty();
        lists.enqueue(*parseShipRequest(t));
        if (wasEmpty) engine.Button1Click();
    }

    // Runs the event loop; while the browser is idle, moves the clock to the next
    // timer, and to a pacing timer at any time (a page that hangs does not hold up the
    // next opening). Ends when done() holds (true) or after a bound of rounds (false).
    bool pump(const std::function<bool()>& done, int rounds = 3000, bool moveClock = true) {
        int idle = 0;
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done()) return true;
            idle = browser.Busy() ? 0 : idle + 1;
            const bool pacing = engine.Timer2().enabled() && clock.nextDueIn() >= 0 &&
                                clock.nextDueIn() <= engine.Timer2().interval();
            if (moveClock && (idle > 3 || pacing) && clock.nextDueIn() >= 0) {
                clock.advance(clock.nextDueIn());
                idle = 0;
            }
            if (browser.Busy()) QThread::msleep(2);
        }
        return done();
    }
    bool queueEmpty() { return lists.queue().empty(); }
    std::vector<std::pair<std::string, std::string>> results(ListKind k) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const OrderEntry& e : lists.list(k)) out.emplace_back(e.orderNumber, text::toUtf8(e.status));
        return out;
    }

    market::DataSet data;
    win::ManualClock clock;
    web::WebBrowser browser;
    OrderLists lists;
    FakeHost host;
    ShippingEngine engine{lists, browser, host, &clock};
};

TEST_F(EngineTest, ShipsTheQueueAndSortsEachOutcome) {
    addOrder(order("1001"));
    auto other = order("1002");
    addOrder(other);
    auto closed = order("1003");
    closed.consignError = "该交易已关闭"_gbk;
    addOrder(closed);
    auto fails = order("1004");
    fails.consignFails = true;
    addOrder(fails);
    auto done = order("1005");
    done.shipped = true;
    done.trackingNumber = "OLD123456";
    addOrder(done);
    addOrder(order("1006"));
    publish();
    logIn();

    request("1001,申通快递,ST1001001,,13800000000"_gbk + RS + "通知"_gbk + RS + "已发货,"_gbk);
    request("1002,某某物流,MM1002002,,13800000001"_gbk + RS + "s" + RS + "t,");
    request("1003,申通,ST1003003,,"_gbk);
    request("1004,申通,ST1004004,,"_gbk);
    request("1005,申通,ST1005005,,13800000005"_gbk + RS + "s" + RS + "t,");
    request("1006,申通,bad,,"_gbk);
    request("9999,申通,ST9999999,,"_gbk);
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));

    EXPECT_EQ(results(ListKind::shipped),
              (std::vector<std::pair<std::string, std::string>>{{"1001", "发货成功"}, {"1002", "发货成功"}, {"1005", "无需发货"}}));
    EXPECT_EQ(results(ListKind::failed),
              (std::vector<std::pair<std::string, std::string>>{
                  {"1003", "该交易已关闭"}, {"1004", "发货失败"}, {"1006", "运单号不符合规则"}, {"9999", "无效订单号"}}));
    // SMS only for a real shipment with numbers and text.
    EXPECT_EQ(host.sms, (std::vector<std::string>{"13800000000" + RS + "通知"_gbk + RS + "已发货"_gbk, "13800000001" + RS + "s" + RS + "t"}));
    auto shipments = market.shipments();
    ASSERT_EQ(shipments.size(), 2u);
    EXPECT_EQ(shipments[0].orderId, "1001");
    EXPECT_EQ(shipments[0].mode, "online");
    EXPECT_EQ(shipments[0].company, "STO");
    EXPECT_EQ(shipments[0].mailNo, "ST1001001");
    EXPECT_EQ(shipments[1].mode, "other");
    EXPECT_EQ(shipments[1].company, "某某物流"_gbk);
    // Nothing is left running: no time-out can stamp anything later.
    EXPECT_FALSE(engine.Timer3().enabled());
    clock.advance(100000); // the last arming finds an empty queue
    EXPECT_EQ(clock.nextDueIn(), -1);
    EXPECT_TRUE(queueEmpty());
    EXPECT_EQ(engine.inFlight(), 0u);
    EXPECT_GT(host.keepAlive, 0);
}

TEST_F(EngineTest, ModesAndAUsedNumber) {
    struct Case {
        int mode;
        bool used;
        std::string result, form;
    };
    const Case cases[] = {{0, false, "发货成功", "online"}, {2, false, "发货成功", "offline"},
                          {0, true, "发货成功", "offline"}, {1, true, "无法发货", ""}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto o = order(std::to_string(2000 + n));
        if (c.used) o.consignError = "该运单号已被使用"_gbk;
        addOrder(o);
        publish();
        if (n == 0) logIn();
        market.clearRequests();
        host.mode = c.mode;
        request(o.id + ",申通,ST2000000,,"_gbk);
        ASSERT_TRUE(pump([&] { return queueEmpty(); }));
        auto& list = lists.list(c.form.empty() ? ListKind::failed : ListKind::shipped);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back().orderNumber, o.id);
        EXPECT_EQ(text::toUtf8(list.back().status), c.result);
        auto s = market.shipments();
        EXPECT_EQ(s.empty() ? "" : s.back().mode, c.form);
        ++n;
    }
}

TEST_F(EngineTest, RetryAfterATimeOutCountsTheFirstAttemptsShipment) {
    auto slow = order("3001");
    slow.consignDelayMs = 600000; // the confirmation never answers in time
    addOrder(slow);
    publish();
    logIn();
    request("3001,申通,ST3001001,,13800000000"_gbk + RS + "s" + RS + "t,");
    // Until the slow confirmation has reached the market.
    ASSERT_TRUE(pump([&] { return !market.shipments().empty(); }));
    ASSERT_TRUE(engine.Timer3().enabled());
    EXPECT_EQ(lists.head()->status, "正在发货..."_gbk);
    clock.advance(30000); // first time-out: the same order again
    EXPECT_EQ(engine.retryOrderNo(), "3001");
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    EXPECT_EQ(results(ListKind::shipped), (std::vector<std::pair<std::string, std::string>>{{"3001", "发货成功"}}));
    EXPECT_EQ(host.sms.size(), 1u);
    EXPECT_EQ(engine.retryOrderNo(), "");
    EXPECT_EQ(market.shipments().size(), 1u); // shipped once
}

TEST_F(EngineTest, RetryWithoutAShipmentAndTheSecondTimeOut) {
    auto slow = order("4001");
    slow.consignDelayMs = 600000;
    addOrder(slow);
    auto hung = order("4002");
    hung.consignDelayMs = 600000;
    addOrder(hung);
    publish();
    logIn();
    request("4001,申通,ST4001001,,"_gbk);
    ASSERT_TRUE(pump([&] { return !market.shipments().empty(); }));
    // The first attempt did not go through after all.
    data.orders[0].shipped = false;
    data.orders[0].consignDelayMs = 0;
    publish();
    clock.advance(30000);
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    EXPECT_EQ(results(ListKind::shipped), (std::vector<std::pair<std::string, std::string>>{{"4001", "发货成功"}}));

    // Both attempts hang on the confirmation: the second time-out fails the order.
    market.clearRequests();
    request("4002,申通,ST4002002,,"_gbk);
    ASSERT_TRUE(pump([&] { return market.shipments().size() == 1; }));
    data.orders[1].shipped = false; // so the retry confirms (and hangs) again
    publish();
    clock.advance(30000);
    ASSERT_TRUE(pump([&] { return market.shipments().size() == 2; }));
    EXPECT_EQ(lists.head()->status, "正在发货..."_gbk);
    const std::size_t traysBefore = host.trays.size();
    clock.advance(30000);
    EXPECT_TRUE(queueEmpty());
    EXPECT_EQ(results(ListKind::failed), (std::vector<std::pair<std::string, std::string>>{{"4002", "发货超时失败"}}));
    EXPECT_EQ(host.trays.size(), traysBefore); // the time-out failure leaves the tray as it is
    EXPECT_EQ(engine.retryOrderNo(), "");
}

TEST_F(EngineTest, PagesOfNoOrderInFlightMoveNothing) {
    addOrder(order("5001"));
    publish();
    logIn();
    engine.setStarted(false);
    request("5001,申通,ST5001001,,"_gbk); // queued while stopped: not armed
    EXPECT_FALSE(engine.Timer2().enabled());
    // Pages that no opening led to: the order stays queued.
    for (const std::string& url : {webpages::logisticsStatusPageUrl("5001"),
                                   webpages::pageUrl(webpages::Page::buyerMessagesPage), webpages::logisticsStatusPageUrl("x")}) {
        host.trays.clear();
        browser.Navigate(url);
        ASSERT_TRUE(pump([&] { return !host.trays.empty() && !browser.Busy(); }, 3000, false) || host.loggedInPages > 1);
    }
    ASSERT_EQ(lists.queue().size(), 1u);
    EXPECT_EQ(lists.head()->status, "");
    EXPECT_TRUE(lists.list(ListKind::failed).empty());
    EXPECT_TRUE(market.shipments().empty());
    // Started again, the order ships.
    engine.setStarted(true);
    engine.Button1Click();
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    EXPECT_EQ(results(ListKind::shipped), (std::vector<std::pair<std::string, std::string>>{{"5001", "发货成功"}}));
}

// Shipping is stopped and started again, or only stopped, while the confirmed head
// order waits for its (slow) result page: the page is judged when it comes, so the
// order counts as our own shipment with its SMS, and nothing is opened a second time.
TEST_F(EngineTest, AStopWhileTheResultPageLoadsKeepsTheOrderOnItsWay) {
    for (const char* id : {"5101", "5102", "5103"}) addOrder(order(id));
    publish();
    logIn();
    auto slowResult = [&](const std::string& id) {
        market.setSlowPage("/trade/order_detail_new.htm",
                           "<html><body><p class=\"result\">"_gbk + "恭喜您，订单 "_gbk + id + " 已成功发货！"_gbk +
                               std::string(400, ' ') + "</p></body></html>",
                           40, 60);
    };
    auto packet = [&](const std::string& id) { return id + RS + "s" + RS + "t"; };
    auto waitForResultPage = [&](std::size_t n) {
        return pump([&] { return market.requestsTo("order_detail_new").size() == n; });
    };

    slowResult("5101");
    request("5101,申通,ST5101001,,"_gbk + packet("5101") + ",");
    ASSERT_TRUE(waitForResultPage(1));
    engine.setStarted(false);
    engine.setStarted(true);
    engine.Button1Click();
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    EXPECT_EQ(results(ListKind::shipped), (std::vector<std::pair<std::string, std::string>>{{"5101", "发货成功"}}));
    EXPECT_EQ(host.sms, (std::vector<std::string>{packet("5101")}));
    EXPECT_EQ(market.requestsTo("logistics_status").size(), 1u);

    // Stopped for good: the page still ends its order, and the next one is not armed.
    slowResult("5102");
    request("5102,申通,ST5102002,,"_gbk + packet("5102") + ",");
    lists.enqueue(*parseShipRequest("5103,申通,ST5103003,,"_gbk));
    ASSERT_TRUE(waitForResultPage(2));
    engine.setStarted(false);
    ASSERT_TRUE(pump([&] { return lists.list(ListKind::shipped).size() == 2; }));
    EXPECT_EQ(results(ListKind::shipped).back(), (std::pair<std::string, std::string>{"5102", "发货成功"}));
    EXPECT_EQ(host.sms, (std::vector<std::string>{packet("5101"), packet("5102")}));
    EXPECT_FALSE(engine.Timer2().enabled());
    ASSERT_EQ(lists.queue().size(), 1u);
    EXPECT_EQ(lists.head()->orderNumber, "5103");
    EXPECT_EQ(market.shipments().size(), 2u);
}

// The lists of a run that ended (a kill) while its head was on its consignment page:
// that order's confirmation may have gone through, so its shipment counts as ours, with
// its SMS; an order that never got that far and is found shipped was shipped elsewhere.
TEST_F(EngineTest, AHeadOnItsWayWhenTheLastRunEndedCountsItsShipmentAsOurs) {
    for (const char* id : {"5201", "5202"}) {
        auto o = order(id);
        o.shipped = true;
        o.trackingNumber = std::string("ST") + id;
        addOrder(o);
    }
    publish();
    logIn();
    for (const char* id : {"5201", "5202"})
        lists.enqueue(*parseShipRequest(std::string(id) + ",申通,ST" + id + ",,138" + RS + "s" + RS + id + ","));
    lists.queue()[0].status = "正在发货..."_gbk;
    lists.queue()[1].status = "正在发货..."_gbk; // no head: it waits again
    engine.resume();
    EXPECT_EQ(lists.queue()[1].status, "");
    // The program ends once more before the head gets anywhere: the next run still knows.
    OrderLists again;
    ASSERT_TRUE(again.load(lists.save()));
    ShippingEngine next(again, browser, host, &clock);
    next.resume();
    EXPECT_EQ(next.retryOrderNo(), "5201");
    engine.Button1Click();
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    EXPECT_EQ(results(ListKind::shipped),
              (std::vector<std::pair<std::string, std::string>>{{"5201", "发货成功"}, {"5202", "无需发货"}}));
    EXPECT_EQ(host.sms, (std::vector<std::string>{"138" + RS + "s" + RS + "5201"}));
}

TEST_F(EngineTest, LoginPageWhileShippingLogsInAgainAndGoesOn) {
    addOrder(order("6001"));
    publish();
    logIn();
    http::clearCookies(); // the session is gone
    request("6001,申通,ST6001001,,"_gbk);
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    EXPECT_EQ(host.loginPages, 2);
    EXPECT_EQ(results(ListKind::shipped), (std::vector<std::pair<std::string, std::string>>{{"6001", "发货成功"}}));
}

TEST_F(EngineTest, PacingFollowsTheSpinBox) {
    addOrder(order("7001"));
    addOrder(order("7002"));
    publish();
    logIn();
    host.pacing = "5";
    request("7001,申通,ST7001001,,"_gbk);
    EXPECT_EQ(engine.Timer2().interval(), 5000);
    EXPECT_TRUE(engine.Timer2().enabled());
    clock.advance(4999);
    EXPECT_EQ(engine.inFlight(), 0u);
    clock.advance(1);
    EXPECT_NE(engine.inFlight(), 0u);
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
}

TEST_F(EngineTest, AnOrderOpenedByTheLastPacingIsNotOpenedTwice) {
    addOrder(order("8001"));
    addOrder(order("8002"));
    publish();
    logIn();
    request("8001,申通,ST8001001,,"_gbk);
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    // The last outcome armed the pacing timer with an empty queue. An order arrives
    // and, while the intake processes messages, that timer opens it ...
    ASSERT_TRUE(engine.Timer2().enabled());
    lists.enqueue(*parseShipRequest("8002,申通,ST8002002,,13800000000"_gbk + RS + "s" + RS + "t,"));
    clock.advance(engine.Timer2().interval());
    ASSERT_NE(engine.inFlight(), 0u);
    // ... so the intake's own arming finds it on its way.
    engine.Button1Click();
    EXPECT_FALSE(engine.Timer2().enabled());
    ASSERT_TRUE(pump([&] { return queueEmpty(); }));
    EXPECT_EQ(results(ListKind::shipped),
              (std::vector<std::pair<std::string, std::string>>{{"8001", "发货成功"}, {"8002", "发货成功"}}));
    EXPECT_EQ(host.sms.size(), 1u);
    EXPECT_EQ(market.requestsTo("logistics_status").size(), 2u);
}

TEST_F(EngineTest, FramesOnlyIdleTheTrayAndADeletedHeadLeavesTheNextUntried) {
    addOrder(order("9101"));
    addOrder(order("9102"));
    publish();
    logIn();
    // A page with a frame while an order is on its way: the frame moves nothing; the
    // top-level page, being no page of the order, fails it.
    request("9101,申通,ST9101001,,"_gbk);
    engine.Timer2().setEnabled(false);
    engine.Timer2Timer();
    browser.Stop();
    host.trays.clear();
    browser.Navigate("http://" + market.host() + "/myseller/seller_home.htm");
    ASSERT_TRUE(pump([&] { return queueEmpty(); }, 3000, false));
    ASSERT_GE(host.trays.size(), 2u);
    EXPECT_EQ(host.trays.front(), 1); // the frame
    EXPECT_EQ(results(ListKind::failed), (std::vector<std::pair<std::string, std::string>>{{"9101", "发货失败"}}));

    // The head in flight is deleted while its page loads: at the time-out the next
    // order is opened as a first try, so a shipment found there is not taken as ours.
    engine.Timer2().setEnabled(false);
    request("9102,申通,ST9102002,,"_gbk);
    engine.Timer2().setEnabled(false);
    request("9103,申通,ST9103003,,"_gbk);
    engine.Timer2().setEnabled(false);
    engine.Timer2Timer();
    browser.Stop();
    lists.remove(ListKind::queue, 0);
    clock.advance(30000);
    EXPECT_EQ(engine.retryOrderNo(), "");
    EXPECT_TRUE(engine.Timer2().enabled());
}

} // namespace
