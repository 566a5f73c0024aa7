#include "launcher.h"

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

bool logToFile(const Launch& l) {
    const char* log = std::getenv("DORRIT_LAUNCH_LOG");
    if (!log || !*log) return false;
    std::ofstream out(log, std::ios::app);
    out << text::toUtf8(l.program);
    for (const auto& a : l.args) out << '\t' << text::toUtf8(a);
    out << '\n';
    return true;
}
} // namespace

bool launch(std::string_view program, const std::vector<std::string>& args) {
    Launch l{std::string(program), args};
    if (recording) {
        records().push_back(l);
        return true;
    }
    if (logToFile(l)) return true;

    std::string name = text::lower(paths::fileName(program));
    if (name == "regsvr32" || name == "regsvr32.exe") return true;
    QStringList qargs;
    if (name == "notepad.exe" || name == "notepad") {
        const char* viewer = std::getenv("DORRIT_TEXT_VIEWER");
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
