// Where the suite's files are on POSIX systems: the folder standing for drive C below
// the user's data folder, and the running program's folder from /proc.
#include "platform/settings/paths.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include "platform/text/usererror.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace paths {

namespace {
bool isAbsolute(const char* p) { return p && p[0] == '/'; }
} // namespace

std::optional<std::filesystem::path> homeFolder() {
    if (const char* h = std::getenv("HOME"); isAbsolute(h)) return std::filesystem::path(h);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(std::size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found && isAbsolute(found->pw_dir) && std::strcmp(found->pw_dir, "/") != 0)
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> userFolder(const char* variable, std::string_view underHome) {
    if (const char* x = std::getenv(variable); isAbsolute(x)) return std::filesystem::path(x);
    if (underHome.empty()) return std::nullopt;
    if (auto home = homeFolder()) return *home / underHome;
    return std::nullopt;
}

std::filesystem::path driveC() {
    if (const char* d = std::getenv("DORRIT_DRIVE_C"); d && *d) return d;
    const std::optional<std::filesystem::path> base = userFolder("XDG_DATA_HOME", ".local/share");
    if (!base)
        // A folder that everyone can write to (as /tmp) could be prepared by another user.
        throw settings::SettingsError(text::fromUtf8(
            "找不到本用户的主文件夹（未设置 HOME，用户数据库中也没有），无法确定设置文件的位置。"
            "请设置 HOME 或 DORRIT_DRIVE_C 后再启动。"));
    return *base / "dorrit" / "drive_c";
}

std::string programFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, std::size_t(n));
    std::size_t slash = exe.rfind('/');
    return text::fromUtf8(exe.substr(0, slash + 1));
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The new file beside the target, filled by fill (through the descriptor, or by the path
// when byPath: a writer that may make the file anew), given its mode, flushed and renamed
// over the target; the folder flushed after. shown names the file in the user's message.
// Given keep, the new file is kept open: keep runs on its descriptor, filled and flushed,
// before the rename, and the descriptor is returned (else -1).
int replaceThrough(const std::filesystem::path& native, std::string_view shown, unsigned mode, bool byPath,
                   const std::function<bool(int fd, const std::string& nativePath)>& fill,
                   const std::function<void(int fd)>* keep = nullptr) {
    const std::filesystem::path folder = native.parent_path();
    std::string temp = (folder / ("." + native.filename().string() + ".XXXXXX")).string();
    auto fail = [&](const std::string& reason, bool made) {
        if (made) ::unlink(temp.c_str());
        throw text::UserError("无法写入文件："_gbk + std::string(shown),
                              "cannot write " + native.string() + ": " + reason);
    };
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(std::strerror(errno), false);
    bool ok = false;
    try {
        ok = fill(fd, temp);
    } catch (const std::exception& e) {
        ::close(fd);
        fail(e.what(), true);
    }
    int err = ok ? 0 : (errno ? errno : EIO);
    if (ok && byPath) {
        ::close(fd);
        fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail(std::strerror(errno), true);
    }
    if (ok && (::fchmod(fd, mode_t(mode)) != 0 || ::fsync(fd) != 0)) {
        ok = false;
        err = errno;
    }
    if (ok && keep) {
        try {
            (*keep)(fd);
        } catch (const std::exception& e) {
            ::close(fd);
            fail(e.what(), true);
        }
    }
    if (!ok || !keep) {
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        fd = -1;
    }
    if (!ok) fail(std::strerror(err), true);
    if (::rename(temp.c_str(), native.c_str()) != 0) {
        err = errno;
        if (fd >= 0) ::close(fd);
        fail(std::strerror(err), true);
    }
    syncFolder(folder);
    if (!keep) return -1;
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

void replaceFile(std::string_view gbkPath, std::string_view bytes, unsigned mode) {
    replaceThrough(toNative(gbkPath), gbkPath, mode, false,
                   [&](int fd, const std::string&) { return writeAll(fd, bytes); });
}

void replaceFileWith(std::string_view gbkPath, unsigned mode,
                     const std::function<bool(const std::string& nativePath)>& write) {
    replaceThrough(toNative(gbkPath), gbkPath, mode, true, [&](int, const std::string& path) { return write(path); });
}

int replaceFileKeptOpen(const std::filesystem::path& native, std::string_view bytes, unsigned mode,
                        const std::function<void(int fd)>& beforeRename) {
    return replaceThrough(
        native, fromNative(native), mode, false, [&](int fd, const std::string&) { return writeAll(fd, bytes); },
        &beforeRename);
}

unsigned newFileMode() {
    // Read where the system shows it, so that no other thread ever runs under a changed
    // mask; set and set back only where it does not.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return 0666u & ~mask;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

void writeOwnerOnlyFile(std::string_view gbkPath, std::string_view bytes) {
    const std::filesystem::path folder = toNative(gbkPath).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    replaceFile(gbkPath, bytes, 0600);
}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock FileLock::acquire(std::string_view gbkPath, int waitMs) {
    FileLock lock;
    const std::filesystem::path native = toNative(gbkPath);
    int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return lock;
    for (int waited = 0;; waited += 20) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.fd_ = fd;
            return lock;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= waitMs) break;
        ::usleep(20000);
    }
    ::close(fd);
    return lock;
}

} // namespace paths
