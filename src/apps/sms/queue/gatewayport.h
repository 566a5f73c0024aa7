// What the SMS client asks of a gateway, behind one narrow interface: the balance
// query (which is also the login test), one send and one password change, each already
// read into its result text. The program's implementation goes through the gateway
// adapter; tests script it.
#pragma once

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

struct BalanceResult {
    std::string text;       // the result text of the balance query
    bool isBalance = false; // the reply matched a balance code of its gateway
};

class GatewayPort {
public:
    virtual ~GatewayPort() = default;
    // The balance of an account (loginzh).
    virtual BalanceResult balance(const std::string& gateway, const std::string& account,
                                  const std::string& password) = 0;
    // One message to comma-separated numbers; the result text ("发送成功!" when sent).
    virtual std::string send(const Login& login, const std::string& numbers, const std::string& content) = 0;
    // The login's account gets a new password; the result text ("发送成功!" when changed).
    virtual std::string changePassword(const Login& login, const std::string& oldPassword,
                                       const std::string& newPassword) = 0;
};

// Result texts the callers compare with (GBK).
const std::string& resultSent();      // "发送成功!"
const std::string& resultNoCredit();  // "当前账号余额不足!"
const std::string& balanceNoneMsgs(); // "0条"
const std::string& balanceNoneMoney(); // "0元"

} // namespace sms
