// Profile (ini) files with Windows semantics: case-insensitive sections and keys,
// trimmed values, the caller's default for a missing key, booleans as 1 and 0,
// every write applied to the file at once. Files and texts are GBK.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// A settings file that exists but cannot be read, or a write that cannot be made.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    // Live: every read looks at the file as it is now. Snapshot: the file is read once,
    // at the first read, and that content answers every later read of this object (as a
    // handler that opens the file when it runs and closes it at its end); the object's
    // own writes go to the file at once and into its content.
    enum class Mode { Live, Snapshot };

    // Who may open the file. A file that holds a secret (a password, a key, even a
    // scrambled one: the suite settings, the account files) is OwnerOnly in every
    // IniFile that writes it: such a file is created with mode 0600 from the start,
    // never widened afterwards, and one found open to others is replaced by an
    // owner-only copy before the first change is written. Shared files are created 0644.
    enum class Access { Shared, OwnerOnly };

    // path: a suite path (GBK, Windows form allowed, see paths::toNative).
    explicit IniFile(std::string path, Mode mode = Mode::Live, Access access = Access::Shared);
    IniFile(std::string path, Access access) : IniFile(std::move(path), Mode::Live, access) {}

    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    long long readInteger(std::string_view section, std::string_view key, long long def) const;
    bool readBool(std::string_view section, std::string_view key, bool def) const;
    double readFloat(std::string_view section, std::string_view key, double def) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeFloat(std::string_view section, std::string_view key, double value);

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> sectionKeys(std::string_view section) const;
    void deleteKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

    const std::string& fileName() const { return path_; }

    // The content this object reads now (as its mode says), as a token: two tokens that
    // compare equal stand for the same content, so whatever was worked out from one
    // reading holds for the other. The file's parsed content is shared while its status
    // is unchanged, so a token kept from an earlier reading tells that nothing changed.
    std::shared_ptr<const void> reading() const { return content(); }

    // Holds the file for this process alone while it lives, so that a read, a change
    // and a write made through any IniFile on the same file form one step for every
    // process that goes through this layer.
    class Lock {
    public:
        explicit Lock(const IniFile& file);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::string key_;
        int fd_ = -1;
    };

    struct Content; // the parsed lines of a file

private:
    std::shared_ptr<const Content> load() const;
    std::shared_ptr<const Content> content() const; // as the mode says
    // Reads the file under its lock, lets change edit the lines, and writes them back
    // when change returns true (a system's file access: inifile_posix.cpp).
    void modify(const std::function<bool(Content&)>& change);

    std::string path_;
    std::string native_;
    Mode mode_;
    Access access_;
    mutable std::shared_ptr<const Content> snapshot_;
};

} // namespace settings
