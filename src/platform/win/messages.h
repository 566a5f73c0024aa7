// The helpers that process pending window messages during long work and pauses. They
// need no widgets: rules libraries that are handed no pump of their own may use them.
#pragma once

namespace text {
class Clock;
}

namespace win {

using Clock = text::Clock;

// Handles the window messages that are waiting, then returns.
void processMessages();

// Waits ms while handling window messages as they come, so that the window stays
// responsive through a pause. With a clock of its own (a test's), that clock moves on by
// ms and the messages waiting are handled once. Without an application object or an
// event loop on this thread, a plain wait.
void pauseMs(int ms, Clock* clock = nullptr);

} // namespace win
