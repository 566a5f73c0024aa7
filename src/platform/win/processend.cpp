/*
 * Ends the process, or lets an installed hook stand in for the ending. A restart first passes the
 * program's own path and arguments to the launcher, then takes the same two ways out.
 */
#include "processend.h"

#include "launcher.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace win {
namespace {
EndHook& hook() {
    static EndHook h;
    return h;
}
} // namespace

void setEndHook(EndHook h) { hook() = std::move(h); }

[[noreturn]] static void endNow(int exitCode) {
    // _exit skips the C library's own flushing at exit, so buffered stdio output has to be written
    // out first.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void endProgramNow(int exitCode) {
    if (hook()) {
        hook()(exitCode, false);
        return;
    }
    endNow(exitCode);
}

void restartProgram(int exitCode) {
    std::string self;
    std::vector<std::string> args;
    if (QCoreApplication::instance()) {
        self = text::fromUtf8(QCoreApplication::applicationFilePath().toStdString());
        QStringList a = QCoreApplication::arguments();
        // Starts at 1 because argument 0 is the program itself, which launch receives separately.
        for (qsizetype i = 1; i < a.size(); ++i) args.push_back(text::fromUtf8(a[i].toStdString()));
    }
    launch(self, args);
    if (hook()) {
        hook()(exitCode, true);
        return;
    }
    endNow(exitCode);
}

} // namespace win
