// parlen: the SMS client.
#include "embedded.h"
#include "msg.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    win::installTranslations();
    app.setQuitOnLastWindowClosed(false);
    win::setDefaultCaption("软件提示"_gbk);
    sms::TmsgForm::Options o;
    o.folder = paths::programFolder();
    o.libraries = sms::embeddedLibraries();
    sms::TmsgForm form(std::move(o));
    if (!form.FormCreate()) return 0;
    form.show();
    return app.exec();
}
