// The history database: the row of a sent message, the window's search bounds, keyword
// and account, and the delete of what the last search showed.
#include "apps/sms/history/history.h"

#include "drivec.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

using namespace sms;
namespace fs = std::filesystem;

namespace {

// Each test gets its own drive and its own database file, so rows never carry over. Members are
// built in declaration order: dir is computed from env, and history is declared after conn so that
// it is destroyed before the connection it was made with.
class HistoryDb : public ::testing::Test {
protected:
    DriveC env;
    fs::path dir = env.root() / "program";
    text::FixedClock clock{{2026, 5, 10, 9, 30, 15}};
    db::Connection conn;
    std::unique_ptr<History> history;

    // The folder has to exist before the database is made in it, and the database before the
    // connection opens it. The connection string is built from the folder with a closing slash,
    // not from the file's path.
    void SetUp() override {
        fs::create_directories(dir);
        db::createDatabase(dir / "parlen.mdb", historyTemplate());
        conn.setConnectionString(historyConnectionString(paths::fromNative(dir) + "/"));
        conn.open();
        history = std::make_unique<History>(conn);
        text::setClock(&clock);
    }
    // The installed clock is a member of this fixture, so the global pointer must be cleared
    // before the fixture goes, or the next test would read a destroyed object.
    void TearDown() override { text::setClock(nullptr); }

    // logSent takes no time of its own: the row's date and time come from the installed clock,
    // which is therefore set first. This lets a test log rows in any order of days.
    void sent(const text::DateTime& at, const std::string& numbers, const std::string& subject,
              const std::string& content, const std::string& account = "acc") {
        clock.set(at);
        history->logSent({0, numbers, subject, content, "发送成功!"_gbk}, account);
    }
    // Only the numbers column is returned, so tests put labels such as "first" there instead of
    // phone numbers. The call also replaces the last search, which is what deleteShown works on.
    std::vector<std::string> found(const History::Conditions& c) {
        std::vector<std::string> out;
        for (const auto& r : history->search(c)) out.push_back(r.numbers);
        return out;
    }
};

using V = std::vector<std::string>;

} // namespace

TEST_F(HistoryDb, ASentMessageLeavesOneRow) {
    sent({2026, 5, 10, 9, 30, 15}, "13800138000", "发货"_gbk, "您的包裹已发出"_gbk);
    db::Query q(&conn);
    q.setSql("select * from msg");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.str("手机号"_gbk), "13800138000");
    EXPECT_EQ(text::toUtf8(q.str("主题"_gbk)), "发货");
    EXPECT_EQ(text::toUtf8(q.str("短信内容"_gbk)), "您的包裹已发出");
    // The date column holds the day at midnight, while the time column holds the day and the time
    // together.
    EXPECT_EQ(q.field("发送日期"_gbk).asDateTime().text(), "2026-05-10 00:00:00");
    EXPECT_EQ(q.field("发送时间"_gbk).asDateTime().text(), "2026-05-10 09:30:15");
    EXPECT_EQ(q.str("发送帐户"_gbk), "acc");
    EXPECT_GT(q.integer("id"), 0);
}

TEST_F(HistoryDb, SearchesKeepToTheirDaysAccountAndPlainKeyword) {
    sent({2026, 4, 9, 23, 59, 59}, "before", "", "x");
    sent({2026, 4, 10, 0, 0, 0}, "first", "订单", "50% off");
    sent({2026, 4, 20, 12, 0, 0}, "middle", "", "a_b");
    sent({2026, 5, 10, 23, 59, 59}, "last", "", "ab");
    sent({2026, 5, 11, 0, 0, 0}, "after", "", "x");
    sent({2026, 4, 20, 12, 0, 0}, "other", "", "a_b", "someone else");
    // Both days count in full: 10 April 00:00:00 and 10 May 23:59:59 are found, while one second
    // before the first and one second after the last are not.
    const text::DateTime from{2026, 4, 10}, to{2026, 5, 10};
    struct Case {
        std::string keyword;
        V rows;
    } cases[] = {
        {"", {"first", "middle", "last"}},
        {"  ", {"first", "middle", "last"}},
        {"%", {"first"}},
        {"_", {"middle"}},
        {"a_b", {"middle"}},
        {"订单", {"first"}},
        {"midd", {"middle"}},
        {"AB", {"last"}}, // letters match in either case
        {"zz", {}},
    };
    // The keyword may match the numbers ("midd"), the subject ("订单") or the content ("a_b"), and
    // one of blanks only filters nothing. % and _ stand for themselves: as LIKE wildcards, either
    // would match all three rows instead of one.
    for (const Case& c : cases) EXPECT_EQ(found({from, to, c.keyword, "acc"}), c.rows) << c.keyword;
    // This row has the same time and content as "middle", so only the account keeps the two apart.
    EXPECT_EQ(found({from, to, "", "someone else"}), V{"other"});
    // Pasted into the SQL text, the quote would end the literal and the condition would hold for
    // every row. An empty result shows that it was compared as plain text.
    EXPECT_EQ(found({from, to, "' or 1=1 --", "acc"}), V{});
}

