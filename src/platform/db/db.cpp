#include "platform/db/db.h"

#include "platform/db/jetsql.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace db {

// ---------------------------------------------------------------- Value

// Text values as the database holds them (UTF-8), converted only when read.
struct StoredText {
    static Value make(std::string utf8) {
        Value v;
        v.kind_ = Value::Kind::Text;
        v.s_ = std::move(utf8);
        v.utf8_ = true;
        return v;
    }
    static const std::string* utf8(const Value& v) { return v.utf8_ ? &v.s_ : nullptr; }
    // A text value's GBK bytes where they stand (not held in UTF-8).
    static const std::string* gbk(const Value& v) {
        return v.kind_ == Value::Kind::Text && !v.utf8_ ? &v.s_ : nullptr;
    }
};

// The first read of a database text converts it in place, although the method is const; later
// reads find the flag cleared and use the GBK text directly.
std::string Value::asString() const {
    if (utf8_) {
        s_ = text::fromUtf8(s_);
        utf8_ = false;
    }
    switch (kind_) {
    case Kind::Null: return {};
    case Kind::Integer: return std::to_string(i_);
    case Kind::Real: return text::formatNumber(d_);
    case Kind::Text: return s_;
    }
    return {};
}

// Text is tried as an integer first, then as a float that is rounded; unreadable text and Null
// give 0. Rounding is half away from zero, so a Real of 2.5 gives 3 and -2.5 gives -3.
long long Value::asInteger() const {
    switch (kind_) {
    case Kind::Null: return 0;
    case Kind::Integer: return i_;
    case Kind::Real: return std::llround(d_);
    case Kind::Text:
        if (auto v = text::toInt(s_)) return *v;
        if (auto f = text::toFloat(s_)) return std::llround(*f);
        return 0;
    }
    return 0;
}

double Value::asFloat() const {
    switch (kind_) {
    case Kind::Null: return 0;
    case Kind::Integer: return double(i_);
    case Kind::Real: return d_;
    case Kind::Text: return text::toFloatDef(s_, 0);
    }
    return 0;
}

// Text counts as true for TRUE or YES in either case, with spaces around it ignored, or when it
// reads as a number other than 0, such as -1. Null is false, since asFloat() gives 0 for it.
bool Value::asBoolean() const {
    if (kind_ == Kind::Text) {
        std::string u = text::upper(text::trim(s_));
        return u == "TRUE" || u == "YES" || asFloat() != 0;
    }
    return asFloat() != 0;
}

// Numbers, Null and text that does not parse all give a default DateTime, so the caller cannot
// tell them apart here.
text::DateTime Value::asDateTime() const {
    if (kind_ == Kind::Text)
        if (auto d = text::DateTime::parse(s_)) return *d;
    return text::DateTime{};
}

// Null equals only Null. Two numbers compare by value, so Integer 1 equals Real 1.0, but once
// either side is text both compare as text, and Integer 1 differs from the text 1.0.
bool Value::operator==(const Value& o) const {
    if (isNull() || o.isNull()) return isNull() && o.isNull();
    if (kind_ != Kind::Text && o.kind_ != Kind::Text) return asFloat() == o.asFloat();
    return asString() == o.asString();
}

int compareStored(const Value& a, const Value& b) {
    auto rank = [](const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Null: return 0;
        case Value::Kind::Integer:
        case Value::Kind::Real: return 1;
        case Value::Kind::Text: return 2;
        }
        return 0;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;
    if (ra == 1) {
        if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer)
            return a.asInteger() < b.asInteger() ? -1 : a.asInteger() > b.asInteger();
        return a.asFloat() < b.asFloat() ? -1 : a.asFloat() > b.asFloat();
    }
    // The engine compares the texts as it holds them (UTF-8).
    auto held = [](const Value& v) {
        const std::string* raw = StoredText::utf8(v);
        return raw ? *raw : text::toUtf8(v.asString());
    };
    return held(a).compare(held(b));
}

// ---------------------------------------------------------------- helpers

namespace {

// SQLite leaves the handle null when it could not even allocate the connection, hence the fixed
// message.
std::string sqliteError(sqlite3* db) { return text::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }

// What a user reads when another program holds the file beyond the busy wait.
std::string busyText(const std::string& file) { return "数据库文件正被其他程序使用："_gbk + file; }

[[noreturn]] void fail(sqlite3* db, std::string_view sql) {
    const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        const char* file = sqlite3_db_filename(db, "main");
        throw DbBusy(busyText(text::fromUtf8(file ? file : "")));
    }
    std::string msg = sqliteError(db);
    if (!sql.empty()) msg += " (" + text::fromUtf8(sql) + ")";
    throw DbError(msg);
}

// One setting for the whole process: every connection's busy handler reads it at the moment it has
// to wait.
BusyWait& busyWait() {
    static BusyWait w;
    return w;
}

// SQLite's busy handler: waits in steps of 20 ms, pumping between them, up to the limit.
int onBusy(void*, int count) {
    constexpr int stepMs = 20;
    const BusyWait& w = busyWait();
    // count is the number of earlier calls for the same lock, so the time waited is reckoned from
    // steps and leaves out what the pump takes. With a limit of 100 ms, counts 0 to 4 wait and
    // count 5 gives up; a limit of 0 gives up at once.
    if (std::chrono::milliseconds(std::int64_t(count) * stepMs) >= w.limit) return 0;
    if (w.pump) w.pump();
    sqlite3_sleep(stepMs);
    return 1;
}

// An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string quoteIdent(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The order of the tests decides mixed names: "longchar" holds both "char" and "long" and must
// come out as Text, so the text words are tried first. A column without a declared type, such as
// an expression, is Unknown.
FieldKind kindOf(const char* decl) {
    if (!decl) return FieldKind::Unknown;
    std::string d = text::lower(decl);
    auto has = [&](const char* w) { return d.find(w) != std::string::npos; };
    if (has("char") || has("text") || has("memo") || has("clob")) return FieldKind::Text;
    if (has("money") || has("currency")) return FieldKind::Currency;
    if (has("date") || has("time")) return FieldKind::DateTime;
    if (has("bit") || has("bool") || has("yesno")) return FieldKind::Boolean;
    if (has("int") || has("counter") || has("long")) return FieldKind::Integer;
    if (has("double") || has("real") || has("float") || has("single") || has("num") || has("dec"))
        return FieldKind::Float;
    return FieldKind::Unknown;
}

// Field names compare as ADO compares them: ASCII letters without case (the bytes of a
// double-byte character as they are).
std::string foldName(std::string_view s) { return text::upper(s); }

// Whether s is a date and time in the form DateTime::text() writes ("YYYY-MM-DD HH:MM:SS"),
// so that reading and writing it again gives the same text. ASCII: the same in both encodings.
bool isCanonicalDateTime(std::string_view s) {
    static constexpr std::string_view shape = "0000-00-00 00:00:00"; // '0': a digit
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? unsigned(s[i] - '0') > 9u : s[i] != shape[i]) return false;
    // The checks DateTime::parse makes of the parts, without reading the text again.
    auto part = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (s[k] - '0');
        return v;
    };
    const int year = part(0, 4), month = part(5, 2), day = part(8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || part(11, 2) > 23 || part(14, 2) > 59 || part(17, 2) > 59)
        return false;
    return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(unsigned(month)),
                                       std::chrono::day(unsigned(day)))
        .ok();
}

