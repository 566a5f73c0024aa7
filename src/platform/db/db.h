// The dataset layer: what the suite uses of ADO. A Connection opens an existing
// database file named by a Jet connection string; a Query is a dataset on one
// statement with fields by name, append/edit/post/cancel/delete, locate and the
// new-record, before-post and after-post handlers. Statements are written in Jet's
// dialect and turned into the engine's by a Dialect (dialect.h); every value travels as
// a parameter. Texts are GBK. The engine (SQLite today) shows nowhere in this header.
#pragma once

#include "platform/text/datetime.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Every database failure; what() is a GBK text naming the file or the statement.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database is held by another program beyond the busy wait (locked or busy).
class DbBusy : public DbError {
public:
    using DbError::DbError;
};

// How a statement waits while another program holds the database: pump runs about every
// 20 ms (the window layer passes its message processing, so windows keep answering), up
// to limit; then the statement fails with DbBusy. setBusyWait returns the wait it replaces.
struct BusyWait {
    std::function<void()> pump;
    std::chrono::milliseconds limit{10000};
};
BusyWait setBusyWait(BusyWait wait);

// While it lives, a statement that waits for another program's lock runs pump between
// its waits (the limit stays as it was). A window that runs statements holds one.
class BusyPump {
public:
    explicit BusyPump(std::function<void()> pump);
    ~BusyPump();
    BusyPump(const BusyPump&) = delete;
    BusyPump& operator=(const BusyPump&) = delete;

private:
    BusyWait old_;
};

// Creates a new database file (a native path), readable and writable by its owner only,
// and runs statements in it (each as execute() takes one: Jet's dialect, GBK) as one
// step. An existing file is left alone and refused; a failure leaves no file behind.
// The one way database files come into being: the host stand-in's, the tests' and the
// SMS client's history database.
void createDatabase(const std::filesystem::path& file, const std::vector<std::string>& statements);

// A stored value: null, integer, real or text.
class Value {
public:
    enum class Kind { Null, Integer, Real, Text };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : kind_(Kind::Integer), i_(v) {}
    Value(long v) : kind_(Kind::Integer), i_(v) {}
    Value(long long v) : kind_(Kind::Integer), i_(v) {}
    Value(double v) : kind_(Kind::Real), d_(v) {}
    Value(bool v) : kind_(Kind::Integer), i_(v ? -1 : 0) {} // Jet's yes/no
    Value(std::string v) : kind_(Kind::Text), s_(std::move(v)) {}
    Value(std::string_view v) : kind_(Kind::Text), s_(v) {}
    Value(const char* v) : kind_(Kind::Text), s_(v) {}
    Value(const text::DateTime& v) : kind_(Kind::Text), s_(v.text()) {}

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }

    // Null reads as "", 0, false and 1899-12-30; a text that is no number reads as 0.
    std::string asString() const;
    long long asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    text::DateTime asDateTime() const;

    bool operator==(const Value& o) const;

private:
    friend struct StoredText; // the dataset layer's access to text as the database holds it

    Kind kind_ = Kind::Null;
    long long i_ = 0;
    double d_ = 0;
    // A text read from the database stays in its UTF-8 form until it is first asked for.
    mutable std::string s_;
    mutable bool utf8_ = false;
};

// How the engine orders two stored values, as an ascending "order by" does: null first,
// then numbers by value, then texts by their bytes. Negative, zero or positive.
int compareStored(const Value& a, const Value& b);

// What a column holds, from its declared Jet type.
enum class FieldKind { Text, Integer, Float, Currency, DateTime, Boolean, Unknown };

// All connections of the process to one database file share one handle on it, and so
// its transaction: a dataset of one connection writes inside a transaction begun on
// another (the system tables may live in the order database), and a transaction begun
// on either nests as a save point in the one that is open.
class Connection {
public:
    struct Engine; // the open database, its dialect and its prepared statements

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "Provider=...;Data Source=<file>;...;Jet OLEDB:Database Password=<pw>".
    void setConnectionString(std::string s);
    const std::string& connectionString() const { return connectionString_; }
    std::string fileName() const; // the Data Source part

    // Opens the existing file (never creates one) and checks that it is a database; a
    // file that the process has open already is shared.
    void open();
    // Lets go of the file; it stays open while other connections use it.
    void close();
    bool connected() const;

    // Runs one statement (an ALTER with several columns runs as one step); '?' markers
    // take params in order. Returns the number of rows changed.
    int execute(std::string_view sql, const std::vector<Value>& params = {});

    // Names of the user tables and views (not the engine's own tables).
    std::vector<std::string> tableNames() const;
    // Names of the indexes on a table, the engine's own included.
    std::vector<std::string> indexNames(std::string_view table) const;
    long long lastInsertId() const;

    // A transaction that rolls back unless committed. Nests: an inner one is a save
    // point of the outer one, so its rollback undoes only its own work.
    class Transaction {
    public:
        explicit Transaction(Connection& c);
        ~Transaction();
        void commit();

    private:
        std::shared_ptr<Engine> e_;
        std::string name_;
        bool done_ = false;
    };

private:
    friend class Query;
    std::string connectionString_;
    // Opens on demand with the same string, like ADO reconnecting.
    std::shared_ptr<Engine> engine() const;
    std::shared_ptr<Engine> engine_; // null while closed
};

class Query {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Handler = std::function<void(Query&)>;

    explicit Query(Connection* c = nullptr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setConnection(Connection* c);
    Connection* connection() const { return conn_; }
    void setSql(std::string sql, std::vector<Value> params = {});
    const std::string& sql() const { return sql_; }

    // Rows are read when first needed (a locate by a field reads just that row), so a
    // re-open of a large table costs nothing until it is walked.
    void open();
    void close();
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }

    // Moves to the first row whose field equals value exactly; false leaves the position.
    bool locate(std::string_view field, const Value& value);

    // Whether the dataset, browsing, stands on a row it reached alone (by a locate, or as
    // its last post left it) and not among the rows of a walk, and that row's field holds
    // value: the row as this dataset last read or wrote it.
    bool standsOn(std::string_view field, const Value& value) const;

    bool hasField(std::string_view name) const;
    std::vector<std::string> fieldNames() const;
    FieldKind fieldKind(std::string_view name) const;

    // The current record's field; an unknown name throws DbError. The reference is good
    // until the dataset moves or changes.
    const Value& field(std::string_view name) const;
    Value value(std::string_view name) const { return field(name); }
    std::string str(std::string_view name) const { return field(name).asString(); }
    long long integer(std::string_view name) const { return field(name).asInteger(); }
    double number(std::string_view name) const { return field(name).asFloat(); }
    bool boolean(std::string_view name) const { return field(name).asBoolean(); }
    bool isNull(std::string_view name) const { return field(name).isNull(); }

    // Sets a field of the record being edited or appended, converted to its column's
    // kind (a text that the kind cannot hold throws DbError).
    void set(std::string_view name, Value v);

    void append();
    void edit();
    void post();
    void cancel();
    void remove(); // deletes the current row

    Handler onNewRecord, beforePost, afterPost;

    struct Impl; // rows, current record and edit buffer

private:
    void materialise() const;
    void openPlan(); // finds the table and columns of the statement

    std::unique_ptr<Impl> d_;
    Connection* conn_;
    std::string sql_;
    State state_ = State::Inactive;
};

} // namespace db
