#include "history.h"

#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

namespace sms {

namespace {
// The statement that makes the history table under a name.
std::string historyTable(const std::string& name) {
    return "create table " + name +
           " (id integer identity(1,1) primary key, 手机号 memo, 主题 memo, 短信内容 memo, "
           "发送日期 datetime, 发送时间 datetime, 发送帐户 varchar(50))"_gbk;
}

// Whether the table keeps a text that looks like a number as the text it is (tried in a
// transaction that is rolled back).
bool keepsTexts(db::Connection& c) {
    const std::string probe = "000123";
    db::Connection::Transaction tx(c);
    c.execute("insert into msg (主题) values (?)"_gbk, {probe});
    db::Query q(&c);
    q.setSql("select 主题 from msg where id=?"_gbk, {c.lastInsertId()});
    q.open();
    return q.str("主题"_gbk) == probe;
}
} // namespace

const std::vector<std::string>& historyTemplate() {
    static const std::vector<std::string> statements = {historyTable("msg")};
    return statements;
}

bool upgradeHistory(db::Connection& c) {
    if (keepsTexts(c)) return false;
    // Made before its texts were declared as texts: the table is made anew with its rows
    // (their numbers become texts again, though leading zeros stored as numbers are gone).
    const std::string columns = "id, 手机号, 主题, 短信内容, 发送日期, 发送时间, 发送帐户"_gbk;
    db::Connection::Transaction tx(c);
    c.execute(historyTable("msg_texts"));
    c.execute("insert into msg_texts (" + columns + ") select " + columns + " from msg");
    c.execute("drop table msg");
    c.execute("alter table msg_texts rename to msg");
    tx.commit();
    return true;
}

std::string historyConnectionString(const std::string& folder) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder +
           "parlen.mdb;Jet OLEDB:Create System Database=False;Jet OLEDB:Database Password=" +
           settings::databasePassword();
}

History::History(db::Connection& connection) : c_(connection), append_(&connection) {
    // The query serves only for appending: it supplies the table's columns, and the top 1 avoids
    // fetching the whole history.
    append_.setSql("select top 1 * from msg");
}

void History::logSent(const SmsItem& message, const std::string& account) {
    if (!append_.active()) append_.open();
    append_.append();
    // The clock is read once, so date and time belong to the same moment even around midnight. The
    // date is stored without a time because search compares whole days.
    const text::DateTime now = text::now();
    append_.set("发送时间"_gbk, now);
    append_.set("发送日期"_gbk, now.dateOnly());
    append_.set("发送帐户"_gbk, account);
    append_.set("手机号"_gbk, message.numbers);
    append_.set("主题"_gbk, message.subject);
    append_.set("短信内容"_gbk, message.content);
    try {
        append_.post();
    } catch (...) {
        // Drops the pending row so that the next message can begin a new one on the still open
        // query; the caller still gets the error.
        append_.cancel();
        throw;
    }
}

namespace {

// A LIKE pattern that finds the keyword as plain text: its own "%", "_" and the escape
// character stand for themselves.
std::string containsPattern(const std::string& keyword) {
    // The keyword "50%" becomes "%50\%%": the outer signs match any text around it, the escaped
    // one a real percent sign.
    std::string p = "%";
    for (char ch : keyword) {
        if (ch == '%' || ch == '_' || ch == '\\') p += '\\';
        p += ch;
    }
    return p + "%";
}

} // namespace

const std::vector<History::Row>& History::search(const Conditions& c) {
    std::string sql = "select id, 手机号, 主题, 短信内容, 发送时间 from msg where 发送日期 >= ? and 发送日期 <= ? and 发送帐户 = ?"_gbk;
    std::vector<db::Value> params = {c.from.dateOnly(), c.to.dateOnly(), c.account};
    const std::string keyword = text::trim(c.keyword);
    if (!keyword.empty()) {
        sql += " and (手机号 like ? escape '\\' or 主题 like ? escape '\\' or 短信内容 like ? escape '\\')"_gbk;
        const std::string p = containsPattern(keyword);
        // The pattern goes in three times, one for each question mark of the added condition,
        // after the two dates and the account.
        params.insert(params.end(), {p, p, p});
    }
    db::Query q(&c_);
    q.setSql(sql, params);
    q.open();
    // Rows are gathered aside and moved in at the end, so a failing read leaves the previous
    // result in place. The returned reference follows last_ and changes with the next search or
    // delete.
    std::vector<Row> rows;
    for (q.first(); !q.eof(); q.next())
        rows.push_back({q.integer("id"), q.str("手机号"_gbk), q.str("主题"_gbk), q.str("短信内容"_gbk),
                        q.field("发送时间"_gbk).asDateTime()});
    last_ = std::move(rows);
    return last_;
}

int History::deleteShown() {
    int deleted = 0;
    // Bounds the number of parameters in one statement: 1200 rows go as 500, 500 and 200. An empty
    // result runs no statement and returns 0.
    constexpr std::size_t chunk = 500;
    db::Connection::Transaction tx(c_);
    for (std::size_t i = 0; i < last_.size(); i += chunk) {
        std::string sql = "delete from msg where id in (";
        std::vector<db::Value> ids;
        for (std::size_t k = i; k < last_.size() && k < i + chunk; ++k) {
            sql += ids.empty() ? "?" : ",?";
            ids.emplace_back(last_[k].id);
        }
        deleted += c_.execute(sql + ")", ids);
    }
    tx.commit();
    // Cleared only after the commit, so if a statement throws, the remembered rows are still there
    // for another try.
    last_.clear();
    if (append_.active()) append_.close(); // its row may be gone
    return deleted;
}

} // namespace sms
