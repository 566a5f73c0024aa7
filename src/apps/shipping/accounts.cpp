/*
 * Keeps the remembered accounts in an ini file: a comma-terminated list under [system], and for
 * each account a section of its own name with the scrambled password and the remember flag. Single
 * reads go straight to the ini object, while the two methods that change several keys hold its
 * lock throughout. passwordForPage and rememberLogin both turn the placeholder of the password box
 * back into the stored password. The order of the login windows is a plain function of window and
 * result, without state.
 */
#include "accounts.h"

#include "orderdb/rules/scramble.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"

#include <filesystem>
#include "platform/text/text.h"

namespace shipping {

AccountStore::AccountStore(std::string path) : ini_(path, settings::IniFile::Access::OwnerOnly) {
    // The shared file's folder stands for the system folder, which always exists there.
    std::error_code ec;
    // The error code form keeps a folder that can't be made from throwing out of the constructor.
    std::filesystem::create_directories(paths::toNative(path).parent_path(), ec);
}

std::vector<std::string> AccountStore::accounts() const {
    std::vector<std::string> out;
    // A missing key reads as ",", which holds only an empty entry, and the test below drops it.
    for (std::string& a : text::takenEntries(ini_.readString("system", "wwh", ",")))
        if (!a.empty()) out.push_back(std::move(a));
    return out;
}

bool AccountStore::isRemembered(std::string_view account) const {
    for (const std::string& a : text::takenEntries(ini_.readString("system", "wwh", "")))
        if (a == account) return true;
    return false;
}

std::string AccountStore::defaultAccount() const { return ini_.readString("system", "defaultwwname", ""); }

bool AccountStore::remembersPassword(std::string_view account) const {
    return !account.empty() && ini_.readBool(account, "bcmm", false);
}

std::string AccountStore::storedPassword(std::string_view account) const {
    if (account.empty()) return {};
    std::string scrambled = ini_.readString(account, "wwmm", "");
    if (scrambled.empty()) return {};
    // A stored value that can't be unscrambled reads like no password at all.
    return orderdb::tryUncrypKey(scrambled, settings::scramblingKey()).value_or(std::string());
}

bool AccountStore::showsPlaceholder(std::string_view account) const {
    if (account.empty() || !remembersPassword(account)) return false;
    std::string scrambled = ini_.readString(account, "wwmm", "");
    return !scrambled.empty() && orderdb::tryUncrypKey(scrambled, settings::scramblingKey()).has_value();
}

std::string AccountStore::passwordForPage(std::string_view account, std::string_view typed, bool remember) const {
    if (typed != rememberedPasswordPlaceholder) return std::string(typed);
    return remember ? storedPassword(account) : std::string();
}

std::string AccountStore::rememberLogin(std::string_view account, std::string_view typed, bool remember) {
    settings::IniFile::Lock lock(ini_);
    // A new account goes in front: "b" before "a," gives "b,a,". A known one keeps its place.
    if (!isRemembered(account))
        ini_.writeString("system", "wwh", std::string(account) + "," + ini_.readString("system", "wwh", ""));
    ini_.writeString("system", "defaultwwname", account);
    // The placeholder with the box ticked meets neither branch, so the stored password and flag
    // stay.
    if (typed != rememberedPasswordPlaceholder && remember) {
        ini_.writeString(account, "wwmm", orderdb::EncrypKey(typed, settings::scramblingKey()));
        ini_.writeBool(account, "bcmm", true);
    } else if (!remember) {
        ini_.writeString(account, "wwmm", "");
        ini_.writeBool(account, "bcmm", false);
    }
    // Read back from the file, so that the placeholder also yields the real password.
    return remember ? storedPassword(account) : std::string(typed);
}

void AccountStore::deleteAccount(std::string_view account) {
    if (account.empty()) return;
    settings::IniFile::Lock lock(ini_);
    if (defaultAccount() == account) ini_.writeString("system", "defaultwwname", "");
    if (!ini_.readString(account, "wwmm", "").empty()) ini_.writeString(account, "wwmm", "");
    const std::string list = ini_.readString("system", "wwh", "");
    std::string kept;
    for (const std::string& a : text::takenEntries(list))
        if (a != account) kept += a + ",";
    // A text after the last "," is no entry; it stays as it was.
    std::size_t last = list.rfind(',');
    // Removing "a" from "a,b,x" leaves "b," and then "x"; a list without any comma is kept whole.
    kept += last == std::string::npos ? list : list.substr(last + 1);
    ini_.writeString("system", "wwh", kept);
}

LoginStep nextLoginStep(LoginStep window, int result) {
    if (window == LoginStep::ordinary) {
        if (result == loginOk) return LoginStep::loggedIn;
        if (result == loginCheckCode) return LoginStep::webWithoutButton;
        if (result == loginSwitch) return LoginStep::webWithButton;
        return LoginStep::endProgram;
    }
    if (window == LoginStep::webWithButton || window == LoginStep::webWithoutButton) {
        if (result == loginOk) return LoginStep::loggedIn;
        if (result == loginSwitch) return LoginStep::ordinary;
        return LoginStep::endProgram;
    }
    // loggedIn and endProgram lead nowhere further.
    return window;
}

} // namespace shipping
