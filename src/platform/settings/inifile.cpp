#include "inifile.h"

#include "paths.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <map>
#include <unordered_map>
#include <mutex>

namespace settings {

struct IniFile::Content {
    std::vector<std::string> lines; // without line ends
    std::string eol = "\r\n";
    // Folded section + '\x01' + folded key -> value; the first section and key of a name
    // answer, as Windows reads them.
    std::unordered_map<std::string, std::string> values;
    std::unordered_map<std::string, bool> sections;
};

namespace {

std::string fold(std::string_view s) { return text::upper(text::trim(s)); }

// The lines are scanned character by character: the trail byte of a double-byte
// character can equal "]" or "[" (乚 is 81 5D), and only a whole character ends a name.

// A section header "[name]" gives name, else nothing.
bool sectionOf(const std::string& line, std::string& name) {
    std::string t = text::trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    std::size_t close = text::findChar(t, "]");
    if (close == std::string::npos) return false;
    name = t.substr(1, close - 1);
    return true;
}

bool keyOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = text::trimLeft(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    std::size_t eq = text::findChar(t, "=");
    if (eq == std::string::npos) return false;
    key = text::trim(t.substr(0, eq));
    value = text::trim(t.substr(eq + 1));
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return true;
}

// Locks this process holds on files, by native path; an inner access skips locking.
std::mutex heldMutex;
struct Held {
    int depth = 0;
    unsigned long generation = 0; // counts the times the lock was taken
};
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
bool heldHere(const std::string& native) { return heldGeneration(native) != 0; }

struct CacheEntry {
    unsigned long lockGeneration = 0;              // read or written under this lock
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    std::shared_ptr<const IniFile::Content> content;
    int watch = -1; // the file kept open: its status tells a change without a path lookup
};

// The folded section, '\x01' and the folded key: how a value is looked up.
std::string lookupKey(std::string_view section, std::string_view key) {
    auto trimmed = [](std::string_view v) {
        while (!v.empty() && static_cast<unsigned char>(v.front()) <= 32) v.remove_prefix(1);
        while (!v.empty() && static_cast<unsigned char>(v.back()) <= 32) v.remove_suffix(1);
        return v;
    };
    section = trimmed(section);
    key = trimmed(key);
    std::string out;
    out.reserve(section.size() + key.size() + 1);
    out.append(section).append(1, '\x01').append(key);
    return text::upper(out);
}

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

static void indexContent(IniFile::Content& content);

// Keeps a file's parsed content and its open descriptor (the one before is closed).
static void remember(const std::string& native, CacheEntry entry) {
    std::lock_guard<std::mutex> g(cacheMutex);
    CacheEntry& slot = cache()[native];
    if (slot.watch >= 0 && slot.watch != entry.watch) ::close(slot.watch);
    slot = std::move(entry);
}

static std::shared_ptr<IniFile::Content> parse(const std::string& bytes) {
    auto c = std::make_shared<IniFile::Content>();
    std::size_t start = 0;
    bool sawCr = false, sawAny = false;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            std::size_t end = i;
            if (end > start && bytes[end - 1] == '\r') {
                --end;
                sawCr = true;
            }
            if (i < bytes.size()) sawAny = true;
            if (i < bytes.size() || end > start) c->lines.emplace_back(bytes.substr(start, end - start));
            start = i + 1;
        }
    }
    if (sawAny && !sawCr) c->eol = "\n";
    indexContent(*c);
    return c;
}

// Builds the lookup of the parsed lines (again, after a change).
static void indexContent(IniFile::Content& content) {
    IniFile::Content* c = &content;
    c->values.clear();
    c->sections.clear();
    std::string section, name, key, value;
    bool skip = false;
    for (const auto& line : c->lines) {
        if (sectionOf(line, name)) {
            section = fold(name);
            skip = c->sections.count(section) > 0; // a repeated section is not read
            c->sections.emplace(section, true);
            continue;
        }
        if (!skip && keyOf(line, key, value)) c->values.emplace(section + '\x01' + text::upper(key), value);
    }
}

