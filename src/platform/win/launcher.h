// Program starts go through here. Windows programs that the suite names map to their
// desktop counterparts; tests record starts instead of making them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct Launch {
    std::string program;           // as the suite named it (GBK)
    std::vector<std::string> args; // GBK
};

// Starts program detached and returns at once; false when it could not start.
// "notepad.exe" opens its file in the desktop's text viewer ($DORRIT_TEXT_VIEWER or
// xdg-open); "regsvr32" ("/s" path registers, "/u /s" path unregisters) runs the named
// library's own registration in this process, also while starts are recorded, and
// does nothing for a path that is no file.
bool launch(std::string_view program, const std::vector<std::string>& args = {});

// Recording: in-process (tests), or, when $DORRIT_LAUNCH_LOG names a file, one line per
// start ("program<TAB>arg<TAB>arg...", UTF-8) appended there by every process.
void recordLaunches(bool on);
const std::vector<Launch>& recordedLaunches();
void clearRecordedLaunches();

} // namespace win
