// One tick of the send timer, without the timer: the head of the queue is checked,
// sent through the gateway and moved to the sent or the failed list, and every sent
// message is logged. The tick holds its message by id across the moments where other
// work may run, so a delete or a clear meanwhile never makes it send or drop another.
#pragma once

#include "gatewayport.h"
#include "smslists.h"

#include <functional>
#include <string>

namespace sms {

// Where sent messages are logged (the history table); failures are the sink's own affair.
class SentLog {
public:
    virtual ~SentLog() = default;
    virtual void logSent(const SmsItem& message, const std::string& account) = 0;
};

class SendLoop {
public:
    SendLoop(SmsLists& lists, GatewayPort& gateway, SentLog& log);

    // Lets pending window messages run once (the window passes its own; none in tests).
    std::function<void()> pump;
    // The autosize setting, read at every tick (contents over 70 characters are refused).
    std::function<bool()> autosize;
    // The current login.
    std::function<Login()> login;

    enum class Outcome {
        Idle,      // nothing to send, or sending is off
        Sent,      // moved to the sent list and logged
        Failed,    // moved to the failed list with its reason
        Stopped,   // no credit: the head stays, sending is switched off
        Vanished,  // the message was deleted while the tick let other work run
    };

    // The sending switch ("自动伺服中" on, "停止发送中" off).
    bool sending() const { return sending_; }
    void setSending(bool on);
    std::function<void(bool)> onSwitch; // after every change of the switch

    // One tick's work (step 2 of the timer handler); the caller stops its timer before
    // and starts it after while sending() stays on. A tick called while one runs (from
    // the work it lets run) does nothing.
    Outcome tick();
    bool busy() const { return busy_; }

private:
    Outcome stop(std::uint64_t id);

    SmsLists& lists_;
    GatewayPort& gateway_;
    SentLog& log_;
    bool sending_ = true;
    bool busy_ = false;
};

} // namespace sms
