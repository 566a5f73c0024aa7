// The window thread: the application object that a plug-in creates when its host has
// none, and the helper that processes pending window messages during long work.
#pragma once

class QApplication;

namespace win {

class Clock;

// The process's application object, created on first use when the process has none;
// either way it speaks Chinese afterwards (installTranslations).
QApplication* ensureApplication();

// Qt's own texts (file dialogs, standard buttons, calendars) in Chinese for the running
// application: its Chinese translations and the Chinese locale. Every program calls it
// once it has made its application. False when there is no application or Qt's
// translations are not installed (the texts then stay in English).
bool installTranslations();

// Handles the window messages that are waiting, then returns.
void processMessages();

// Waits ms while handling window messages as they come, so that the window stays
// responsive through a pause. With a clock of its own (a test's), that clock moves on by
// ms and the messages waiting are handled once. Without an application object or an
// event loop on this thread, a plain wait.
void pauseMs(int ms, Clock* clock = nullptr);

} // namespace win