// The native path of a settings file; the few files a process uses are looked up once
// (paths below drive C follow the drive's setting each time).
static std::string nativePath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return paths::toNative(path).string();
    static std::mutex m;
    static std::unordered_map<std::string, std::string> known;
    std::lock_guard<std::mutex> g(m);
    auto it = known.find(path);
    if (it != known.end()) return it->second;
    if (known.size() > 256) known.clear();
    return known.emplace(path, paths::toNative(path).string()).first->second;
}

IniFile::IniFile(std::string path, Mode mode, Access access)
    : path_(std::move(path)), native_(nativePath(path_)), mode_(mode), access_(access) {}

std::shared_ptr<const IniFile::Content> IniFile::content() const {
    if (mode_ == Mode::Live) return load();
    if (!snapshot_) snapshot_ = load();
    return snapshot_;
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
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, std::size_t(n));
    int readErr = n < 0 ? errno : 0;
    struct stat st2{};
    ::fstat(fd, &st2);
    if (lock) ::flock(fd, LOCK_UN);
    if (readErr) {
        ::close(fd);
        errno = readErr;
        throw SettingsError(errorText("无法读取设置文件：", native));
    }
    auto content = parse(bytes);
    remember(native, CacheEntry{generation, st2.st_dev, st2.st_ino, st2.st_size, st2.st_mtim, content, fd});
    return content;
}

// Opens a file for a change: created with the mode its access asks for when it is
// missing, and locked when lock is set (else this process holds it already). A file that
// another process replaced while this one waited for the lock is opened again, so that
// every process locks the file that stands under the name. An owner-only file that
// others can read is first replaced by an owner-only copy (a new file: whoever opened the
// old one never sees what is written next); under a lock held already it is only made
// owner-only. Returns the descriptor, or -1 with errno set.
static int openForChange(const std::string& native, IniFile::Access access, bool lock) {
    const bool ownerOnly = access == IniFile::Access::OwnerOnly;
    for (;;) {
        int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, ownerOnly ? 0600 : 0644);
        if (fd < 0) return -1;
        struct stat have{}, named{};
        if (lock) {
            ::flock(fd, LOCK_EX);
            if (::fstat(fd, &have) != 0 || ::stat(native.c_str(), &named) != 0 || have.st_dev != named.st_dev ||
                have.st_ino != named.st_ino) {
                ::close(fd);
                continue;
            }
        } else if (::fstat(fd, &have) != 0) {
            have.st_mode = 0;
        }
        if (!ownerOnly || (have.st_mode & 077) == 0) return fd;
        if (lock) {
            std::string temp = native + ".XXXXXX";
            int copy = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
            if (copy >= 0) {
                std::string bytes;
                char buf[8192];
                ssize_t n;
                while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, std::size_t(n));
                bool ok = n >= 0;
                for (std::size_t done = 0; ok && done < bytes.size();) {
                    ssize_t w = ::write(copy, bytes.data() + done, bytes.size() - done);
                    if (w < 0) ok = false;
                    else done += std::size_t(w);
                }
                ::flock(copy, LOCK_EX);
                if (ok && ::rename(temp.c_str(), native.c_str()) == 0) {
                    ::close(fd); // lets go of the old file's lock: its waiters find the new file
                    ::lseek(copy, 0, SEEK_SET);
                    return copy;
                }
                ::close(copy);
                ::unlink(temp.c_str());
            }
        }
        ::fchmod(fd, 0600);
        ::lseek(fd, 0, SEEK_SET);
        return fd;
    }
}

