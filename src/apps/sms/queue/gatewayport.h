// What the SMS client asks of a gateway, behind one narrow interface: the balance
// query (which is also the login test), one send and one password change, each already
// read into its result text. The program's implementation goes through the gateway
// adapter; tests script it.
#pragma once

#include "apps/sms/gateway/gateway.h"

#include <functional>
#include <string>

namespace sms {

// The current login: set only by a successful login (the password also by a successful
// password change), kept in memory only.
struct Login {
    std::string gateway;  // "服务器一", "服务器二" or "服务器三"
    std::string account;
    std::string password; // plain text; never shown, never logged
    bool loggedIn() const { return !password.empty(); }
};

class GatewayPort {
public:
    virtual ~GatewayPort() = default;
    // The balance of an account (loginzh): a login succeeds exactly when .balance is set.
    virtual GatewayResult balance(const std::string& gateway, const std::string& account,
                                  const std::string& password) = 0;
    // One message to comma-separated numbers; the result text ("发送成功!" when sent).
    virtual std::string send(const Login& login, const std::string& numbers, const std::string& content) = 0;
    // The login's account gets a new password; the result text ("发送成功!" when changed).
    virtual std::string changePassword(const Login& login, const std::string& oldPassword,
                                       const std::string& newPassword) = 0;
};

// The gateway adapter behind the interface.
class AdapterGateway : public GatewayPort {
public:
    GatewayResult balance(const std::string& gateway, const std::string& account,
                          const std::string& password) override;
    std::string send(const Login& login, const std::string& numbers, const std::string& content) override;
    std::string changePassword(const Login& login, const std::string& oldPassword,
                               const std::string& newPassword) override;
};

// The balances that stop the send loop (GBK).
const std::string& balanceNoneMsgs();  // "0条"
const std::string& balanceNoneMoney(); // "0元"

} // namespace sms

namespace sms {

// A gateway whose calls run on a worker thread while the window goes on handling its
// messages (pump), so a gateway that is slow to answer never freezes the window. Calls
// still run one at a time and return to the caller as if made directly.
class ResponsiveGateway : public GatewayPort {
public:
    ResponsiveGateway(GatewayPort& inner, std::function<void()> pump) : inner_(inner), pump_(std::move(pump)) {}
    GatewayResult balance(const std::string& gateway, const std::string& account,
                          const std::string& password) override;
    std::string send(const Login& login, const std::string& numbers, const std::string& content) override;
    std::string changePassword(const Login& login, const std::string& oldPassword,
                               const std::string& newPassword) override;

private:
    template <typename F>
    auto aside(F f) -> decltype(f());
    GatewayPort& inner_;
    std::function<void()> pump_;
};

} // namespace sms
