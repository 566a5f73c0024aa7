/*
 * Gives a test its own folder and environment, and undoes both at the end. Both set and unset call
 * remember before they change a variable, so the destructor can put back what was there before.
 */
#include "drivec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> counter{0};
}

DriveC::DriveC() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
    // Names of parameterized tests contain slashes, which would turn the one folder name into
    // nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    root_ = std::filesystem::temp_directory_path() /
            ("dorrit_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + name);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(drive());
    set("DORRIT_DRIVE_C", drive().string());
    set("DORRIT_SUITE_SETTINGS", suiteSettings().string());
}

DriveC::~DriveC() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else ::unsetenv(it->first.c_str());
    }
    // With ec a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void DriveC::remember(const std::string& name) {
    // Only the first value counts; a later one would be the test's own.
    for (const auto& s : saved_)
        if (s.first == name) return;
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void DriveC::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void DriveC::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}
