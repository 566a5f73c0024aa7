// The suite's own settings, shared by its five programs: the password of the host's
// databases and the scrambling keys. They live in one file, never in the code.
#pragma once

#include "inifile.h"

#include <string>

namespace settings {

// $DORRIT_SUITE_SETTINGS, else "c:\windows\dorrit.ini" below the drive-C directory.
std::string suiteSettingsFile();
// That file, owner-only (it holds secrets): every read and write goes through this.
IniFile suiteSettingsIni();

std::string databasePassword();
std::string scramblingKey();
std::string defaultScramblingKey();

} // namespace settings
