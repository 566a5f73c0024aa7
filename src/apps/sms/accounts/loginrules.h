// What the gateway login dialog and the automatic login at start decide, without the
// dialog: which gateways are offered, what an account shows, whether a login succeeds
// and what it leaves in the account files. Texts are GBK.
#pragma once

#include "accountfile.h"

#include "apps/sms/queue/gatewayport.h"

#include <optional>
#include <string>
#include <vector>

namespace sms {

// The password box's stand-in for a remembered password.
const std::string& rememberedPlaceholder(); // "pass"

class LoginRules {
public:
    // The gateways whose client library is in the library folder (the program's folder),
    // and the one to select: the last gateway used when it is offered, else the first
    // (-1 when none is offered).
    struct Gateways {
        std::vector<std::string> names;
        int selected = -1;
    };
    Gateways offeredGateways() const;

    // What the dialog shows for a gateway: its remembered accounts and the last one.
    struct GatewayView {
        std::vector<std::string> accounts;
        std::string account;
    };
    GatewayView gatewayChanged(const std::string& gateway) const;

    // What the dialog shows for an account typed or picked.
    struct AccountView {
        std::string password; // the placeholder when a password is remembered, else empty
        bool remember = false;
        bool autoLogin = false;
    };
    AccountView accountChanged(const std::string& gateway, const std::string& account) const;

    struct Attempt {
        std::string gateway; // empty: none selected
        std::string account;
        std::string passwordBox;
        bool remember = false;
        bool autoLogin = false;
    };
    struct Outcome {
        bool ok = false;
        std::string warning; // the box to show when !ok
        Login login;         // the new current login when ok
        std::string balance; // the balance text when ok
    };
    // The login button. Writes the account files only when the login succeeded.
    Outcome login(const Attempt& a, GatewayPort& gateway) const;

    // The automatic login at start: nothing when the last gateway's last account does not
    // log in automatically with a remembered password, else the outcome of the query.
    std::optional<Outcome> autoLogin(GatewayPort& gateway) const;

    // The delete icon, after the user said yes.
    void forget(const std::string& gateway, const std::string& account) const;

private:
    Outcome query(const std::string& gateway, const std::string& account, const std::string& password,
                  GatewayPort& port) const;
};

// The password dialog's button: new and confirmation must agree and the new one must not
// be empty; then the gateway changes the login's password. On success the login holds
// the new password and a remembered password follows it.
struct PasswordChange {
    bool ok = false;
    bool clearBoxes = false; // empty the new and confirmation boxes
    std::string message;     // the box to show
};
PasswordChange changePassword(GatewayPort& gateway, Login& login, const std::string& oldPassword,
                              const std::string& newPassword, const std::string& confirmation);

} // namespace sms
