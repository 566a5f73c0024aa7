#include "app.h"

#include <QApplication>

namespace win {

QApplication* ensureApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    // Qt keeps references to argc and argv for the life of the application.
    static int argc = 1;
    static char name[] = "dorrit";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

void processMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace win
