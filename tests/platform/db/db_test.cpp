#include "platform/db/db.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("dbtest_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        file = (dir / "mydatabase.mdb").string();
        db::createDatabase(file, {"CREATE TABLE shou(id int IDENTITY(1,1) PRIMARY KEY, 昵称 varchar(50), "
                                  "总金额 money, 数量 double, 日期 datetime, 是否打印 BIT, 款数 int)"_gbk,
                                  "INSERT INTO shou(昵称,总金额) VALUES('甲',1.5)"_gbk,
                                  "INSERT INTO shou(昵称,总金额) VALUES('乙',2)"_gbk});
        conn.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + text::fromUtf8(file) +
                                 ";Jet OLEDB:Create System Database=False");
        conn.open();
    }
    void TearDown() override {
        conn.close();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string file;
    db::Connection conn;
};

TEST_F(DbTest, OpensExistingDatabasesOnly) {
    db::Connection missing;
    missing.setConnectionString("Data Source=" + (dir / "nothere.mdb").string());
    EXPECT_THROW(missing.open(), db::DbError);
    EXPECT_FALSE(std::filesystem::exists(dir / "nothere.mdb"));

    std::ofstream(dir / "junk.mdb") << "this is not a database at all, just some text......";
    db::Connection junk;
    junk.setConnectionString("Data Source=" + (dir / "junk.mdb").string());
    EXPECT_THROW(junk.open(), db::DbError);
}

TEST_F(DbTest, CreatedDatabasesAreNewOwnerOnlyAndWholeOrAbsent) {
    // The fixture's file: Jet's auto-numbered key, owner-only.
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(conn.execute("insert into shou(昵称) values('丙')"_gbk), 1);
    EXPECT_EQ(conn.lastInsertId(), 3);

    // An existing file is refused and kept as it was.
    EXPECT_THROW(db::createDatabase(file, {"CREATE TABLE other(x int)"}), db::DbError);
    db::Query q(&conn);
    q.setSql("select * from shou");
    q.open();
    EXPECT_EQ(q.recordCount(), 3);

    // A statement that fails leaves nothing behind.
    const std::filesystem::path bad = dir / "bad.mdb";
    EXPECT_THROW(db::createDatabase(bad, {"CREATE TABLE t(x int)", "INSERT INTO nosuch VALUES(1)"}), db::DbError);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(bad.string() + suffix)) << suffix;
}

TEST_F(DbTest, AppendPostRunsHandlersAndReadsBackTheId) {
    db::Query q(&conn);
    q.setSql("select * from shou");
    std::vector<std::string> calls;
    q.onNewRecord = [&](db::Query& d) {
        calls.push_back("new");
        d.set("款数"_gbk, 0);
    };
    q.beforePost = [&](db::Query& d) {
        calls.push_back("before");
        d.set("数量"_gbk, d.number("总金额"_gbk) * 2);
    };
    q.afterPost = [&](db::Query&) { calls.push_back("after"); };
    q.open();
    q.append();
    EXPECT_TRUE(q.isNull("id"));
    q.set("昵称"_gbk, "丙"_gbk);
    q.set("总金额"_gbk, 3.123456);
    q.set("日期"_gbk, text::DateTime{2010, 1, 5, 0, 0, 0});
    q.set("是否打印"_gbk, false);
    q.post();
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "before", "after"}));
    EXPECT_EQ(q.integer("id"), 3);
    EXPECT_DOUBLE_EQ(q.number("总金额"_gbk), 3.1235); // currency keeps four decimals
    EXPECT_DOUBLE_EQ(q.number("数量"_gbk), 6.247);
    EXPECT_EQ(q.str("日期"_gbk), "2010-01-05 00:00:00");
    EXPECT_EQ(q.integer("是否打印"_gbk), 0);
    EXPECT_EQ(q.recordCount(), 3);
}

