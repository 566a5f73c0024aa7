// Profile files on POSIX systems: reads and writes under flock(2), parsed content
// cached while the file's status is unchanged, and the locks this process holds.
#include "platform/settings/inifile.h"

#include "platform/settings/inifile_content.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace settings {

namespace {

// Locks this process holds on files, by native path; an inner access skips locking.
std::mutex heldMutex;
struct Held {
    int depth = 0;
    unsigned long generation = 0; // counts the times the lock was taken
    int fd = -1;                  // the locked descriptor: reads and writes under the lock use it
    // The descriptor of the last lock, kept open for the next one, and the process that
    // opened it: a child of fork shares its open file, so its lock would be the parent's.
    int spare = -1;
    unsigned spareEpoch = 0;
};
// Counts the forks this process came out of (as a child).
std::atomic<unsigned> processEpoch{0};
void countFork() { processEpoch.fetch_add(1, std::memory_order_relaxed); }
std::map<std::string, Held>& held() {
    static std::map<std::string, Held> m;
    return m;
}
// The generation of this process's lock on the file, or 0 when it holds none.
std::atomic<int> locksHeld{0}; // by this process, over all files
unsigned long heldGeneration(const std::string& native) {
    if (locksHeld.load(std::memory_order_relaxed) == 0) return 0;
    std::lock_guard<std::mutex> g(heldMutex);
    auto it = held().find(native);
    return it != held().end() && it->second.depth > 0 ? it->second.generation : 0;
}
// The descriptor of this process's lock on the file, or -1.
int heldDescriptor(const std::string& native) {
    std::lock_guard<std::mutex> g(heldMutex);
    auto it = held().find(native);
    return it != held().end() && it->second.depth > 0 ? it->second.fd : -1;
}

struct CacheEntry {
    unsigned long lockGeneration = 0;              // read or written under this lock
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    std::shared_ptr<const IniFile::Content> content;
    std::string bytes; // the text content was parsed from or written as
    int watch = -1; // the file kept open: its status tells a change without a path lookup
};

// A message for the user (GBK): what failed, the file and the system's reason.
std::string errorText(const std::string& whatUtf8, const std::string& native) {
    return text::fromUtf8(whatUtf8 + native + " (" + std::strerror(errno) + ")");
}

} // namespace

// Parsed files keyed by native path, reused while the file on disk is unchanged.
static std::mutex cacheMutex;
static std::unordered_map<std::string, CacheEntry>& cache() {
    static std::unordered_map<std::string, CacheEntry> m;
    return m;
}

// Keeps a file's parsed content and its open descriptor (the one before is closed).
static void remember(const std::string& native, CacheEntry entry) {
    std::lock_guard<std::mutex> g(cacheMutex);
    CacheEntry& slot = cache()[native];
    if (slot.watch >= 0 && slot.watch != entry.watch) ::close(slot.watch);
    slot = std::move(entry);
}

