// The library's exports: the host calls downloadhwdata and closeform by name.
#include "cmain.h"

#include "orderdb/datamd3.h"
#include "platform/hostabi/hostabi.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "platform/text/log.h"


namespace {

dovkast::TcmainForm* cmainForm = nullptr;

// The goods download's data module: no area database, no courier rules and no
// delivery-address column.
constexpr orderdb::TDataModule3::Variant goodsVariant{false, false, false};

void freeAll() {
    delete cmainForm;
    cmainForm = nullptr;
    delete orderdb::DataModule3;
    orderdb::DataModule3 = nullptr;
}

int run(const char* hostFolder, const char* hostName, const char* identity) {
    win::ensureApplication();
    if (!orderdb::DataModule3) orderdb::DataModule3 = new orderdb::TDataModule3(goodsVariant);
    orderdb::hostFolder = hostabi::hostText(hostFolder);
    orderdb::hostName = hostabi::hostText(hostName);
    orderdb::identity = hostabi::hostText(identity);
    win::setDefaultCaption(orderdb::hostName + "软件提示"_gbk);
    if (!cmainForm) cmainForm = new dovkast::TcmainForm();
    cmainForm->prepare();
    cmainForm->exec();
    freeAll();
    return 1;
}

} // namespace

// No exception ever crosses into the host: what escapes is shown, what the call created
// is freed, and the call still answers 1.
HOST_EXPORT int downloadhwdata(const char* hostFolder, const char* hostName, const char* identity) {
    try {
        return run(hostFolder, hostName, identity);
    } catch (const std::exception& e) {
        text::writeLog("dovkast", std::string("downloadhwdata: ") + e.what());
        try {
            win::showError(e);
        } catch (...) {
        }
    } catch (...) {
        text::writeLog("dovkast", "downloadhwdata: unknown error");
    }
    try {
        freeAll();
    } catch (...) {
        cmainForm = nullptr;
        orderdb::DataModule3 = nullptr;
    }
    return 1;
}

HOST_EXPORT bool closeform() {
    try {
        freeAll();
    } catch (...) {
        cmainForm = nullptr;
        orderdb::DataModule3 = nullptr;
    }
    return true;
}
