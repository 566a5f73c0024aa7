// For targets over the browser stand-in's document: its notes on deep or large pages
// (qWarning) are silenced, so that a run's output shows findings only. Defines the
// target's LLVMFuzzerInitialize; include it in one source of the target.
#pragma once

#include <QtGlobal>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}
