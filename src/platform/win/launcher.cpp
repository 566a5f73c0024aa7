/*
 * Decides for each start whether it is carried out in this process, only noted down, or handed to
 * a detached process. launch first records the call in memory or in the log file, then handles a
 * registration, then stops if the call was recorded, and only after that starts a real program.
 * Names and arguments arrive in GBK and are converted at the point of use.
 */
#include "launcher.h"

#include "platform/automation/client.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <fstream>

namespace win {
namespace {
bool recording = false;
std::vector<Launch>& records() {
    static std::vector<Launch> r;
    return r;
}

QString q(std::string_view gbk) { return QString::fromStdString(text::toUtf8(gbk)); }

// Returns whether a log is named, not whether the write worked; true makes launch skip the real
// start.
bool logToFile(const Launch& l) {
    const char* log = std::getenv("DORRIT_LAUNCH_LOG");
    if (!log || !*log) return false;
    std::ofstream out(log, std::ios::app);
    out << text::toUtf8(l.program);
    for (const auto& a : l.args) out << '\t' << text::toUtf8(a);
    out << '\n';
    return true;
}

// "regsvr32 [/u] [/s] path": the library's own registration, run in this process. A
// path that is no file registers nothing; the outcome is not reported, as the command's
// is not watched.
void regsvr32(const std::vector<std::string>& args) {
    bool unregister = false;
    std::string path;
    for (const auto& a : args) {
        std::string flag = text::lower(a);
        if (flag == "/u" || flag == "-u") unregister = true;
        else if (flag == "/s" || flag == "-s") continue;
        else path = a;
    }
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    if (path.empty() || !paths::fileExists(path)) return;
    if (unregister) automation::unregisterLibrary(path);
    else automation::registerLibrary(path);
}

} // namespace

bool launch(std::string_view program, const std::vector<std::string>& args) {
    Launch l{std::string(program), args};
    std::string name = text::lower(paths::fileName(program));
    bool registration = name == "regsvr32" || name == "regsvr32.exe";
    bool recorded = recording;
    if (recorded) records().push_back(l);
    else recorded = logToFile(l);
    // Must stay ahead of the recorded check, since a registration is carried out even when starts
    // are only recorded.
    if (registration) {
        regsvr32(args);
        return true;
    }
    if (recorded) return true;
    QStringList qargs;
    if (name == "notepad.exe" || name == "notepad") {
        const char* viewer = std::getenv("DORRIT_TEXT_VIEWER");
        // Each argument is taken as a file path here, whereas other programs get theirs as plain
        // text.
        for (const auto& a : args) qargs << QString::fromStdString(paths::toNative(a).string());
        return QProcess::startDetached(QString::fromUtf8(viewer && *viewer ? viewer : "xdg-open"), qargs);
    }
    for (const auto& a : args) qargs << q(a);
    return QProcess::startDetached(QString::fromStdString(paths::toNative(program).string()), qargs);
}

void recordLaunches(bool on) { recording = on; }
const std::vector<Launch>& recordedLaunches() { return records(); }
void clearRecordedLaunches() { records().clear(); }

} // namespace win
