/*
 * Runs the INI, registry and path code against real files below the root of a DriveC that the
 * fixture builds for each test. Most tests put bytes on disk with a plain stream, act through
 * settings::IniFile or paths, and then check through a second IniFile, the raw bytes or the file
 * mode. That shows what other readers of the same file would get, not what one object remembers.
 * The tests of file modes also set the umask to 0 for their duration, so the modes they see come
 * from the code that creates the files.
 */
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"

#include "drivec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Holds the per-test environment; env has to outlive each use of dir and file, which are paths
// below its root.
class Settings : public ::testing::Test {
protected:
    // The environment comes first because dir is asked of it. host.ini is only named here, not
    // created, so a test starts without the file unless it writes one.
    void SetUp() override {
        env.emplace();
        dir = env->root();
        file = (dir / "host.ini").string();
    }
    void TearDown() override { env.reset(); }
    // Reads in binary mode so that "\r\n" can be compared byte for byte. A file that cannot be
    // opened gives an empty string.
    std::string read() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Optional so that it can be built in SetUp and destroyed in TearDown, not with the fixture
    // object itself.
    std::optional<DriveC> env;
    std::filesystem::path dir;
    std::string file;
};

TEST_F(Settings, WindowsProfileSemantics) {
    // The stream is a temporary: it is closed at the end of the statement, so the bytes are on
    // disk before an IniFile reads them. Two sections differ only in case, to show which one
    // answers.
    std::ofstream(file, std::ios::binary) << "; host\r\n[System]\r\nPLSH = L1 \r\nflag=1\r\nq=\"quoted\"\r\n"
                                          << "[wuliu]\r\n" << text::fromUtf8("顺丰速运_hdfk=1\r\n")
                                          << "[system]\r\nplsh=second section is not read\r\n";
    settings::IniFile ini(file);
    // Section and key are matched without regard to case, the blanks around the value are dropped,
    // and the first of the two matching sections wins: "PLSH = L1 " gives "L1".
    EXPECT_EQ(ini.readString("system", "plsh", "d"), "L1");
    EXPECT_EQ(ini.readString("SYSTEM", "missing", "d"), "d");
    EXPECT_TRUE(ini.readBool("system", "flag", false));
    EXPECT_EQ(ini.readInteger("system", "plsh", 7), 7); // no integer: the default
    // The pair of quotes around a value is not part of it.
    EXPECT_EQ(ini.readString("system", "q", ""), "quoted");
    EXPECT_TRUE(ini.readBool("wuliu", "顺丰速运_hdfk"_gbk, false));
    // A name longer than the usual ones is found all the same, in any case.
    const std::string longKey(70, 'k');
    ini.writeString("system", longKey, "long");
    // Blanks around the section name are ignored as well, and 70 capital K find the key written as
    // 70 small k.
    EXPECT_EQ(settings::IniFile(file).readString(" SYSTEM ", std::string(70, 'K'), ""), "long");
    ini.deleteKey("system", longKey);

    ini.writeString("system", "plsh", "L2");
    ini.writeBool("system", "new", true);
    ini.writeString("other", "k", "v");
    // Another reader sees every write at once; comments and other lines stay.
    settings::IniFile again(file);
    EXPECT_EQ(again.readString("system", "plsh", ""), "L2");
    EXPECT_EQ(ini.readString("system", "plsh", ""), "L2");
    // A bool is stored as a digit: true is written as "1".
    EXPECT_EQ(again.readString("system", "new", ""), "1");
    EXPECT_EQ(again.readString("other", "k", ""), "v");
    // The line is changed in place and keeps the file's own spelling of the key, while the blanks
    // around "=" go: "PLSH = L1 " becomes "PLSH=L2", although the caller wrote "plsh".
    EXPECT_NE(read().find("; host\r\n[System]\r\nPLSH=L2\r\n"), std::string::npos) << read();
    ini.deleteKey("system", "flag");
    // This reader has already read the file with the key in it, so it has to notice the deletion.
    EXPECT_FALSE(again.valueExists("system", "flag"));
}

TEST_F(Settings, ChangesByOthersAreSeen) {
    settings::IniFile ini(file);
    EXPECT_EQ(ini.readString("s", "k", "none"), "none"); // no file yet
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=first value\n";
    EXPECT_EQ(ini.readString("s", "k", ""), "first value");
    // The two values differ in length, 11 and 21 characters, so the files differ in size even if
    // both writes carry the same time stamp.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=a longer second value\n";
    EXPECT_EQ(ini.readString("s", "k", ""), "a longer second value");
}

