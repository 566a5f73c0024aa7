// The parsed form of a profile file, shared by the portable reading and writing
// (inifile.cpp) and the file access of each system (inifile_posix.cpp).
#pragma once

#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace settings {

struct IniFile::Content {
    std::vector<std::string> lines; // without line ends
    std::string eol = "\r\n";
    // Folded section + '\x01' + folded key -> value; the first section and key of a name
    // answer, as Windows reads them.
    std::unordered_map<std::string, std::string, text::ViewHash, std::equal_to<>> values;
    std::unordered_map<std::string, bool> sections;
    // Set by a change that kept values and sections up to date itself: the lines need no
    // indexing again.
    bool indexed = false;
};

namespace ini {

// A file's bytes as its lines (the line end it uses kept), indexed.
std::shared_ptr<IniFile::Content> parse(const std::string& bytes);

// Builds the lookup of the parsed lines (again, after a change).
void indexContent(IniFile::Content& content);

// The lines, each ended with the file's line end.
std::string serialise(const IniFile::Content& content);

} // namespace ini
} // namespace settings