// Each insert shows the columns it left out as the database filled them, whether they
// come from the row id, a constant default, an expression, a trigger or a key that is not
// the row id, and also when another statement changed an earlier row in between.
TEST_F(DbTest, InsertsShowTheColumnsTheDatabaseFilled) {
    const char* tables[] = {
        "CREATE TABLE k(id INTEGER PRIMARY KEY AUTOINCREMENT, a varchar(10), n int DEFAULT 7, "
        "t varchar(5) DEFAULT 'x', b BIT DEFAULT 0, z real)",
        "CREATE TABLE k(id INTEGER PRIMARY KEY, a varchar(10), n int DEFAULT (abs(random()) % 1000000000))",
        "CREATE TABLE k(id INTEGER PRIMARY KEY, a varchar(10), n int DEFAULT 7);"
        "CREATE TRIGGER k_n AFTER INSERT ON k BEGIN UPDATE k SET n = new.id * 10 WHERE id = new.id; END",
        "CREATE TABLE k(id INTEGER PRIMARY KEY DESC, a varchar(10), n int DEFAULT 7)",
    };
    // The table made anew behind the connection's back, and a dataset on it.
    auto fresh = [&](const char* create, db::Query& q) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, (std::string("DROP TABLE IF EXISTS k;") + create).c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        conn.close();
        conn.open();
        q.setSql("select * from k where id=-1");
        q.open();
    };
    for (const char* create : tables) {
        SCOPED_TRACE(create);
        db::Query q(&conn);
        fresh(create, q);
        for (int i = 1; i <= 3; ++i) {
            q.append();
            q.set("a", "row" + std::to_string(i));
            q.post();
            db::Query stored(&conn);
            stored.setSql("select * from k where a=?", {"row" + std::to_string(i)});
            stored.open();
            ASSERT_FALSE(stored.eof());
            for (const std::string& f : stored.fieldNames()) EXPECT_TRUE(q.field(f) == stored.field(f)) << f << " of row " << i;
            conn.execute("update k set n=99 where a=?", {"row" + std::to_string(i)});
        }
    }
    // The first table once more, by its values: ids counted on, defaults as declared.
    db::Query q(&conn);
    fresh(tables[0], q);
    for (int i = 1; i <= 2; ++i) {
        q.append();
        q.set("a", std::string("r"));
        q.post();
        EXPECT_EQ(q.integer("id"), i);
        EXPECT_EQ(q.field("n").kind(), db::Value::Kind::Integer);
        EXPECT_EQ(q.integer("n"), 7);
        EXPECT_EQ(q.str("t"), "x");
        EXPECT_TRUE(q.isNull("z"));
        conn.execute("update k set n=99 where id=?", {q.integer("id")});
    }
}

TEST_F(DbTest, LocateEditAndReopenSeeStoredRows) {
    db::Query q(&conn);
    q.setSql("select * from shou");
    q.open();
    ASSERT_TRUE(q.locate("id", 2));
    EXPECT_EQ(q.str("昵称"_gbk), "乙"_gbk);
    q.edit();
    q.set("款数"_gbk, "7");
    q.post();
    q.close();
    q.open();
    ASSERT_TRUE(q.locate("昵称"_gbk, "乙"_gbk));
    EXPECT_EQ(q.integer("款数"_gbk), 7);
    EXPECT_FALSE(q.locate("id", 99));
    EXPECT_EQ(q.integer("id"), 2); // a failed locate keeps the position

    q.first();
    int n = 0;
    for (; !q.eof(); q.next()) ++n;
    EXPECT_EQ(n, 2);
}

TEST_F(DbTest, AnEditWritesOnlyTheColumnsWhoseValuesChanged) {
    db::Query q(&conn);
    q.setSql("select * from shou");
    q.open();
    ASSERT_TRUE(q.locate("id", 2));
    q.edit();
    // Another program changes the row while it is being edited.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "update shou set 昵称='丁', 总金额=7, 款数=4 where id=2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    q.set("昵称"_gbk, "乙"_gbk); // the text it held
    q.set("总金额"_gbk, 2.0);   // the number it held, as a real
    q.set("款数"_gbk, 9);       // set and set back to what it held (null)
    q.set("款数"_gbk, db::Value());
    q.set("数量"_gbk, 3);
    q.post();
    EXPECT_EQ(q.str("数量"_gbk), "3");
    db::Query check(&conn);
    check.setSql("select 昵称, 总金额, 数量, 款数 from shou where id=2"_gbk);
    check.open();
    EXPECT_EQ(check.str("昵称"_gbk), "丁"_gbk);
    EXPECT_DOUBLE_EQ(check.number("总金额"_gbk), 7);
    EXPECT_DOUBLE_EQ(check.number("数量"_gbk), 3);
    EXPECT_EQ(check.integer("款数"_gbk), 4);
    // Nothing changed: nothing is written, and the handlers still run.
    int posted = 0;
    q.afterPost = [&](db::Query&) { ++posted; };
    q.edit();
    q.set("数量"_gbk, 3.0);
    q.post();
    EXPECT_EQ(posted, 1);
}

