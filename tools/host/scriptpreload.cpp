// Plays the person at a program of the suite: loaded into the program before it starts
// (LD_PRELOAD), it drives the program's windows from the script that $DORRIT_SCRIPT
// names, with the host stand-in's script driver, once the program has made its
// application. The file is followed: lines written to it later run in turn, so the
// caller can go on once it knows what the program is to do next. What the script prints goes to $DORRIT_SCRIPT_OUT (standard output when
// unset). The demo and the end-to-end test run pelvaro and parlen this way; programs
// they start do not inherit it.
#include "driver.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

hostsim::ScriptDriver* driver = nullptr;

void startScript() {
    const char* script = std::getenv("DORRIT_SCRIPT");
    if (!script || !*script || driver) return;
    const QString path = QString::fromLocal8Bit(script); // the environment is cleared below
    QFile f(path);
    std::FILE* out = stdout;
    if (const char* o = std::getenv("DORRIT_SCRIPT_OUT"); o && *o) out = std::fopen(o, "a");
    if (!out) out = stdout;
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(out, "error: cannot read script %s\n", path.toLocal8Bit().constData());
        std::fflush(out);
        std::_Exit(3);
    }
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    lines.removeLast(); // complete lines only; the rest comes with the following
    for (const char* name : {"DORRIT_SCRIPT", "DORRIT_SCRIPT_OUT", "LD_PRELOAD"}) ::unsetenv(name);
    driver = new hostsim::ScriptDriver(lines, out);
    driver->follow(path);
    driver->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startScript)