// Texts are bound without a copy: the values (or their converted forms in keep) live
// until the statement is reset.
void bindValue(sqlite3* db, sqlite3_stmt* st, int idx, const Value& v, std::string_view sql,
               std::vector<std::string>& keep) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::Null: rc = sqlite3_bind_null(st, idx); break;
    case Value::Kind::Integer: rc = sqlite3_bind_int64(st, idx, v.asInteger()); break;
    case Value::Kind::Real: rc = sqlite3_bind_double(st, idx, v.asFloat()); break;
    case Value::Kind::Text: {
        const std::string* gbk = StoredText::gbk(v);
        if (const std::string* raw = StoredText::utf8(v)) {
            rc = sqlite3_bind_text(st, idx, raw->data(), int(raw->size()), SQLITE_STATIC);
        } else if (gbk && text::isAsciiOnly(*gbk)) {
            // ASCII is the same in both encodings: bound as it stands.
            rc = sqlite3_bind_text(st, idx, gbk->data(), int(gbk->size()), SQLITE_STATIC);
        } else {
            keep.push_back(text::toUtf8(*gbk));
            rc = sqlite3_bind_text(st, idx, keep.back().data(), int(keep.back().size()), SQLITE_STATIC);
        }
        break;
    }
    }
    if (rc != SQLITE_OK) fail(db, sql);
}

Value columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, i));
    case SQLITE_NULL: return Value();
    // Text and blobs both end here and become text values. The text is fetched before its length,
    // so that the length is that of the UTF-8 form; a null pointer gives an empty string.
    default: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        int n = sqlite3_column_bytes(st, i);
        return StoredText::make(std::string(p ? p : "", std::size_t(n)));
    }
    }
}

// The engine is set up once, before its first use: no memory statistics are kept, so
// that its allocations take no lock. (Set up by someone else already, it stays as it is.)
void configureEngine() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// The clock of the suite inside SQL: Jet's date() and now().
void sqlDate(sqlite3_context* ctx, int, sqlite3_value**) {
    std::string s = text::today().text();
    // SQLITE_TRANSIENT has SQLite copy the text before the local string goes out of scope.
    sqlite3_result_text(ctx, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}
void sqlNow(sqlite3_context* ctx, int, sqlite3_value**) {
    std::string s = text::now().text();
    sqlite3_result_text(ctx, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

} // namespace

// ---------------------------------------------------------------- Connection

namespace {
// A database file as the system knows it, whatever path names it.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};
} // namespace

namespace {

// SQLite's own mark: a write-ahead log of this many pages is checkpointed.
constexpr int checkpointMark = 1000;
// The log starts over only once a checkpoint has caught up with it, which a writer that
// never pauses does not let the checkpoint thread do: a log this long is checkpointed by
// the committing thread itself, as SQLite does, so that it stays bounded.
constexpr int checkpointHere = 8 * checkpointMark;

// The checkpoints of one database file's write-ahead log, on a thread and a connection
// of their own: the checkpoint (its syncs included) that a commit filling the log would
// wait for, run beside the writer, so that a long run of small commits does not stall
// on the disk at every mark. The writer's commits stay as they are; every mark of new
// log pages is checkpointed, as before.
class Checkpoints {
public:
    explicit Checkpoints(std::string file) : file_(std::move(file)) {}
    ~Checkpoints() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    Checkpoints(const Checkpoints&) = delete;
    Checkpoints& operator=(const Checkpoints&) = delete;

    // After a commit that left the log pages long (SQLite's wal hook). Past the bound
    // the committing connection checkpoints the whole log itself, once the thread's
    // checkpoint (which would make it give up at once) has ended: no commit follows
    // until it is done, so the next one starts the log over.
    static int onCommit(void* self, sqlite3* db, const char* name, int pages) {
        auto& c = *static_cast<Checkpoints*>(self);
        if (pages < c.seen_) c.due_ = checkpointMark; // the log started over
        c.seen_ = pages;
        if (pages < c.due_ && pages < checkpointHere) return SQLITE_OK;
        c.due_ = pages + checkpointMark;
        const bool here = pages >= checkpointHere || std::strcmp(name, "main") != 0;
        if (here) c.waitIdle();
        if (here || !c.request()) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }

private:
    // Hands a checkpoint to the thread (one asked for while another runs follows it);
    // false when the thread has no connection to the file.
    bool request() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (failed_) return false;
            asked_ = true;
            if (!thread_.joinable()) {
                // Called from inside SQLite: no exception may leave; without a thread the
                // committing connection checkpoints, as it always could.
                try {
                    thread_ = std::thread([this] { run(); });
                } catch (const std::exception&) {
                    failed_ = true;
                    return false;
                }
            }
        }
        wake_.notify_one();
        return true;
    }
    // Until the thread runs no checkpoint; one asked for meanwhile is left to the caller.
    // (The thread's passive checkpoint never waits for the writer, so this ends.)
    void waitIdle() {
        std::unique_lock<std::mutex> lock(m_);
        idle_.wait(lock, [this] { return !running_; });
        asked_ = false;
    }
    void run() {
        sqlite3* db = nullptr;
        // Synced as the writers' connections are; reading the schema opens the log.
        bool ok = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
                  sqlite3_busy_timeout(db, 100) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA synchronous=NORMAL; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                               nullptr) == SQLITE_OK;
        std::unique_lock<std::mutex> lock(m_);
        failed_ = !ok;
        while (ok) {
            wake_.wait(lock, [this] { return asked_ || stopping_; });
            if (stopping_) break;
            asked_ = false;
            running_ = true;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            running_ = false;
            idle_.notify_all();
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    const std::string file_;
    // The writer's side, in its hook only: the log's pages at the last commit, and the
    // length at which the next checkpoint is due.
    int seen_ = 0;
    int due_ = checkpointMark;
    std::mutex m_;
    std::condition_variable wake_, idle_;
    std::thread thread_;
    bool asked_ = false, running_ = false, stopping_ = false, failed_ = false;
};

} // namespace

// The columns of a query: names (GBK), kinds, and the lookup by name.
struct QueryColumns {
    std::vector<std::string> names;
    std::vector<std::string> quoted; // the names as SQL identifiers (UTF-8)
    std::vector<FieldKind> kinds;
    int params = 0; // the statement's parameter markers
    bool numbered = false; // some of them numbered or named ("?2", ":a"), not all plain "?"
    // Folded name -> column. Looked up by a view: a name given as it is folded (most are,
    // having no ASCII letter in lower case) is found without building its folded copy.
    std::unordered_map<std::string, int, text::ViewHash, std::equal_to<>> index;
    std::unordered_map<std::string, int, text::ViewHash, std::equal_to<>>::const_iterator
    find(std::string_view name) const {
        auto it = index.find(name);
        return it != index.end() ? it : index.find(foldName(name));
    }
    // The column of a name (-1: none), remembered for the statement by where the caller's
    // text lives: the names a dataset is asked for are mostly constants, each always at
    // one address. An entry counts only while the text there still reads the same.
    struct Spelling {
        const char* at = nullptr;
        std::string text;
        int column = -1;
    };
    mutable std::array<Spelling, 256> spellings; // room for a wide table's names: few share a slot
    int column(std::string_view name) const {
        const auto slot = (std::uintptr_t(name.data()) * 0x9E3779B97F4A7C15ull) >> 56;
        Spelling& s = spellings[std::size_t(slot)];
        if (s.at == name.data() && s.text == name) return s.column;
        auto it = find(name);
        s.at = name.data();
        s.text.assign(name);
        s.column = it == index.end() ? -1 : it->second;
        return s.column;
    }
};

// One open database file: its handle, its transaction depth and its prepared statements
// by their text, reused while it stays open. Every connection to the file shares it (see
// openEngines), so that their datasets work in one transaction.
struct Connection::Engine {
    sqlite3* db = nullptr;
    std::unique_ptr<Checkpoints> checkpoints;
    FileKey key{};
    int txDepth = 0;
    const Dialect* dialect = &sqliteDialect();
    struct Entry {
        sqlite3_stmt* st = nullptr;
        bool busy = false;
    };
    std::unordered_map<std::string, Entry> map;
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();
    // Jet statements (GBK) in SQLite's dialect (UTF-8), and which names are tables.
    std::unordered_map<std::string, std::vector<std::string>> translations;
    std::unordered_map<std::string, bool> tables;
    std::unordered_map<std::string, std::shared_ptr<const QueryColumns>> columns; // by query text
    void schemaChanged() {
        tables.clear();
        columns.clear();
        plans.clear();
    }
    // What opening a dataset on a statement found: its table, the statement as read and
    // its columns, by the Jet statement (GBK).
    struct Plan {
        std::string table, tableUtf8, readSql;
        bool withRowid = false;
        std::shared_ptr<const QueryColumns> meta;
    };
    std::unordered_map<std::string, Plan> plans;
    std::unordered_map<std::string, std::string> baseTables; // by Jet statement
    const std::string& baseTable(const std::string& gbk) {
        auto it = baseTables.find(gbk);
        if (it != baseTables.end()) return it->second;
        if (baseTables.size() > 4096) baseTables.clear();
        return baseTables.emplace(gbk, jet::baseTable(gbk)).first->second;
    }
    const std::vector<std::string>& translate(std::string_view gbk) {
        std::string key(gbk);
        auto it = translations.find(key);
        if (it != translations.end()) return it->second;
        if (translations.size() > 4096) translations.clear();
        return translations.emplace(std::move(key), dialect->translate(text::toUtf8(gbk))).first->second;
    }
};

namespace {
// A statement from the connection's cache (or a private one when that is in use),
// reset and unbound when the handle goes.
class Stmt {
public:
    Stmt(const std::shared_ptr<Connection::Engine>& engine, const std::string& utf8)
        : engine_(engine), db_(engine->db) {
        auto* cache = &engine->map;
        sqlite3* db = db_;
        auto it = cache->find(utf8);
        if (it != cache->end() && !it->second.busy) {
            entry_ = &it->second;
            sql_ = &it->first; // the cache's copy of the text, for messages
        } else {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, utf8.c_str(), int(utf8.size()), &st, nullptr) != SQLITE_OK)
                fail(db, utf8);
            if (it == cache->end()) {
                it = cache->emplace(utf8, Connection::Engine::Entry{}).first;
                entry_ = &it->second;
                sql_ = &it->first;
            } else {
                own_ = true;
                ownSql_ = utf8;
                sql_ = &ownSql_;
            }
            if (entry_) entry_->st = st;
            else st_ = st;
        }
        if (entry_) {
            entry_->busy = true;
            st_ = entry_->st;
        }
    }
    ~Stmt() {
        if (!st_) return;
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        if (own_) sqlite3_finalize(st_);
        if (entry_) entry_->busy = false;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return st_; }
    // A temporary list is kept by the statement; a named one must outlive its steps.
    void bind(std::vector<Value>&& params) {
        owned_ = std::move(params);
        bind(owned_);
    }
    void bind(const std::vector<Value>& params) {
        std::vector<const Value*> refs;
        refs.reserve(params.size());
        for (const Value& v : params) refs.push_back(&v);
        bind(refs);
    }
    // Values that outlive the statement's steps, bound where they stand.
    void bind(const std::vector<const Value*>& params) {
        int n = sqlite3_bind_parameter_count(st_);
        if (int(params.size()) < n) throw DbError("missing statement parameters (" + text::fromUtf8(*sql_) + ")");
        keep_.clear();
        // Room for every text to convert: no reallocation may move a bound text.
        std::size_t converted = 0;
        for (int i = 0; i < n; ++i)
            if (const std::string* gbk = StoredText::gbk(*params[std::size_t(i)]); gbk && !text::isAsciiOnly(*gbk))
                ++converted;
        keep_.reserve(converted);
        for (int i = 0; i < n; ++i) bindValue(db_, st_, i + 1, *params[std::size_t(i)], *sql_, keep_);
    }
    // SQLITE_ROW or SQLITE_DONE; anything else throws.
    int step() {
        int rc = sqlite3_step(st_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db_, *sql_);
        return rc;
    }

private:
    std::shared_ptr<Connection::Engine> engine_; // kept open while the statement runs
    sqlite3* db_;
    const std::string* sql_ = nullptr; // the statement's text (UTF-8)
    std::string ownSql_;               // its copy for a statement outside the cache
    sqlite3_stmt* st_ = nullptr;
    Connection::Engine::Entry* entry_ = nullptr;
    bool own_ = false;
    std::vector<std::string> keep_; // converted texts bound to the statement
    std::vector<Value> owned_;      // a temporary parameter list
};
} // namespace

