// Profile files: any bytes as a file, read back after a write of a value to a section
// and key taken from the input. A value written must read back, and a section is never
// written twice.
#include "platform/settings/inifile.h"
#include "platform/settings/inifile_content.h"
#include "platform/text/text.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
std::filesystem::path folder;

// A name the suite could write: no line breaks, no "[", "]", "=" or ";" of its own, no
// blanks at its ends.
bool usable(const std::string& s) {
    if (s.empty() || s != text::trim(s) || !text::isValidGbk(s)) return false;
    for (std::size_t i = 0; i < s.size(); i += text::charLen(s, i))
        if (text::charLen(s, i) == 1 && (s[i] == '[' || s[i] == ']' || s[i] == '=' || s[i] == ';' ||
                                         static_cast<unsigned char>(s[i]) < 32))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = std::filesystem::temp_directory_path() / ("fuzz_profile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::atexit([] { std::filesystem::remove_all(folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = settings::ini::parse(bytes);
    (void)settings::ini::serialise(*parsed);

    // The last line of the input names the section, key and value: "section|key|value".
    std::string last = parsed->lines.empty() ? std::string() : parsed->lines.back();
    std::size_t a = last.find('|'), b = a == std::string::npos ? a : last.find('|', a + 1);
    std::string section = a == std::string::npos ? "s" : last.substr(0, a);
    std::string key = b == std::string::npos ? "k" : last.substr(a + 1, b - a - 1);
    std::string value = b == std::string::npos ? "v" : text::trim(last.substr(b + 1));
    if (!usable(section) || !usable(key) || value.find_first_of("\r\n") != std::string::npos) return 0;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) return 0;

    const std::filesystem::path file = folder / "p.ini";
    std::filesystem::remove(file); // a new file each time, never one the cache knows
    std::ofstream(file, std::ios::binary) << bytes;
    settings::IniFile ini(file.string());
    (void)ini.readString(section, key, "");
    (void)ini.sectionKeys(section);
    ini.writeString(section, key, value);
    ini.writeString(section, key, value + "x");
    if (ini.readString(section, key, "") != value + "x") std::abort();
    if (!ini.sectionExists(section)) std::abort();
    return 0;
}
