/*
 * Builds the data folder of a host program: its databases, its ini files and, where they are
 * missing, the suite's shared settings. createHostFolder() creates the databases from the
 * statement lists below, then on request lets orderdb::upgradeSchema() bring them to the current
 * schema and adds indexes that rely on it. The statement lists are UTF-8 and are converted on
 * their way to the db layer, whereas runSql() passes its UTF-8 text straight to SQLite.
 */
#include "hostfolder.h"

#include "orderdb/schema.h"
#include "platform/db/db.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace hostsim {
namespace {

// The host's own columns: what it had before the suite added any (UTF-8 here, one
// statement each).
const std::vector<const char*> orderDatabase = {
    R"(CREATE TABLE shou(id int IDENTITY(1,1) PRIMARY KEY,
  日期 datetime, 昵称 varchar(50), 姓名 varchar(50), 单位名称 varchar(200), 地址 varchar(255),
  省 varchar(50), 城市 varchar(50), 区 varchar(50), 国家 varchar(50), 邮编 varchar(50),
  电话 varchar(50), 手机 varchar(50), 快件号 varchar(50), 快件类型 varchar(50),
  货品名称 text, 备注 text, 物流订单号 text, 类别 varchar(50), 付款方式 varchar(50),
  卖家留言 text, 仓库发货人 varchar(50), 是否打印 BIT DEFAULT 0, 是否结算 BIT DEFAULT 0,
  成本价 money, 货品价格 money, 客户支付邮费 money, 邮费 money, 数量 double, 重量 double,
  优惠金额 money, 总金额 money, 净利润 money))",
    R"(CREATE TABLE item(id int IDENTITY(1,1) PRIMARY KEY, conno int,
  日期 datetime, 昵称 varchar(50), 原始地址 text, 货品名称 varchar(255), 货品简称 varchar(200),
  货号 varchar(200), 数量 double, 货品价格 money, 成本价 money, 总金额 money, 客户支付邮费 money,
  邮费 money, 优惠金额 money, 净利润 money, 重量 double, 物流订单号 varchar(100), 备注 text,
  订单备注 text))",
    "CREATE INDEX item_order ON item(conno)",
    "CREATE INDEX item_number ON item(物流订单号)",
    R"(CREATE TABLE jhdhw(id int IDENTITY(1,1) PRIMARY KEY, 货品简称 varchar(200), 货号 varchar(200),
  条形码 varchar(50), 规格 varchar(200), 颜色 varchar(50), 尺码 varchar(50), 供应商 varchar(100),
  数量 double, 单价 money, 金额 money, 出入库日期 datetime, 库位号 varchar(50), 比率 int,
  类别 varchar(50), 状态 varchar(50)))",
};

// These statements run either in a file of their own or after orderDatabase in the same file, so
// table and index names must not repeat between the two lists.
const std::vector<const char*> systemDatabase = {
    R"(CREATE TABLE houwu(id int IDENTITY(1,1) PRIMARY KEY, 货品名称 varchar(255), 货品简称 varchar(200),
  货号 varchar(200), 颜色 varchar(50), 尺码 varchar(50), 成本价 money, 重量 double, 备注 text))",
    "CREATE INDEX houwu_name ON houwu(货品名称)",
    "CREATE TABLE packs(id int IDENTITY(1,1) PRIMARY KEY, 单位名称 varchar(50))",
    R"(CREATE TABLE gys(id int IDENTITY(1,1) PRIMARY KEY, 供应商名称 varchar(100), 联系人 varchar(50),
  电话 varchar(50), 地址 varchar(200)))",
    "CREATE TABLE kf(id int IDENTITY(1,1) PRIMARY KEY, 客服名 varchar(50), 备注 text)",
    "INSERT INTO packs(单位名称) VALUES('件')",
    "INSERT INTO packs(单位名称) VALUES('双')",
    "INSERT INTO packs(单位名称) VALUES('套')",
};

const std::vector<const char*> areaDatabase = {
    R"(CREATE TABLE psqh(id int IDENTITY(1,1) PRIMARY KEY, 省份 varchar(50), 城市 varchar(50),
  地区 varchar(50), 快递公司 varchar(50), 派送范围 text))",
};

// A fresh database in place of whatever was there.
void createDatabase(const std::filesystem::path& file, const std::vector<const char*>& utf8) {
    // The side files go too: SQLite could take a leftover journal or write-ahead log for part of
    // the new database. Removing a file that does not exist is not an error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix);
    std::vector<std::string> statements;
    for (const char* s : utf8) statements.push_back(text::fromUtf8(s));
    db::createDatabase(file, statements);
}

// Letters first, then digits: randomText(10, 4) gives 14 characters. Both bounds of each
// distribution are included.
std::string randomText(int letters, int digits) {
    std::random_device rd;
    std::mt19937 gen(rd());
    std::string s;
    for (int i = 0; i < letters; ++i) s += char('a' + std::uniform_int_distribution<int>(0, 25)(gen));
    for (int i = 0; i < digits; ++i) s += char('0' + std::uniform_int_distribution<int>(0, 9)(gen));
    return s;
}

} // namespace

