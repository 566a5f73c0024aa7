// What differs between database engines in the statements the suite writes. Code above
// the dataset layer writes Jet's dialect and nothing else: "select top N", isnull(x),
// yes/no tests as "x=true" / "x<>false" (never a bare column as a condition), texts
// joined with "&", InStr(text, part), len(x), "[quoted name]", IDENTITY keys, saved
// queries as "create proc P as ...", several columns in one "Alter table T add".
// A dialect turns one such statement into the statements of its engine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

class Dialect {
public:
    virtual ~Dialect() = default;
    // One statement (UTF-8) as the engine statements that do its work, in order.
    virtual std::vector<std::string> translate(std::string_view jetSql) const = 0;
};

// Jet's statements as SQLite runs them.
const Dialect& sqliteDialect();

} // namespace db
