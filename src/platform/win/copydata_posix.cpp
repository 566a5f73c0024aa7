// The window folder on POSIX systems: a folder of this user, mode 0700.
#include "copydata.h"

#include "platform/settings/paths.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace win {
namespace {
bool makeOwnedFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

bool makeParents(const std::string& path) {
    // Each missing parent is created for this user only.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}
} // namespace

std::string windowFolder() {
    std::string dir;
    if (const char* d = std::getenv("DORRIT_RUNTIME_DIR"); d && *d) {
        dir = d;
    } else if (auto runtime = paths::userFolder("XDG_RUNTIME_DIR")) {
        dir = (*runtime / "dorrit").string();
    } else if (auto home = paths::homeFolder()) {
        dir = (*home / ".cache/dorrit/run").string();
        if (!makeParents(dir)) return {};
    } else {
        return {};
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!makeOwnedFolder(dir)) return {};
    return dir;
}

std::string windowSocketPath(std::string_view caption) {
    std::string dir = windowFolder();
    if (dir.empty()) return {};
    // Captions hold any bytes and may be long: the name is a digest of the exact bytes.
    QByteArray digest = QCryptographicHash::hash(QByteArray(caption.data(), qsizetype(caption.size())),
                                                 QCryptographicHash::Sha256)
                            .toHex()
                            .left(32);
    std::string path = dir + "/w" + digest.toStdString();
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
    return path;
}

int lockCaption(const std::string& socketPath) {
    // The lock file stays: removing it would let two programs lock two different files.
    int fd = ::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    // Held: a socket file at the path is one left by a program that ended without
    // removing it (a crash); it goes.
    struct stat st{};
    if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
    return fd;
}

void unlockCaption(int fd) {
    if (fd >= 0) ::close(fd); // closing the only descriptor releases the lock
}

} // namespace win