TEST_F(DbTest, RowsAreCountedWithoutBeingReadAndTheCountFollowsTheDataset) {
    db::Query q(&conn);
    q.setSql("select * from shou where 总金额>?"_gbk, {1});
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    q.append();
    q.set("总金额"_gbk, 5);
    q.post();
    EXPECT_EQ(q.recordCount(), 3);
    q.remove();
    EXPECT_EQ(q.recordCount(), 2);
    // A row the dataset stands on but the statement leaves out counts, as it is kept.
    q.append();
    q.set("总金额"_gbk, 0);
    q.post();
    db::Query other(&conn);
    other.setSql("select * from shou where 总金额>?"_gbk, {1});
    other.open();
    ASSERT_TRUE(other.locate("id", 1));
    conn.execute("update shou set 总金额=0 where id=1"_gbk);
    EXPECT_EQ(other.recordCount(), 2);
    int walked = 0;
    for (other.first(); !other.eof(); other.next()) ++walked;
    EXPECT_EQ(walked, 1); // read afresh from the first row: the row left out is gone
}

// The count binds the statement's own parameters to their markers, plain or numbered,
// and the row the dataset stands on apart from them.
TEST_F(DbTest, RowsAreCountedWithTheStatementsOwnParameters) {
    for (const char* sql : {"select * from shou where 总金额>? and 昵称<>?", "select * from shou where 昵称<>?2 and 总金额>?1"}) {
        SCOPED_TRACE(sql);
        db::Query q(&conn);
        q.setSql(text::fromUtf8(sql), {1, "乙"_gbk});
        q.open();
        EXPECT_EQ(q.recordCount(), 1);
        q.append();
        q.set("昵称"_gbk, "丙"_gbk);
        q.set("总金额"_gbk, 5);
        q.post();
        EXPECT_EQ(q.recordCount(), 2);
        q.edit();
        q.set("昵称"_gbk, "乙"_gbk); // left out by the statement, still counted: the dataset stands on it
        q.post();
        EXPECT_EQ(q.recordCount(), 2);
        q.close();
        q.open();
        EXPECT_EQ(q.recordCount(), 1);
        conn.execute("delete from shou where id>2");
    }
}

TEST_F(DbTest, FailedBeforePostLeavesRecordBeingEdited) {
    db::Query q(&conn);
    q.setSql("select * from shou");
    q.beforePost = [](db::Query&) { throw db::DbError("no"); };
    q.open();
    q.append();
    q.set("昵称"_gbk, "x");
    EXPECT_THROW(q.post(), db::DbError);
    EXPECT_EQ(q.state(), db::Query::State::Insert);
    q.cancel();
    db::Query c(&conn);
    c.setSql("select count(*) as n from shou");
    c.open();
    EXPECT_EQ(c.integer("n"), 2);
}

TEST_F(DbTest, BadValuesAndUnknownFieldsThrow) {
    db::Query q(&conn);
    q.setSql("select * from shou");
    q.open();
    q.append();
    EXPECT_THROW(q.set("款数"_gbk, "abc"), db::DbError);
    EXPECT_THROW(q.set("日期"_gbk, "not a date"), db::DbError);
    // A text in the stored form is kept as it is; another form is written in it; a day
    // that no month has is refused in either.
    q.set("日期"_gbk, "2026-05-04 10:20:30");
    EXPECT_EQ(q.str("日期"_gbk), "2026-05-04 10:20:30");
    q.set("日期"_gbk, "2026/5/4 9:02");
    EXPECT_EQ(q.str("日期"_gbk), "2026-05-04 09:02:00");
    EXPECT_THROW(q.set("日期"_gbk, "2026-02-30 10:20:30"), db::DbError);
    EXPECT_THROW(q.set("日期"_gbk, "0000-01-01 00:00:00"), db::DbError);
    EXPECT_THROW(q.set("nosuch", 1), db::DbError);
    EXPECT_THROW(q.value("nosuch"), db::DbError);
    q.cancel();
}