TEST_F(HistoryDb, TheDeleteTakesOnlyWhatTheLastSearchShowed) {
    sent({2026, 4, 10, 8, 0, 0}, "old", "", "x");
    sent({2026, 5, 1, 8, 0, 0}, "shown", "", "keep me not");
    sent({2026, 5, 1, 9, 0, 0}, "unmatched", "", "y");
    // Of the three rows, "old" falls outside the days and "unmatched" lacks the keyword, which
    // leaves one row for the delete.
    EXPECT_EQ(found({{2026, 5, 1}, {2026, 5, 10}, "keep", "acc"}), V{"shown"});
    // A message sent after the search matches it too, but was never shown.
    sent({2026, 5, 2, 8, 0, 0}, "later", "", "keep this");
    // The result is the number of rows removed. Running the search conditions again as a delete
    // would give 2, because "later" meets them as well.
    EXPECT_EQ(history->deleteShown(), 1);
    EXPECT_TRUE(history->lastResult().empty());
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    EXPECT_EQ(found({{2026, 1, 1}, {2026, 12, 31}, "", "acc"}), (V{"old", "unmatched", "later"}));
    // Rows are still appended after a delete.
    sent({2026, 5, 3, 8, 0, 0}, "next", "", "z");
    // With the same day as both bounds the whole day is searched, so a row sent at 08:00 is found.
    EXPECT_EQ(found({{2026, 5, 3}, {2026, 5, 3}, "", "acc"}), V{"next"});
}

TEST_F(HistoryDb, AFileThatIsNoDatabaseIsRefusedAndKept) {
    const fs::path bad = env.root() / "bad";
    fs::create_directories(bad);
    {
        std::ofstream(bad / "parlen.mdb") << std::string(4096, '\x7f');
    }
    db::Connection c;
    c.setConnectionString(historyConnectionString(paths::fromNative(bad) + "/"));
    // SQLite may open a file without reading it, so the refusal has to come from open() itself and
    // not from the first query.
    EXPECT_THROW(c.open(), db::DbError);
    EXPECT_EQ(fs::file_size(bad / "parlen.mdb"), 4096u);
}

// A history made by an earlier version declared its texts as Jet's memo, which stored a
// text that looks like a number as a number. The upgrade makes its table anew with the
// same rows; from then on such texts stay texts, and a current table is left alone.
TEST(HistoryUpgrade, AnEarlierHistoryKeepsItsRowsAndThenKeepsTexts) {
    DriveC env;
    const fs::path dir = env.root() / "old";
    fs::create_directories(dir);
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "parlen.mdb").c_str(), &old), SQLITE_OK);
    // SQLite gives a column declared memo numeric affinity, so '0099' is stored as the number 99,
    // while '你好' cannot be converted and stays text.
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE msg (id INTEGER PRIMARY KEY AUTOINCREMENT, 手机号 memo, 主题 memo, 短信内容 memo, "
                           "发送日期 datetime, 发送时间 datetime, 发送帐户 varchar(50));"
                           "INSERT INTO msg(手机号, 主题, 短信内容, 发送日期, 发送时间, 发送帐户) VALUES('13800138000', "
                           "'0099', '你好', '2026-05-10 00:00:00', '2026-05-10 09:30:15', 'acc');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);
    db::Connection c;
    c.setConnectionString(historyConnectionString(paths::fromNative(dir) + "/"));
    c.open();
    // True means that the table was made anew. The second call finds a current table and returns
    // false, so the upgrade can run at each start.
    EXPECT_TRUE(upgradeHistory(c));
    EXPECT_FALSE(upgradeHistory(c));
    History h(c);
    // Under the old declaration these two texts would come back as 123 and 99.5.
    h.logSent({0, "13900139000", "000123", "0099.50", {}}, "acc");
    db::Query q(&c);
    q.setSql("select * from msg order by id");
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.integer("id"), 1);
    EXPECT_EQ(q.str("手机号"_gbk), "13800138000");
    EXPECT_EQ(q.str("主题"_gbk), "99"); // stored as a number before: its zeros were gone already
    EXPECT_EQ(q.str("短信内容"_gbk), "你好"_gbk);
    EXPECT_EQ(q.str("发送时间"_gbk), "2026-05-10 09:30:15");
    q.next();
    // The old row kept its id 1 and the new one follows it, so the numbering goes on across the
    // upgrade.
    EXPECT_EQ(q.integer("id"), 2);
    EXPECT_EQ(q.str("主题"_gbk), "000123");
    EXPECT_EQ(q.str("短信内容"_gbk), "0099.50");
}