// The descriptor to keep watching a file through, given one open on it (fd, status st):
// the one kept already when it is open on the same file, else a duplicate of fd.
static int watchFor(const std::string& native, int fd, const struct stat& st) {
    {
        std::lock_guard<std::mutex> g(cacheMutex);
        auto it = cache().find(native);
        if (it != cache().end() && it->second.watch >= 0 && it->second.dev == st.st_dev &&
            it->second.ino == st.st_ino)
            return it->second.watch;
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Reads the whole file through fd from its start; false with errno set on a failure. A
// short read of a regular file is its end: no further read is needed to learn it.
static bool readAll(int fd, std::string& bytes) {
    char buf[8192];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.append(buf, std::size_t(n));
        at += n;
        if (std::size_t(n) < sizeof buf) return true;
    }
}

// The parsed form of bytes: the cached one when the file still holds the text it was
// parsed from (a read under a new lock finds the file as this process left it, mostly).
static std::shared_ptr<const IniFile::Content> parsed(const std::string& native, const std::string& bytes) {
    {
        std::lock_guard<std::mutex> g(cacheMutex);
        auto it = cache().find(native);
        if (it != cache().end() && it->second.content && it->second.bytes == bytes) return it->second.content;
    }
    return ini::parse(bytes);
}

std::shared_ptr<const IniFile::Content> IniFile::load() const {
    const std::string& native = native_;
    const unsigned long generation = heldGeneration(native);
    const bool held = generation != 0;
    {
        std::lock_guard<std::mutex> g(cacheMutex);
        auto it = cache().find(native);
        if (it != cache().end()) {
            // Once read under this process's lock, the file cannot change until it is let go.
            if (held && it->second.lockGeneration == generation) return it->second.content;
            // Unchanged in place, and still the file of that name (not removed or replaced).
            struct stat ws{};
            if (!held && it->second.watch >= 0 && ::fstat(it->second.watch, &ws) == 0 && ws.st_nlink > 0 &&
                ws.st_ino == it->second.ino && ws.st_size == it->second.size &&
                ws.st_mtim.tv_sec == it->second.mtime.tv_sec && ws.st_mtim.tv_nsec == it->second.mtime.tv_nsec)
                return it->second.content;
        }
    }
    // Under this process's lock the file is read through the locked descriptor: the lock
    // holds that file, and no path lookup is needed.
    if (const int locked = held ? heldDescriptor(native) : -1; locked >= 0) {
        std::string bytes;
        struct stat st{};
        if (!readAll(locked, bytes) || ::fstat(locked, &st) != 0)
            throw SettingsError(errorText("无法读取设置文件：", native));
        auto content = parsed(native, bytes);
        remember(native, CacheEntry{generation, st.st_dev, st.st_ino, st.st_size, st.st_mtim, content,
                                    std::move(bytes), watchFor(native, locked, st)});
        return content;
    }
    struct stat st{};
    if (::stat(native.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::make_shared<Content>();
        throw SettingsError(errorText("无法读取设置文件：", native));
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        throw SettingsError(errorText("无法读取设置文件：", native));
    }
    // Under this process's lock the file is read afresh: file times are too coarse to
    // tell two quick writes of another process apart.
    if (!held) {
        std::lock_guard<std::mutex> g(cacheMutex);
        auto it = cache().find(native);
        if (it != cache().end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
            it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            return it->second.content;
        }
    }
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::make_shared<Content>();
        throw SettingsError(errorText("无法读取设置文件：", native));
    }
    bool lock = !held;
    if (lock) ::flock(fd, LOCK_SH);
    std::string bytes;
    int readErr = readAll(fd, bytes) ? 0 : errno;
    struct stat st2{};
    ::fstat(fd, &st2);
    if (lock) ::flock(fd, LOCK_UN);
    if (readErr) {
        ::close(fd);
        errno = readErr;
        throw SettingsError(errorText("无法读取设置文件：", native));
    }
    auto content = parsed(native, bytes);
    remember(native, CacheEntry{generation, st2.st_dev, st2.st_ino, st2.st_size, st2.st_mtim, content,
                                std::move(bytes), fd});
    return content;
}

// Opens a file for a change: created with the mode its access asks for when it is
// missing, and locked when lock is set (else this process holds it already). A file that
// another process replaced while this one waited for the lock is opened again, so that
// every process locks the file that stands under the name. An owner-only file that
// others can read is first replaced by an owner-only copy (a new file: whoever opened the
// old one never sees what is written next); under a lock held already it is only made
// owner-only. Returns the descriptor, or -1 with errno set.
// Locks fd for this process alone and tells whether it is still open on the file that
// stands under the name (have: its status).
static bool lockOnName(int fd, const std::string& native, struct stat& have) {
    ::flock(fd, LOCK_EX);
    struct stat named{};
    return ::fstat(fd, &have) == 0 && ::stat(native.c_str(), &named) == 0 && have.st_dev == named.st_dev &&
           have.st_ino == named.st_ino;
}

static int openForChange(const std::string& native, IniFile::Access access, bool lock) {
    const bool ownerOnly = access == IniFile::Access::OwnerOnly;
    for (;;) {
        int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, ownerOnly ? 0600 : 0644);
        if (fd < 0) return -1;
        struct stat have{};
        if (lock) {
            if (!lockOnName(fd, native, have)) {
                ::close(fd);
                continue;
            }
        } else if (::fstat(fd, &have) != 0) {
            have.st_mode = 0;
        }
        if (!ownerOnly || (have.st_mode & 077) == 0) return fd;
        std::string bytes;
        if (lock && readAll(fd, bytes)) {
            try {
                // Locked before it is renamed over, so that whoever waits for the old file's
                // lock finds the new one locked.
                const int copy =
                    paths::replaceFileKeptOpen(native, bytes, 0600, [](int fresh) { ::flock(fresh, LOCK_EX); });
                ::close(fd); // lets go of the old file's lock: its waiters find the new file
                return copy;
            } catch (const text::UserError&) {}
        }
        ::fchmod(fd, 0600);
        ::lseek(fd, 0, SEEK_SET);
        return fd;
    }
}