// Names are remembered by where their text lives: a caller's buffer that now spells
// another name, or a name that is no column, is looked up as it reads now.
TEST_F(DbTest, FieldNamesAreReadAsTheyStandNow) {
    conn.execute("UPDATE shou SET 数量=2, 款数=7 WHERE id=1"_gbk);
    db::Query q(&conn);
    q.setSql("select * from shou");
    q.open();
    ASSERT_TRUE(q.locate("id", 1));
    std::string name = "昵称"_gbk;
    const char* const at = name.data();
    EXPECT_EQ(q.str(name), "甲"_gbk);
    name.replace(0, name.size(), "款数"_gbk); // the same length in the same buffer
    ASSERT_EQ(name.data(), at);
    EXPECT_EQ(q.integer(name), 7);
    name.replace(0, name.size(), "数量"_gbk);
    EXPECT_EQ(q.number(name), 2);
    std::string id = "ID"; // found whatever its case
    EXPECT_EQ(q.integer(id), 1);
    id.replace(0, 2, "xx");
    EXPECT_THROW(q.value(id), db::DbError);
    id.replace(0, 2, "Id");
    EXPECT_EQ(q.integer(id), 1);
    q.edit();
    name.replace(0, name.size(), "款数"_gbk);
    q.set(name, 3);
    name.replace(0, name.size(), "数量"_gbk);
    q.set(name, 4);
    q.post();
    EXPECT_EQ(conn.execute("UPDATE shou SET 昵称=昵称 WHERE id=1 AND 款数=3 AND 数量=4"_gbk), 1);
}

// A dataset stands on a row it reached alone (a locate, its own post), not on a row of
// a walk or one being edited.
TEST_F(DbTest, StandsOnTheRowItReachedAlone) {
    db::Query q(&conn);
    q.setSql("select * from shou");
    q.open();
    EXPECT_FALSE(q.standsOn("id", 1));
    ASSERT_TRUE(q.locate("id", 2));
    EXPECT_TRUE(q.standsOn("id", 2));
    EXPECT_FALSE(q.standsOn("id", 1));
    q.edit();
    EXPECT_FALSE(q.standsOn("id", 2));
    q.post();
    EXPECT_TRUE(q.standsOn("id", 2));
    q.append();
    q.set("昵称"_gbk, "丙"_gbk);
    q.post();
    EXPECT_TRUE(q.standsOn("昵称"_gbk, "丙"_gbk));
    EXPECT_FALSE(q.standsOn("nosuch", 1));
    q.first();
    EXPECT_FALSE(q.standsOn("id", 1));
}

TEST_F(DbTest, NestedPostsOnTwoDatasets) {
    // An item post re-posts its order row from its after-post handler.
    conn.execute("CREATE TABLE item(id INTEGER PRIMARY KEY AUTOINCREMENT, conno int, 数量 double)"_gbk);
    db::Query order(&conn), items(&conn);
    order.setSql("select * from shou");
    order.open();
    ASSERT_TRUE(order.locate("id", 1));
    int orderPosts = 0;
    order.afterPost = [&](db::Query&) { ++orderPosts; };
    items.setSql("select * from item where conno=1");
    items.afterPost = [&](db::Query& it) {
        db::Query sum(&conn);
        sum.setSql("select sum(数量) as s from item where conno=?"_gbk, {it.integer("conno")});
        sum.open();
        order.close();
        order.open();
        ASSERT_TRUE(order.locate("id", 1));
        order.edit();
        order.set("数量"_gbk, sum.number("s"));
        order.post();
    };
    items.open();
    for (double n : {2.0, 3.5}) {
        items.append();
        items.set("conno", 1);
        items.set("数量"_gbk, n);
        items.post();
    }
    EXPECT_EQ(orderPosts, 2);
    EXPECT_DOUBLE_EQ(order.number("数量"_gbk), 5.5);
    EXPECT_EQ(items.recordCount(), 2);
}