TEST_F(Settings, SnapshotReadsTheFileOnce) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=before\n";
    // In Snapshot mode the object goes on answering from what it read, in contrast to the default
    // mode in the test above.
    settings::IniFile handler(file, settings::IniFile::Mode::Snapshot);
    EXPECT_EQ(handler.readString("s", "k", ""), "before");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=changed by someone else\n";
    EXPECT_EQ(handler.readString("s", "k", ""), "before"); // as the file was when it was opened
    handler.writeString("s", "own", "x");                  // its own writes reach the file and itself
    EXPECT_EQ(handler.readString("s", "own", ""), "x");
    // The write of "own" was merged into the file as it stood then. Had the snapshot been written
    // back whole, "k=before" would have undone the other writer's change.
    EXPECT_EQ(settings::IniFile(file).readString("s", "k", ""), "changed by someone else");
    EXPECT_EQ(settings::IniFile(file).readString("s", "own", ""), "x");
}

TEST_F(Settings, UnderALockTheFileIsReadAfreshAndWrittenThroughTheLock) {
    // Counts the process's open descriptors. Listing the folder opens one itself, but it does so
    // in both calls, so the comparison is not affected.
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=1\n";
    settings::IniFile reader(file);
    // Reading once before the count means that whatever this reader keeps open is already part of
    // the starting number.
    EXPECT_EQ(reader.readString("s", "k", ""), "1");
    const auto before = openDescriptors();
    for (int round = 0; round < 20; ++round) {
        settings::IniFile locked(file, settings::IniFile::Mode::Snapshot);
        // Declared after the IniFile it refers to, so it is destroyed first: each round lets the
        // lock go while that object still exists.
        settings::IniFile::Lock lock(locked);
        // Written behind the layer's back with the same size and time: only a fresh read sees it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=" << (round % 10) << "\n";
        EXPECT_EQ(locked.readString("s", "k", ""), std::to_string(round % 10));
        // A second object on the same file writes while the lock is held. It must not wait for
        // that lock, which is let go only at the end of the round.
        settings::IniFile other(file);
        other.writeString("s", "k", "w" + std::to_string(round));
        EXPECT_EQ(settings::IniFile(file).readString("s", "k", ""), "w" + std::to_string(round));
    }
    // The last round is 19, and its write replaced the digit put there by the stream: one section
    // and one key remain.
    EXPECT_EQ(read(), "[s]\nk=w19\n");
    // Once let go, a change by others is seen again, and no descriptor was left behind.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[s]\nk=changed after the locks\n";
    EXPECT_EQ(reader.readString("s", "k", ""), "changed after the locks");
    // One descriptor left behind per round would make 20 more; the check allows one.
    EXPECT_LE(openDescriptors(), before + 1);
}

TEST_F(Settings, UnreadableOrUnwritableFilesSaySo) {
    // A folder under the file's name exists but cannot be read as text, so both reading and
    // writing throw instead of falling back to the default.
    std::filesystem::create_directory(dir / "folder.ini");
    settings::IniFile folder((dir / "folder.ini").string());
    EXPECT_THROW(folder.readString("s", "k", ""), settings::SettingsError);
    EXPECT_THROW(folder.writeString("s", "k", "v"), settings::SettingsError);
    // A missing parent folder counts as a missing file for reading, hence the default. Writing
    // throws, because the layer does not create the folders.
    settings::IniFile nowhere((dir / "no" / "such" / "x.ini").string());
    EXPECT_EQ(nowhere.readString("s", "k", "d"), "d");
    EXPECT_THROW(nowhere.writeString("s", "k", "v"), settings::SettingsError);
}

TEST_F(Settings, DriveCAndRegistry) {
    // The drive letter is accepted in either case and stands for env->drive(). Backslashes become
    // separators and names are lowered: "WINDOWS" leads to "windows".
    EXPECT_EQ(paths::toNative("c:\\windows\\tessaly.ini"), env->drive() / "windows" / "tessaly.ini");
    EXPECT_EQ(paths::toNative("C:\\WINDOWS\\system32\\Macromed\\Flash\\x.ocx"),
              env->drive() / "windows/system32/macromed/flash" / "x.ocx");
    // Either separator ends the folder part, even when both occur in one path.
    EXPECT_EQ(paths::fileName("a\\b/订单.csv"_gbk), "订单.csv"_gbk);
    EXPECT_EQ(paths::extractFileExt("订单.csv"_gbk), ".csv");

    settings::Registry reg;
    // The second argument says whether a missing key may be created: with false the open fails,
    // with true it creates the key and succeeds.
    EXPECT_FALSE(reg.openKey("Control Panel\\International", false));
    ASSERT_TRUE(reg.openKey("Control Panel\\International", true));
    reg.writeString("sShortDate", "yyyy-MM-dd");
    settings::Registry other;
    // A separate object finds the key under another spelling, so key names ignore case and the
    // value is shared between objects.
    ASSERT_TRUE(other.openKey("control panel\\international", false));
    EXPECT_EQ(other.readString("sShortDate"), "yyyy-MM-dd");
}

