// Reading Jet's statements: the rewriting behind the SQLite dialect (dialect.h) and the
// table a dataset reads. Works on UTF-8 statement texts; string literals pass through
// untouched.
#pragma once

#include "platform/db/dialect.h"

#include <string>
#include <string_view>
#include <vector>

namespace db::jet {

// One Jet statement as the SQLite statements that do its work, in order:
// "Alter table T add a t1,b t2" becomes one ALTER per column; "create proc X as Q" a
// view; "drop proc X" a view drop; IDENTITY columns become auto-numbered keys;
// "select top N" a LIMIT; isnull(x) a null test; true/false Jet's -1/0; "a & b" a
// text join; in CREATE TABLE and ALTER, Jet's text types that SQLite would read as
// numbers (memo, note, string, alphanumeric) become TEXT.
std::vector<std::string> toSqlite(std::string_view sql);

// The table a simple single-table "select ... from T ..." reads, or empty. The same
// whatever the engine.
std::string baseTable(std::string_view sql);

} // namespace db::jet
