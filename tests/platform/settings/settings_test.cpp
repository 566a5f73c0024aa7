#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include "drivec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        env.emplace();
        dir = env->root();
        file = (dir / "host.ini").string();
    }
    void TearDown() override { env.reset(); }
    std::string read() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::optional<DriveC> env;
    std::filesystem::path dir;
    std::string file;
};

TEST_F(Settings, WindowsProfileSemantics) {
    std::ofstream(file, std::ios::binary) << "; host\r\n[System]\r\nPLSH = L1 \r\nflag=1\r\nq=\"quoted\"\r\n"
                                          << "[wuliu]\r\n" << text::fromUtf8("顺丰速运_hdfk=1\r\n")
                                          << "[system]\r\nplsh=second section is not read\r\n";
    settings::IniFile ini(file);
    EXPECT_EQ(ini.readString("system", "plsh", "d"), "L1");
    EXPECT_EQ(ini.readString("SYSTEM", "missing", "d"), "d");
    EXPECT_TRUE(ini.readBool("system", "flag", false));
    EXPECT_EQ(ini.readInteger("system", "plsh", 7), 7); // no integer: the default
    EXPECT_EQ(ini.readString("system", "q", ""), "quoted");
    EXPECT_TRUE(ini.readBool("wuliu", "顺丰速运_hdfk"_gbk, false));

    ini.writeString("system", "plsh", "L2");
    ini.writeBool("system", "new", true);
    ini.writeString("other", "k", "v");
    // Another reader sees every write at once; comments and other lines stay.
    settings::IniFile again(file);
    EXPECT_EQ(again.readString("system", "plsh", ""), "L2");
    EXPECT_EQ(ini.readString("system", "plsh", ""), "L2");
    EXPECT_EQ(again.readString("system", "new", ""), "1");
    EXPECT_EQ(again.readString("other", "k", ""), "v");
    EXPECT_NE(read().find("; host\r\n[System]\r\nPLSH=L2\r\n"), std::string::npos) << read();
    ini.deleteKey("system", "flag");
    EXPECT_FALSE(again.valueExists("system", "flag"));
}

TEST_F(Settings, ChangesByOthersAreSeen) {
    settings::IniFile ini(file);
    EXPECT_EQ(ini.readString("s", "k", "none"), "none"); // no file yet
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=first value\n";
    EXPECT_EQ(ini.readString("s", "k", ""), "first value");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=a longer second value\n";
    EXPECT_EQ(ini.readString("s", "k", ""), "a longer second value");
}

TEST_F(Settings, SnapshotReadsTheFileOnce) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=before\n";
    settings::IniFile handler(file, settings::IniFile::Mode::Snapshot);
    EXPECT_EQ(handler.readString("s", "k", ""), "before");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=changed by someone else\n";
    EXPECT_EQ(handler.readString("s", "k", ""), "before"); // as the file was when it was opened
    handler.writeString("s", "own", "x");                  // its own writes reach the file and itself
    EXPECT_EQ(handler.readString("s", "own", ""), "x");
    EXPECT_EQ(settings::IniFile(file).readString("s", "k", ""), "changed by someone else");
    EXPECT_EQ(settings::IniFile(file).readString("s", "own", ""), "x");
}

TEST_F(Settings, UnreadableOrUnwritableFilesSaySo) {
    std::filesystem::create_directory(dir / "folder.ini");
    settings::IniFile folder((dir / "folder.ini").string());
    EXPECT_THROW(folder.readString("s", "k", ""), settings::SettingsError);
    EXPECT_THROW(folder.writeString("s", "k", "v"), settings::SettingsError);
    settings::IniFile nowhere((dir / "no" / "such" / "x.ini").string());
    EXPECT_EQ(nowhere.readString("s", "k", "d"), "d");
    EXPECT_THROW(nowhere.writeString("s", "k", "v"), settings::SettingsError);
}

TEST_F(Settings, DriveCAndRegistry) {
    EXPECT_EQ(paths::toNative("c:\\windows\\tessaly.ini"), env->drive() / "windows" / "tessaly.ini");
    EXPECT_EQ(paths::toNative("C:\\WINDOWS\\system32\\Macromed\\Flash\\x.ocx"),
              env->drive() / "windows/system32/macromed/flash" / "x.ocx");
    EXPECT_EQ(paths::fileName("a\\b/订单.csv"_gbk), "订单.csv"_gbk);
    EXPECT_EQ(paths::extractFileExt("订单.csv"_gbk), ".csv");

    settings::Registry reg;
    EXPECT_FALSE(reg.openKey("Control Panel\\International", false));
    ASSERT_TRUE(reg.openKey("Control Panel\\International", true));
    reg.writeString("sShortDate", "yyyy-MM-dd");
    settings::Registry other;
    ASSERT_TRUE(other.openKey("control panel\\international", false));
    EXPECT_EQ(other.readString("sShortDate"), "yyyy-MM-dd");
}

} // namespace