void IniFile::modify(const std::function<bool(Content&)>& change) {
    const std::string& native = native_;
    const unsigned long generation = heldGeneration(native);
    bool lock = generation == 0;
    // Under this process's lock the change goes through the locked descriptor.
    const int locked = lock ? -1 : heldDescriptor(native);
    int fd = locked;
    if (fd >= 0) {
        struct stat have{};
        if (access_ == Access::OwnerOnly && ::fstat(fd, &have) == 0 && (have.st_mode & 077) != 0)
            ::fchmod(fd, 0600);
    } else {
        fd = openForChange(native, access_, lock);
    }
    if (fd < 0) throw SettingsError(errorText("无法写入设置文件：", native));
    // Read or written under this lock already, the file is as this process left it: its
    // text is not read again.
    std::string bytes;
    std::shared_ptr<const Content> before;
    if (!lock) {
        std::lock_guard<std::mutex> g(cacheMutex);
        auto it = cache().find(native);
        if (it != cache().end() && it->second.lockGeneration == generation && it->second.content) {
            before = it->second.content;
            bytes = it->second.bytes;
        }
    }
    ssize_t n = 0;
    if (!before) {
        if (readAll(fd, bytes)) before = parsed(native, bytes);
        else n = -1;
    }
    auto content = before ? std::make_shared<Content>(*before) : std::make_shared<Content>();
    bool ok = n >= 0;
    std::string out = bytes;
    content->indexed = false;
    if (ok && change(*content)) {
        if (!content->indexed) ini::indexContent(*content);
        content->indexed = false;
        out = ini::serialise(*content);
        // Written over the old text, then cut to length: cheaper than emptying the file first.
        std::size_t done = 0;
        while (ok && done < out.size()) {
            ssize_t w = ::pwrite(fd, out.data() + done, out.size() - done, off_t(done));
            if (w < 0) ok = false;
            else done += std::size_t(w);
        }
        if (ok && out.size() < bytes.size()) ok = ::ftruncate(fd, off_t(out.size())) == 0;
    }
    int err = errno;
    struct stat st{};
    ::fstat(fd, &st);
    if (lock) ::flock(fd, LOCK_UN);
    if (!ok) {
        if (fd != locked) ::close(fd);
        errno = err;
        throw SettingsError(errorText("无法写入设置文件：", native));
    }
    remember(native, CacheEntry{generation, st.st_dev, st.st_ino, st.st_size, st.st_mtim, content, std::move(out),
                                fd == locked ? watchFor(native, fd, st) : fd});
    if (mode_ == Mode::Snapshot) snapshot_ = content;
}

// Locks a descriptor kept from an earlier lock, if it is still open on the file of the
// name (and owner-only where it must be); false leaves it unlocked.
static bool relock(int fd, const std::string& native, IniFile::Access access) {
    struct stat have{};
    if (lockOnName(fd, native, have) && have.st_nlink > 0 &&
        (access != IniFile::Access::OwnerOnly || (have.st_mode & 077) == 0))
        return true;
    ::flock(fd, LOCK_UN);
    return false;
}

IniFile::Lock::Lock(const IniFile& file) : key_(file.native_) {
    static std::once_flag forks;
    std::call_once(forks, [] { ::pthread_atfork(nullptr, nullptr, countFork); });
    int kept = -1;
    {
        std::lock_guard<std::mutex> g(heldMutex);
        Held& h = held()[key_];
        if (h.depth > 0) {
            ++h.depth;
            ++locksHeld;
            return;
        }
        // A descriptor kept by another process (before a fork) is left alone.
        if (h.spare >= 0 && h.spareEpoch == processEpoch.load(std::memory_order_relaxed)) kept = h.spare;
        h.spare = -1;
    }
    if (kept >= 0 && !relock(kept, key_, file.access_)) {
        ::close(kept);
        kept = -1;
    }
    fd_ = kept >= 0 ? kept : openForChange(key_, file.access_, true);
    if (fd_ < 0) throw SettingsError(errorText("无法写入设置文件：", key_));
    std::lock_guard<std::mutex> g(heldMutex);
    static unsigned long generations = 0;
    Held& h = held()[key_];
    ++h.depth;
    ++locksHeld;
    h.generation = ++generations;
    h.fd = fd_;
}

IniFile::Lock::~Lock() {
    {
        std::lock_guard<std::mutex> g(heldMutex);
        Held& h = held()[key_];
        if (--h.depth == 0) h.fd = -1;
        --locksHeld;
    }
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        // Kept open for the next lock of the file, which then needs no path lookup.
        std::lock_guard<std::mutex> g(heldMutex);
        Held& h = held()[key_];
        if (h.spare >= 0 && h.spareEpoch == processEpoch.load(std::memory_order_relaxed)) ::close(h.spare);
        h.spare = fd_;
        h.spareEpoch = processEpoch.load(std::memory_order_relaxed);
    }
}

} // namespace settings
