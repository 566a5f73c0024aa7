// The library's exports: the host calls downloaddata and closeform by name. Nothing
// thrown inside reaches the host: an error is shown and the call returns its result.
#include "cmain.h"
#include "dovrel.h"

#include "orderdb/datamd3.h"
#include "platform/hostabi/hostabi.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"

namespace {

void report(const char* what) {
    try {
        win::showError(what);
    } catch (...) {
    }
}

} // namespace

HOST_EXPORT int downloaddata(const char* hostFolder, const char* hostName, const char* identity) {
    try {
        win::ensureApplication();
        dovrel::ensureDataModule();
        orderdb::hostName = hostabi::hostText(hostName);
        orderdb::identity = hostabi::hostText(identity);
        orderdb::hostFolder = hostabi::hostText(hostFolder);
        win::setDefaultCaption(orderdb::hostName + "软件提示"_gbk);
        dovrel::TcmainForm* w = dovrel::ensureWindow();
        w->prepareForDownload();
        w->exec();
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("error");
    }
    return 1;
}

HOST_EXPORT bool closeform() {
    try {
        dovrel::freeAll();
    } catch (...) {
    }
    return true;
}
