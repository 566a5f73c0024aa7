// pelvaro: ships the orders the host hands over on the marketplace's consignment pages.
#include "cmain.h"

#include "platform/settings/paths.h"
#include "platform/win/app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    win::installTranslations();
    QApplication::setApplicationName("Pelmora");
    QApplication::setQuitOnLastWindowClosed(false);
    shipping::Tcmainform w(paths::programFolder());
    if (!w.start()) return 0;
    return app.exec();
}
