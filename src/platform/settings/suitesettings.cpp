/*
 * Finds the suite's settings file and reads single values from its [suite] section, building a new
 * IniFile for each call, so no state is kept here.
 */
#include "suitesettings.h"

#include "paths.h"

#include <cstdlib>

namespace settings {

std::string suiteSettingsFile() {
    if (const char* f = std::getenv("DORRIT_SUITE_SETTINGS"); f && *f) return paths::fromNative(f);
    return "c:\\windows\\dorrit.ini";
}

IniFile suiteSettingsIni() { return IniFile(suiteSettingsFile(), IniFile::Access::OwnerOnly); }

static std::string suiteValue(const char* key) { return suiteSettingsIni().readString("suite", key, ""); }

std::string databasePassword() { return suiteValue("databasePassword"); }
std::string scramblingKey() { return suiteValue("scramblingKey"); }
std::string defaultScramblingKey() { return suiteValue("defaultScramblingKey"); }

double folderVersion(const std::string& folder, std::string_view key, double fallback) {
    // The name is appended as it stands: "c:\app\" gives "c:\app\Tverson.ini", while "c:\app"
    // would give "c:\appTverson.ini".
    return IniFile(folder + "Tverson.ini").readFloat("system", key, fallback);
}

} // namespace settings
