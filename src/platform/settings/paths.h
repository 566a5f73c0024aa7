// File names as the suite writes them (GBK, Windows form) and the native paths they
// stand for. Fixed Windows paths on drive C live below one directory of our own.
#pragma once

#include <filesystem>
#include <string>
#include <functional>
#include <optional>
#include <string_view>

namespace paths {

// The user's home folder: $HOME when absolute, else the one the password database gives
// the user (never "/"); none when neither names one.
std::optional<std::filesystem::path> homeFolder();

// The folder an XDG base-directory variable names (XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR); an empty or relative value counts as unset, and then the folder
// underHome in the home folder stands in (none when underHome is empty or there is no
// home folder).
std::optional<std::filesystem::path> userFolder(const char* variable, std::string_view underHome = {});

// The directory standing for drive C: $DORRIT_DRIVE_C, else
// $XDG_DATA_HOME/dorrit/drive_c (~/.local/share/dorrit/drive_c, the home folder taken
// from the password database when HOME is not set). Throws settings::SettingsError
// with a message for the user when the user has no home folder: there is no shared
// fallback.
std::filesystem::path driveC();

// A suite path (GBK, '\' or '/' separators, optionally "c:\...") as a native path
// (a path on drive C throws as driveC does).
std::filesystem::path toNative(std::string_view gbkPath);

// A native path as a suite text (GBK).
std::string fromNative(const std::filesystem::path& p);

// The folder of the running program (the one that loaded the library), as a suite
// text ending in the separator: the host's own folder for a plug-in.
std::string programFolder();

// Existence tests on suite paths.
bool fileExists(std::string_view gbkPath);
bool folderExists(std::string_view gbkPath);

// The name without its folder; the extension of that name with its dot (or empty).
std::string fileName(std::string_view gbkPath);
std::string extractFileExt(std::string_view gbkPath);

// Reads or writes a whole file; throws text::UserError on failure: the user's text names
// the file (GBK), what() gives the system's reason.
std::string readFile(std::string_view gbkPath);
void writeFile(std::string_view gbkPath, std::string_view bytes);
// The same for a file that only its owner may read (mode 0600, also when it existed
// with a wider mode); its folder is created when missing.
void writeOwnerOnlyFile(std::string_view gbkPath, std::string_view bytes);

// Replaces a file as a whole: the content goes to a new file of the given mode beside
// it, which is flushed to the disk and renamed over the old one, and then the folder is
// flushed too, so that a reader (or a crash) finds the old file or the new one, never a
// part, and nobody who opened the old file reads the new content. The folder must exist.
// Throws text::UserError naming the file; the old file stays then.
void replaceFile(std::string_view gbkPath, std::string_view bytes, unsigned mode);
// The same where a writer fills the new file through its native path (a library that
// writes files of its own); a writer that returns false or throws leaves the old file.
void replaceFileWith(std::string_view gbkPath, unsigned mode,
                     const std::function<bool(const std::string& nativePath)>& write);
// The same for a native path, where the new file stays open: beforeRename runs on its
// descriptor once it is filled, of its mode and flushed, before it stands under the name
// (a lock taken there is held when others first find the file), and the descriptor
// (read-write, at the start) is handed back for the caller to close.
int replaceFileKeptOpen(const std::filesystem::path& native, std::string_view bytes, unsigned mode,
                        const std::function<void(int fd)>& beforeRename);
// The mode that a new file of this user gets (0666 less the umask).
unsigned newFileMode();

// A file held by this process alone (an advisory lock on a file of its own, made
// owner-only when missing) until the holder is destroyed or the process ends, also by a
// kill. Programs that may run twice from one folder take it before they use a file
// there that only one of them may keep.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    // Waits up to waitMs for the lock; held() is false when another process keeps it.
    static FileLock acquire(std::string_view gbkPath, int waitMs);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace paths