namespace {
// The files open in this process, each with the engine its connections share. A second
// handle on a file the process has open would wait for the first one's write lock and
// fail: the system tables may live in the order database, and one order's transaction
// writes to both.
std::mutex& openEnginesLock() {
    static std::mutex m;
    return m;
}
std::map<FileKey, std::weak_ptr<Connection::Engine>>& openEngines() {
    static std::map<FileKey, std::weak_ptr<Connection::Engine>> engines;
    return engines;
}
} // namespace

Connection::Engine::~Engine() {
    for (auto& [k, e] : map) sqlite3_finalize(e.st);
    checkpoints.reset(); // before the last handle on the file closes (and checkpoints it)
    if (db) sqlite3_close_v2(db);
    std::lock_guard<std::mutex> lock(openEnginesLock());
    auto it = openEngines().find(key);
    if (it != openEngines().end() && it->second.expired()) openEngines().erase(it);
}

Connection::Connection() = default;
Connection::~Connection() { close(); }

// Setting the same string again keeps the connection and its cached statements; a different one
// closes it, and the next use opens the new file.
void Connection::setConnectionString(std::string s) {
    if (s != connectionString_) close();
    connectionString_ = std::move(s);
}

std::string Connection::fileName() const {
    // Keys of the string are case-insensitive; values run to the next ';'.
    std::string upper = text::upper(connectionString_);
    // The position is found in the upper-case copy but used on the original, so both must have the
    // same length.
    std::size_t p = upper.find("DATA SOURCE=");
    if (p == std::string::npos) return {};
    // Skips the 12 characters of the key. In "Provider=x;Data Source=C:\a.mdb;Mode=y" the key is
    // at 11, the value starts at 23 and the next semicolon is at 31, which leaves the 8 characters
    // C:\a.mdb.
    p += 12;
    std::size_t e = connectionString_.find(';', p);
    return text::trim(connectionString_.substr(p, e == std::string::npos ? std::string::npos : e - p));
}

// Gives the former setting back so that a caller can restore it. Connections already open follow
// the new one too.
BusyWait setBusyWait(BusyWait wait) {
    BusyWait old = std::move(busyWait());
    busyWait() = std::move(wait);
    return old;
}

