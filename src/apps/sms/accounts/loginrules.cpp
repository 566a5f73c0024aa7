/*
 * Decides logins and password changes from plain values, so that the dialogs only have to show the
 * result. A login runs from the checks on the typed values through the password lookup to a
 * balance query at the gateway, and only a good reply lets it write to the files. getwgywm turns a
 * gateway name into the file stem for AccountFile. LoginRules has no fields; what lasts between
 * calls is in the account files and the shared settings file.
 */
#include "loginrules.h"

#include "platform/text/text.h"

#include <algorithm>

namespace sms {

const std::string& rememberedPlaceholder() {
    static const std::string p = "pass";
    return p;
}

LoginRules::Gateways LoginRules::offeredGateways() const {
    Gateways g;
    g.names = presentGateways();
    if (g.names.empty()) return g;
    g.selected = 0;
    auto it = std::find(g.names.begin(), g.names.end(), lastGateway());
    // A last gateway that is no longer offered leaves the first one selected; when it is the third
    // of three names, selected becomes 2.
    if (it != g.names.end()) g.selected = int(it - g.names.begin());
    return g;
}

LoginRules::GatewayView LoginRules::gatewayChanged(const std::string& gateway) const {
    if (gateway.empty()) return {};
    AccountFile f(getwgywm(gateway));
    return {f.accounts(), f.lastAccount()};
}

LoginRules::AccountView LoginRules::accountChanged(const std::string& gateway, const std::string& account) const {
    if (gateway.empty() || account.empty()) return {};
    const AccountFile::Remembered r = AccountFile(getwgywm(gateway)).remembered(account);
    return {(!r.scrambled.empty() && r.remember) ? rememberedPlaceholder() : std::string(), r.remember, r.autoLogin};
}

// Both tests must pass: a reply flagged as a balance is still refused when its text holds "!".
LoginRules::Outcome LoginRules::query(const std::string& gateway, const std::string& account,
                                      const std::string& password, GatewayPort& port) const {
    const GatewayResult r = port.balance(gateway, account, password);
    Outcome o;
    // Only a reply that reads as a balance logs in; anything else is shown as it came.
    if (!r.balance || text::contains(r.text, "!")) {
        o.warning = r.text.empty() ? "网关没有返回帐户余额！"_gbk : r.text;
        return o;
    }
    o.ok = true;
    o.login = {gateway, account, password};
    o.balance = r.text;
    return o;
}

LoginRules::Outcome LoginRules::login(const Attempt& a, GatewayPort& port) const {
    Outcome refused;
    if (a.gateway.empty()) {
        refused.warning = "必需选择网关类型！"_gbk;
        return refused;
    }
    if (a.account.empty() || a.passwordBox.empty()) {
        refused.warning = "手机帐号或密码不能为空！"_gbk;
        return refused;
    }
    if (!validAccountName(a.account)) {
        refused.warning = "手机帐号不能含有空格、逗号、方括号、等号或控制字符！"_gbk;
        return refused;
    }
    AccountFile file(getwgywm(a.gateway));
    const bool placeholder = a.passwordBox == rememberedPlaceholder();
    std::string password = a.passwordBox;
    // The placeholder stands for the stored password only while the remember box is ticked;
    // without the tick the box's text is sent as typed.
    if (placeholder && a.remember) password = file.rememberedPassword(a.account).value_or(std::string());
    // Catches a placeholder with no stored password behind it, which the first check let through.
    if (password.empty()) {
        refused.warning = "手机帐号或密码不能为空！"_gbk;
        return refused;
    }

    Outcome o = query(a.gateway, a.account, password, port);
    if (!o.ok) return o;
    setLastGateway(a.gateway);
    // Keep goes with the placeholder, so the stored password is not scrambled and written again; a
    // typed password replaces it, and an unticked box forgets it.
    AccountFile::PasswordChoice choice = AccountFile::PasswordChoice::Forget;
    if (a.remember) choice = placeholder ? AccountFile::PasswordChoice::Keep : AccountFile::PasswordChoice::Remember;
    file.recordLogin(a.account, a.autoLogin, choice, password);
    return o;
}

// Unlike login, it records nothing after a success, since it uses only what is already stored.
std::optional<LoginRules::Outcome> LoginRules::autoLogin(GatewayPort& port) const {
    const std::string gateway = defaultGateway(lastGateway());
    AccountFile file(getwgywm(gateway));
    const std::string account = file.lastAccount();
    if (account.empty()) return std::nullopt;
    const AccountFile::Remembered r = file.remembered(account);
    if (!r.autoLogin || !r.remember) return std::nullopt;
    const std::string password = file.rememberedPassword(account).value_or(std::string());
    if (password.empty()) return std::nullopt;
    return query(gateway, account, password, port);
}

void LoginRules::forget(const std::string& gateway, const std::string& account) const {
    if (gateway.empty() || account.empty()) return;
    AccountFile(getwgywm(gateway)).forget(account);
}

PasswordChange changePassword(GatewayPort& gateway, Login& login, const std::string& oldPassword,
                              const std::string& newPassword, const std::string& confirmation) {
    if (newPassword != confirmation) return {false, true, "两次输入的密码不同！"_gbk};
    if (newPassword.empty()) return {false, true, "新密码不能为空！"_gbk};
    const std::string r = gateway.changePassword(login, oldPassword, newPassword);
    // Any reply other than sentText() is shown as the reason, and returning here keeps login and
    // the file on the old password.
    if (r != sentText()) return {false, false, "密码修改失败！(原因："_gbk + r + ")"};
    login.password = newPassword;
    AccountFile(getwgywm(login.gateway)).passwordChanged(login.account, newPassword);
    return {true, false, "密码修改成功！"_gbk};
}

} // namespace sms
