/*
 * Ties the send loop to its timer, the login and the balance text. Each timer event runs one tick
 * with the timer off, and the timer restarts only if sending is still on afterwards.
 */
#include "smsclient.h"

#include "platform/text/text.h"

namespace sms {

const std::string& clientCaption() { return "Vexlo手机短信通"_gbk; }
std::string smsClientCaption() { return clientCaption() + '\x1e'; }
const std::string& switchOnCaption() { return "自动伺服中"_gbk; }
const std::string& switchOffCaption() { return "停止发送中"_gbk; }

SmsClient::SmsClient(GatewayPort& gateway, SentLog& log, win::Clock* clock)
    : loop(lists, gateway, log), gateway_(gateway), timer_(clock) {
    // Read anew at each tick, so a changed login applies from the next message. The callbacks
    // capture this, so the object must stay at its address.
    loop.login = [this] { return login; };
    loop.onSwitch = [this](bool on) {
        timer_.setEnabled(on && !loop.busy()); // a running tick starts the timer when it ends
        if (onSwitch) onSwitch(on);
    };
    // As the window starts: sending on, a tick every millisecond.
    timer_.setInterval(1);
    timer_.setEnabled(true);
    timer_.setOnTimer([this] { onTimer(); });
}

void SmsClient::setLogin(const Login& l, const std::string& balanceText) {
    login = l;
    balance = balanceText;
}

void SmsClient::setSending(bool on) {
    loop.setSending(on);
    timer_.setEnabled(on && !loop.busy());
}

// Values below 1 become 1, so 0 or -5 gives a tick every millisecond.
void SmsClient::setInterval(int ms) { timer_.setInterval(ms < 1 ? 1 : ms); }

PacketParts SmsClient::intake(std::string_view packet) {
    PacketParts p = splitPacket(packet);
    lists.enqueue(p.numbers, p.subject, p.content);
    return p;
}

// The text replaces the shown balance even when the query failed.
std::string SmsClient::queryBalance() {
    balance = gateway_.balance(login.gateway, login.account, login.password).text;
    return balance;
}

void SmsClient::onTimer() {
    if (loop.busy()) return;
    timer_.setEnabled(false);
    loop.tick();
    if (loop.sending()) timer_.setEnabled(true);
}

} // namespace sms
