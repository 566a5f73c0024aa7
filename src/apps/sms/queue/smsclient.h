// The SMS client's state behind its main window: the three lists, the current login and
// balance text, the sending switch with its timer, and the intake of handed-over
// packets. The window shows this object and calls its commands; tests drive it alone.
#pragma once

#include "gatewayport.h"
#include "message.h"
#include "sendloop.h"
#include "smslists.h"

#include "platform/win/timer.h"

#include <functional>
#include <string>

namespace sms {

class SmsClient {
public:
    // clock: where the send timer runs (null: the system clock).
    SmsClient(GatewayPort& gateway, SentLog& log, win::Clock* clock = nullptr);

    SmsLists lists;
    SendLoop loop;

    // The current login and the last balance text (shown after "帐户余额：").
    Login login;
    std::string balance;
    bool loggedIn() const { return login.loggedIn(); }
    void setLogin(const Login& l, const std::string& balanceText);

    // The sending switch and its timer: the timer runs exactly while sending is on.
    bool sending() const { return loop.sending(); }
    void setSending(bool on);
    void toggleSending() { setSending(!sending()); }
    void setInterval(int ms);
    const win::Timer& timer() const { return timer_; }
    // Called after every change of the switch (the window renames its button).
    std::function<void(bool)> onSwitch;

    // One handed-over packet: queued as "等待发送"; returns its parts.
    PacketParts intake(std::string_view packet);

    // The balance command: the result text, which also becomes the balance shown.
    std::string queryBalance();

    GatewayPort& gateway() { return gateway_; }

    // The timer's handler (public so that a test or the window can run one tick).
    void onTimer();

private:
    GatewayPort& gateway_;
    win::Timer timer_;
};

// Texts of the main window (GBK).
const std::string& clientCaption();    // "Vexlo手机短信通"
std::string smsClientCaption();        // "Vexlo手机短信通" + 0x1E: the caption other programs send to
const std::string& switchOnCaption();  // "自动伺服中"
const std::string& switchOffCaption(); // "停止发送中"

} // namespace sms
