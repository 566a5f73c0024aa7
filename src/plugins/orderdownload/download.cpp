#include "cmain.h"
#include "detail/downloadorder.h"
#include "dovrel.h"

#include "orderdb/datamd3.h"
#include "platform/text/text.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"

#include <QCheckBox>
#include <QComboBox>

namespace dovrel {

DownloadOutcome downloadOrder(TcmainForm& w, const std::string& orderNumber, const std::string& flagColour,
                              const std::string& orderKind) {
    DownloadSetup s;
    s.module = orderdb::DataModule3;
    s.ask = [&w](const std::string& question) {
        return win::messageBox(question, orderdb::hostName + "软件提示"_gbk, win::MB_YESNO | win::MB_ICONQUESTION, &w) ==
               win::IDYES;
    };
    s.stage = [&w](int gauge) { w.crawler()->stage(gauge); };
    s.runDate = w.model().runDate;
    s.runTime = w.model().runTime;
    s.shopAccount = win::fromQt(w.wwh->currentText());
    s.skipDuplicates = w.CheckBox4->isChecked();
    if (!s.module) return {"下载失败(0)"_gbk, "没有订单数据模块"_gbk};
    OrderDownload d(std::move(s));
    OrderDownload::Result r = d.downloaddd(orderNumber, flagColour, orderKind);
    return {r.downloadResult, r.logLine, r.busy};
}

} // namespace dovrel
