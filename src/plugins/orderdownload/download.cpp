#include "cmain.h"
#include "detail/downloadorder.h"
#include "dovrel.h"

#include "orderdb/datamd3.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"

#include <QCheckBox>
#include <QComboBox>

namespace dovrel {

OrderDownload& TcmainForm::runDownload() {
    if (!download_ || downloadRun_ != model().runTime) {
        DownloadSetup s;
        s.ask = [this](const std::string& question) {
            return win::messageBox(question, orderdb::hostName + "软件提示"_gbk, win::MB_YESNO | win::MB_ICONQUESTION,
                                   this) == win::IDYES;
        };
        s.stage = [this](int gauge) { crawler()->stage(gauge); };
        // The pauses between fetches and before a detail page is read again let the window run.
        s.sleep = [](int ms) { win::pauseMs(ms); };
        s.pump = win::processMessages; // and so do the fetches, piece by piece
        download_ = std::make_unique<OrderDownload>(std::move(s));
        downloadRun_ = model().runTime;
    }
    return *download_;
}

DownloadOutcome downloadOrder(TcmainForm& w, const std::string& orderNumber, const std::string& flagColour,
                              const std::string& orderKind) {
    if (!orderdb::DataModule3) return {"下载失败(0)"_gbk, "没有订单数据模块"_gbk};
    OrderDownload& d = w.runDownload();
    DownloadSetup& s = d.setup();
    s.module = orderdb::DataModule3;
    s.runDate = w.model().runDate;
    s.runTime = w.model().runTime;
    s.shopAccount = win::fromQt(w.wwh->currentText());
    s.skipDuplicates = w.CheckBox4->isChecked();
    OrderDownload::Result r = d.downloaddd(orderNumber, flagColour, orderKind);
    return {r.downloadResult, r.logLine, r.busy};
}

} // namespace dovrel
