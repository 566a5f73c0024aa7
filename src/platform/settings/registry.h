// A small registry store: keys are sections of one profile file per root below the
// drive-C directory, values are strings.
#pragma once

#include "inifile.h"

#include <string>
#include <string_view>

namespace settings {

class Registry {
public:
    enum class Root { CurrentUser, LocalMachine };
    explicit Registry(Root root = Root::CurrentUser);

    // Opens a key ("Control Panel\International"); without create a missing key fails.
    bool openKey(std::string_view key, bool create);
    void closeKey() { key_.clear(); }
    // Removes a key with all its values (closing it when it is the open one).
    void deleteKey(std::string_view key);

    bool valueExists(std::string_view name) const;
    std::string readString(std::string_view name) const; // empty when absent
    void writeString(std::string_view name, std::string_view value);
    void deleteValue(std::string_view name);

    static std::string storeFile(Root root);

private:
    IniFile file_;
    std::string key_;
};

} // namespace settings
