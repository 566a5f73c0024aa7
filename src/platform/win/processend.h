// Ending the program from inside a handler: at once with an exit code, or after
// starting the program's own file anew (a program that restarts itself). Tests put a
// hook in place of the ending, so that a window can "end" and the test go on.
#pragma once

#include <functional>

namespace win {

// Ends the process at once with exitCode: no closing steps of windows run.
void endProgramNow(int exitCode);

// Starts the running program's own file again (shown normally, with the arguments it
// was started with, through the launcher), then ends this process with exitCode.
void restartProgram(int exitCode);

// Tests: the hook runs in place of the process end (restart tells which call it was;
// the new start of a restart still goes through the launcher, which tests record).
// With a hook in place both calls return to their caller, which then returns at once
// as if the process had ended. Null removes the hook.
using EndHook = std::function<void(int exitCode, bool restart)>;
void setEndHook(EndHook hook);

} // namespace win