TEST_F(DbTest, TransactionsRollBackUnlessCommitted) {
    {
        db::Connection::Transaction tx(conn);
        conn.execute("update shou set 款数=1"_gbk);
        {
            db::Connection::Transaction inner(conn);
            conn.execute("update shou set 款数=2"_gbk);
        }
        tx.commit();
    }
    db::Query q(&conn);
    q.setSql("select * from shou where 款数=1"_gbk);
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    {
        db::Connection::Transaction tx(conn);
        conn.execute("delete from shou");
    }
    q.close();
    q.setSql("select * from shou");
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
}

// A long run of commits: past SQLite's mark of 1000 log pages the rows are checkpointed
// into the file while the connection stays open (beside the writer, which does not wait
// for it), a writer that never pauses still keeps the log bounded, and the closed file
// leaves no log behind and every row in place.
TEST_F(DbTest, LongRunsOfCommitsAreCheckpointedIntoTheFileAndTheLogStaysBounded) {
    conn.execute("CREATE TABLE pages(id int IDENTITY(1,1) PRIMARY KEY, body text)");
    const std::string body(40000, 'x'); // some ten log pages a commit
    const auto sizeOf = [](const std::string& f) {
        std::error_code ec;
        const std::uintmax_t n = std::filesystem::file_size(f, ec);
        return ec ? std::uintmax_t(0) : n;
    };
    std::uintmax_t longestLog = 0;
    const auto commit = [&](int rows) {
        for (int i = 0; i < rows; ++i) {
            db::Connection::Transaction tx(conn);
            conn.execute("insert into pages(body) values(?)", {body});
            tx.commit();
            longestLog = std::max(longestLog, sizeOf(file + "-wal"));
        }
    };
    commit(400);
    bool copied = false;
    for (int i = 0; i < 500 && !copied; ++i) {
        copied = sizeOf(file) > 8000000;
        if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(copied) << sizeOf(file);
    commit(1000);
    EXPECT_LT(longestLog, std::uintmax_t(10000) * 4120);

    conn.close();
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    conn.open();
    db::Query q(&conn);
    q.setSql("select count(*) as n from pages where length(body)=40000");
    q.open();
    EXPECT_EQ(q.integer("n"), 1400);
}

// Two connections to one file (the system tables in the order database) work in one
// transaction: a write through either waits for no lock, a rollback undoes both, and a
// closed connection leaves the other's file open. Another program is still held off.
TEST_F(DbTest, ConnectionsToOneFileShareItsTransaction) {
    db::Connection second;
    // The same file by another path and without the password part.
    second.setConnectionString("Data Source=" + text::fromUtf8((dir / "." / "mydatabase.mdb").string()));
    const db::BusyWait old = db::setBusyWait({nullptr, std::chrono::milliseconds(200)});
    {
        db::Connection::Transaction outer(conn);
        conn.execute("update shou set 款数=1"_gbk);
        db::Connection::Transaction inner(second);
        db::Query q(&second);
        q.setSql("select * from shou where id=0");
        q.open();
        q.append();
        q.set("昵称"_gbk, "丙"_gbk);
        q.post();
        inner.commit();
        // Outside the process the file is locked until the transaction ends.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 0);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
        sqlite3_close(other);
    } // rolled back: both writes go
    db::Query all(&second);
    all.setSql("select count(*) as n, sum(款数) as k from shou"_gbk);
    all.open();
    EXPECT_EQ(all.integer("n"), 2);
    EXPECT_TRUE(all.isNull("k"));

    // A write lock held by another program: the wait gives up with a Chinese message
    // naming the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        db::Connection::Transaction tx(second);
        ADD_FAILURE() << "no busy error";
    } catch (const db::DbBusy& e) {
        EXPECT_EQ(text::toUtf8(e.what()), "数据库文件正被其他程序使用：" + file);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    db::setBusyWait(old);

    conn.close();
    EXPECT_EQ(second.execute("update shou set 款数=3"_gbk), 2);
    conn.open();
    {
        db::Connection::Transaction tx(second);
        EXPECT_EQ(conn.execute("update shou set 款数=4"_gbk), 2);
        tx.commit();
    }
}

TEST_F(DbTest, ParametersCarryQuotesSafely) {
    db::Query q(&conn);
    q.setSql("select * from shou where 昵称=?"_gbk, {"x' or '1'='1"});
    q.open();
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(conn.execute("update shou set 昵称=? where id=?"_gbk, {"O'Brien", 1}), 1);
}

} // namespace