BusyPump::BusyPump(std::function<void()> pump) : old_(setBusyWait({})) {
    setBusyWait({std::move(pump), old_.limit});
}

BusyPump::~BusyPump() { setBusyWait(std::move(old_)); }

void Connection::open() {
    if (engine_) return;
    std::string file = fileName();
    if (file.empty()) throw DbError("连接字符串中没有数据库文件"_gbk);
    std::string native = paths::toNative(file).string();
    struct stat st{};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw DbError("找不到数据库文件："_gbk + file);
    const FileKey key{st.st_dev, st.st_ino};
    {
        // A file open already: this connection joins its engine (and any transaction).
        std::lock_guard<std::mutex> lock(openEnginesLock());
        auto it = openEngines().find(key);
        if (it != openEngines().end())
            if (std::shared_ptr<Engine> open = it->second.lock()) {
                engine_ = std::move(open);
                return;
            }
    }
    sqlite3* db = nullptr;
    configureEngine();
    int rc = sqlite3_open_v2(native.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = sqliteError(db);
        sqlite3_close(db);
        throw DbError("无法打开数据库文件："_gbk + file + " (" + msg + ")");
    }
    sqlite3_busy_handler(db, onBusy, nullptr);
    sqlite3_extended_result_codes(db, 0);
    // Reading the schema tells a database from any other file.
    char* err = nullptr;
    rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = text::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        const int code = sqlite3_errcode(db);
        sqlite3_close(db);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw DbBusy(busyText(file));
        throw DbError("无法打开数据库文件："_gbk + file + " (" + msg + ")");
    }
    sqlite3_create_function(db, "date", 0, SQLITE_UTF8, nullptr, sqlDate, nullptr, nullptr);
    sqlite3_create_function(db, "now", 0, SQLITE_UTF8, nullptr, sqlNow, nullptr, nullptr);
    auto engine = std::make_shared<Engine>();
    engine->db = db;
    engine->key = key;
    engine->checkpoints = std::make_unique<Checkpoints>(native);
    sqlite3_wal_hook(db, Checkpoints::onCommit, engine->checkpoints.get());
    std::lock_guard<std::mutex> lock(openEnginesLock());
    openEngines()[key] = engine;
    engine_ = std::move(engine);
}

// The file stays open while another connection (or a statement or transaction still
// running) uses it.
void Connection::close() { engine_.reset(); }

bool Connection::connected() const { return engine_ != nullptr; }

std::shared_ptr<Connection::Engine> Connection::engine() const {
    if (!engine_) const_cast<Connection*>(this)->open();
    return engine_;
}

int Connection::execute(std::string_view sql, const std::vector<Value>& params) {
    const std::shared_ptr<Engine> e = engine();
    sqlite3* db = e->db;
    const std::vector<std::string> steps = e->translate(sql);
    // A statement that changes the schema makes the remembered table kinds stale.
    if (!steps.empty()) {
        std::string head = text::lower(steps[0].substr(0, 6));
        if (head == "create" || head == "drop v" || head == "drop t" || head == "alter ") e->schemaChanged();
    }
    // Several engine statements for one Jet statement run as one step.
    std::optional<Transaction> tx;
    if (steps.size() > 1) tx.emplace(*this);
    int changed = 0;
    for (const auto& s : steps) {
        Stmt st(e, s);
        st.bind(params);
        while (st.step() == SQLITE_ROW) {
        }
        changed += sqlite3_changes(db);
    }
    if (tx) tx->commit();
    return changed;
}

std::vector<std::string> Connection::tableNames() const {
    std::vector<std::string> out;
    Stmt st(engine(),
            "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%' ORDER BY name");
    while (st.step() == SQLITE_ROW) out.push_back(columnValue(st.get(), 0).asString());
    return out;
}

std::vector<std::string> Connection::indexNames(std::string_view table) const {
    std::vector<std::string> out;
    Stmt st(engine(),
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE ORDER BY name");
    st.bind({Value(std::string(table))});
    while (st.step() == SQLITE_ROW) out.push_back(columnValue(st.get(), 0).asString());
    return out;
}

long long Connection::lastInsertId() const { return engine_ ? sqlite3_last_insert_rowid(engine_->db) : 0; }

Connection::Transaction::Transaction(Connection& c) : e_(c.engine()) {
    sqlite3* db = e_->db;
    name_ = "sp" + std::to_string(e_->txDepth);
    std::string sql = e_->txDepth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT " + name_;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql);
    ++e_->txDepth;
}

void Connection::Transaction::commit() {
    if (done_) return;
    sqlite3* db = e_->db;
    std::string sql = e_->txDepth == 1 ? "COMMIT" : "RELEASE " + name_;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql);
    --e_->txDepth;
    done_ = true;
}

Connection::Transaction::~Transaction() {
    if (done_) return;
    std::string sql = e_->txDepth == 1 ? "ROLLBACK" : "ROLLBACK TO " + name_ + "; RELEASE " + name_;
    sqlite3_exec(e_->db, sql.c_str(), nullptr, nullptr, nullptr);
    --e_->txDepth;
}

// ---------------------------------------------------------------- Query

struct Query::Impl {
    // values follows the order of meta->names. rowid stays 0 for a result without row ids and for
    // a new record not yet posted.
    struct Row {
        long long rowid = 0;
        std::vector<Value> values;
    };

    std::vector<Value> params;
    std::string readSql;   // UTF-8, with the row id as the first column when writable
    std::string table;     // GBK; empty: read-only
    std::string tableUtf8;
    bool withRowid = false;

    bool metaKnown = false;
    std::shared_ptr<const QueryColumns> meta; // without the row id
    std::vector<int> backMap;                 // table column -> dataset column (or -1)
    std::vector<std::string> backNames;       // the table's columns as SQL identifiers
    // Per table column, what an insert that leaves it out gives it without a trigger or a
    // computation: the row id (an INTEGER PRIMARY KEY) or a constant default (no default is
    // null). Such columns need no read-back once their constant has been read.
    enum class Given : char { Unknown, RowId, Constant };
    std::vector<Given> backGiven;
    struct ReadBack {
        std::string sql;          // "-": nothing to read
        std::vector<int> into;    // the dataset column of each column read
        std::vector<Given> given; // of each column read
        std::vector<Value> constants; // once learned: the constant columns' values
        bool learned = false;
    };
    // A post's statements by the columns it writes (or, read back, the columns it set).
    std::shared_ptr<const QueryColumns> statementsFor; // held: its address is never another's
    std::unordered_map<std::vector<bool>, std::string> insertSql, updateSql;
    std::unordered_map<std::vector<bool>, ReadBack> readBack;
    std::shared_ptr<const QueryColumns> backMapFor;

    bool materialised = false;
    // The rows counted while they are not read: the statement's count, then the
    // dataset's own inserts and deletes.
    mutable std::optional<int> counted;
    std::vector<Row> rows;
    // Equal to rows.size() when the dataset is past its last row.
    int pos = 0;
    bool bof = true;
    std::optional<Row> window; // one row reached without reading the rest

    Row buffer; // the record being edited or appended
    std::vector<bool> changed;
    // The columns set since edit(), each as it held before its first set: a column set to
    // what it held is not written.
    std::vector<std::pair<std::size_t, Value>> before;
};

