/*
 * Makes one send attempt per tick and supplies the gateway calls it uses. tick() marks the queue's
 * head as sending, lets pending work run, finds the message again by id, then checks length and
 * balance before it sends. The gateway classes either call the gateway functions directly or run
 * an inner gateway on a worker thread while the caller keeps pumping.
 */
#include "sendloop.h"

#include "message.h"

#include "platform/text/text.h"

#include <exception>

namespace sms {

const std::string& balanceNoneMsgs() { return "0条"_gbk; }
const std::string& balanceNoneMoney() { return "0元"_gbk; }

GatewayResult AdapterGateway::balance(const std::string& gateway, const std::string& account,
                                      const std::string& password) {
    return loginzh(gateway, account, password);
}

std::string AdapterGateway::send(const Login& login, const std::string& numbers, const std::string& content) {
    return sendstr(login.gateway, getsms(login.gateway, login.account, login.password, numbers, content), opSend());
}

std::string AdapterGateway::changePassword(const Login& login, const std::string& oldPassword,
                                           const std::string& newPassword) {
    return sendstr(login.gateway, rpass(login.gateway, login.account, oldPassword, newPassword), opPassword());
}

SendLoop::SendLoop(SmsLists& lists, GatewayPort& gateway, SentLog& log) : lists_(lists), gateway_(gateway), log_(log) {}

// Setting the value it already has returns early, so onSwitch fires on real changes only.
void SendLoop::setSending(bool on) {
    if (sending_ == on) return;
    sending_ = on;
    if (onSwitch) onSwitch(on);
}

// The message stays queued with the no-credit text as its state, so it can be tried again once
// sending is switched back on.
SendLoop::Outcome SendLoop::stop(std::uint64_t id) {
    lists_.setState(ListKind::Queue, id, stateNoCredit());
    setSending(false);
    return Outcome::Stopped;
}

SendLoop::Outcome SendLoop::tick() {
    if (busy_ || lists_.empty(ListKind::Queue) || !sending_) return Outcome::Idle;
    busy_ = true;
    // Clears busy_ on every way out, exceptions included; a flag left set would make each later
    // tick return Idle.
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done{busy_};

    const std::uint64_t id = lists_.items(ListKind::Queue).front().id;
    lists_.setState(ListKind::Queue, id, stateSending());
    if (pump) pump();

    // The message is read only now, and only when it is still queued.
    const SmsItem* current = lists_.find(ListKind::Queue, id);
    if (!current) return Outcome::Vanished;
    // A copy, because the gateway calls below may let other work run that deletes the queue entry;
    // the texts are still needed afterwards to file the message.
    const SmsItem held = *current;

    try {
        // An unset autosize applies the limit: 70 characters go on to the gateway, 71 go to the
        // failed list without a gateway call.
        if (strsize(held.content) && (!autosize || autosize())) {
            lists_.moveFromQueue(held, ListKind::Failed, reasonTooLong());
            return Outcome::Failed;
        }
        const Login who = login ? login() : Login{};
        const GatewayResult first = gateway_.balance(who.gateway, who.account, who.password);
        const GatewayResult second = gateway_.balance(who.gateway, who.account, who.password);
        if (first.text == balanceNoneMsgs() || second.text == balanceNoneMoney()) return stop(id);

        const std::string result = gateway_.send(who, held.numbers, held.content);
        if (result == sentText()) {
            lists_.moveFromQueue(held, ListKind::Sent, result);
            try {
                log_.logSent(held, who.account);
            } catch (...) {
                // The message went out; a history row that cannot be written changes nothing.
            }
            return Outcome::Sent;
        }
        if (result == balanceTooLowText()) return stop(id);
        lists_.moveFromQueue(held, ListKind::Failed, result);
        return Outcome::Failed;
    } catch (const std::exception& e) {
        // The message is kept, with what went wrong as its reason.
        const std::string reason = e.what();
        lists_.moveFromQueue(held, ListKind::Failed, reason.empty() ? "发送出错!"_gbk : reason);
    } catch (...) {
        lists_.moveFromQueue(held, ListKind::Failed, "发送出错!"_gbk);
    }
    return Outcome::Failed;
}

} // namespace sms

#include <chrono>
#include <future>
#include <mutex>

namespace sms {

namespace {
// One mutex for the whole process, so calls through separate ResponsiveGateway objects also take
// turns.
std::mutex& gatewayCalls() {
    static std::mutex m;
    return m;
}
} // namespace

// Waits in slices of up to 10 ms and pumps between them. Pumped work may start another gateway
// call, whose worker then waits on the mutex. The caller's arguments, captured by reference, must
// outlive the worker, which they do because nothing returns before it ends.
template <typename F>
auto ResponsiveGateway::aside(F f) -> decltype(f()) {
    auto done = std::async(std::launch::async, [f] {
        std::lock_guard<std::mutex> one(gatewayCalls());
        return f();
    });
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (pump_) pump_();
    // Rethrows here what the worker threw, so tick() can catch it and file the reason.
    return done.get();
}

GatewayResult ResponsiveGateway::balance(const std::string& gateway, const std::string& account,
                                         const std::string& password) {
    return aside([&] { return inner_.balance(gateway, account, password); });
}

std::string ResponsiveGateway::send(const Login& login, const std::string& numbers, const std::string& content) {
    return aside([&] { return inner_.send(login, numbers, content); });
}

std::string ResponsiveGateway::changePassword(const Login& login, const std::string& oldPassword,
                                              const std::string& newPassword) {
    return aside([&] { return inner_.changePassword(login, oldPassword, newPassword); });
}

} // namespace sms
