#include "suitesettings.h"

#include "inifile.h"
#include "paths.h"

#include <cstdlib>

namespace settings {

std::string suiteSettingsFile() {
    if (const char* f = std::getenv("DORRIT_SUITE_SETTINGS"); f && *f) return paths::fromNative(f);
    return "c:\\windows\\dorrit.ini";
}

static std::string suiteValue(const char* key) {
    return IniFile(suiteSettingsFile()).readString("suite", key, "");
}

std::string databasePassword() { return suiteValue("databasePassword"); }
std::string scramblingKey() { return suiteValue("scramblingKey"); }
std::string defaultScramblingKey() { return suiteValue("defaultScramblingKey"); }

} // namespace settings
