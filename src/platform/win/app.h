// The window thread: the application object that a plug-in creates when its host has
// none, and the helper that processes pending window messages during long work.
#pragma once

#include "platform/win/messages.h"

class QApplication;

namespace win {

// The process's application object, created on first use when the process has none;
// either way it speaks Chinese afterwards (installTranslations).
QApplication* ensureApplication();

// Qt's own texts (file dialogs, standard buttons, calendars) in Chinese for the running
// application: its Chinese translations and the Chinese locale. Every program calls it
// once it has made its application. False when there is no application or Qt's
// translations are not installed (the texts then stay in English).
bool installTranslations();

} // namespace win
