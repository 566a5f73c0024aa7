/*
 * Builds one UTF-8 line for each note and hands it to the sink if one is set, else to stderr.
 */
#include "platform/text/log.h"

#include "platform/text/text.h"

#include <cstdio>
#include <string>

namespace text {

namespace {
// Made on first use, so logging also works during static initialization.
LogSink& sink() {
    static LogSink s;
    return s;
}
} // namespace

void setLogSink(LogSink s) { sink() = std::move(s); }

void writeLog(std::string_view component, std::string_view message) {
    std::string line = std::string(component) + ": " + toUtf8(message);
    if (sink()) return sink()(line);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace text