// Opens without the create flag, so a missing file is an error and not a new empty database. The
// text may hold several statements; they run as given, and those before a failing one keep their
// effect unless the text opens a transaction itself.
void runSql(const std::filesystem::path& file, const std::string& utf8Sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it has to be closed; closing
        // null does nothing.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    // Waits up to ten seconds for another connection's lock before giving up.
    sqlite3_busy_timeout(db, 10000);
    char* err = nullptr;
    if (sqlite3_exec(db, utf8Sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied before the buffer is freed, because the exception below still needs the text.
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        sqlite3_close(db);
        throw std::runtime_error(msg + " in " + utf8Sql);
    }
    sqlite3_close(db);
}

// Existing settings keep their password and keys, and even a scheme that is already set; only a
// missing scheme is filled in. New random values are made just when there is no file.
void ensureSuiteSettings() {
    std::string file = settings::suiteSettingsFile();
    if (paths::fileExists(file)) {
        // The loopback marketplace that the stand-in works with speaks plain http.
        settings::IniFile ini(file);
        if (!ini.valueExists("web", "scheme")) ini.writeString("web", "scheme", "http");
        return;
    }
    std::filesystem::path native = paths::toNative(file);
    std::filesystem::create_directories(native.parent_path());
    settings::IniFile ini = settings::suiteSettingsIni();
    ini.writeString("suite", "databasePassword", randomText(10, 4));
    ini.writeString("suite", "scramblingKey", randomText(12, 4));
    ini.writeString("suite", "defaultScramblingKey", randomText(12, 4));
    ini.writeString("web", "scheme", "http");
}

// Can be run on a folder already in use: databases and ini files are replaced, and a database that
// the options leave out is deleted.
void createHostFolder(const std::filesystem::path& folder, const FolderOptions& o) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(folder / "images"); // the host's picture folder
    if (o.systemDatabase) {
        createDatabase(folder / "mydatabase.mdb", orderDatabase);
        createDatabase(folder / "sysdatabase.mdb", systemDatabase);
    } else {
        // The host's one-file layout: the system tables live in the order database.
        std::vector<const char*> all = orderDatabase;
        all.insert(all.end(), systemDatabase.begin(), systemDatabase.end());
        createDatabase(folder / "mydatabase.mdb", all);
        // A system database left from an earlier run would contradict the one-file layout.
        std::filesystem::remove(folder / "sysdatabase.mdb");
    }
    if (o.areaDatabase) createDatabase(folder / "code.mdb", areaDatabase);
    else std::filesystem::remove(folder / "code.mdb");

    if (o.currentSchema) {
        db::Connection order, system;
        std::string dir = paths::fromNative(folder) + "/";
        order.setConnectionString(orderdb::connectionString(dir, "mydatabase.mdb", false));
        // In the one-file layout both connections open the same file, so the code below can treat
        // the two layouts alike.
        system.setConnectionString(orderdb::connectionString(dir, o.systemDatabase ? "sysdatabase.mdb" : "mydatabase.mdb", false));
        order.open();
        system.open();
        // Has to come before the indexes: shou has no 原始地址 or 流水号 and houwu no 货品ID in the tables
        // created above.
        orderdb::upgradeSchema(order, system);
        order.execute("create proc crk as " + orderdb::crkQuery());
        // The host looks rows up by their cleaned address once it has that column.
        order.execute("CREATE INDEX shou_address ON shou(原始地址)"_gbk);
        order.execute("CREATE INDEX shou_serial ON shou(流水号)"_gbk);
        system.execute("CREATE INDEX houwu_goodsid ON houwu(货品ID)"_gbk);
        // This column is one of the host's own, but its index is made only along with the current
        // schema.
        order.execute("CREATE INDEX shou_orders ON shou(物流订单号)"_gbk);
    }

    // The host's settings: its ordered courier list, its shops and a few defaults.
    std::ofstream ini(folder / (text::toUtf8(o.hostName) + ".ini"), std::ios::binary | std::ios::trunc);
    // Converted as a whole, so that keys and values share one encoding; the line ends are written
    // out as CR LF.
    ini << text::fromUtf8("[system]\r\nreport=圆通快递,申通快递,顺丰速运,\r\nkdlx=圆通快递\r\n"
                          "shopname=主店,分店\r\nshopid=\r\nzffs=0\r\nfhl=\r\n"
                          "[wuliu]\r\nreport=圆通快递,申通快递,顺丰速运,\r\n");
    ini.close();
    std::ofstream ver(folder / "Tverson.ini", std::ios::binary | std::ios::trunc);
    ver << "[system]\r\nmverson=3.2\r\npverson=11.8\r\nEverson=9.6\r\nBverson=5.1\r\nFverson=7.3\r\n";
    ensureSuiteSettings();
}

} // namespace hostsim
