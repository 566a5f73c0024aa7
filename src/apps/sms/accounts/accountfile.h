// The gateway account files: one profile file per gateway ("c:\windows\" + the
// gateway's file stem + ".ini") with the remembered accounts, the last one used and, per
// account, the scrambled password and the remember and automatic-login choices. The
// files hold secrets, so only their owner may open them. Texts are GBK.
#pragma once

#include "platform/settings/inifile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sms {

// The shared settings file with the gateway of the last login ([system] defaultzhlx).
std::string sharedSettingsFile(); // "c:\windows\tessaly.ini"
std::string lastGateway();        // defaultzhlx, "服务器一" when unset
void setLastGateway(std::string_view gateway);

// An account name that a profile file can hold as a section of its own and that the
// comma list can hold as one entry: not empty, no blanks or control characters at its
// ends, none of "[", "]", "=", ",", line breaks or other control characters.
// Not webpages::RememberedAccounts::validAccountName on purpose: that rule, of the
// marketplace accounts, only keeps a section name whole and looks at bytes; this one
// also keeps the comma list whole and looks at characters, so a double-byte character
// whose second byte is "]" passes here and fails there, and "[" passes there only.
// Folding them would change which accounts one of the programs accepts.
bool validAccountName(std::string_view account);

class AccountFile {
public:
    explicit AccountFile(std::string_view stem);

    static std::string pathFor(std::string_view stem); // "c:\windows\" + stem + ".ini"
    const std::string& path() const { return file_.fileName(); }

    // The remembered accounts ([system] sjzh), newest first: each entry that a "," ends.
    std::vector<std::string> accounts() const;
    // The account is a whole entry of that list.
    bool listed(std::string_view account) const;
    std::string lastAccount() const; // [system] defaultsjname

    struct Remembered {
        std::string scrambled; // sjmm
        bool remember = false; // bcsjmm
        bool autoLogin = false; // autosjlogin
    };
    Remembered remembered(std::string_view account) const;
    // The remembered password in plain text, or nothing unless both sjmm and bcsjmm are set.
    std::optional<std::string> rememberedPassword(std::string_view account) const;

    // After a successful login. password: the password to remember (scrambled here),
    // or nothing to leave a remembered one as it is; forget clears it and its flag.
    enum class PasswordChoice { Remember, Keep, Forget };
    void recordLogin(std::string_view account, bool autoLogin, PasswordChoice choice, std::string_view password);

    // After a password change: a remembered password follows the change.
    void passwordChanged(std::string_view account, std::string_view newPassword);

    // The delete icon: the account leaves the list and loses its remembered password; its
    // remember and automatic-login choices stay.
    void forget(std::string_view account);

private:
    settings::IniFile file_;
};

} // namespace sms
