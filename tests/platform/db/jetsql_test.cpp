/*
 * Checks, as text alone and with no database opened, how Jet SQL is rewritten for SQLite and which
 * table a select is found to read. The first test pairs each Jet statement with the exact list of
 * SQLite statements expected, so spacing and letter case in the output count too. The second
 * compares the name baseTable gives, where an empty string means no single table was found.
 */
#include "platform/db/jetsql.h"

#include <gtest/gtest.h>

using db::jet::baseTable;

namespace {
// The result is a list because one Jet statement can need several in SQLite, whose ALTER TABLE
// adds one column at a time: an add of two columns gives two statements, in column order.
std::vector<std::string> translate(std::string_view jet) { return db::sqliteDialect().translate(jet); }
} // namespace

// Quoted text must come through untouched: 'true' and 'a&b' stay, while a bare true becomes -1 and
// a bare & becomes ||.
TEST(JetSql, StatementsBecomeSqlite) {
    struct Case {
        const char* jet;
        std::vector<std::string> sqlite;
    } cases[] = {
        {"Alter table item add 供应商 varchar(100),人民币汇率 money",
         {"ALTER TABLE item ADD COLUMN 供应商 varchar(100)", "ALTER TABLE item ADD COLUMN 人民币汇率 money"}},
        {"CREATE TABLE tc(id int IDENTITY(1,1) PRIMARY KEY CLUSTERED,组合名称 varchar(200) NULL)",
         {"CREATE TABLE tc(id INTEGER PRIMARY KEY AUTOINCREMENT,组合名称 varchar(200) NULL)"}},
        {"create proc crk as (SELECT id from jhdhw where (状态='已出库')) UNION (select id from item)",
         {"CREATE VIEW crk AS SELECT id from jhdhw where (状态='已出库') UNION select id from item"}},
        // Jet's texts stay texts; its other types keep their names.
        {"create table msg (id integer identity(1,1) primary key, 手机号 memo, [主 题] Memo NULL, memo_x string, "
         "时间 datetime, 金额 money, PRIMARY KEY(id))",
         {"create table msg (id INTEGER PRIMARY KEY AUTOINCREMENT, 手机号 TEXT, \"主 题\" TEXT NULL, memo_x TEXT, "
          "时间 datetime, 金额 money, PRIMARY KEY(id))"}},
        {"Alter table shou add 备注 memo,memo int", {"ALTER TABLE shou ADD COLUMN 备注 TEXT", "ALTER TABLE shou ADD COLUMN memo int"}},
        {"drop proc crk", {"DROP VIEW crk"}},
        {"update item set 性质='' where isnull(性质)", {"update item set 性质='' where ((性质) IS NULL)"}},
        {"select top 1 * from shou", {"select * from shou LIMIT 1"}},
        {"update shou set 是否打印=true where x='true'", {"update shou set 是否打印=-1 where x='true'"}},
        {"select [a b] from t", {"select \"a b\" from t"}},
        // A comma list holding one entry, and yes/no tests.
        {"select id from houwu where instr(','&货品ID&',', ?)>0 and x='a&b'",
         {"select id from houwu where instr(','||货品ID||',', ?)>0 and x='a&b'"}},
        {"select id from shou where 是否打印<>false or 清单是否打印=false",
         {"select id from shou where 是否打印<>0 or 清单是否打印=0"}},
    };
    for (const auto& c : cases) EXPECT_EQ(translate(c.jet), c.sqlite) << c.jet;
}

TEST(JetSql, BaseTableOnlyForSingleTableSelects) {
    EXPECT_EQ(baseTable("select * from shou"), "shou");
    EXPECT_EQ(baseTable("select * from item where conno=5 order by id"), "item");
    EXPECT_EQ(baseTable("select top 1 * from houwu"), "houwu");
    EXPECT_EQ(baseTable("select a.* from a, b"), "");
    EXPECT_EQ(baseTable("select * from a join b on a.x=b.x"), "");
    EXPECT_EQ(baseTable("select id from a where x=1 union all select id from b"), "");
    // This union sits inside the parentheses, so the outer select still reads a alone; the
    // top-level union above gives no table.
    EXPECT_EQ(baseTable("select id from a where x in (select id from b union select id from c)"), "a");
    EXPECT_EQ(baseTable("update shou set x=1"), "");
}