namespace {
// The dataset's parameters, one for each marker of its statement: a statement built
// around it adds its own markers after them.
std::vector<Value> statementParams(const Query::Impl& d) {
    const std::size_t n = std::size_t(d.meta->params);
    std::vector<Value> params(d.params.begin(), d.params.begin() + std::min(d.params.size(), n));
    params.resize(n);
    return params;
}

// Whether a column set to v still holds what it held (before): texts by their bytes,
// numbers by value (a column may hand back 5 for the 5.0 it was given), null as null.
bool sameStored(const Value& v, const Value& before) {
    using K = Value::Kind;
    if (v.kind() == K::Null || before.kind() == K::Null) return v.kind() == before.kind();
    if (v.kind() == K::Text || before.kind() == K::Text)
        return v.kind() == before.kind() && v.asString() == before.asString();
    if (v.kind() == K::Integer && before.kind() == K::Integer) return v.asInteger() == before.asInteger();
    return v.asFloat() == before.asFloat();
}
} // namespace

Query::Query(Connection* c) : d_(std::make_unique<Impl>()), conn_(c) {}
Query::~Query() = default;

// Closes first, so that rows and columns read through the old connection are not used with the new
// one.
void Query::setConnection(Connection* c) {
    close();
    conn_ = c;
}

void Query::setSql(std::string sql, std::vector<Value> params) {
    close();
    sql_ = std::move(sql);
    d_->params = std::move(params);
}

namespace {
// The text of a select statement with the table's row id as its first column.
std::string withRowidColumn(const std::string& utf8, const std::string& tableUtf8) {
    // p skips leading blanks and the 6 is the length of "select", with which the text must begin.
    // "SELECT name FROM t" becomes "SELECT "t".rowid AS __rowid__, name FROM t".
    std::size_t p = 0;
    while (p < utf8.size() && static_cast<unsigned char>(utf8[p]) <= 32) ++p;
    return utf8.substr(0, p + 6) + " " + quoteIdent(tableUtf8) + ".rowid AS __rowid__," + utf8.substr(p + 6);
}
} // namespace

void Query::open() {
    if (active()) return;
    if (!conn_) throw DbError("dataset has no connection");
    const std::shared_ptr<Connection::Engine> e = conn_->engine(); // opens the connection when it is closed
    Impl& d = *d_;
    auto planned = e->plans.find(sql_);
    if (planned != e->plans.end()) {
        const Connection::Engine::Plan& p = planned->second;
        d.table = p.table;
        d.tableUtf8 = p.tableUtf8;
        d.readSql = p.readSql;
        d.withRowid = p.withRowid;
        d.meta = p.meta;
    } else {
        openPlan();
    }
    d.metaKnown = true;
    d.materialised = false;
    d.rows.clear();
    d.window.reset();
    d.pos = 0;
    d.bof = true;
    state_ = State::Browse;
}

void Query::openPlan() {
    const std::shared_ptr<Connection::Engine> e = conn_->engine();
    Impl& d = *d_;
    const std::vector<std::string>& steps = e->translate(sql_);
    if (steps.size() != 1) throw DbError("not a query: " + sql_);
    d.table = e->baseTable(sql_);
    d.tableUtf8 = text::toUtf8(d.table);
    d.withRowid = false;
    if (!d.table.empty()) {
        auto known = e->tables.find(d.tableUtf8);
        if (known != e->tables.end()) {
            d.withRowid = known->second;
        } else {
            Stmt t(e, "SELECT type FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
            t.bind({Value(d.table)});
            d.withRowid = t.step() == SQLITE_ROW && columnValue(t.get(), 0).asString() == "table";
            e->tables[d.tableUtf8] = d.withRowid;
        }
        std::string lowerSql = text::lower(steps[0]);
        if (lowerSql.find("distinct") != std::string::npos || lowerSql.find("group by") != std::string::npos)
            d.withRowid = false;
    }
    if (!d.withRowid) d.table.clear();
    d.readSql = d.withRowid ? withRowidColumn(steps[0], d.tableUtf8) : steps[0];

    // Column names and kinds come from the prepared statement; no row is read yet.
    auto& known = e->columns[d.readSql];
    if (!known) {
        Stmt st(e, d.readSql);
        auto cols = std::make_shared<QueryColumns>();
        int first = d.withRowid ? 1 : 0;
        int n = sqlite3_column_count(st.get());
        cols->params = sqlite3_bind_parameter_count(st.get());
        for (int i = 1; i <= cols->params; ++i)
            if (sqlite3_bind_parameter_name(st.get(), i)) cols->numbered = true;
        for (int i = first; i < n; ++i) {
            std::string name = text::fromUtf8(sqlite3_column_name(st.get(), i));
            cols->index.emplace(foldName(name), int(cols->names.size()));
            cols->quoted.push_back(quoteIdent(sqlite3_column_name(st.get(), i)));
            cols->names.push_back(name);
            cols->kinds.push_back(kindOf(sqlite3_column_decltype(st.get(), i)));
        }
        known = std::move(cols);
    }
    d.meta = known;
    auto& plans = e->plans;
    if (plans.size() > 4096) plans.clear();
    plans[sql_] = Connection::Engine::Plan{d.table, d.tableUtf8, d.readSql, d.withRowid, d.meta};
}

void Query::close() {
    if (!d_) return;
    d_->materialised = false;
    d_->counted.reset();
    d_->rows.clear();
    d_->window.reset();
    d_->metaKnown = false;
    state_ = State::Inactive;
}

namespace {
void requireActive(const Query& q) {
    if (!q.active()) throw DbError("dataset is closed: " + q.sql());
}
} // namespace

// Reads every row of the statement (the snapshot the dataset then walks).
void Query::materialise() const {
    Impl& d = *d_;
    if (d.materialised) return;
    const std::shared_ptr<Connection::Engine> e = conn_->engine();
    Stmt st(e, d.readSql);
    st.bind(d.params);
    int first = d.withRowid ? 1 : 0;
    int n = int(d.meta->names.size());
    d.rows.clear();
    while (st.step() == SQLITE_ROW) {
        Query::Impl::Row r;
        r.rowid = d.withRowid ? sqlite3_column_int64(st.get(), 0) : 0;
        r.values.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) r.values.push_back(columnValue(st.get(), i + first));
        d.rows.push_back(std::move(r));
    }
    d.materialised = true;
    d.counted.reset();
    d.pos = 0;
    d.bof = true;
    if (d.window) {
        // Keep the row reached before: find it again, or keep it as an appended row.
        int found = -1;
        for (int i = 0; i < int(d.rows.size()); ++i)
            if (d.rows[std::size_t(i)].rowid == d.window->rowid) found = i;
        if (found < 0) {
            d.rows.push_back(*d.window);
            found = int(d.rows.size()) - 1;
        }
        d.pos = found;
        d.bof = false;
        d.window.reset();
    }
}

// The window is dropped before reading, so no time goes into finding its row again. Rows already
// in memory are kept, not read anew.
void Query::first() {
    requireActive(*this);
    d_->window.reset();
    materialise();
    d_->pos = 0;
    d_->bof = true;
}

// After a locate() the full read first puts pos on the located row, and the step is made from
// there. pos stops at rows.size(), which is the end position.
void Query::next() {
    requireActive(*this);
    materialise();
    if (d_->pos < int(d_->rows.size())) ++d_->pos;
    d_->bof = false;
}

void Query::prior() {
    requireActive(*this);
    materialise();
    // Set only by a step back from the first row, so a loop running backwards still sees row 0
    // before bof() turns true.
    if (d_->pos > 0) --d_->pos;
    else d_->bof = true;
}

