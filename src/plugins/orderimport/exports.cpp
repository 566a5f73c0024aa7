// The library's export: the host calls intovani by name.
#include "intovanipas.h"

#include "orderdb/datamd3.h"
#include "platform/hostabi/hostabi.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"

namespace {
TintovaniForm* intovaniForm = nullptr;
}

HOST_EXPORT int intovani(const char* hostFolder, const char* hostName, const char* identity) {
    win::ensureApplication();
    if (!orderdb::DataModule3) orderdb::DataModule3 = new orderdb::TDataModule3();
    orderdb::hostName = hostabi::hostText(hostName);
    orderdb::identity = hostabi::hostText(identity);
    orderdb::hostFolder = hostabi::hostText(hostFolder);
    win::setDefaultCaption(orderdb::TDataModule3::getsoftname() + "软件提示"_gbk);
    if (!intovaniForm) intovaniForm = new TintovaniForm();
    intovaniForm->exec();
    int result = intovaniForm->Tag;
    delete intovaniForm;
    intovaniForm = nullptr;
    delete orderdb::DataModule3;
    orderdb::DataModule3 = nullptr;
    return result;
}