// Account nicks name sections; a double-byte character's trail byte can be "]" or "["
// (乚 is 81 5D, 乛 is 81 5B).
TEST_F(Settings, SectionsKeysAndValuesAreReadByCharacter) {
    // The awkward byte stands at the start, in the middle and at the end of a name. "[ab乚]" is 5B
    // 61 62 81 5D 5D: a scan by bytes would close the section at the first 5D, inside the
    // character.
    const std::string nicks[] = {"乚"_gbk, "小乚乚"_gbk, "乛乚x"_gbk, "ab乚"_gbk};
    settings::IniFile ini(file);
    for (const auto& nick : nicks) {
        ini.writeString(nick, "wwmm", "p" + nick);
        // Key and value carry the same trail byte, and the value also ends in a real "]" that has
        // to survive.
        ini.writeString(nick, "key乚"_gbk, "值乚]"_gbk);
        ini.writeString(nick, "wwmm", "q" + nick); // the section is found again
    }
    settings::IniFile again(file);
    for (const auto& nick : nicks) {
        SCOPED_TRACE(text::toUtf8(nick));
        EXPECT_TRUE(again.sectionExists(nick));
        EXPECT_EQ(again.readString(nick, "wwmm", ""), "q" + nick);
        EXPECT_EQ(again.readString(nick, "KEY乚"_gbk, ""), "值乚]"_gbk);
        // Keys come in the order they were first written, and writing "wwmm" a second time adds no
        // second entry.
        EXPECT_EQ(again.sectionKeys(nick), (std::vector<std::string>{"wwmm", "key乚"_gbk}));
        std::string header = "[" + nick + "]\r\n";
        std::string all = read();
        // First and last match agree only if the header occurs once. A section that was not
        // recognised on a later write would have been appended again.
        EXPECT_EQ(all.find(header), all.rfind(header)) << "one section per nick";
    }
    EXPECT_FALSE(again.sectionExists("小"_gbk)); // a cut inside a character names no section
    ini.eraseSection(nicks[1]);
    EXPECT_FALSE(again.sectionExists(nicks[1]));
    // The section written right after the erased one is still whole, so erasing stopped at the
    // next header.
    EXPECT_EQ(again.readString(nicks[2], "wwmm", ""), "q" + nicks[2]);
}

// umask 0 for a test: the modes below are the ones the layer asks for.
struct NoUmask {
    // umask returns the value it replaces, so one initialiser both clears the mask and remembers
    // it. The mask belongs to the whole process, which is why the destructor must put it back.
    mode_t saved = ::umask(0);
    ~NoUmask() { ::umask(saved); }
};