void Query::last() {
    requireActive(*this);
    materialise();
    d_->pos = d_->rows.empty() ? 0 : int(d_->rows.size()) - 1;
    d_->bof = d_->rows.empty();
}

bool Query::eof() const {
    if (!active()) return true;
    // A window is a current record, so the question is answered without reading the whole result.
    if (d_->window) return false;
    materialise();
    return d_->pos >= int(d_->rows.size());
}

bool Query::bof() const {
    if (!active()) return true;
    if (d_->window) return false;
    materialise();
    return d_->bof || d_->rows.empty();
}

int Query::recordCount() const {
    if (!active()) return 0;
    Impl& d = *d_;
    if (!d.materialised && d.withRowid) {
        // Counted without reading the rows; a row reached before that the statement no
        // longer finds counts too, as it would be kept when the rows are read.
        if (!d.counted) {
            const Value window(d.window ? d.window->rowid : 0);
            std::vector<Value> params;
            std::string sql;
            if (!d.meta->numbered) {
                // The row's id is the first marker; the statement's plain ones are numbered on from it.
                sql = "SELECT count(*), coalesce(sum(__rowid__ = ?1), 0) FROM (" + d.readSql + ")";
                params = statementParams(d);
                params.insert(params.begin(), window);
            } else {
                // The row's id follows the statement's own markers.
                sql = "SELECT count(*), coalesce(sum(__rowid__ = w), 0) FROM (" + d.readSql + "), (SELECT ?" +
                      std::to_string(d.meta->params + 1) + " AS w)";
                params = statementParams(d);
                params.push_back(window);
            }
            Stmt st(conn_->engine(), sql);
            st.bind(params);
            if (st.step() != SQLITE_ROW) throw DbError("cannot count the rows: " + sql_);
            int n = sqlite3_column_int(st.get(), 0);
            if (d.window && sqlite3_column_int(st.get(), 1) == 0) ++n;
            d.counted = n;
        }
        return *d.counted;
    }
    materialise();
    return int(d.rows.size());
}

bool Query::locate(std::string_view field, const Value& value) {
    requireActive(*this);
    Impl& d = *d_;
    auto it = d.meta->find(field);
    if (it == d.meta->index.end()) throw DbError("field not found: " + std::string(field));
    int col = it->second;
    if (d.materialised) {
        for (int i = 0; i < int(d.rows.size()); ++i)
            if (d.rows[std::size_t(i)].values[std::size_t(col)] == value) {
                d.pos = i;
                d.bof = false;
                return true;
            }
        return false;
    }
    // Not read yet: ask the database for just that row.
    const std::shared_ptr<Connection::Engine> e = conn_->engine();
    const std::string& colName = d.meta->quoted[std::size_t(col)];
    const int nParams = d.meta->params;
    std::string sql = "SELECT * FROM (" + d.readSql + ") WHERE " + colName +
                      (value.isNull() ? " IS NULL" : " = ?" + std::to_string(nParams + 1)) + " LIMIT 1";
    Stmt st(e, sql);
    std::vector<Value> params = statementParams(d);
    if (!value.isNull()) params.push_back(value);
    st.bind(params);
    if (st.step() != SQLITE_ROW) return false;
    int first = d.withRowid ? 1 : 0;
    Impl::Row r;
    r.rowid = d.withRowid ? sqlite3_column_int64(st.get(), 0) : 0;
    r.values.reserve(d.meta->names.size());
    for (int i = 0; i < int(d.meta->names.size()); ++i) r.values.push_back(columnValue(st.get(), i + first));
    d.window = std::move(r);
    return true;
}

bool Query::standsOn(std::string_view field, const Value& value) const {
    const Impl& d = *d_;
    if (state_ != State::Browse || d.materialised || !d.window) return false;
    const int col = d.meta->column(field);
    return col >= 0 && d.window->values[std::size_t(col)] == value;
}

bool Query::hasField(std::string_view name) const {
    return d_->metaKnown && d_->meta->find(name) != d_->meta->index.end();
}

std::vector<std::string> Query::fieldNames() const { return d_->meta ? d_->meta->names : std::vector<std::string>{}; }

FieldKind Query::fieldKind(std::string_view name) const {
    if (!d_->meta) return FieldKind::Unknown;
    auto it = d_->meta->find(name);
    return it == d_->meta->index.end() ? FieldKind::Unknown : d_->meta->kinds[std::size_t(it->second)];
}

const Value& Query::field(std::string_view name) const {
    static const Value none;
    requireActive(*this);
    const Impl& d = *d_;
    const int found = d.meta->column(name);
    if (found < 0) throw DbError("field not found: " + std::string(name));
    std::size_t col = std::size_t(found);
    if (state_ == State::Edit || state_ == State::Insert) return d.buffer.values[col];
    if (d.window) return d.window->values[col];
    materialise();
    if (d.pos >= int(d.rows.size())) return none;
    return d.rows[std::size_t(d.pos)].values[col];
}

void Query::set(std::string_view name, Value value) {
    requireActive(*this);
    if (state_ != State::Edit && state_ != State::Insert)
        throw DbError("dataset not in edit or insert mode: " + sql_);
    Impl& d = *d_;
    const int found = d.meta->column(name);
    if (found < 0) throw DbError("field not found: " + std::string(name));
    std::size_t col = std::size_t(found);
    Value& stored = value;
    if (!stored.isNull()) {
        const Value& v = stored; // converted below into the column's kind where it differs
        switch (d.meta->kinds[col]) {
        case FieldKind::Text:
            if (v.kind() != Value::Kind::Text) stored = Value(v.asString());
            break;
        case FieldKind::Integer:
            if (v.kind() == Value::Kind::Text) {
                auto i = text::toInt(v.asString());
                if (!i) throw DbError("'" + v.asString() + "' is not a valid integer value for " + std::string(name));
                stored = Value(*i);
            } else if (v.kind() != Value::Kind::Integer) {
                stored = Value(v.asInteger());
            }
            break;
        case FieldKind::Float:
        case FieldKind::Currency: {
            double f;
            if (v.kind() == Value::Kind::Text) {
                auto x = text::toFloat(v.asString());
                if (!x) throw DbError("'" + v.asString() + "' is not a valid number for " + std::string(name));
                f = *x;
            } else {
                f = v.asFloat();
            }
            if (d.meta->kinds[col] == FieldKind::Currency) f = std::round(f * 10000.0) / 10000.0;
            else if (v.kind() == Value::Kind::Real) break; // as it is
            stored = Value(f);
            break;
        }
        case FieldKind::Boolean:
            stored = Value(v.asBoolean());
            break;
        case FieldKind::DateTime: {
            if (v.kind() != Value::Kind::Text)
                throw DbError("not a date for " + std::string(name));
            if (isCanonicalDateTime(StoredText::utf8(v) ? *StoredText::utf8(v) : *StoredText::gbk(v)))
                break; // already the text the date gives: stored as it is
            auto dt = text::DateTime::parse(v.asString());
            if (!dt) throw DbError("'" + v.asString() + "' is not a valid date and time for " + std::string(name));
            stored = Value(*dt);
            break;
        }
        case FieldKind::Unknown:
            break;
        }
    }
    if (state_ == State::Edit && !d.changed[col]) d.before.emplace_back(col, std::move(d.buffer.values[col]));
    d.buffer.values[col] = std::move(stored);
    d.changed[col] = true;
}

