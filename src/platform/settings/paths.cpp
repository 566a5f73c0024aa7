#include "paths.h"

#include "inifile.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"

#include <pwd.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace paths {

namespace {
bool isAbsolute(const char* p) { return p && p[0] == '/'; }

// The user's home folder: $HOME, else the one the password database gives the user.
std::filesystem::path homeFolder() {
    if (const char* h = std::getenv("HOME"); isAbsolute(h)) return h;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(std::size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found && isAbsolute(found->pw_dir) && std::strcmp(found->pw_dir, "/") != 0) return found->pw_dir;
    // A folder that everyone can write to (as /tmp) could be prepared by another user.
    throw settings::SettingsError(text::fromUtf8(
        "找不到本用户的主文件夹（未设置 HOME，用户数据库中也没有），无法确定设置文件的位置。"
        "请设置 HOME 或 DORRIT_DRIVE_C 后再启动。"));
}
} // namespace

std::filesystem::path driveC() {
    if (const char* d = std::getenv("DORRIT_DRIVE_C"); d && *d) return d;
    std::filesystem::path base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); isAbsolute(x))
        base = x;
    else
        base = homeFolder() / ".local/share";
    return base / "dorrit" / "drive_c";
}

std::filesystem::path toNative(std::string_view gbkPath) {
    std::string p = text::toUtf8(gbkPath); // UTF-8 has no '\' inside a character
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.size() >= 2 && (p[0] == 'c' || p[0] == 'C') && p[1] == ':') {
        std::string rest = p.substr(2);
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        // Windows file names are case-insensitive; the mapped tree keeps them lower case
        // for the fixed folder part so that "C:\WINDOWS" and "c:\windows" meet.
        std::filesystem::path out = driveC();
        std::size_t slash = rest.rfind('/');
        std::string folder = slash == std::string::npos ? "" : rest.substr(0, slash);
        std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
        for (char& c : folder)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (!folder.empty()) out /= folder;
        if (!name.empty()) out /= name;
        return out;
    }
    return p;
}

std::string fromNative(const std::filesystem::path& p) { return text::fromUtf8(p.string()); }

std::string programFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, std::size_t(n));
    std::size_t slash = exe.rfind('/');
    return text::fromUtf8(exe.substr(0, slash + 1));
}

bool fileExists(std::string_view gbkPath) {
    std::error_code ec;
    return std::filesystem::is_regular_file(toNative(gbkPath), ec);
}

bool folderExists(std::string_view gbkPath) {
    std::error_code ec;
    return std::filesystem::is_directory(toNative(gbkPath), ec);
}

std::string fileName(std::string_view gbkPath) {
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < gbkPath.size(); i += text::charLen(gbkPath, i))
        if (gbkPath[i] == '\\' || gbkPath[i] == '/' || gbkPath[i] == ':') cut = i;
    return std::string(cut == std::string_view::npos ? gbkPath : gbkPath.substr(cut + 1));
}

std::string extractFileExt(std::string_view gbkPath) {
    std::string name = fileName(gbkPath);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string readFile(std::string_view gbkPath) {
    std::ifstream in(toNative(gbkPath), std::ios::binary);
    auto fail = [&](const std::string& reason) {
        throw text::UserError("无法读取文件："_gbk + std::string(gbkPath),
                              "cannot read " + toNative(gbkPath).string() + reason);
    };
    if (!in) fail(std::string(": ") + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) fail("");
    return ss.str();
}

void writeFile(std::string_view gbkPath, std::string_view bytes) {
    std::ofstream out(toNative(gbkPath), std::ios::binary | std::ios::trunc);
    auto fail = [&](const std::string& reason) {
        throw text::UserError("无法写入文件："_gbk + std::string(gbkPath),
                              "cannot write " + toNative(gbkPath).string() + reason);
    };
    if (!out) fail(std::string(": ") + std::strerror(errno));
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) fail("");
}

} // namespace paths
