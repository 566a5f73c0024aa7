// A host folder in the test's drive-C folder (DriveC), a module open on it when asked.
#pragma once

#include "drivec.h"
#include "hostfolder.h"
#include "orderdb/datamd3.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A host folder without sysdatabase.mdb: the system tables live in the order database.
hostsim::FolderOptions oneFileFolder();

class HostFixture {
public:
    explicit HostFixture(const hostsim::FolderOptions& options = {});
    ~HostFixture();

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    // The folder as the host passes it: a GBK text ending in the separator.
    std::string folderText() const;

    // Runs SQL (UTF-8) on one of the folder's databases.
    void sql(const std::string& db, const std::string& utf8) const;
    // The rows of a query (UTF-8) as texts joined by '|', NULL as "NULL".
    std::vector<std::string> rows(const std::string& db, const std::string& utf8) const;
    // The column names of a table.
    std::vector<std::string> columns(const std::string& db, const std::string& table) const;

    // A data module whose library texts point at this folder (hostName "Ardessa").
    std::unique_ptr<orderdb::TDataModule3> module(bool openDatabases = true) const;

    DriveC& env() { return env_; }

private:
    DriveC env_;
    std::filesystem::path dir_;
};

// The rows of a query (UTF-8) on an SQLite file, opened read-only, as texts joined by
// '|', NULL as "NULL".
std::vector<std::string> queryRows(const std::filesystem::path& file, const std::string& utf8);

// The path of a program or library of the build ($SUITE_BINARY_DIR/relative).
std::string buildPath(const std::string& relative);

// Runs a command line and returns its exit code and standard output.
struct RunResult {
    int code = -1;
    std::string out;
};
RunResult runCommand(const std::string& commandLine, const std::string& input = {});
