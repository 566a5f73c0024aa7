// Jet's SQL dialect in SQLite's: the one place where the two differ. Works on UTF-8
// statement texts; string literals pass through untouched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db::jet {

// One Jet statement as the SQLite statements that do its work, in order:
// "Alter table T add a t1,b t2" becomes one ALTER per column; "create proc X as Q" a
// view; "drop proc X" a view drop; IDENTITY columns become auto-numbered keys;
// "select top N" a LIMIT; isnull(x) a null test; true/false Jet's -1/0.
std::vector<std::string> translate(std::string_view sql);

// The table a simple single-table "select ... from T ..." reads, or empty.
std::string baseTable(std::string_view sql);

} // namespace db::jet
