#include "webpages/accounts.h"

#include "orderdb/rules/scramble.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

#include <filesystem>

namespace webpages {

namespace {
constexpr const char* systemSection = "system";
}

// AccountKeys holds bare pointers, so the key strings must live as long as this object.
RememberedAccounts::RememberedAccounts(AccountKeys keys, std::string file) : keys_(keys), file_(std::move(file)) {}

bool RememberedAccounts::validAccountName(std::string_view a) {
    // "]" counts where a character starts: a double-byte character may end in its byte.
    return !a.empty() && text::findChar(a, "]") == std::string_view::npos && a.find_first_of("\r\n") == std::string_view::npos;
}

std::string RememberedAccounts::invalidAccountMessage() { return "旺旺帐号不能含有“]”或换行，请重新输入！"_gbk; }

std::string RememberedAccounts::lastAccount() const {
    return settings::IniFile(file_).readString(systemSection, keys_.lastAccount, "");
}

std::optional<std::string> RememberedAccounts::storedPassword(std::string_view account) const {
    if (!validAccountName(account)) return std::nullopt;
    std::string stored = settings::IniFile(file_).readString(account, keys_.password, "");
    if (stored.empty()) return std::nullopt;
    return orderdb::tryUncrypKey(stored, settings::scramblingKey());
}

RememberedAccounts::Shown RememberedAccounts::accountChange(std::string_view account) const {
    Shown s;
    if (!validAccountName(account)) return s;
    s.remember = settings::IniFile(file_).readBool(account, keys_.remember, false);
    // With an unreadable stored password the remember box still shows ticked, but the password box
    // stays empty.
    if (s.remember && storedPassword(account)) s.passwordBox = std::string(rememberedPasswordPlaceholder);
    return s;
}

std::string RememberedAccounts::rememberBoxClicked(std::string_view passwordBox, bool nowTicked) {
    // The placeholder means nothing once remembering is off, so it is cleared; typed text stays.
    if (!nowTicked && passwordBox == rememberedPasswordPlaceholder) return {};
    return std::string(passwordBox);
}

bool RememberedAccounts::save(std::string_view account, std::string_view passwordBox, bool remember) {
    if (!validAccountName(account)) return false;
    std::error_code ec;
    std::filesystem::create_directories(paths::toNative(file_).parent_path(), ec);
    settings::IniFile ini(file_, settings::IniFile::Access::OwnerOnly);
    ini.writeString(systemSection, keys_.lastAccount, account);
    // Typed text with the box ticked is stored; the placeholder with the box ticked enters neither
    // branch, so the stored password stays.
    if (passwordBox != rememberedPasswordPlaceholder && remember) {
        ini.writeString(account, keys_.password, orderdb::EncrypKey(passwordBox, settings::scramblingKey()));
        ini.writeBool(account, keys_.remember, true);
    } else if (!remember) {
        // The emptied value makes storedPassword() return none.
        ini.writeString(account, keys_.password, "");
        ini.writeBool(account, keys_.remember, false);
    }
    return true;
}

std::optional<std::string> RememberedAccounts::loginPassword(std::string_view account, std::string_view box,
                                                             bool remember) const {
    // Typed text is used whether or not the box is ticked. An empty box yields an empty password,
    // not "none".
    if (box != rememberedPasswordPlaceholder) return std::string(box);
    if (!remember) return std::nullopt;
    return storedPassword(account);
}

} // namespace webpages
