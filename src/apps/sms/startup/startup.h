// What the SMS client does at start before its window works: the gateway client
// libraries it carries written into its folder when missing or older than the module's
// version (one version stamp per file), the empty history database made when missing,
// the automation clients registered, and its settings file parlen.ini. folder: the
// program's folder, a suite path ending in the separator. Texts are GBK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sms {

// One file the program carries.
struct EmbeddedFile {
    std::string stem;       // "winsms", "ldwgsdk", "ldsdk"
    std::string_view bytes; // the library as built
};

// The version of the module: [system] mverson of Tverson.ini in the folder (1.3 unset).
double moduleVersion(const std::string& folder);

// Writes each library (in the given order) whose file is missing, or whose stamp in
// parlen.ini is below the module's version; a written file gets the version as its stamp.
// A file is written under a temporary name and renamed when complete. Failures are
// skipped: the file stays as it was. Returns the stems written.
std::vector<std::string> installLibraries(const std::string& folder, const std::vector<EmbeddedFile>& files);

// Makes parlen.mdb with its table when the folder has none; an existing file is never
// touched. False when it could not be made.
bool ensureHistoryDatabase(const std::string& folder);

// Starts "regsvr32 /s" for each automation client library present (gateway one, then two).
void registerClients(const std::string& folder);

// The settings of parlen.ini, [system].
struct ParlenSettings {
    int fspl = 1;           // the send timer's interval in milliseconds, 1 to 1000000
    bool autoplay = true;   // sending on at start
    bool automin = false;   // hide to the tray on the first showing
    bool autosize = true;   // refuse contents over 70 characters
    bool autosysopen = false; // start with the desktop session

    static ParlenSettings load(const std::string& folder);
    void save(const std::string& folder) const;
};
std::string parlenIni(const std::string& folder);
bool readAutosize(const std::string& folder);
// [system] mverson of parlen.ini, shown in the about box.
double parlenVersion(const std::string& folder);

// The desktop session's autostart entry standing for the Run value "Vexlo手机短信通":
// $XDG_CONFIG_HOME/autostart (~/.config/autostart) holds it as a desktop entry.
std::string autostartFile();
bool autostartExists();
// Writes the entry for program only when none exists (an existing one keeps its content).
void addAutostart(const std::string& program);
void removeAutostart();

} // namespace sms
