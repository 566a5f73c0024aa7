// The library's export: the host calls intovani by name.
#include "intovanipas.h"

#include "orderdb/datamd3.h"
#include "platform/hostabi/hostabi.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "platform/text/log.h"


namespace {
tovani::TintovaniForm* intovaniForm = nullptr;
}

namespace {

int runIntovani(const char* hostFolder, const char* hostName, const char* identity) {
    win::ensureApplication();
    if (!orderdb::DataModule3) orderdb::DataModule3 = new orderdb::TDataModule3();
    orderdb::hostName = hostabi::hostText(hostName);
    orderdb::identity = hostabi::hostText(identity);
    orderdb::hostFolder = hostabi::hostText(hostFolder);
    win::setDefaultCaption(orderdb::TDataModule3::getsoftname() + "软件提示"_gbk);
    if (!intovaniForm) intovaniForm = new tovani::TintovaniForm();
    intovaniForm->exec();
    int result = intovaniForm->Tag;
    delete intovaniForm;
    intovaniForm = nullptr;
    delete orderdb::DataModule3;
    orderdb::DataModule3 = nullptr;
    return result;
}

} // namespace

// No exception ever crosses into the host: anything that escapes the wizard is logged,
// what the call created is freed, and the call ends with 0.
HOST_EXPORT int intovani(const char* hostFolder, const char* hostName, const char* identity) {
    try {
        return runIntovani(hostFolder, hostName, identity);
    } catch (const std::exception& e) {
        text::writeLog("tovani", std::string("intovani: ") + e.what());
    } catch (...) {
        text::writeLog("tovani", "intovani: unknown error");
    }
    try {
        delete intovaniForm;
        delete orderdb::DataModule3;
    } catch (...) {
    }
    intovaniForm = nullptr;
    orderdb::DataModule3 = nullptr;
    return 0;
}
