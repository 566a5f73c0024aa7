/*
 * Ends and restarts the program under a hook and launch recording, both global state, so that the
 * test process lives on.
 */
#include "platform/win/launcher.h"
#include "platform/win/processend.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessEnd, HookStandsInForTheEndAndARestartStartsTheProgramAgain) {
    std::vector<std::pair<int, bool>> ends;
    win::setEndHook([&](int code, bool restart) { ends.push_back({code, restart}); });
    win::recordLaunches(true);
    win::clearRecordedLaunches();
    win::endProgramNow(1);
    win::restartProgram(1);
    win::setEndHook(nullptr);
    // Switching the recording off keeps the list, which is still read below.
    win::recordLaunches(false);
    EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{1, false}, {1, true}}));
    ASSERT_EQ(win::recordedLaunches().size(), 1u); // only the restart starts a program
    win::clearRecordedLaunches();
}

} // namespace
