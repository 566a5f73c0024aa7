#include "app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace win {

namespace {
const char* const translatorName = "dorrit_qt_zh_CN";
} // namespace

bool installTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // The suite speaks Chinese whatever the desktop's language: Qt's own dialogs, buttons
    // and calendars too. Dates and numbers of the suite's texts keep their fixed formats.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Once per process, also when a plug-in and its host each hold a copy of this code.
    if (app->findChild<QTranslator*>(QLatin1String(translatorName), Qt::FindDirectChildrenOnly)) return true;
    auto* t = new QTranslator(app);
    t->setObjectName(QLatin1String(translatorName));
    if (!t->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}

QApplication* ensureApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // A host's own application: the suite's windows in it speak Chinese all the same.
        installTranslations();
        return app;
    }
    // Qt keeps references to argc and argv for the life of the application.
    static int argc = 1;
    static char name[] = "dorrit";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    installTranslations();
    return app;
}

} // namespace win
