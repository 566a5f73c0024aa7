// The suite's log: one line on the error output for each note, "component: message",
// in UTF-8 whatever the message's own form.
#pragma once

#include <functional>
#include <string_view>

namespace text {

// message is one of the suite's texts (GBK; plain ASCII passes as it is).
void writeLog(std::string_view component, std::string_view message);

// Where the lines go instead of the error output while set (a test reads them), each
// without its line end; null restores the error output.
using LogSink = std::function<void(std::string_view utf8Line)>;
void setLogSink(LogSink sink);

} // namespace text
