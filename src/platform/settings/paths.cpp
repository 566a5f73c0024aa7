/*
 * Maps the suite's GBK, Windows-style paths onto native ones and does simple file work through
 * that mapping. The existence tests, readFile and writeFile pass their argument through toNative,
 * so a path on drive C lands below driveC() and can throw as that does. fileName and
 * extractFileExt look at the GBK text alone and touch no disk.
 */
#include "platform/settings/paths.h"

#include "platform/text/text.h"
#include "platform/text/usererror.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace paths {

std::filesystem::path toNative(std::string_view gbkPath) {
    std::string p = text::toUtf8(gbkPath); // UTF-8 has no '\' inside a character
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.size() >= 2 && (p[0] == 'c' || p[0] == 'C') && p[1] == ':') {
        // Leading slashes are dropped because /= with an absolute folder would replace driveC()
        // instead of extending it.
        std::string rest = p.substr(2);
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        // Windows file names are case-insensitive; the mapped tree keeps them lower case
        // for the fixed folder part so that "C:\WINDOWS" and "c:\windows" meet.
        std::filesystem::path out = driveC();
        // "c:\WINDOWS\Sub\My.INI" gives the folder "windows/sub" and the name "My.INI", whose case
        // is kept. "c:\" leaves both empty and yields driveC() itself.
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

bool fileExists(std::string_view gbkPath) {
    // With ec a failed lookup counts as false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(toNative(gbkPath), ec);
}

bool folderExists(std::string_view gbkPath) {
    std::error_code ec;
    return std::filesystem::is_directory(toNative(gbkPath), ec);
}

std::string fileName(std::string_view gbkPath) {
    std::size_t cut = std::string_view::npos;
    // Steps by whole characters, since the second byte of a GBK character can equal '\\' and would
    // cut the name in the middle.
    for (std::size_t i = 0; i < gbkPath.size(); i += text::charLen(gbkPath, i))
        if (gbkPath[i] == '\\' || gbkPath[i] == '/' || gbkPath[i] == ':') cut = i;
    return std::string(cut == std::string_view::npos ? gbkPath : gbkPath.substr(cut + 1));
}

std::string extractFileExt(std::string_view gbkPath) {
    std::string name = fileName(gbkPath);
    // Searching the bare name keeps a dot in a folder out: "a.b\c" has no extension.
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
    // An empty file sets failbit on ss, not on in, so it is returned as an empty string.
    if (in.bad()) fail("");
    return ss.str();
}

void writeFile(std::string_view gbkPath, std::string_view bytes) {
    // Opening truncates, so the old content is gone even if the write then fails.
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
