// The one drive-C fixture of the tests: a fresh temporary folder that stands for drive C:
// and holds the suite settings file of the test, with DORRIT_DRIVE_C and
// DORRIT_SUITE_SETTINGS pointed at it. Every environment variable it sets (those two and
// any a test adds through set or unset) gets its old value back when it goes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class DriveC {
public:
    // The folder is named after the running test, the process and a counter, so tests
    // running in parallel never share one.
    DriveC();
    ~DriveC();
    DriveC(const DriveC&) = delete;
    DriveC& operator=(const DriveC&) = delete;

    // The test's temporary folder; drive C: and the suite settings file lie inside it.
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path drive() const { return root_ / "drive_c"; }
    std::filesystem::path suiteSettings() const { return root_ / "suite.ini"; }

    // Sets or removes a further environment variable for the life of the fixture.
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);

    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_; // first value of each name
};
