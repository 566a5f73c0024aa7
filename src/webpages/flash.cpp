#include "webpages/flash.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/win/launcher.h"

namespace webpages {

unsigned char flashRegistered = 1;

namespace {
constexpr const char* flashFolder = "C:\\WINDOWS\\system32\\Macromed\\Flash\\";
constexpr const char* defaultControls = "Flash10n.ocx,Flash10m.ocx,Flash10l.ocx,Flash10o.ocx,Flash10p.ocx";
} // namespace

unsigned char axflash(bool registerControls) {
    settings::IniFile ini(paths::programFolder() + "flasher.ini");
    std::string list = ini.readString("system", "flashname", defaultControls);
    // The flag is read here but not written; storing the result is left to the caller.
    unsigned char result = flashRegistered;
    if (list.empty()) return result;
    for (const std::string& entry : text::split(list, ',')) {
        std::string name = text::trim(entry);
        if (name.empty()) continue;
        std::string path = std::string(flashFolder) + name;
        if (!paths::fileExists(path)) continue;
        if (registerControls) win::launch("regsvr32", {"/s", path});
        else win::launch("regsvr32", {"/u", "/s", path});
        // Reached just for a control whose file exists. With the flag at 0 and none of the files
        // present, axflash(true) therefore still gives 0.
        result = registerControls ? 1 : 0;
    }
    return result;
}

void unregisterFlash() { flashRegistered = axflash(false); }

void restoreFlash() {
    if (flashRegistered == 0) flashRegistered = axflash(true);
}

} // namespace webpages
