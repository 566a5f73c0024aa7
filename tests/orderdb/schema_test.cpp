#include "hostfixture.h"

#include "orderdb/schema.h"
#include "platform/db/db.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>

namespace {

bool has(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Every object of a database with its definition, and every row of the given tables.
std::vector<std::string> snapshot(const HostFixture& h, const std::string& db, std::vector<std::string> tables) {
    // SQLite keeps a NULL definition for the indexes it makes itself, and joining NULL to text
    // gives NULL, so without ifnull such an object would lose its type and name here. Sorting by
    // name keeps two snapshots comparable.
    std::vector<std::string> out = h.rows(db, "SELECT type||' '||name||' '||ifnull(sql,'') FROM sqlite_master ORDER BY name");
    for (const auto& t : tables)
        for (const auto& r : h.rows(db, "SELECT * FROM " + t)) out.push_back(t + ": " + r);
    return out;
}

TEST(SchemaUpgrade, OldFolderGetsEveryWantedColumnAndFollowUp) {
    HostFixture h;
    // These rows must exist before the module opens the folder, because the checks below look at
    // what the upgrade writes into old rows. The two stock rows differ in 类别 so that a fill meant
    // for one kind shows up if it reaches the other.
    h.sql("mydatabase.mdb",
          "INSERT INTO shou(地址,类别,日期) VALUES('浙江省 杭州市 西湖区 文三路','退货','2010-01-05 00:00:00');"
          "INSERT INTO item(conno,日期) VALUES(1,'2010-01-04 00:00:00');"
          "INSERT INTO jhdhw(数量,类别,状态) VALUES(5,'初始库存','已入库'),(3,'采购','已入库');");
    h.sql("sysdatabase.mdb", "INSERT INTO houwu(货品名称) VALUES('帽子');");
    auto m = h.module();

    // The columns the upgrade makes sure of, written out here rather than taken from the
    // list the upgrade itself uses.
    struct Wanted {
        const char* db;
        const char* table;
        const char* columns; // "name type" pairs, separated by ","
    } wanted[] = {
        {"mydatabase.mdb", "item",
         "供应商 varchar(100),货品描述 varchar(200),条形码 varchar(50),规格 varchar(200),货品ID varchar(50),"
         "图片 varchar(200),卖家昵称 varchar(200),店铺ID varchar(200),类别 varchar(50),数量单位 varchar(50),"
         "颜色 varchar(50),尺码 varchar(50),状态 varchar(50),比率 int,打印日期 datetime,打印时间 datetime,"
         "订单日期 datetime,订单时间 datetime,出入库日期 datetime,时间 datetime,货币种类 varchar(50),主货ID int,"
         "性质 varchar(50),套餐组 varchar(100),套餐名称 varchar(50),原料组 varchar(100),人民币汇率 money,"
         "佣金率 money,费用结算 BIT"},
        {"mydatabase.mdb", "shou",
         "卖家昵称 varchar(200),大写金额 varchar(50),套打大写金额 varchar(50),店铺ID varchar(200),"
         "收货地址 varchar(200),流水号 varchar(50),旗标 varchar(50),状态 varchar(50),订单状态 varchar(50),"
         "库存状态 varchar(50),客服 varchar(50),配货人 varchar(50),运送方式 varchar(50),清单是否打印 BIT,"
         "原始地址 text,订单备注 text,客户情况说明 text,比率 int,款数 int,打印序号 int,打印批号 double,"
         "打印日期 datetime,打印时间 datetime,订单日期 datetime,订单时间 datetime,时间 datetime,出入库日期 datetime"},
        {"sysdatabase.mdb", "houwu",
         "数量单位 varchar(50),规格 varchar(200),条形码 varchar(50),商品类别 varchar(50),套餐组 varchar(100),"
         "原料组 varchar(100),货品ID varchar(50),店铺ID varchar(50),供应商 varchar(100),图片 varchar(200),"
         "警戒数量 int,销售价 money,佣金率 money"},
        {"sysdatabase.mdb", "packs", "类别 varchar(50),人民币汇率 money"},
        {"sysdatabase.mdb", "gys", "邮编 varchar(50)"},
        {"mydatabase.mdb", "jhdhw", "期初库存 double"},
        {"sysdatabase.mdb", "tc", "店铺ID varchar(50)"},
        {"sysdatabase.mdb", "tcmx", "店铺ID varchar(50),套餐名称 varchar(50)"},
    };
    for (const auto& w : wanted) {
        // Declared types as SQL reads them: letters in either case.
        const auto cols =
            h.rows(w.db, std::string("SELECT name||' '||lower(type) FROM pragma_table_info('") + w.table + "')");
        for (const std::string& c : text::split(w.columns, ',')) {
            // The second part keeps its leading blank, so the rebuilt text has the same "name
            // type" shape as the query result. Only the type is lowered: "费用结算 BIT" becomes "费用结算
            // bit", while the capitals in 货品ID must match exactly.
            const std::size_t blank = c.find(' ');
            EXPECT_TRUE(has(cols, c.substr(0, blank) + text::lower(c.substr(blank)))) << w.table << "." << c;
        }
    }
    // The one date in 日期 ends up in all four date and time columns read here, and 地址 is copied to
    // 收货地址. 比率 starts at -1 in this table but at 1 in item.
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 收货地址, 比率, 订单日期, 订单时间, 时间, 打印时间 FROM shou"),
              std::vector<std::string>{"浙江省 杭州市 西湖区 文三路|-1|2010-01-05 00:00:00|2010-01-05 00:00:00|"
                                       "2010-01-05 00:00:00|2010-01-05 00:00:00"});
    auto item = h.rows("mydatabase.mdb", "SELECT 类别, 比率, 货币种类, 性质, 货品ID, 人民币汇率, 时间 FROM item");
    ASSERT_EQ(item.size(), 1u);
    // The two empty places are 性质 and 货品ID: they hold empty text, for a NULL would be printed as
    // the word NULL, as in the stock check below.
    EXPECT_EQ(item[0], "销售|1|RMB|||1|2010-01-04 00:00:00");
    EXPECT_EQ(h.rows("sysdatabase.mdb", "SELECT 警戒数量, 货品ID FROM houwu"), std::vector<std::string>{"0|"});
    EXPECT_EQ(h.rows("sysdatabase.mdb", "SELECT 类别 FROM packs LIMIT 1"), std::vector<std::string>{"数量单位"});
    // Only the 初始库存 row takes over its 数量, 5, which reads as 5.0 because the new column is a
    // double. The 采购 row with 3 stays NULL.
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 期初库存 FROM jhdhw ORDER BY id"), (std::vector<std::string>{"5.0", "NULL"}));
    // No saved query existed, so the drop failed and none was created.
    EXPECT_TRUE(h.rows("mydatabase.mdb", "SELECT name FROM sqlite_master WHERE name='crk'").empty());
    for (const char* t : {"tc", "tcmx", "client"})
        EXPECT_EQ(h.rows("sysdatabase.mdb", std::string("SELECT count(*) FROM sqlite_master WHERE name='") + t + "'"),
                  std::vector<std::string>{"1"});
}

TEST(SchemaUpgrade, SecondRunChangesNothing) {
    HostFixture h;
    h.sql("mydatabase.mdb", "INSERT INTO shou(地址,日期) VALUES('a b c d','2010-01-05 00:00:00');");
    h.module();
    // The indexes of the suite's lookups (the duplicate tests' cleaned address and buyer,
    // the download's order numbers) are made once.
    const auto indexes = h.rows("mydatabase.mdb", "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='shou'");
    EXPECT_TRUE(has(indexes, "suite_address_nick"));
    EXPECT_TRUE(has(indexes, "suite_orders"));
    auto order = snapshot(h, "mydatabase.mdb", {"shou", "item", "jhdhw"});
    auto system = snapshot(h, "sysdatabase.mdb", {"houwu", "packs"});
    h.sql("mydatabase.mdb", "UPDATE shou SET 收货地址='kept'");
    order = snapshot(h, "mydatabase.mdb", {"shou", "item", "jhdhw"});
    // Up to date, the databases open while another program writes to them: the upgrade
    // only reads.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(h.file("mydatabase.mdb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const db::BusyWait old = db::setBusyWait({nullptr, std::chrono::milliseconds(200)});
    EXPECT_NO_THROW(h.module());
    db::setBusyWait(old);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(snapshot(h, "mydatabase.mdb", {"shou", "item", "jhdhw"}), order);
    EXPECT_EQ(snapshot(h, "sysdatabase.mdb", {"houwu", "packs"}), system);
}

TEST(SchemaUpgrade, FollowUpsRunOnlyForTheirOwnColumn) {
    // In each case one column is dropped and must be refilled while its neighbours keep values
    // that no fill would give. In the first, 时间 comes back as 2010-01-04 from 日期, while the 2001
    // and 2002 stamps survive; had the other follow-ups run too, those would be gone.
    struct Case {
        const char* name;
        const char* table;
        const char* prepare; // on an upgraded folder: make one column go missing again
        const char* check;
        const char* expected;
    } cases[] = {
        {"item time only", "item",
         "UPDATE item SET 打印时间='2001-01-01 00:00:00',订单时间='2002-02-02 00:00:00'; ALTER TABLE item DROP COLUMN 时间;",
         "SELECT 时间, 打印时间, 订单时间 FROM item", "2010-01-04 00:00:00|2001-01-01 00:00:00|2002-02-02 00:00:00"},
        {"shou print time only", "shou", "UPDATE shou SET 时间='2003-03-03 00:00:00'; ALTER TABLE shou DROP COLUMN 打印时间;",
         "SELECT 时间, 打印时间 FROM shou", "2003-03-03 00:00:00|2010-01-05 00:00:00"},
        {"shou street", "shou", "ALTER TABLE shou DROP COLUMN 收货地址;", "SELECT 收货地址 FROM shou", "a b c d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostFixture h({true});
        h.sql("mydatabase.mdb",
              "INSERT INTO shou(地址,日期,订单时间) VALUES('a b c d','2010-01-05 00:00:00','2010-01-05 00:00:00');"
              "INSERT INTO item(conno,日期) VALUES(1,'2010-01-04 00:00:00');");
        // Has to follow the inserts, since the prepare text updates the rows before it drops the
        // column.
        h.sql("mydatabase.mdb", c.prepare);
        h.module();
        EXPECT_EQ(h.rows("mydatabase.mdb", c.check), std::vector<std::string>{c.expected});
    }
}

TEST(SchemaUpgrade, SavedQueryIsRebuiltWhenStockGainsOpeningColumn) {
    HostFixture h({true});
    // The view goes first because SQLite refuses to drop a column that a view still uses. The view
    // put in its place has a single column named old, so the query below can only succeed once crk
    // has been rebuilt.
    h.sql("mydatabase.mdb",
          "DROP VIEW crk; ALTER TABLE jhdhw DROP COLUMN 期初库存; CREATE VIEW crk AS SELECT 1 AS old;"
          "INSERT INTO jhdhw(数量,单价,金额,类别,状态) VALUES(4,2,8,'初始库存','已入库');"
          "INSERT INTO item(conno,数量,成本价,比率,类别,状态) VALUES(1,2,3,1,'销售','已出库'),(1,9,9,1,'销售','待出库');");
    h.module();
    // The issued sale appears with 比率 turned from 1 to -1, no opening stock and an amount of 2 * 3
    // = 6.0. The sale still in state 待出库 is left out, and the opening row brings its quantity 4 as
    // 期初库存.
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 数量, 单价, 金额, 期初库存, 比率 FROM crk ORDER BY 期初库存"),
              (std::vector<std::string>{"2.0|3|6.0|0.0|-1", "4.0|2|8|4.0|NULL"}));
}

TEST(SchemaUpgrade, FailuresAndMissingFiles) {
    {
        // No system database: its tables are taken from the order database and upgraded
        // there; an order database without houwu fails the upgrade.
        HostFixture h(oneFileFolder());
        auto m = h.module();
        EXPECT_NE(m->ADOConnection2.fileName().find("mydatabase.mdb"), std::string::npos);
        EXPECT_TRUE(has(h.columns("mydatabase.mdb", "houwu"), "货品ID"));
        h.sql("mydatabase.mdb", "DROP TABLE houwu;");
        m = h.module(false);
        EXPECT_THROW(orderdb::openDatabases(*m, h.folderText()), db::DbError);
    }
    {
        // No area database: no error, the area connection stays closed.
        HostFixture h({false, true, false});
        auto m = h.module();
        EXPECT_FALSE(m->ADOConnection3.connected());
    }
    {
        // A system database holding tc but not tcmx: creating tc fails and client is not created.
        HostFixture h;
        h.sql("sysdatabase.mdb", "CREATE TABLE tc(id INTEGER PRIMARY KEY, 组合名称 varchar(200));");
        auto m = h.module(false);
        EXPECT_THROW(orderdb::openDatabases(*m, h.folderText()), db::DbError);
        EXPECT_TRUE(h.rows("sysdatabase.mdb", "SELECT name FROM sqlite_master WHERE name IN ('tcmx','client')").empty());
    }
    {
        // A corrupt order database and a missing one: clear messages, no file created or changed.
        HostFixture h;
        std::ofstream(h.file("mydatabase.mdb"), std::ios::trunc) << std::string(4096, 'x');
        auto m = h.module(false);
        try {
            orderdb::openDatabases(*m, h.folderText());
            FAIL() << "a corrupt database opened";
        } catch (const db::DbError& e) {
            EXPECT_NE(std::string(e.what()).find("mydatabase.mdb"), std::string::npos) << e.what();
        }
        std::filesystem::remove(h.file("mydatabase.mdb"));
        EXPECT_THROW(orderdb::openDatabases(*m, h.folderText()), db::DbError);
        EXPECT_FALSE(std::filesystem::exists(h.file("mydatabase.mdb")));
    }
}

TEST(SchemaUpgrade, FailedFollowUpLeavesNoColumnAdded) {
    HostFixture h;
    // A shou without 地址 cannot be filled: the column addition is undone with it.
    h.sql("mydatabase.mdb", "ALTER TABLE shou DROP COLUMN 地址;");
    auto m = h.module(false);
    EXPECT_THROW(orderdb::openDatabases(*m, h.folderText()), db::DbError);
    EXPECT_FALSE(has(h.columns("mydatabase.mdb", "shou"), "收货地址"));
    // The undo covers the failing column and not the whole run: item keeps its new column although
    // the upgrade stopped at shou.
    EXPECT_TRUE(has(h.columns("mydatabase.mdb", "item"), "货品ID"));
}

} // namespace

