/*
 * Keeps the login state of the SMS gateways in ini files through settings::IniFile. In a gateway's
 * file the [system] section holds the account list and the last account, and an account's own
 * section, named after it, holds its password and choices. That is why a name has to pass
 * validAccountName before recordLogin, which does not check it. The reading methods feed the login
 * rules; recordLogin, passwordChanged and forget write back once the gateway or the user has
 * decided.
 */
#include "accountfile.h"

#include "orderdb/rules/scramble.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

namespace sms {

namespace {

const char* const kSystem = "system";

// The list's entries and what follows its last ",".
struct CommaList {
    std::vector<std::string> entries;
    std::string tail;
    // Only text ended by a comma becomes an entry: "a,b,c" gives the entries a and b with the tail
    // c, while "a,b," leaves the tail empty.
    static CommaList parse(std::string_view s) {
        CommaList l;
        std::size_t start = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] == ',') {
                l.entries.emplace_back(s.substr(start, i - start));
                start = i + 1;
            }
        l.tail = std::string(s.substr(start));
        return l;
    }
    // Puts the comma back after each entry and the tail last, so parsing and joining without a
    // change gives the same bytes.
    std::string text() const {
        std::string s;
        for (const std::string& e : entries) s += e + ",";
        return s + tail;
    }
};

} // namespace

std::string sharedSettingsFile() { return "c:\\windows\\tessaly.ini"; }

std::string lastGateway() {
    return settings::IniFile(sharedSettingsFile()).readString(kSystem, "defaultzhlx", "服务器一"_gbk);
}

void setLastGateway(std::string_view gateway) {
    // The shared file also holds the marketplace accounts' scrambled passwords.
    settings::IniFile(sharedSettingsFile(), settings::IniFile::Access::OwnerOnly)
        .writeString(kSystem, "defaultzhlx", gateway);
}

bool validAccountName(std::string_view account) {
    if (account.empty() || text::trim(account) != account) return false;
    // The step is a whole character, so a second byte that equals "]" is not taken for a character
    // of its own.
    for (std::size_t i = 0; i < account.size(); i += text::charLen(account, i)) {
        const unsigned char c = static_cast<unsigned char>(account[i]);
        if (text::charLen(account, i) > 1) continue; // the bytes of a double-byte character
        if (c < 32 || c == 127 || c == '[' || c == ']' || c == '=' || c == ',') return false;
    }
    return true;
}

AccountFile::AccountFile(std::string_view stem) : file_(pathFor(stem), settings::IniFile::Access::OwnerOnly) {}

std::string AccountFile::pathFor(std::string_view stem) { return "c:\\windows\\" + std::string(stem) + ".ini"; }

std::vector<std::string> AccountFile::accounts() const {
    const std::string list = file_.readString(kSystem, "sjzh", ",");
    if (list == ",") return {};
    return text::takenEntries(list);
}

bool AccountFile::listed(std::string_view account) const {
    for (const std::string& a : accounts())
        if (a == account) return true;
    return false;
}

std::string AccountFile::lastAccount() const { return file_.readString(kSystem, "defaultsjname", ""); }

AccountFile::Remembered AccountFile::remembered(std::string_view account) const {
    return {file_.readString(account, "sjmm", ""), file_.readBool(account, "bcsjmm", false),
            file_.readBool(account, "autosjlogin", false)};
}

std::optional<std::string> AccountFile::rememberedPassword(std::string_view account) const {
    const Remembered r = remembered(account);
    if (r.scrambled.empty() || !r.remember) return std::nullopt;
    return orderdb::UncrypKey(r.scrambled, settings::scramblingKey());
}

void AccountFile::recordLogin(std::string_view account, bool autoLogin, PasswordChoice choice,
                              std::string_view password) {
    // A new account goes to the front: adding b to "a," gives "b,a,". A listed one keeps its place
    // and gets no second entry.
    if (!listed(account))
        file_.writeString(kSystem, "sjzh", std::string(account) + "," + file_.readString(kSystem, "sjzh", ""));
    file_.writeString(kSystem, "defaultsjname", account);
    file_.writeBool(account, "autosjlogin", autoLogin);
    // Keep matches neither branch, so sjmm and bcsjmm stay as they are and the password argument
    // is ignored.
    if (choice == PasswordChoice::Remember) {
        file_.writeString(account, "sjmm", orderdb::EncrypKey(password, settings::scramblingKey()));
        file_.writeBool(account, "bcsjmm", true);
    } else if (choice == PasswordChoice::Forget) {
        file_.writeString(account, "sjmm", "");
        file_.writeBool(account, "bcsjmm", false);
    }
}

void AccountFile::passwordChanged(std::string_view account, std::string_view newPassword) {
    // Without this test a changed password would be stored for an account whose user did not ask
    // to have it remembered.
    if (!file_.readBool(account, "bcsjmm", false)) return;
    file_.writeString(account, "sjmm", orderdb::EncrypKey(newPassword, settings::scramblingKey()));
}

void AccountFile::forget(std::string_view account) {
    if (file_.readString(kSystem, "defaultsjname", "") == account) file_.writeString(kSystem, "defaultsjname", "");
    if (!file_.readString(account, "sjmm", "").empty()) file_.writeString(account, "sjmm", "");
    if (!file_.valueExists(kSystem, "sjzh")) return;
    CommaList list = CommaList::parse(file_.readString(kSystem, "sjzh", ""));
    // Drops every equal entry but not the tail: forgetting a in "a,b,a,c" leaves "b,c".
    std::erase(list.entries, std::string(account));
    file_.writeString(kSystem, "sjzh", list.text());
}

} // namespace sms
