// The context-menu object "dovrel.IEPopMenu" that libdovrel.so serves: the browser's
// context menu creates it and calls SetData with the page the user has open; it lists
// the page's orders in the download window of this process and runs their download.
#pragma once

#include "platform/automation/server.h"

#include <string_view>
#include <vector>

namespace dovrel {

// Where every SetData call that gets past the identity test writes the handed-over page
// (the buyers' names, addresses and phones are in it: owner-only).
inline constexpr const char* pageDumpFile = "c:\\s.txt";

inline constexpr const char* popMenuProgId = "dovrel.IEPopMenu";
inline constexpr const char* popMenuClassId = "{5C7A1E94-2B3D-4F80-9A61-D4E2B7C30F15}";

// href: the page's address; bodystr: its body's inner HTML as the browser serialised it;
// getstr: the host's name; sname: the host program's full path; cname: the account
// record scrambled with the scrambling key (its second field is the identity). Throws
// (a GBK text) when cname cannot be unscrambled, before any window is made; returns at
// once when the host name or the identity is missing; else when the download window
// closes. Throws on other failures.
void SetData(std::string_view href, std::string_view bodystr, std::string_view getstr, std::string_view sname,
             std::string_view cname);

// The classes the library serves.
const std::vector<automation::ServedClass>& popMenuClasses();

} // namespace dovrel
