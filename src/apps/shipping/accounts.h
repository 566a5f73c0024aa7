// The remembered marketplace accounts of the shipping program in the shared settings
// file "c:\windows\tessaly.ini" (owner-only: it holds scrambled passwords), the rules of
// the ordinary login dialog over them, and the order in which the two login windows
// follow each other.
#pragma once

#include "platform/settings/inifile.h"

#include <string>
#include <string_view>
#include <vector>

namespace shipping {

// The text a password box shows in place of a remembered password.
inline constexpr std::string_view rememberedPasswordPlaceholder = "pass";

class AccountStore {
public:
    // path: a suite path; the shared file by default.
    explicit AccountStore(std::string path = "c:\\windows\\tessaly.ini");

    // [system] wwh: the remembered accounts, newest first.
    std::vector<std::string> accounts() const;
    bool isRemembered(std::string_view account) const; // a whole entry of wwh
    std::string defaultAccount() const;                // [system] defaultwwname
    bool remembersPassword(std::string_view account) const; // [account] bcmm
    // The remembered password, or empty when none is stored or what is stored is no
    // scrambled value.
    std::string storedPassword(std::string_view account) const;
    // The password box shows the placeholder for this account.
    bool showsPlaceholder(std::string_view account) const;

    // What the page gets as the password: the typed one, or for the placeholder the
    // stored one when "记住密码" is ticked, else nothing.
    std::string passwordForPage(std::string_view account, std::string_view typed, bool remember) const;
    // A successful ordinary login: the account goes in front of the list and becomes
    // the default; the password is stored or forgotten as the box says ("pass" with
    // the box ticked keeps what is stored). Returns the password of the login.
    std::string rememberLogin(std::string_view account, std::string_view typed, bool remember);
    // Forgets the account: its list entry, its password and the default when it is.
    void deleteAccount(std::string_view account);

private:
    settings::IniFile ini_;
};

// The login windows' sequence: where a window's modal result leads.
enum class LoginStep { ordinary, webWithButton, webWithoutButton, loggedIn, endProgram };
LoginStep nextLoginStep(LoginStep window, int modalResult);
inline constexpr int loginOk = 1, loginCheckCode = 4, loginSwitch = 6;

} // namespace shipping