// A record still being edited is posted first, and if that fails no new one is begun. Whether the
// dataset can be written is not tested until post().
void Query::append() {
    requireActive(*this);
    if (state_ == State::Edit || state_ == State::Insert) post();
    Impl& d = *d_;
    d.buffer = Impl::Row{};
    d.buffer.values.assign(d.meta->names.size(), Value());
    d.changed.assign(d.meta->names.size(), false);
    // Set before the handler runs, because set() refuses to work in Browse. Defaults given there
    // are flagged as changed and go into the insert.
    state_ = State::Insert;
    if (onNewRecord) {
        try {
            onNewRecord(*this);
        } catch (...) {
            // The half-made record is given up, and the dataset is back on the row it stood on.
            state_ = State::Browse;
            throw;
        }
    }
}

void Query::edit() {
    requireActive(*this);
    if (state_ == State::Edit || state_ == State::Insert) return;
    Impl& d = *d_;
    if (d.table.empty()) throw DbError("dataset is read-only: " + sql_);
    if (!d.window) {
        materialise();
        if (d.pos >= int(d.rows.size())) throw DbError("no current record to edit: " + sql_);
        d.buffer = d.rows[std::size_t(d.pos)];
    } else {
        d.buffer = *d.window;
    }
    d.before.clear();
    d.changed.assign(d.meta->names.size(), false);
    state_ = State::Edit;
}

namespace {
// Whether a column's default (as the table's description gives it, upper case) is one
// literal: a number, a quoted text or blob, NULL, TRUE or FALSE.
bool isLiteral(std::string_view t) {
    if (t == "NULL" || t == "TRUE" || t == "FALSE") return true;
    if (t.size() >= 2 && t.back() == '\'') {
        std::string_view body = t;
        if (body.front() == 'X') body.remove_prefix(1);
        if (body.size() < 2 || body.front() != '\'') return false;
        body = body.substr(1, body.size() - 2);
        // A quote inside stands doubled.
        for (std::size_t i = 0; i < body.size(); ++i)
            if (body[i] == '\'' && (++i >= body.size() || body[i] != '\'')) return false;
        return true;
    }
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'E' || c == 'X' ||
              (c >= 'A' && c <= 'F') || ((c == '-' || c == '+') && t[i - 1] == 'E')))
            return false;
    }
    return true;
}

// Which of a table's columns (as `all` names them) an insert that leaves them out fills
// without running anything: the row id's own column and constant defaults. A table with a
// trigger may change any column as a row goes in, so none of its columns is known.
void learnGivenColumns(const std::shared_ptr<Connection::Engine>& e, const std::string& tableUtf8, sqlite3_stmt* all,
                       std::vector<Query::Impl::Given>& given) {
    using Given = Query::Impl::Given;
    const Value name(tableUtf8);
    {
        Stmt t(e, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
                  "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE");
        t.bind(std::vector<const Value*>{&name});
        if (t.step() == SQLITE_ROW) return;
    }
    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::unordered_map<std::string, Given> byName;
    int keys = 0;
    std::string keyName, keyType;
    Stmt x(e, "SELECT name, type, dflt_value, pk, hidden FROM pragma_table_xinfo(?1)");
    x.bind(std::vector<const Value*>{&name});
    while (x.step() == SQLITE_ROW) {
        const auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(x.get(), i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        const std::string col = upper(text(0));
        const bool noDefault = sqlite3_column_type(x.get(), 2) == SQLITE_NULL;
        const std::string dflt = upper(text(2));
        if (sqlite3_column_int(x.get(), 3) > 0) {
            ++keys;
            keyName = col;
            keyType = upper(text(1));
        }
        // A computed column, an expression or the clock is no constant.
        const bool constant = sqlite3_column_int(x.get(), 4) == 0 && (noDefault || isLiteral(dflt));
        byName[col] = constant ? Given::Constant : Given::Unknown;
    }
    if (keys == 1 && keyType == "INTEGER") byName[keyName] = Given::RowId; // checked on the first read
    for (std::size_t i = 0; i < given.size(); ++i) {
        auto it = byName.find(upper(sqlite3_column_name(all, int(i))));
        if (it != byName.end()) given[i] = it->second;
    }
}
} // namespace

