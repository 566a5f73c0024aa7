#include "engine.h"

#include "platform/http/url.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "webpages/pages.h"

namespace shipping {

std::string smsClientCaption() { return "Vexlo手机短信通"_gbk + "\x1e"; }

ShippingEngine::ShippingEngine(OrderLists& lists, web::WebBrowser& browser, EngineHost& host, win::Clock* clock)
    : lists_(lists), browser_(browser), host_(host), timer2_(clock), timer3_(clock) {
    timer2_.setEnabled(false);
    timer2_.setInterval(100);
    timer2_.setOnTimer([this] { Timer2Timer(); });
    timer3_.setEnabled(false);
    timer3_.setInterval(30000);
    timer3_.setOnTimer([this] { Timer3Timer(); });
}

void ShippingEngine::setStarted(bool on) {
    // An order on its way keeps its state across a stop: its result page is judged when
    // it comes and its time-out still runs. Opening it anew would find it shipped by us
    // and record "无需发货" without its SMS. Only a head that is not on its way is
    // opened anew when shipping starts again.
    if (on && !started_ && !busyWithOrder()) inFlight_ = 0;
    started_ = on;
}

void ShippingEngine::reopenHead() {
    inFlight_ = 0;
    Button1Click();
}

void ShippingEngine::setLoggedIn(bool on) { loggedIn_ = on; }

bool ShippingEngine::headInFlight() const {
    const OrderEntry* h = lists_.head();
    return h && inFlight_ != 0 && h->id == inFlight_;
}

void ShippingEngine::Button1Click() {
    if (!started_ || !loggedIn_) return;
    // The head is already on its way (a pacing timer of the last outcome may have
    // opened it while an intake processed messages): opening it twice would find it
    // shipped and record "无需发货".
    if (headInFlight()) return;
    int ms = 100;
    try {
        ms = pacingIntervalMs(host_.pacingText());
    } catch (...) {
        ms = 100;
    }
    timer2_.setInterval(ms);
    timer2_.setEnabled(true);
}

void ShippingEngine::Timer2Timer() {
    timer2_.setEnabled(false);
    const OrderEntry* h = lists_.head();
    if (!h) return;
    inFlight_ = h->id;
    std::string number = h->orderNumber;
    host_.tbzt(TrayState::shipping);
    browser_.Navigate(webpages::logisticsStatusPageUrl(http::formEncode(number)));
}

void ShippingEngine::restartTimeout() {
    timer3_.setEnabled(false);
    host_.processMessages();
    timer3_.setEnabled(true);
}

void ShippingEngine::Timer3Timer() {
    timer3_.setEnabled(false);
    OrderEntry* h = lists_.head();
    if (!h) return;
    if (inFlight_ != 0 && !headInFlight()) {
        // The order on its way was deleted: the new head has not been tried yet.
        inFlight_ = 0;
        retryOrderNo_.clear();
        Button1Click();
        return;
    }
    if (retryOrderNo_ != h->orderNumber) {
        retryOrderNo_ = h->orderNumber;
        reopenHead();
        return;
    }
    retryOrderNo_.clear();
    if (h->status == "正在发货..."_gbk) {
        moveHeadOrder({ListKind::failed, "发货超时失败"_gbk, false, true});
        return;
    }
    // The order stays at the head; shipping rests until a page ends it or the
    // user starts it again.
    h->status.clear();
    host_.listsChanged();
}

void ShippingEngine::NavigateComplete2(web::Document*, const std::string& url) {
    host_.renewKeepAlive();
    if (pageKind(url) == PageKind::consign && headInFlight()) {
        lists_.head()->status = "正在发货..."_gbk;
        host_.listsChanged();
    }
}

void ShippingEngine::DocumentComplete(web::Document* doc, const std::string& url) {
    if (!doc || doc != browser_.document()) {
        host_.tbzt(TrayState::idle);
        return;
    }
    const bool flight = headInFlight();
    switch (pageKind(url)) {
    case PageKind::login: host_.loginPage(*doc); return;
    case PageKind::consign:
        if (flight) return consignPage(*doc);
        break;
    case PageKind::result:
        if (flight) return resultPage(*doc);
        break;
    case PageKind::logisticsStatus:
        if (flight) return moveHeadOrder({ListKind::failed, "无效订单号"_gbk, true});
        break;
    case PageKind::loggedIn: host_.loggedInPage(); return;
    case PageKind::other: break;
    }
    if (flight && started_) return moveHeadOrder({ListKind::failed, "发货失败"_gbk, true});
    host_.tbzt(TrayState::idle);
}

void ShippingEngine::consignPage(web::Document& doc) {
    const OrderEntry& h = *lists_.head();
    std::string body = doc.body() ? doc.body()->innerHTML() : std::string();
    if (auto o = judgeConsignPage(body, h.orderNumber, retryOrderNo_)) return moveHeadOrder(*o);
    int code = 3;
    try {
        code = fillAndConfirm(doc, h.courierName, h.trackingNumber, host_.shippingMode());
    } catch (...) {
        code = 3; // an error while filling, reading the mode included
    }
    if (code > 0) moveHeadOrder(fillFailure(code));
}

void ShippingEngine::resultPage(web::Document& doc) {
    host_.tbzt(TrayState::idle);
    const OrderEntry& h = *lists_.head();
    std::string body = doc.body() ? doc.body()->innerHTML() : std::string();
    moveHeadOrder(judgeResultPage(body, h.orderNumber, retryOrderNo_));
}

void ShippingEngine::moveHeadOrder(const Outcome& o) {
    // The order in flight ends here: its time-out and its mark go with it.
    timer3_.setEnabled(false);
    inFlight_ = 0;
    if (!o.timeout) host_.tbzt(TrayState::idle);
    if (!o.keepsRetry) retryOrderNo_.clear();
    auto& queue = lists_.queue();
    if (queue.empty()) return;
    OrderEntry moved = queue.front();
    moved.status = o.result;
    const std::uint64_t headId = moved.id;
    moved.id = 0;
    moved.smsPending = o.result == "发货成功"_gbk && !moved.rec.phoneNumbers.empty() && !moved.rec.smsText.empty() &&
                       host_.smsNoticeOn();
    // The order leaves the queue and enters its list in one change, kept with its SMS
    // marked as due: a program that ends before the hand-over hands it over at its next
    // start, and never ships the order again.
    lists_.append(o.list, moved);
    const std::uint64_t movedId = lists_.list(o.list).back().id;
    lists_.removeId(ListKind::queue, headId);
    host_.listsChanged();
    if (moved.smsPending) {
        host_.sendSms(moved.rec.SmsPacket);
        // The hand-over may have let other handlers run: the entry is found by its id.
        if (OrderEntry* e = lists_.find(o.list, movedId)) e->smsPending = false;
        host_.listsChanged();
    }
    host_.processMessages();
    host_.listsChanged();
    Button1Click();
}

void ShippingEngine::resume() {
    OrderEntry* h = lists_.head();
    const bool onItsWay = h && h->status == "正在发货..."_gbk;
    if (onItsWay) retryOrderNo_ = h->orderNumber;
    // The head keeps its status until its outcome, so a run that ends again before then
    // still hands the mark on.
    for (OrderEntry& e : lists_.queue())
        if (&e != h || !onItsWay) e.status.clear();
}

int ShippingEngine::handOverPendingSms() {
    int waiting = 0;
    std::vector<std::uint64_t> due;
    for (const OrderEntry& e : lists_.list(ListKind::shipped))
        if (e.smsPending) due.push_back(e.id);
    for (std::uint64_t id : due) {
        OrderEntry* e = lists_.find(ListKind::shipped, id);
        if (!e || !e->smsPending) continue;
        if (!host_.smsClientPresent()) {
            ++waiting;
            continue;
        }
        host_.sendSms(std::string(e->rec.SmsPacket));
        if ((e = lists_.find(ListKind::shipped, id))) e->smsPending = false;
        host_.listsChanged();
    }
    return waiting;
}

} // namespace shipping
