#include "webpages/flash.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/win/launcher.h"

#include "drivec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace webpages;

namespace {

class FlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the paths below are resolved on this drive.
        env.emplace();
        drive = env->drive();
        ini = paths::toNative(paths::programFolder() + "flasher.ini");
        std::filesystem::remove(ini);
        win::recordLaunches(true);
        win::clearRecordedLaunches();
        flashRegistered = 1;
    }
    void TearDown() override {
        std::filesystem::remove(ini);
        win::recordLaunches(false);
        env.reset();
    }
    void control(const std::string& name) {
        // The file's content doesn't matter to the tests; a control counts as present once its
        // file exists.
        auto p = paths::toNative(std::string("C:\\WINDOWS\\system32\\Macromed\\Flash\\") + name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    std::optional<DriveC> env;
    std::filesystem::path drive, ini;
};

TEST_F(FlashTest, WithoutControlFilesNothingChanges) {
    // With no control to act on, the current state comes back whichever way is asked for: 1 here,
    // 0 after the change below.
    EXPECT_EQ(axflash(false), 1);
    flashRegistered = 0;
    EXPECT_EQ(axflash(true), 0);
    EXPECT_TRUE(win::recordedLaunches().empty());
}

TEST_F(FlashTest, DefaultListUnregistersAndRegistersPresentControls) {
    control("Flash10n.ocx");
    control("Flash10p.ocx");
    flashRegistered = axflash(false);
    EXPECT_EQ(flashRegistered, 0);
    flashRegistered = axflash(true);
    EXPECT_EQ(flashRegistered, 1);
    const std::string dir = "C:\\WINDOWS\\system32\\Macromed\\Flash\\";
    const auto& l = win::recordedLaunches();
    // Two controls are unregistered and then registered, one launch each, so the calls come in
    // list order: n and p with "/u", then n and p without it.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].program, "regsvr32");
    EXPECT_EQ(l[0].args, (std::vector<std::string>{"/u", "/s", dir + "Flash10n.ocx"}));
    EXPECT_EQ(l[1].args, (std::vector<std::string>{"/u", "/s", dir + "Flash10p.ocx"}));
    EXPECT_EQ(l[2].args, (std::vector<std::string>{"/s", dir + "Flash10n.ocx"}));
}

TEST_F(FlashTest, ListFromFlasherIni) {
    control("Flash10n.ocx");
    control("Own.ocx");
    settings::IniFile f(paths::programFolder() + "flasher.ini");
    f.writeString("system", "flashname", "Own.ocx,Missing.ocx");
    // The list in the file replaces the built-in one: Flash10n.ocx exists but isn't named, and
    // Missing.ocx is named but doesn't exist, so one launch remains. The result isn't stored, so
    // flashRegistered stays 1 for the check on the empty list.
    EXPECT_EQ(axflash(false), 0);
    ASSERT_EQ(win::recordedLaunches().size(), 1u);
    EXPECT_EQ(win::recordedLaunches()[0].args.back(), "C:\\WINDOWS\\system32\\Macromed\\Flash\\Own.ocx");
    f.writeString("system", "flashname", "");
    win::clearRecordedLaunches();
    EXPECT_EQ(axflash(false), 1); // an empty list changes nothing
    EXPECT_TRUE(win::recordedLaunches().empty());
}

} // namespace
