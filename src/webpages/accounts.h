// The remembered marketplace accounts of the download plug-ins and the shipping
// program in the shared file "c:\windows\tessaly.ini": the last account in [system],
// and per account, in the section named by the account, its scrambled password and
// whether to remember it. The password box shows the placeholder "pass" in place of
// a remembered password, which exists in plain only while a login form is filled.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webpages {

inline constexpr std::string_view rememberedPasswordPlaceholder = "pass";
inline constexpr const char* accountsFile = "c:\\windows\\tessaly.ini";

// The keys one program keeps its accounts under.
struct AccountKeys {
    const char* lastAccount = "defaultname"; // [system]: the last account used
    const char* password = "wwkl";           // [account]: scrambled password, empty for none
    const char* remember = "bbmm";           // [account]: remember the password
};

class RememberedAccounts {
public:
    explicit RememberedAccounts(AccountKeys keys = {}, std::string file = accountsFile);

    // An account text can name its own section: not empty, no "]" and no line break.
    static bool validAccountName(std::string_view account);
    // The warning for an account text that validAccountName refuses.
    static std::string invalidAccountMessage();

    std::string lastAccount() const;

    // What the password box and the remember box show once an account is chosen.
    struct Shown {
        std::string passwordBox;
        bool remember = false;
    };
    // A remembered password shows as the placeholder only while its stored value reads
    // back as a password; an empty or damaged value counts as none.
    Shown accountChange(std::string_view account) const;

    // The password box after the remember box was clicked into the state nowTicked.
    static std::string rememberBoxClicked(std::string_view passwordBox, bool nowTicked);

    // Stores the account as the last one and its password by the remember box; the
    // placeholder with the box ticked keeps the stored password. False (nothing
    // written) for an account that cannot name a section.
    bool save(std::string_view account, std::string_view passwordBox, bool remember);

    // The password to fill into a login form: the typed one, the stored one behind the
    // placeholder when the box is ticked, else none (the field is left as it is).
    std::optional<std::string> loginPassword(std::string_view account, std::string_view passwordBox,
                                             bool remember) const;

private:
    std::optional<std::string> storedPassword(std::string_view account) const;

    AccountKeys keys_;
    std::string file_;
};

} // namespace webpages