TEST(SchemaUpgrade, GoodsDownloadFormLeavesTheDeliveryAddressAlone) {
    // An old folder gets every other column but never 收货地址; where the column
    // exists its values stay as they are.
    HostFixture old;
    auto m = old.module(false);
    // This module, built with its own flags, is the one that gets opened. The checks then pair
    // 收货地址 with 流水号 from the same table, so a skipped table cannot pass for a skipped column.
    orderdb::TDataModule3 goods({false, false, false});
    orderdb::openDatabases(goods, old.folderText());
    const auto cols = old.columns("mydatabase.mdb", "shou");
    EXPECT_FALSE(has(cols, "收货地址"));
    EXPECT_TRUE(has(cols, "流水号"));
    EXPECT_TRUE(has(old.columns("sysdatabase.mdb", "houwu"), "货品ID"));

    HostFixture current(hostsim::FolderOptions{.currentSchema = true});
    // The two addresses differ on purpose: a refill from 地址 would turn 'kept' into 'a b c d'.
    current.sql("mydatabase.mdb", "INSERT INTO shou(地址,收货地址) VALUES('a b c d','kept')");
    auto m2 = current.module(false);
    orderdb::TDataModule3 goods2({false, false, false});
    orderdb::openDatabases(goods2, current.folderText());
    EXPECT_EQ(current.rows("mydatabase.mdb", "SELECT 收货地址 FROM shou"), std::vector<std::string>{"kept"});
}
