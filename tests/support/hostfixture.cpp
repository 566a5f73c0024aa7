#include "hostfixture.h"

#include "orderdb/schema.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

hostsim::FolderOptions oneFileFolder() {
    hostsim::FolderOptions o;
    o.systemDatabase = false;
    return o;
}

HostFixture::HostFixture(const hostsim::FolderOptions& options) {
    dir_ = env_.root() / "host";
    hostsim::createHostFolder(dir_, options);
}

HostFixture::~HostFixture() = default;

// Ends with a slash, so callers can append a file name directly.
std::string HostFixture::folderText() const { return text::fromUtf8(dir_.string()) + "/"; }

void HostFixture::sql(const std::string& db, const std::string& utf8) const { hostsim::runSql(dir_ / db, utf8); }

std::vector<std::string> HostFixture::rows(const std::string& db, const std::string& utf8) const {
    return queryRows(dir_ / db, utf8);
}

// Returns one string per row with the columns joined by a bar: C1,P1 and 25 give C1,P1|25. SQL
// null becomes NULL, which differs from an empty text.
std::vector<std::string> queryRows(const std::filesystem::path& file, const std::string& utf8) {
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(h);
        throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_busy_timeout(h, 10000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, utf8.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        // The message is copied before closing, because its memory belongs to the connection.
        std::string msg = sqlite3_errmsg(h);
        sqlite3_close(h);
        throw std::runtime_error(msg + " in " + utf8);
    }
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) row += "|";
            const unsigned char* t = sqlite3_column_text(st, i);
            row += t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

std::vector<std::string> HostFixture::columns(const std::string& db, const std::string& table) const {
    std::vector<std::string> out;
    for (const auto& r : rows(db, "SELECT name FROM pragma_table_info('" + table + "')")) out.push_back(r);
    return out;
}

// Sets the three orderdb globals for the whole process, even when open is false and no database is
// opened.
std::unique_ptr<orderdb::TDataModule3> HostFixture::module(bool open) const {
    auto m = std::make_unique<orderdb::TDataModule3>();
    orderdb::hostFolder = folderText();
    orderdb::hostName = "Ardessa";
    orderdb::identity = "seller";
    if (open) orderdb::openDatabases(*m, folderText());
    return m;
}

std::string buildPath(const std::string& relative) { return std::string(SUITE_BINARY_DIR) + "/" + relative; }

// Popen gives a pipe in one direction only, so the input goes through a temporary file. Both
// redirections are appended to the text and thus apply to the last command in the line. The code
// is -1 when the shell didn't exit normally.
RunResult runCommand(const std::string& commandLine, const std::string& input) {
    RunResult r;
    std::string inFile;
    std::string cmd = commandLine;
    if (!input.empty()) {
        char tmpl[] = "/tmp/dorrit_inputXXXXXX";
        int fd = ::mkstemp(tmpl);
        ::close(fd);
        inFile = tmpl;
        std::ofstream(inFile) << input;
        cmd += " < " + inFile;
    }
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!inFile.empty()) std::remove(inFile.c_str());
    return r;
}
