// The host program's folder as the host leaves it: its three databases in the host's
// base schema (SQLite files), its settings file and its version file.
#pragma once

#include <filesystem>
#include <string>

namespace hostsim {

struct FolderOptions {
    bool currentSchema = false; // true: already upgraded by the suite
    bool systemDatabase = true; // sysdatabase.mdb; without it the system tables are in the order database
    bool areaDatabase = true;   // code.mdb
    std::string hostName = "Ardessa";
};

// Creates folder (and its parents) with the files above; existing files are replaced.
// The databases are readable by their owner only.
void createHostFolder(const std::filesystem::path& folder, const FolderOptions& options = {});

// Runs SQL (UTF-8, SQLite's dialect) on a database file of the folder: fixtures for tests.
void runSql(const std::filesystem::path& file, const std::string& utf8Sql);

// The suite settings file ($DORRIT_SUITE_SETTINGS or the default under drive C) with
// fresh random secrets, unless it exists already.
void ensureSuiteSettings();

} // namespace hostsim