// Gives the permission bits alone. The struct starts zeroed, so a file that cannot be examined
// gives 0, which matches none of the expected modes.
mode_t modeOf(const std::string& f) {
    struct stat st{};
    ::stat(f.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(Settings, SecretFilesAreOwnerOnlyFromTheStart) {
    NoUmask open;
    const std::string secret = (dir / "tessaly.ini").string(), shared = (dir / "shared.ini").string();
    {
        settings::IniFile ini(secret, settings::IniFile::Access::OwnerOnly);
        settings::IniFile::Lock lock(ini); // creates the file, empty
        EXPECT_EQ(modeOf(secret), 0600u);
        ini.writeString("nick", "wwmm", "scrambled");
    }
    EXPECT_EQ(modeOf(secret), 0600u);
    // The same mode has to come from a plain write without a Lock, where the write itself creates
    // the file.
    settings::IniFile(secret + "2", settings::IniFile::Access::OwnerOnly).writeString("s", "k", "v");
    EXPECT_EQ(modeOf(secret + "2"), 0600u);
    settings::IniFile(shared).writeString("s", "k", "v");
    // Without OwnerOnly the layer asks for 0644; the contrast shows that 0600 comes from the
    // access argument.
    EXPECT_EQ(modeOf(shared), 0644u);
}

TEST_F(Settings, AnOpenSecretFileIsReplacedBeforeItIsWritten) {
    NoUmask open;
    std::ofstream(file, std::ios::binary) << "[old]\r\nwwmm=before\r\n";
    ::chmod(file.c_str(), 0644);
    // The open stream stays tied to the old file's data even after another file is renamed over
    // the name.
    std::ifstream other(file, std::ios::binary); // another user opened it while it was open to all
    settings::IniFile ini(file, settings::IniFile::Access::OwnerOnly);
    ini.writeString("nick", "wwmm", "secret");
    EXPECT_EQ(modeOf(file), 0600u);
    // The replacement carries the old content over and does not start empty.
    EXPECT_EQ(settings::IniFile(file).readString("old", "wwmm", ""), "before");
    EXPECT_EQ(settings::IniFile(file).readString("nick", "wwmm", ""), "secret");
    // Read only now, after the write: had the file been changed in place, the early reader would
    // see the secret here.
    std::string seen(std::istreambuf_iterator<char>(other), {});
    EXPECT_EQ(seen.find("secret"), std::string::npos) << seen;
    // "host.ini" itself lacks the final dot, so the pattern matches only names that add something
    // after it.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(text::contains(entry.path().filename().string(), "host.ini.")) << "a temporary file left";
}

// The copy of a secret file is locked before it stands under the name: whoever waited for
// the old file's lock and opens the name again finds the new file locked, never free.
TEST_F(Settings, AReplacedSecretFileIsLockedBeforeItStandsUnderTheName) {
    NoUmask open;
    const std::string before = "[old]\r\nwwmm=before\r\n";
    // Tries the lock through a newly opened descriptor. flock locks belong to the open file, not
    // to the process, so a lock held elsewhere in this same process still conflicts. LOCK_NB makes
    // the call fail at once with EWOULDBLOCK; a lock that was obtained goes again with the close.
    auto lockedByAnother = [&] {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    };
    std::ofstream(file, std::ios::binary) << before;
    std::string underTheName;
    // The hook gets the new file's descriptor while the name still leads to the old one, so a lock
    // taken there is in place when the rename happens. The caller owns the returned descriptor,
    // and closing it ends the lock.
    const int kept = paths::replaceFileKeptOpen(file, "new", 0600, [&](int fresh) {
        underTheName = read();
        ::flock(fresh, LOCK_EX);
    });
    EXPECT_EQ(underTheName, before); // the hook ran before the rename
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(read(), "new");
    EXPECT_TRUE(lockedByAnother());
    char buf[8];
    // The buffer is larger than the content, so a count of 3 means that all of "new" was read from
    // offset 0.
    EXPECT_EQ(::read(kept, buf, sizeof buf), 3); // open at the start
    ::close(kept);
    EXPECT_FALSE(lockedByAnother());

    // The settings layer's lock on a secret file that others can read holds the copy.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
    ::chmod(file.c_str(), 0644);
    {
        settings::IniFile ini(file, settings::IniFile::Access::OwnerOnly);
        settings::IniFile::Lock lock(ini);
        // Taking the lock is enough to replace the 0644 file by an owner-only copy; no write is
        // needed.
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_TRUE(lockedByAnother());
        EXPECT_EQ(ini.readString("old", "wwmm", ""), "before");
    }
    EXPECT_FALSE(lockedByAnother());
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(text::contains(entry.path().filename().string(), "host.ini.")) << "a temporary file left";
}

TEST_F(Settings, OwnerOnlyFilesAreWrittenNewAndRenamedOver) {
    NoUmask open;
    const std::string page = (dir / "s.txt").string();
    std::ofstream(page, std::ios::binary) << "old page";
    ::chmod(page.c_str(), 0644);
    std::ifstream other(page, std::ios::binary); // opened while it was open to all
    // The path functions take GBK names, hence the conversion from the native UTF-8 path.
    paths::writeOwnerOnlyFile(text::fromUtf8(page), "buyer 13800000000");
    EXPECT_EQ(modeOf(page), 0600u);
    std::string seen(std::istreambuf_iterator<char>(other), {});
    // The stream was opened before the write but read after it, and still yields the old page: the
    // name now leads to another file.
    EXPECT_EQ(seen, "old page");
    std::ifstream now(page, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "buyer 13800000000");
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(text::contains(entry.path().filename().string(), "s.txt.")) << "a temporary file left";
}

TEST_F(Settings, ReplacedFilesTakeTheirModeAndAFailedOneKeepsTheOld) {
    NoUmask open;
    const std::string lib = (dir / "lib.so").string();
    std::ofstream(lib, std::ios::binary) << "old";
    paths::replaceFile(text::fromUtf8(lib), "new library", 0755);
    EXPECT_EQ(modeOf(lib), 0755u);
    EXPECT_EQ(paths::readFile(text::fromUtf8(lib)), "new library");
    // A writer that fails, or a folder that is missing, leaves the old file and no other.
    EXPECT_THROW(paths::replaceFileWith(text::fromUtf8(lib), 0644, [](const std::string&) { return false; }),
                 text::UserError);
    // Both ways to fail, returning false and throwing, reach the caller as text::UserError.
    EXPECT_THROW(paths::replaceFileWith(text::fromUtf8(lib), 0644,
                                        [](const std::string&) -> bool { throw std::runtime_error("disk full"); }),
                 text::UserError);
    EXPECT_THROW(paths::replaceFile(text::fromUtf8((dir / "gone" / "x").string()), "x", 0644), text::UserError);
    EXPECT_EQ(paths::readFile(text::fromUtf8(lib)), "new library");
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(text::contains(entry.path().filename().string(), "lib.so.")) << "a temporary file left";
    // A writer by path may make the file anew: the mode is the one asked for all the same.
    paths::replaceFileWith(text::fromUtf8(lib), 0640, [](const std::string& path) {
        // With the umask at 0 a file made anew here would not get 0640 by itself, so the mode has
        // to be set after the writer has run.
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << "rewritten";
        return true;
    });
    EXPECT_EQ(modeOf(lib), 0640u);
    EXPECT_EQ(paths::readFile(text::fromUtf8(lib)), "rewritten");
}

TEST_F(Settings, DriveCWithoutHomeUsesThePasswordDatabase) {
    // With these three unset, the account's entry in the password database is what is left to name
    // a home.
    env->unset("HOME");
    env->unset("XDG_DATA_HOME");
    env->unset("DORRIT_DRIVE_C");
    const passwd* me = ::getpwuid(::getuid());
    // getpwuid may return null, and an entry may hold no usable folder: a relative home or plain
    // "/" counts as none and leads to the refusal below.
    if (me && me->pw_dir && me->pw_dir[0] == '/' && std::string(me->pw_dir) != "/") {
        EXPECT_EQ(paths::driveC(), std::filesystem::path(me->pw_dir) / ".local/share/dorrit/drive_c");
    } else {
        // No home anywhere: a clear refusal, never a folder shared with other users.
        try {
            paths::driveC();
            ADD_FAILURE() << "a drive C without a home folder";
        } catch (const settings::SettingsError& e) {
            // The message has to name the variable that the user can set to get out of this.
            EXPECT_NE(std::string(e.what()).find("HOME"), std::string::npos);
        }
    }
    env->set("XDG_DATA_HOME", "relative/path"); // not a base folder: ignored
    env->set("HOME", "/home/someone");
    EXPECT_EQ(paths::driveC(), std::filesystem::path("/home/someone/.local/share/dorrit/drive_c"));
}

} // namespace

namespace {

// The base folders of the XDG variables: only an absolute value names one.
TEST_F(Settings, UserFoldersTakeAbsoluteVariablesOnlyAndFallBackUnderHome) {
    env->set("HOME", "/home/someone");
    // One value of the variable with the expected folder. nullopt is expected where the value is
    // not absolute and underHome is empty, so there is nothing to fall back to.
    struct Case {
        const char* value; // nullptr: unset
        const char* underHome;
        std::optional<std::filesystem::path> folder;
    };
    const Case cases[] = {
        {"/run/user/1000", "", std::filesystem::path("/run/user/1000")},
        {"/x/config", ".config", std::filesystem::path("/x/config")},
        {"relative/config", ".config", std::filesystem::path("/home/someone/.config")},
        {"", ".config", std::filesystem::path("/home/someone/.config")},
        {nullptr, ".local/share", std::filesystem::path("/home/someone/.local/share")},
        {"relative", "", std::nullopt},
        {nullptr, "", std::nullopt},
    };
    // Each variable goes through the same cases, which shows that the rule depends on the value
    // and the fallback, not on the variable's name.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
        for (const Case& c : cases) {
            if (c.value) env->set(variable, c.value);
            else env->unset(variable);
            EXPECT_EQ(paths::userFolder(variable, c.underHome), c.folder)
                << variable << "=" << (c.value ? c.value : "(unset)") << " under " << c.underHome;
        }
    }
}

} // namespace
