#include "startup.h"

#include "apps/sms/gateway/gateway.h"
#include "apps/sms/history/history.h"

#include "platform/db/db.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/win/launcher.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sms {

namespace {

constexpr double defaultVersion = 1.3;
const char* const kSystem = "system";
const char* const kStamps = "verson"; // one stamp per written library, by stem

// Replaces an embedded library's file (a program file: mode 0755); false when it cannot.
bool writeLibrary(const std::string& gbkPath, std::string_view bytes) {
    try {
        paths::replaceFile(gbkPath, bytes, 0755);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string parlenIni(const std::string& folder) { return folder + "parlen.ini"; }

double moduleVersion(const std::string& folder) {
    return settings::folderVersion(folder, "mverson", defaultVersion);
}

double parlenVersion(const std::string& folder) {
    return settings::IniFile(parlenIni(folder)).readFloat(kSystem, "mverson", defaultVersion);
}

std::vector<std::string> installLibraries(const std::string& folder, const std::vector<EmbeddedFile>& files) {
    std::vector<std::string> written;
    for (const EmbeddedFile& f : files) {
        try {
            const double version = moduleVersion(folder);
            settings::IniFile ini(parlenIni(folder));
            const double stamp = ini.readFloat(kStamps, f.stem, defaultVersion);
            const std::string file = folder + gatewayLibraryFile(f.stem);
            if (paths::fileExists(file) && !(stamp < version)) continue;
            if (!writeLibrary(file, f.bytes)) continue;
            ini.writeString(kStamps, f.stem, text::formatNumber(version));
            ini.writeString(kSystem, "mverson", text::formatNumber(version));
            written.push_back(f.stem);
        } catch (const std::exception&) {
            // A library that cannot be written stays as it was; its calls report it later.
        }
    }
    return written;
}

bool ensureHistoryDatabase(const std::string& folder) {
    const std::string file = folder + "parlen.mdb";
    if (paths::fileExists(file)) return true;
    try {
        db::createDatabase(paths::toNative(file), historyTemplate());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void registerClients(const std::string& folder) {
    for (const std::string* gateway : {&gatewayOne(), &gatewayTwo()}) {
        const std::string file = folder + gatewayLibraryFile(getwgywm(*gateway));
        if (paths::fileExists(file)) win::launch("regsvr32", {"/s", file});
    }
}

ParlenSettings ParlenSettings::load(const std::string& folder) {
    settings::IniFile ini(parlenIni(folder));
    ParlenSettings s;
    long long fspl = ini.readInteger(kSystem, "fspl", 1);
    // Clamped while still a long long, so that a huge value cannot wrap in the cast: 0 gives 1,
    // 5000000 gives 1000000.
    s.fspl = int(fspl < 1 ? 1 : fspl > 1000000 ? 1000000 : fspl);
    s.autoplay = ini.readBool(kSystem, "autoplay", true);
    s.automin = ini.readBool(kSystem, "automin", false);
    s.autosize = ini.readBool(kSystem, "autosize", true);
    s.autosysopen = ini.readBool(kSystem, "autosysopen", false);
    return s;
}

void ParlenSettings::save(const std::string& folder) const {
    settings::IniFile ini(parlenIni(folder));
    ini.writeBool(kSystem, "autosysopen", autosysopen);
    ini.writeBool(kSystem, "automin", automin);
    ini.writeBool(kSystem, "autoplay", autoplay);
    ini.writeBool(kSystem, "autosize", autosize);
    ini.writeInteger(kSystem, "fspl", fspl);
}

bool readAutosize(const std::string& folder) {
    // Read from the file on each call; the default has to match the one in ParlenSettings::load.
    return settings::IniFile(parlenIni(folder)).readBool(kSystem, "autosize", true);
}

std::string autostartFile() {
    const std::optional<fs::path> base = paths::userFolder("XDG_CONFIG_HOME", ".config");
    if (!base) return {};
    return (*base / "autostart" / "Vexlo手机短信通.desktop").string();
}

bool autostartExists() {
    const std::string f = autostartFile();
    std::error_code ec;
    return !f.empty() && fs::exists(f, ec);
}

namespace {

// A program path as one quoted argument of a desktop entry's Exec line.
std::string execArgument(const std::string& path) {
    std::string q = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        // A single % would begin a field code in an Exec line.
        if (c == '%') q += '%';
        q += c;
    }
    return q + "\"";
}

} // namespace

void addAutostart(const std::string& program) {
    const std::string f = autostartFile();
    if (f.empty() || autostartExists()) return;
    std::error_code ec;
    fs::create_directories(fs::path(f).parent_path(), ec);
    std::ofstream out(f, std::ios::binary);
    // The conversion comes before the quoting: execArgument compares single bytes, and the second
    // byte of a GBK character can equal a backslash or a backquote.
    out << "[Desktop Entry]\nType=Application\nName=Vexlo手机短信通\nExec="
        << execArgument(text::toUtf8(program)) << "\nX-GNOME-Autostart-enabled=true\n";
}

void removeAutostart() {
    const std::string f = autostartFile();
    std::error_code ec;
    if (!f.empty()) fs::remove(f, ec);
}

} // namespace sms
