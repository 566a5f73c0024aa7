// What the tray shows in each of its three states (logging in, idle, shipping), as a
// plain rule of the window's caption and the queue's head.
#pragma once

#include <string>
#include <string_view>

namespace shipping {

// What the tray icon shows (tbzt's states, by their old numbers).
enum class TrayState {
    loggingIn = 0, // the logging-in pictures cycling, "Pelmora"
    idle = 1,      // the first logging-in picture, the idle hint
    shipping = 2   // the shipping pictures cycling, the head order's hint; the time-out counts anew
};

struct TrayLook {
    bool apply = false;     // false: the state does nothing (an unknown value)
    int iconList = 0;       // 0 none (the first logging-in picture), 1 logging in, 2 shipping
    int cycleMs = 0;        // 0: no cycling
    bool show = false;      // make the icon visible (state 1 leaves it as it is)
    std::string hint;
    bool restartTimeout = false;
};

// caption: the main window's; headOrderNumber: empty with an empty queue.
TrayLook trayLook(TrayState state, std::string_view caption, std::string_view headOrderNumber, bool queueEmpty);

// The idle hint: the caption's part after its first "-", or "Pelmora" without one.
std::string idleHint(std::string_view caption);

} // namespace shipping
