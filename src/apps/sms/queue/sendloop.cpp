#include "sendloop.h"

#include "message.h"

#include "platform/text/text.h"

#include <exception>

namespace sms {

const std::string& resultSent() { return "发送成功!"_gbk; }
const std::string& resultNoCredit() { return "当前账号余额不足!"_gbk; }
const std::string& balanceNoneMsgs() { return "0条"_gbk; }
const std::string& balanceNoneMoney() { return "0元"_gbk; }

SendLoop::SendLoop(SmsLists& lists, GatewayPort& gateway, SentLog& log) : lists_(lists), gateway_(gateway), log_(log) {}

void SendLoop::setSending(bool on) {
    if (sending_ == on) return;
    sending_ = on;
    if (onSwitch) onSwitch(on);
}

SendLoop::Outcome SendLoop::stop(std::uint64_t id) {
    lists_.setState(ListKind::Queue, id, stateNoCredit());
    setSending(false);
    return Outcome::Stopped;
}

SendLoop::Outcome SendLoop::tick() {
    if (lists_.empty(ListKind::Queue) || !sending_) return Outcome::Idle;

    const std::uint64_t id = lists_.items(ListKind::Queue).front().id;
    lists_.setState(ListKind::Queue, id, stateSending());
    if (pump) pump();

    // The message is read only now, and only when it is still queued.
    const SmsItem* current = lists_.find(ListKind::Queue, id);
    if (!current) return Outcome::Vanished;
    const SmsItem held = *current;

    try {
        if (strsize(held.content) && (!autosize || autosize())) {
            lists_.moveFromQueue(held, ListKind::Failed, reasonTooLong());
            return Outcome::Failed;
        }
        const Login who = login ? login() : Login{};
        const BalanceResult first = gateway_.balance(who.gateway, who.account, who.password);
        const BalanceResult second = gateway_.balance(who.gateway, who.account, who.password);
        if (first.text == balanceNoneMsgs() || second.text == balanceNoneMoney()) return stop(id);

        const std::string result = gateway_.send(who, held.numbers, held.content);
        if (result == resultSent()) {
            lists_.moveFromQueue(held, ListKind::Sent, result);
            try {
                log_.logSent(held, who.account);
            } catch (...) {
                // The message went out; a history row that cannot be written changes nothing.
            }
            return Outcome::Sent;
        }
        if (result == resultNoCredit()) return stop(id);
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