template <typename Change>
void IniFile::modify(Change change) {
    const std::string& native = native_;
    const unsigned long generation = heldGeneration(native);
    bool lock = generation == 0;
    int fd = openForChange(native, access_, lock);
    if (fd < 0) throw SettingsError(errorText("无法写入设置文件：", native));
    std::string bytes;
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, std::size_t(n));
    auto content = parse(bytes);
    bool ok = n >= 0;
    if (ok && change(*content)) {
        indexContent(*content);
        std::string out;
        for (const auto& l : content->lines) {
            out += l;
            out += content->eol;
        }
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
        ::close(fd);
        errno = err;
        throw SettingsError(errorText("无法写入设置文件：", native));
    }
    remember(native, CacheEntry{generation, st.st_dev, st.st_ino, st.st_size,
                                st.st_mtim, content, fd});
    if (mode_ == Mode::Snapshot) snapshot_ = content;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    auto c = content();
    auto it = c->values.find(lookupKey(section, key));
    return it == c->values.end() ? std::string(def) : it->second;
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def) const {
    return text::toIntDef(readString(section, key, ""), def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
    return text::toFloatDef(readString(section, key, ""), def);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // A value that the file already holds needs no write.
    {
        auto c = load();
        auto it = c->values.find(lookupKey(section, key));
        if (it != c->values.end() && it->second == value) {
            if (mode_ == Mode::Snapshot) snapshot_ = c;
            return;
        }
    }
    std::string want = fold(section), wantKey = fold(key);
    std::string sec(section), k0(key), val(value);
    modify([&](Content& c) {
        std::string name, k, v;
        int sectionLine = -1, lastInSection = -1;
        for (int i = 0; i < int(c.lines.size()); ++i) {
            if (sectionOf(c.lines[i], name)) {
                if (sectionLine >= 0) break;
                if (fold(name) == want) sectionLine = lastInSection = i;
                continue;
            }
            if (sectionLine >= 0) {
                if (!text::trim(c.lines[i]).empty()) lastInSection = i;
                if (keyOf(c.lines[i], k, v) && text::upper(k) == wantKey) {
                    std::string line = k + "=" + val;
                    if (c.lines[i] == line) return false;
                    c.lines[i] = line;
                    return true;
                }
            }
        }
        if (sectionLine < 0) {
            if (!c.lines.empty() && !text::trim(c.lines.back()).empty()) c.lines.emplace_back();
            c.lines.push_back("[" + sec + "]");
            c.lines.push_back(k0 + "=" + val);
        } else {
            c.lines.insert(c.lines.begin() + lastInSection + 1, k0 + "=" + val);
        }
        return true;
    });
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}
void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}
void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
    writeString(section, key, text::formatNumber(value));
}

bool IniFile::sectionExists(std::string_view section) const { return content()->sections.count(fold(section)) > 0; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    const std::string marker = "\x01missing\x01";
    return readString(section, key, marker) != marker;
}

std::vector<std::string> IniFile::sectionKeys(std::string_view section) const {
    auto c = content();
    std::vector<std::string> out;
    std::string want = fold(section), name, k, v;
    bool in = false, seen = false;
    for (const auto& line : c->lines) {
        if (sectionOf(line, name)) {
            if (seen && in) break;
            in = fold(name) == want;
            seen = seen || in;
            continue;
        }
        if (in && keyOf(line, k, v)) out.push_back(k);
    }
    return out;
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    std::string want = fold(section), wantKey = fold(key);
    modify([&](Content& c) {
        std::string name, k, v;
        bool in = false;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (sectionOf(c.lines[i], name)) {
                in = fold(name) == want;
                continue;
            }
            if (in && keyOf(c.lines[i], k, v) && text::upper(k) == wantKey) {
                c.lines.erase(c.lines.begin() + long(i));
                return true;
            }
        }
        return false;
    });
}

void IniFile::eraseSection(std::string_view section) {
    std::string want = fold(section);
    modify([&](Content& c) {
        std::string name;
        bool in = false, changed = false;
        std::vector<std::string> kept;
        for (auto& line : c.lines) {
            if (sectionOf(line, name)) in = fold(name) == want;
            if (in) changed = true;
            else kept.push_back(std::move(line));
        }
        c.lines = std::move(kept);
        return changed;
    });
}

IniFile::Lock::Lock(const IniFile& file) : key_(file.native_) {
    if (heldHere(key_)) {
        std::lock_guard<std::mutex> g(heldMutex);
        ++held()[key_].depth;
        ++locksHeld;
        return;
    }
    fd_ = openForChange(key_, file.access_, true);
    if (fd_ < 0) throw SettingsError(errorText("无法写入设置文件：", key_));
    std::lock_guard<std::mutex> g(heldMutex);
    static unsigned long generations = 0;
    Held& h = held()[key_];
    ++h.depth;
    ++locksHeld;
    h.generation = ++generations;
}

IniFile::Lock::~Lock() {
    {
        std::lock_guard<std::mutex> g(heldMutex);
        --held()[key_].depth;
        --locksHeld;
    }
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace settings
