// The suite's own settings, shared by its five programs: the password of the host's
// databases and the scrambling keys. They live in one file, never in the code.
#pragma once

#include <string>

namespace settings {

// $DORRIT_SUITE_SETTINGS, else "c:\windows\dorrit.ini" below the drive-C directory.
std::string suiteSettingsFile();

std::string databasePassword();
std::string scramblingKey();
std::string defaultScramblingKey();

} // namespace settings
