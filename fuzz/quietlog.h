// For targets over the browser stand-in's document: its notes on deep or large pages
// (the suite's log) are silenced, so that a run's output shows findings only. Defines the
// target's LLVMFuzzerInitialize; include it in one source of the target.
#pragma once

#include "platform/text/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    text::setLogSink([](std::string_view) {});
    return 0;
}
