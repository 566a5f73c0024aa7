// The shipping engine: ships the queue's head order on the marketplace's consignment
// pages in the main browser, one order at a time, judges the pages that follow, moves
// the order to the shipped or failed list, hands the buyer's SMS on, paces the next
// order and gives each order one retry after a time-out. Runs on the window thread,
// driven by the browser's events and two timers; what it needs of its window comes
// through EngineHost.
#pragma once

#include "orderlists.h"
#include "pages.h"
#include "trayrules.h"
#include "platform/win/timer.h"

#include <cstdint>
#include <string>

namespace web {
class Document;
class WebBrowser;
} // namespace web

namespace shipping {

// The SMS client's window caption.
std::string smsClientCaption();

class EngineHost {
public:
    virtual ~EngineHost() = default;
    virtual void tbzt(TrayState state) = 0;
    virtual void processMessages() = 0;
    virtual std::string pacingText() = 0;          // the spin box's text
    virtual int shippingMode() = 0;                // pelvaro.ini [system] fhms, read now
    virtual bool smsNoticeOn() = 0;                // the "短信通知" box
    virtual void sendSms(const std::string& packet) = 0; // to the SMS client, when its window exists
    virtual bool smsClientPresent() { return true; } // the SMS client's window exists
    virtual void renewKeepAlive() = 0;             // Timer1 off and on again
    virtual void loginPage(web::Document& doc) = 0;  // the marketplace shows its login page
    virtual void loggedInPage() = 0;               // the buyers' messages page after a login
    virtual void listsChanged() = 0;               // the lists changed: redrawn and kept
};

class ShippingEngine {
public:
    // clock: null for the system clock.
    ShippingEngine(OrderLists& lists, web::WebBrowser& browser, EngineHost& host, win::Clock* clock = nullptr);
    ShippingEngine(const ShippingEngine&) = delete;
    ShippingEngine& operator=(const ShippingEngine&) = delete;

    // The start/stop item. Stopping arms no further order; the order on its way goes on
    // to its outcome.
    void setStarted(bool on);
    bool started() const { return started_; }
    // Orders are armed only once a login has succeeded.
    void setLoggedIn(bool on);
    bool loggedIn() const { return loggedIn_; }

    // Handlers. Button1Click arms the head unless it is already on its way.
    void Button1Click();
    // Arms the head again although it was opened (its time-out retry, a new login).
    void reopenHead();
    // The pacing timer ran out: the head order's logistics page is opened.
    void Timer2Timer();
    // The time-out ran out: the order on its way has taken too long.
    void Timer3Timer();
    void NavigateComplete2(web::Document* doc, const std::string& url);
    void DocumentComplete(web::Document* doc, const std::string& url);

    // The time-out counts anew (tray state 2 does this).
    void restartTimeout();

    // The order in flight: its entry id from its opening to its outcome (0: none).
    std::uint64_t inFlight() const { return inFlight_; }
    bool headInFlight() const;
    // An order is on its way: in flight with its time-out running.
    bool busyWithOrder() const { return headInFlight() && timer3_.enabled(); }
    const std::string& retryOrderNo() const { return retryOrderNo_; }
    win::Timer& Timer2() { return timer2_; }
    win::Timer& Timer3() { return timer3_; }

    // The common end of every outcome.
    void moveHeadOrder(const Outcome& o);

    // The lists of an earlier run were read: the queue waits again. A head that had
    // reached its consignment page then ("正在发货...") may have been confirmed before
    // that run ended, so, as after a time-out, a shipment found for it counts as our own
    // (and that attempt as its first).
    void resume();

    // Hands the SMS of shipped orders that are still marked for it (the program ended
    // between an order's shipment and its hand-over) to the SMS client, when its window
    // exists. Returns how many are still waiting.
    int handOverPendingSms();

private:
    void consignPage(web::Document& doc);
    void resultPage(web::Document& doc);

    OrderLists& lists_;
    web::WebBrowser& browser_;
    EngineHost& host_;
    win::Timer timer2_; // pacing: the wait (the spin box's pacing) before the head order is opened
    win::Timer timer3_; // time-out: 30 s for the order on its way to reach an outcome
    bool started_ = true;
    bool loggedIn_ = false;
    std::string retryOrderNo_;
    std::uint64_t inFlight_ = 0;
};

} // namespace shipping
