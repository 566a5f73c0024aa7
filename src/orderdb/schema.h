// The host's three databases: opening them with the suite's connection strings and
// bringing the order and system databases to the schema the suite needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {
class Connection;
}

namespace orderdb {

class TDataModule3;

// One wanted column: its name and its Jet type.
struct WantedColumn {
    std::string name;
    std::string type;
};

// A table's wanted columns in order and its follow-up statements, each run only when
// its own column has just been added (in the listed order).
struct WantedTable {
    std::string table;
    std::vector<WantedColumn> columns;
    std::vector<std::pair<std::string, std::string>> followUps; // column, statement
};

// The tables and columns that the upgrade ensures.
const std::vector<WantedTable>& wantedTables();
const WantedTable& wantedTable(std::string_view name);
// The CREATE TABLE statements of tc, tcmx and client, and the text of the saved query crk.
std::string createTableStatement(std::string_view table);
const std::string& crkQuery();

// "Provider=...;Data Source=" + folder + file + ...; the protected form carries the password.
std::string connectionString(std::string_view folder, std::string_view file, bool withPassword);

// Adds the missing entries of the wanted list in one ALTER and returns them.
std::vector<WantedColumn> ensureColumns(db::Connection& c, std::string_view table,
                                        const std::vector<WantedColumn>& wanted);

// The table's columns that are missing are added and their follow-ups run, all in one
// transaction, so that a failed follow-up leaves no column added but unfilled.
std::vector<WantedColumn> ensureTable(db::Connection& c, const WantedTable& t);

// withDeliveryAddress false: the goods download's form, which never adds shou.收货地址
// (nor fills it) and leaves it alone where it exists.
void upgradeSchema(db::Connection& orderConnection, db::Connection& systemConnection, bool withDeliveryAddress = true);

// Opens the module's connections on the databases in folder (ending in a separator)
// and upgrades the schema in the module's form; the first error that is not guarded
// propagates.
void openDatabases(TDataModule3& module, std::string_view folder);

} // namespace orderdb
