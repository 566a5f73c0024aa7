/*
 * Opens the order, system and area databases and brings the first two up to the columns, tables
 * and indexes the program expects. openDatabases connects and then calls upgradeSchema, which
 * compares each table with the list built by makeTables and has ensureTable add what is lacking. A
 * column that was just added may bring follow-up statements that fill it for existing rows. Steps
 * run through guarded may fail without stopping the upgrade; a failure in the others reaches the
 * caller.
 */
#include "schema.h"

#include "datamd3.h"
#include "platform/db/db.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

#include <algorithm>
#include <stdexcept>

namespace orderdb {
namespace {

// Each follow-up is a column name and the statement to run if that column had to be added; a
// column may have several. Names and statements are converted from UTF-8, while types are plain
// ASCII and stay as they are.
WantedTable table(const char* name, std::vector<std::pair<const char*, const char*>> cols,
                  std::vector<std::pair<const char*, const char*>> followUps = {}) {
    WantedTable t;
    t.table = text::fromUtf8(name);
    for (auto& [c, ty] : cols) t.columns.push_back({text::fromUtf8(c), ty});
    for (auto& [c, s] : followUps) t.followUps.emplace_back(text::fromUtf8(c), text::fromUtf8(s));
    return t;
}

// The order of the follow-ups matters, since they run as listed and later ones read what earlier
// ones wrote. In item, 类别 is filled with 销售 before 比率 is derived from it: an old row without a 类别
// column thus ends with 类别 销售 and 比率 1.
std::vector<WantedTable> makeTables() {
    std::vector<WantedTable> v;
    v.push_back(table("item",
                      {{"供应商", "varchar(100)"}, {"货品描述", "varchar(200)"}, {"条形码", "varchar(50)"},
                       {"规格", "varchar(200)"}, {"货品ID", "varchar(50)"}, {"图片", "varchar(200)"},
                       {"卖家昵称", "varchar(200)"}, {"店铺ID", "varchar(200)"}, {"类别", "varchar(50)"},
                       {"数量单位", "varchar(50)"}, {"颜色", "varchar(50)"}, {"尺码", "varchar(50)"},
                       {"状态", "varchar(50)"}, {"比率", "int"}, {"打印日期", "datetime"},
                       {"打印时间", "datetime"}, {"订单日期", "datetime"}, {"订单时间", "datetime"},
                       {"出入库日期", "datetime"}, {"时间", "datetime"}, {"货币种类", "varchar(50)"},
                       {"主货ID", "int"}, {"性质", "varchar(50)"}, {"套餐组", "varchar(100)"},
                       {"套餐名称", "varchar(50)"}, {"原料组", "varchar(100)"}, {"人民币汇率", "money"},
                       {"佣金率", "money"}, {"费用结算", "BIT"}},
                      {{"类别", "update item set 类别='销售'"},
                       {"货币种类", "update item set 货币种类='RMB'"},
                       {"性质", "update item set 性质='' where isnull(性质)"},
                       {"货品ID", "update item set 货品ID=''"},
                       {"人民币汇率", "update item set 人民币汇率=1"},
                       {"比率", "update item set 比率=1 where 类别='销售'"},
                       {"比率", "update item set 比率=-1 where 类别='退货'"},
                       {"订单日期", "update item set 订单日期=日期,订单时间=日期"},
                       {"时间", "update item set 时间=日期"},
                       {"打印时间", "update item set 打印时间=打印日期"}}));
    // 打印时间 is copied from 订单时间, which the 订单日期 follow-up fills, so that one has to stay ahead of
    // it.
    v.push_back(table("shou",
                      {{"卖家昵称", "varchar(200)"}, {"大写金额", "varchar(50)"}, {"套打大写金额", "varchar(50)"},
                       {"店铺ID", "varchar(200)"}, {"收货地址", "varchar(200)"}, {"流水号", "varchar(50)"},
                       {"旗标", "varchar(50)"}, {"状态", "varchar(50)"}, {"订单状态", "varchar(50)"},
                       {"库存状态", "varchar(50)"}, {"客服", "varchar(50)"}, {"配货人", "varchar(50)"},
                       {"运送方式", "varchar(50)"}, {"清单是否打印", "BIT"}, {"原始地址", "text"},
                       {"订单备注", "text"}, {"客户情况说明", "text"}, {"比率", "int"}, {"款数", "int"},
                       {"打印序号", "int"}, {"打印批号", "double"}, {"打印日期", "datetime"},
                       {"打印时间", "datetime"}, {"订单日期", "datetime"}, {"订单时间", "datetime"},
                       {"时间", "datetime"}, {"出入库日期", "datetime"}},
                      {{"收货地址", "update shou set 收货地址=地址"},
                       {"比率", "update shou set 比率=1 where 类别='销售'"},
                       {"比率", "update shou set 比率=-1 where 类别='退货'"},
                       {"订单日期", "update shou set 订单日期=日期,订单时间=日期"},
                       {"时间", "update shou set 时间=日期"},
                       {"打印时间", "update shou set 打印时间=订单时间,打印批号=打印序号"}}));
    v.push_back(table("houwu",
                      {{"数量单位", "varchar(50)"}, {"规格", "varchar(200)"}, {"条形码", "varchar(50)"},
                       {"商品类别", "varchar(50)"}, {"套餐组", "varchar(100)"}, {"原料组", "varchar(100)"},
                       {"货品ID", "varchar(50)"}, {"店铺ID", "varchar(50)"}, {"供应商", "varchar(100)"},
                       {"图片", "varchar(200)"}, {"警戒数量", "int"}, {"销售价", "money"}, {"佣金率", "money"}},
                      {{"警戒数量", "update houwu set 警戒数量=0"}, {"货品ID", "update houwu set 货品ID=''"}}));
    v.push_back(table("packs", {{"类别", "varchar(50)"}, {"人民币汇率", "money"}},
                      {{"类别", "update packs set 类别='数量单位'"}}));
    v.push_back(table("gys", {{"邮编", "varchar(50)"}}));
    // Only rows of 类别 初始库存 get an opening stock from their 数量; a row of another 类别 keeps the new
    // column empty.
    v.push_back(table("jhdhw", {{"期初库存", "double"}},
                      {{"期初库存", "update jhdhw set 期初库存=数量 where 类别='初始库存'"}}));
    v.push_back(table("tc", {{"店铺ID", "varchar(50)"}}));
    v.push_back(table("tcmx", {{"店铺ID", "varchar(50)"}, {"套餐名称", "varchar(50)"}}));
    return v;
}

// Table name and column list without the id column, which createTableStatement puts in front.
const char* const createdTables[][2] = {
    {"tc", "组合名称 varchar(200) NULL,店铺ID varchar(50) NULL,类别 varchar(50) NULL"},
    {"tcmx",
     "conno int,组合名称 varchar(200) NULL,套餐名称 varchar(50) NULL,条形码 varchar(50) NULL,"
     "货品简称 varchar(200) NULL,货号 varchar(200) NULL,规格 varchar(200) NULL,颜色 varchar(50) NULL,"
     "图片 varchar(200) NULL,尺码 varchar(50) NULL,供应商 varchar(200) NULL,数量 money,"
     "数量单位 varchar(50) NULL,成本价 money,单价 money,金额 money,店铺ID varchar(50) NULL,"
     "类别 varchar(50) NULL"},
    {"client",
     "昵称 varchar(50) NULL,姓名 varchar(50) NULL,地址 text NULL,单位名称 varchar(200) NULL,"
     "电话 varchar(50) NULL,手机 varchar(50) NULL,邮编 varchar(50) NULL,城市 varchar(50) NULL,"
     "省 varchar(50) NULL,区 varchar(50) NULL,国家 varchar(50) NULL,备注 text NULL,售后记录 text NULL,"
     "订单号 text NULL,购买次数 money,累计金额 money,积分 money,最后短信时间 datetime,"
     "最早订单时间 datetime,最后订单时间 datetime,店铺ID varchar(50) NULL,类别 varchar(50) NULL,"
     "会员级别 varchar(50) NULL"},
};

// Runs a step whose failure the upgrade swallows.
template <typename F>
void guarded(F f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

} // namespace

// Built once on the first call, so the references that wantedTable hands out stay valid while the
// program runs.
const std::vector<WantedTable>& wantedTables() {
    static const std::vector<WantedTable> t = makeTables();
    return t;
}

const WantedTable& wantedTable(std::string_view name) {
    for (const auto& t : wantedTables())
        if (t.table == name) return t;
    throw std::out_of_range("no wanted table " + std::string(name));
}

std::string createTableStatement(std::string_view name) {
    for (const auto& t : createdTables)
        if (name == t[0])
            return "CREATE TABLE " + std::string(name) + "(id int IDENTITY(1,1) PRIMARY KEY CLUSTERED," +
                   text::fromUtf8(t[1]) + ")";
    throw std::out_of_range("no created table " + std::string(name));
}

// Stock movements from two sources under one set of column names. Both halves must list the same
// number of columns in the same order, so item, which supplies no 期初库存 or 库位号 here, gives 0 and ''
// in their places. Its rows are valued at 成本价, not at the selling price, and their 比率 is negated:
// a sale with 1 comes out as -1, a return with -1 as 1.
const std::string& crkQuery() {
    static const std::string q = text::fromUtf8(
        "(SELECT id,货品简称,货号,条形码,规格,颜色,尺码,供应商,数量,单价,金额,期初库存,出入库日期 as 日期,库位号,"
        "比率,类别,状态 from jhdhw where (状态='已出库' or 状态='已入库')) UNION (select id,货品简称,货号,条形码,"
        "规格,颜色,尺码,供应商,数量,成本价 as 单价,数量*成本价 as 金额,0 as 期初库存,出入库日期 as 日期,'' as 库位号,"
        "比率*(-1),类别,状态 from item where (状态='已出库' or 状态='已入库'))");
    return q;
}

// The folder and file name are joined as they are, so folder must end with a path separator.
std::string connectionString(std::string_view folder, std::string_view file, bool withPassword) {
    std::string s = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + std::string(folder) + std::string(file) +
                    ";Jet OLEDB:Create System Database=False";
    if (withPassword) s += ";Jet OLEDB:Database Password=" + settings::databasePassword();
    return s;
}

namespace {
// The entries of the wanted list that the table lacks, in order (a read: no write lock).
std::vector<WantedColumn> missingColumns(db::Connection& c, std::string_view table,
                                         const std::vector<WantedColumn>& wanted) {
    db::Query q(&c);
    // One row is enough, and an empty table still yields its field names. The query is closed
    // before the caller alters the same table.
    q.setSql("select top 1 * from " + std::string(table));
    q.open();
    std::vector<std::string> have = q.fieldNames();
    q.close();
    std::vector<WantedColumn> missing;
    for (const auto& w : wanted)
        if (std::find(have.begin(), have.end(), w.name) == have.end()) missing.push_back(w);
    return missing;
}
} // namespace

// All missing columns go into one statement: a tcmx table lacking both gives "Alter table tcmx add
// 店铺ID varchar(50),套餐名称 varchar(50)". The result holds the columns added, and is empty when
// nothing was run.
std::vector<WantedColumn> ensureColumns(db::Connection& c, std::string_view table,
                                        const std::vector<WantedColumn>& wanted) {
    std::vector<WantedColumn> missing = missingColumns(c, table, wanted);
    if (missing.empty()) return missing;
    std::string sql = "Alter table " + std::string(table) + " add ";
    for (std::size_t i = 0; i < missing.size(); ++i)
        sql += (i ? "," : "") + missing[i].name + " " + missing[i].type;
    c.execute(sql);
    return missing;
}

std::vector<WantedColumn> ensureTable(db::Connection& c, const WantedTable& t) {
    // An up-to-date table is only read, so that a database another program is writing
    // opens all the same.
    if (missingColumns(c, t.table, t.columns).empty()) return {};
    // Columns and follow-ups are committed together. If the columns stayed without their values,
    // the next run would find them present and skip the follow-ups for good.
    db::Connection::Transaction tx(c);
    std::vector<WantedColumn> added = ensureColumns(c, t.table, t.columns);
    for (const auto& followUp : t.followUps) {
        const auto& column = followUp.first; // a named reference: clang 14 cannot capture a structured binding
        // This test protects existing data: "update item set 类别='销售'" has no condition, so running
        // it on a table that already had the column would turn returns into sales.
        bool justAdded = std::any_of(added.begin(), added.end(), [&](const WantedColumn& w) { return w.name == column; });
        if (justAdded) c.execute(followUp.second);
    }
    tx.commit();
    return added;
}

// Works on item, shou and jhdhw through the order connection and on the other tables through the
// system connection. item has to come before jhdhw, because the saved query crk reads columns of
// both.
void upgradeSchema(db::Connection& orderConnection, db::Connection& systemConnection, bool withDeliveryAddress) {
    ensureTable(orderConnection, wantedTable("item"));
    if (withDeliveryAddress) {
        ensureTable(orderConnection, wantedTable("shou"));
    } else {
        // A copy, since the list from wantedTables is shared and must keep the column for other
        // callers.
        WantedTable shou = wantedTable("shou");
        const std::string column = "收货地址"_gbk;
        std::erase_if(shou.columns, [&](const WantedColumn& w) { return w.name == column; });
        std::erase_if(shou.followUps, [&](const auto& f) { return f.first == column; });
        ensureTable(orderConnection, shou);
    }
    // Indexes of the suite's own lookups (invisible to the host's reads). The duplicate
    // tests look order rows up by cleaned address and buyer: with an index on the address
    // alone, each lookup reads every row ever sent to that address. The download's
    // pre-check looks an order number up in the rows' order lists, most of which hold one
    // order: an index finds those at once.
    const std::pair<const char*, const char*> indexes[] = {{"suite_address_nick", "原始地址, 昵称"},
                                                           {"suite_orders", "物流订单号"}};
    for (const auto& [index, columns] : indexes)
        guarded([&, index = index, columns = columns] {
            // An index is recognised by its name alone, so changing its columns under the same
            // name does not rebuild it in a database that has it. Each index is guarded
            // separately, and a failure of the first does not prevent the second.
            const auto have = orderConnection.indexNames("shou");
            if (std::find(have.begin(), have.end(), index) == have.end())
                orderConnection.execute("create index " + std::string(index) + " on shou (" + text::fromUtf8(columns) + ")");
        });
    ensureTable(systemConnection, wantedTable("houwu"));
    ensureTable(systemConnection, wantedTable("packs"));
    guarded([&] { ensureTable(systemConnection, wantedTable("gys")); });
    guarded([&] {
        auto added = ensureTable(orderConnection, wantedTable("jhdhw"));
        // The saved query is rewritten only in the run that adds 期初库存. A change to the text of
        // crkQuery alone does not reach a database that already has this column.
        if (added.empty()) return;
        // The saved query is replaced as one step: a failed create keeps the old one.
        db::Connection::Transaction tx(orderConnection);
        orderConnection.execute("drop proc crk");
        orderConnection.execute("create proc crk as " + crkQuery());
        tx.commit();
    });
    std::vector<std::string> names = systemConnection.tableNames();
    auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    // The presence of tcmx decides for tc as well. Newly created tables already contain the
    // columns on their wanted lists, so ensureTable is needed only in the other branch.
    if (!has("tcmx")) {
        systemConnection.execute(createTableStatement("tc"));
        systemConnection.execute(createTableStatement("tcmx"));
    } else {
        guarded([&] { ensureTable(systemConnection, wantedTable("tc")); });
        guarded([&] { ensureTable(systemConnection, wantedTable("tcmx")); });
    }
    if (!has("client")) systemConnection.execute(createTableStatement("client"));
}

void openDatabases(TDataModule3& m, std::string_view folder) {
    const std::string dir(folder);
    m.ADOConnection1.close();
    m.ADOConnection1.setConnectionString(connectionString(dir, "mydatabase.mdb", true));
    // Tried with the password first, then without; if the second attempt fails too, its error goes
    // to the caller.
    try {
        m.ADOConnection1.open();
    } catch (const db::DbError&) {
        m.ADOConnection1.setConnectionString(connectionString(dir, "mydatabase.mdb", false));
        m.ADOConnection1.open();
    }
    m.ADOConnection2.close();
    m.ADOConnection2.setConnectionString(connectionString(dir, "sysdatabase.mdb", true));
    try {
        m.ADOConnection2.open();
    } catch (const db::DbError&) {
        m.ADOConnection2.close();
        // When the system database does not open, the order database takes its place, using
        // whichever connection string worked above. Both connections then point to the same file,
        // and the system tables are looked up and created there.
        m.ADOConnection2.setConnectionString(m.ADOConnection1.connectionString());
        m.ADOConnection2.open();
    }
    // The area database is optional, but one that exists and does not open ends the call with an
    // error before the schema is upgraded.
    if (m.hasAreaConnection() && paths::fileExists(dir + "code.mdb")) {
        m.ADOConnection3.close();
        m.ADOConnection3.setConnectionString(connectionString(dir, "code.mdb", true));
        m.ADOConnection3.open();
    }
    upgradeSchema(m.ADOConnection1, m.ADOConnection2, m.variant().deliveryAddress);
}

} // namespace orderdb
