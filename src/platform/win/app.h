// The window thread: the application object that a plug-in creates when its host has
// none, and the helper that processes pending window messages during long work.
#pragma once

class QApplication;

namespace win {

// The process's application object, created on first use when the process has none.
QApplication* ensureApplication();

// Handles the window messages that are waiting, then returns.
void processMessages();

} // namespace win
