// Rows whose column lists several entries ("a,b,c") are few; this reads them once into
// an index from each entry to its row's id, so that a lookup of a value that no row
// holds alone needs no scan of the table. Entries are taken as the comma-list rule
// takes them (no trimming).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace db {
class Connection;
}

namespace orderdb {

using ListIndex = std::unordered_map<std::string, long long>;

// The entries of every row of table whose column holds a ",", each with its row's id
// (the last such row, where several list one entry).
ListIndex readListIndex(db::Connection& c, std::string_view table, std::string_view column);

} // namespace orderdb
