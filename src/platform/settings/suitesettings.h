// The suite's own settings, shared by its five programs: the password of the host's
// databases and the scrambling keys. They live in one file, never in the code.
#pragma once

#include "inifile.h"

#include <string>
#include <string_view>

namespace settings {

// $DORRIT_SUITE_SETTINGS, else "c:\windows\dorrit.ini" below the drive-C directory.
std::string suiteSettingsFile();
// That file, owner-only (it holds secrets): every read and write goes through this.
IniFile suiteSettingsIni();

std::string databasePassword();
std::string scramblingKey();
std::string defaultScramblingKey();

// The version that a folder's version file (Tverson.ini) gives a program or module: its
// [system] key, fallback when unset. folder ends in a separator.
double folderVersion(const std::string& folder, std::string_view key, double fallback);

} // namespace settings