namespace {
using EnginePtr = std::shared_ptr<Connection::Engine>;
using Written = std::vector<bool>; // by dataset column: whether the post writes it

// Statements are built once for each set of columns (of the dataset's columns): those
// built for another set are dropped.
void keepStatementsFor(Query::Impl& d) {
    if (d.statementsFor == d.meta) return;
    d.insertSql.clear();
    d.updateSql.clear();
    d.readBack.clear();
    d.statementsFor = d.meta;
}

// The columns a post writes, their values (in column order) added to params: on an insert
// each column set, on an update each one set to something other than what it held.
Written writtenColumns(Query::Impl& d, bool inserting, std::vector<const Value*>& params) {
    Written written(d.meta->names.size(), false);
    params.reserve(d.meta->names.size() + 1); // and the row id of an update
    if (!inserting) {
        // An edited column that holds what it held needs no writing.
        std::sort(d.before.begin(), d.before.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [i, was] : d.before) {
            if (sameStored(d.buffer.values[i], was)) continue;
            written[i] = true;
            params.push_back(&d.buffer.values[i]);
        }
        return written;
    }
    for (std::size_t i = 0; i < d.meta->names.size(); ++i) {
        if (!d.changed[i]) continue;
        written[i] = true;
        params.push_back(&d.buffer.values[i]);
    }
    return written;
}

// The written columns as SQL, each followed by after.
std::string columnList(const Query::Impl& d, const Written& written, const char* after) {
    std::string cols;
    for (std::size_t i = 0; i < written.size(); ++i)
        if (written[i]) cols += (cols.empty() ? "" : ",") + d.meta->quoted[i] + after;
    return cols;
}

// Inserts the record being appended with the written columns; the buffer takes the new
// row's id.
void insertRow(const EnginePtr& e, Query::Impl& d, const Written& written, const std::vector<const Value*>& params) {
    std::string& insert = d.insertSql[written];
    if (insert.empty()) {
        const std::string table = quoteIdent(d.tableUtf8);
        std::string marks;
        for (std::size_t k = 0; k < params.size(); ++k) marks += k ? ",?" : "?";
        insert = !params.empty()
                     ? "INSERT INTO " + table + " (" + columnList(d, written, "") + ") VALUES (" + marks + ")"
                     : "INSERT INTO " + table + " DEFAULT VALUES";
    }
    {
        Stmt st(e, insert);
        st.bind(params);
        st.step();
    }
    d.buffer.rowid = sqlite3_last_insert_rowid(e->db);
}

// Matches the table's columns to the dataset's (once for each set of dataset columns) and
// learns which of them an insert fills without running anything.
void matchTableColumns(const EnginePtr& e, Query::Impl& d) {
    if (d.backMapFor == d.meta) return;
    Stmt all(e, "SELECT * FROM " + quoteIdent(d.tableUtf8) + " WHERE 0");
    const int m = sqlite3_column_count(all.get());
    d.backMap.assign(std::size_t(m), -1);
    d.backNames.assign(std::size_t(m), std::string());
    d.backGiven.assign(std::size_t(m), Query::Impl::Given::Unknown);
    for (int i = 0; i < m; ++i) {
        auto it = d.meta->find(text::fromUtf8(sqlite3_column_name(all.get(), i)));
        if (it != d.meta->index.end()) d.backMap[std::size_t(i)] = it->second;
        d.backNames[std::size_t(i)] = quoteIdent(sqlite3_column_name(all.get(), i));
    }
    learnGivenColumns(e, d.tableUtf8, all.get(), d.backGiven);
    d.backMapFor = d.meta;
}

// The read-back of the dataset's columns an insert did not set (built once for each set
// of columns set).
Query::Impl::ReadBack& readBackPlan(Query::Impl& d) {
    Query::Impl::ReadBack& back = d.readBack[d.changed];
    if (!back.sql.empty()) return back;
    std::string wanted;
    for (std::size_t i = 0; i < d.backMap.size(); ++i) {
        const int j = d.backMap[i];
        if (j < 0 || d.changed[std::size_t(j)]) continue;
        wanted += (back.into.empty() ? "" : ",") + d.backNames[i];
        back.into.push_back(j);
        back.given.push_back(d.backGiven[i]);
    }
    back.sql = back.into.empty() ? "-" : "SELECT " + wanted + " FROM " + quoteIdent(d.tableUtf8) + " WHERE rowid = ?1";
    return back;
}

// Fills the columns an insert did not set as an earlier read showed them: the row id and
// the constant defaults.
void fillKnownDefaults(Query::Impl& d, const Query::Impl::ReadBack& back) {
    const Value rowid(d.buffer.rowid);
    for (std::size_t k = 0; k < back.into.size(); ++k)
        d.buffer.values[std::size_t(back.into[k])] =
            back.given[k] == Query::Impl::Given::RowId ? rowid : back.constants[k];
}

// Reads the columns an insert did not set from the new row. The first read shows the
// constants (with the column's conversion applied); a row id column that does not hold
// the row id, or any column the database computes, is read every time.
void readBack(const EnginePtr& e, Query::Impl& d, Query::Impl::ReadBack& back) {
    using Given = Query::Impl::Given;
    const Value rowid(d.buffer.rowid);
    Stmt st(e, back.sql);
    st.bind(std::vector<const Value*>{&rowid});
    if (st.step() != SQLITE_ROW) return;
    bool known = true;
    back.constants.assign(back.into.size(), Value());
    for (std::size_t k = 0; k < back.into.size(); ++k) {
        Value v = columnValue(st.get(), int(k));
        if (back.given[k] == Given::Unknown ||
            (back.given[k] == Given::RowId && !(v.kind() == Value::Kind::Integer && v.asInteger() == d.buffer.rowid)))
            known = false;
        if (back.given[k] == Given::Constant) back.constants[k] = v;
        d.buffer.values[std::size_t(back.into[k])] = std::move(v);
    }
    back.learned = known;
}

// The columns an insert did not set, as the database gave them: the row id and their
// defaults. (A read by the row id costs less than the insert returning the row; the
// table's columns are matched to the dataset's once.)
void fillInsertedRow(const EnginePtr& e, Query::Impl& d) {
    matchTableColumns(e, d);
    Query::Impl::ReadBack& back = readBackPlan(d);
    if (back.learned)
        fillKnownDefaults(d, back);
    else if (!back.into.empty())
        readBack(e, d, back);
}

// Writes the written columns of the record being edited to its row.
void updateRow(const EnginePtr& e, Query::Impl& d, const Written& written, std::vector<const Value*> params) {
    std::string& sql = d.updateSql[written];
    if (sql.empty())
        sql = "UPDATE " + quoteIdent(d.tableUtf8) + " SET " + columnList(d, written, "=?") + " WHERE rowid = ?";
    const Value rowid(d.buffer.rowid);
    params.push_back(&rowid);
    Stmt st(e, sql);
    st.bind(params);
    st.step();
}

// The posted record becomes the current row; the buffer is filled again by the next edit
// or append.
void keepPostedRecord(Query::Impl& d, bool inserted) {
    if (d.materialised) {
        if (inserted) {
            d.rows.push_back(std::move(d.buffer));
            d.pos = int(d.rows.size()) - 1;
        } else if (d.pos < int(d.rows.size())) {
            d.rows[std::size_t(d.pos)] = std::move(d.buffer);
        }
        d.bof = false;
    } else {
        if (inserted && d.counted) ++*d.counted;
        d.window = std::move(d.buffer);
    }
}
} // namespace

void Query::post() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    Impl& d = *d_;
    if (d.table.empty()) throw DbError("dataset is read-only: " + sql_);
    if (beforePost) beforePost(*this); // a failure leaves the record being edited

    const EnginePtr e = conn_->engine();
    const bool inserting = state_ == State::Insert;
    keepStatementsFor(d);
    std::vector<const Value*> params;
    const Written written = writtenColumns(d, inserting, params);
    if (inserting) {
        insertRow(e, d, written, params);
        fillInsertedRow(e, d);
    } else if (!params.empty()) {
        updateRow(e, d, written, std::move(params));
    }
    keepPostedRecord(d, inserting);
    state_ = State::Browse;
    if (afterPost) afterPost(*this);
}

// Changing the state is enough, since the buffer is a copy and the next edit() or append() fills
// it anew.
void Query::cancel() {
    if (state_ == State::Edit || state_ == State::Insert) state_ = State::Browse;
}

void Query::remove() {
    requireActive(*this);
    Impl& d = *d_;
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (d.table.empty()) throw DbError("dataset is read-only: " + sql_);
    state_ = State::Browse;
    long long rowid;
    if (d.window) {
        rowid = d.window->rowid;
    } else {
        materialise();
        if (d.pos >= int(d.rows.size())) throw DbError("no current record to delete: " + sql_);
        rowid = d.rows[std::size_t(d.pos)].rowid;
    }
    Stmt st(conn_->engine(), "DELETE FROM " + quoteIdent(d.tableUtf8) + " WHERE rowid = ?");
    st.bind({Value(rowid)});
    st.step();
    if (d.window) {
        d.window.reset();
        if (d.counted) --*d.counted;
    } else {
        d.rows.erase(d.rows.begin() + d.pos);
    }
}

// ---------------------------------------------------------------- createDatabase

void createDatabase(const std::filesystem::path& file, const std::vector<std::string>& statements) {
    const std::string name = text::fromUtf8(file.string());
    // Made here, owner-only from the first moment, and only when nothing is there yet.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError("无法创建数据库文件："_gbk + name + " (" + text::fromUtf8(std::strerror(errno)) + ")");
    ::close(fd);
    sqlite3* db = nullptr;
    std::string failed;
    auto run = [&](const std::string& utf8) {
        char* err = nullptr;
        if (sqlite3_exec(db, utf8.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
        failed = text::fromUtf8(err ? err : sqlite3_errmsg(db)) + " (" + text::fromUtf8(utf8) + ")";
        sqlite3_free(err);
        return false;
    };
    configureEngine();
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (!ok) failed = sqliteError(db);
    ok = ok && run("PRAGMA journal_mode=WAL") && run("BEGIN");
    for (std::size_t i = 0; ok && i < statements.size(); ++i)
        for (const std::string& step : sqliteDialect().translate(text::toUtf8(statements[i])))
            if (!(ok = run(step))) break;
    ok = ok && run("COMMIT");
    sqlite3_close_v2(db);
    if (!ok) {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(file.string() + suffix, ec);
        throw DbError("无法创建数据库文件："_gbk + name + " (" + failed + ")");
    }
}

} // namespace db
