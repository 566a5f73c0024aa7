#include "platform/db/jetsql.h"

#include <cctype>

namespace db::jet {
namespace {

// Bytes from 0x80 up count as word bytes, so a name in UTF-8 stays whole. The cast matters because
// isalnum is undefined for negative values.
bool isWordByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Length of the literal or quoted name starting at s[i] ('...', "...", [...]), or 0.
std::size_t quotedLen(std::string_view s, std::size_t i) {
    char open = s[i];
    char close = open == '[' ? ']' : open;
    if (open != '\'' && open != '"' && open != '[') return 0;
    std::size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == close) {
            // A doubled quote is part of the literal, so 'it''s' is one literal of 7 bytes; a ]
            // ends the name at once.
            if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j - i + 1;
        }
        ++j;
    }
    // An unclosed literal takes the rest of the text, so its contents are not scanned for
    // keywords.
    return s.size() - i;
}

// Whether the word w (lower case) starts at s[i] as a whole word.
bool wordAt(std::string_view s, std::size_t i, std::string_view w) {
    if (i + w.size() > s.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (lowerAscii(s[i + k]) != w[k]) return false;
    // Both neighbours are checked, so len is found neither in maxlen nor in length.
    if (i > 0 && isWordByte(s[i - 1])) return false;
    if (i + w.size() < s.size() && isWordByte(s[i + w.size()])) return false;
    return true;
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    return i;
}

std::string trimmed(std::string_view s) {
    std::size_t b = skipBlanks(s, 0), e = s.size();
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    while (e > b && s[e - 1] == ';') --e;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return std::string(s.substr(b, e - b));
}

// Index of the parenthesis closing the one at s[open], or npos.
std::size_t matchParen(std::string_view s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (std::size_t q = quotedLen(s, i)) {
            // The loop's own ++i adds the last step, so scanning resumes right behind the literal
            // and a parenthesis inside it is not counted.
            i += q - 1;
            continue;
        }
        if (s[i] == '(') ++depth;
        else if (s[i] == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// The first index from `from` on, outside literals and parentheses, where at(i) holds;
// npos when there is none.
template <typename At>
std::size_t findTopLevel(std::string_view s, std::size_t from, At at) {
    int depth = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (std::size_t q = quotedLen(s, i)) {
            i += q - 1;
            continue;
        }
        if (s[i] == '(') ++depth;
        else if (s[i] == ')') --depth;
        else if (depth == 0 && at(i)) return i;
    }
    return std::string_view::npos;
}

// Splits at commas outside parentheses and literals.
std::vector<std::string> splitTopLevel(std::string_view s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i; (i = findTopLevel(s, start, [&](std::size_t k) { return s[k] == ','; })) != s.npos;
         start = i + 1)
        parts.push_back(trimmed(s.substr(start, i - start)));
    // What follows the last comma is a part too, so an empty text gives one empty entry. "a
    // decimal(10,2), b int" gives two parts, as the inner comma lies in parentheses.
    parts.push_back(trimmed(s.substr(start)));
    return parts;
}

// Rewrites the parts of an expression or query outside literals.
std::string rewriteExpressions(std::string_view s) {
    // The output grows left to right and is not scanned again, so inserted text is not rewritten a
    // second time. A branch that matches moves i past what it replaced; anything else is copied
    // byte by byte.
    std::string out;
    out.reserve(s.size() + 16);
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t q = quotedLen(s, i)) {
            if (s[i] == '[') {
                out += '"';
                // A lone [ at the very end has length 1; the test keeps q - 2 from wrapping round.
                out.append(s.substr(i + 1, q >= 2 ? q - 2 : 0));
                out += '"';
            } else {
                out.append(s.substr(i, q));
            }
            i += q;
            continue;
        }
        if (wordAt(s, i, "isnull")) {
            std::size_t p = skipBlanks(s, i + 6);
            if (p < s.size() && s[p] == '(') {
                std::size_t close = matchParen(s, p);
                if (close != std::string_view::npos) {
                    // The loop jumps over the argument, so it is rewritten here by recursion:
                    // isnull(len(a)) becomes ((length(a)) IS NULL). The outer parentheses keep the
                    // test one operand within a larger condition.
                    out += "((" + rewriteExpressions(s.substr(p + 1, close - p - 1)) + ") IS NULL)";
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only a len followed by a parenthesis is the function; a column of that name is copied
        // unchanged.
        if (wordAt(s, i, "len") && skipBlanks(s, i + 3) < s.size() && s[skipBlanks(s, i + 3)] == '(') {
            out += "length";
            i += 3;
            continue;
        }
        if (s[i] == '&') {
            out += "||";
            ++i;
            continue;
        }
        if (wordAt(s, i, "true")) {
            // The same number Value(bool) holds for true, so x=true finds rows stored through it.
            out += "-1";
            i += 4;
            continue;
        }
        if (wordAt(s, i, "false")) {
            out += "0";
            i += 5;
            continue;
        }
        if (wordAt(s, i, "identity")) {
            // "int IDENTITY(1,1) PRIMARY KEY CLUSTERED": SQLite's auto-numbered key.
            std::size_t p = skipBlanks(s, i + 8);
            std::size_t end = p;
            if (p < s.size() && s[p] == '(') {
                std::size_t close = matchParen(s, p);
                // The seed and step are dropped along with their parentheses.
                end = close == std::string_view::npos ? s.size() : close + 1;
            }
            std::size_t k = skipBlanks(s, end);
            // These words are swallowed when they follow, because the replacement brings its own
            // PRIMARY KEY and the column must not state it twice.
            if (wordAt(s, k, "primary")) {
                k = skipBlanks(s, k + 7);
                if (wordAt(s, k, "key")) end = k + 3;
                k = skipBlanks(s, end);
                if (wordAt(s, k, "clustered")) end = k + 9;
            }
            // Drop the "int" written before it.
            while (!out.empty() && static_cast<unsigned char>(out.back()) <= 32) out.pop_back();
            // SQLite accepts AUTOINCREMENT only on a column typed INTEGER, so the old type word is
            // taken back out of the output. The byte before it is checked too, so a name such as
            // point keeps its ending. "id int IDENTITY(1,1) PRIMARY KEY CLUSTERED" ends as "id
            // INTEGER PRIMARY KEY AUTOINCREMENT".
            for (std::string_view t : {"integer", "int", "long", "counter"}) {
                if (out.size() >= t.size()) {
                    std::string tail = out.substr(out.size() - t.size());
                    for (char& c : tail) c = lowerAscii(c);
                    if (tail == t && (out.size() == t.size() || !isWordByte(out[out.size() - t.size() - 1]))) {
                        out.erase(out.size() - t.size());
                        break;
                    }
                }
            }
            while (!out.empty() && static_cast<unsigned char>(out.back()) <= 32) out.pop_back();
            out += " INTEGER PRIMARY KEY AUTOINCREMENT";
            i = end;
            continue;
        }
        out += s[i];
        ++i;
    }
    return out;
}

// Jet's type names whose SQLite declarations would lose their meaning: texts that
// SQLite would give numeric affinity (a text "000123" would be stored as 123). The other
// Jet names keep theirs (char, varchar and text are texts to SQLite too; money stays the
// dataset's currency, datetime its date text).
const std::pair<std::string_view, std::string_view> jetTypes[] = {
    {"memo", "TEXT"}, {"note", "TEXT"}, {"string", "TEXT"}, {"alphanumeric", "TEXT"},
};

// One column definition ("name type ...") with its type name as SQLite should read it;
// anything else (a table constraint) as it stands.
std::string columnDefinition(std::string_view def) {
    std::size_t i = skipBlanks(def, 0);
    for (std::string_view w : {"primary", "constraint", "unique", "foreign", "check"})
        if (wordAt(def, i, w)) return std::string(def);
    if (std::size_t q = i < def.size() ? quotedLen(def, i) : 0) i += q;
    else
        while (i < def.size() && isWordByte(def[i])) ++i;
    const std::size_t type = skipBlanks(def, i);
    for (const auto& [jet, sqlite] : jetTypes)
        if (wordAt(def, type, jet))
            return std::string(def.substr(0, type)) + std::string(sqlite) + std::string(def.substr(type + jet.size()));
    return std::string(def);
}

// "CREATE TABLE T(definitions)" with each column's type as columnDefinition gives it.
std::string createTable(const std::string& sql) {
    std::size_t open = sql.find('(');
    if (open == std::string::npos) return sql;
    std::size_t close = matchParen(sql, open);
    if (close == std::string::npos) return sql;
    std::string out = sql.substr(0, open + 1);
    std::string_view list = std::string_view(sql).substr(open + 1, close - open - 1);
    std::size_t start = 0;
    for (std::size_t k; (k = findTopLevel(list, start, [&](std::size_t j) { return list[j] == ','; })) != list.npos;
         start = k + 1)
        out += columnDefinition(list.substr(start, k - start)) + ",";
    return out + columnDefinition(list.substr(start)) + sql.substr(close);
}

// "select top N rest" as "select rest LIMIT N".
std::string rewriteTop(const std::string& s) {
    std::size_t i = skipBlanks(s, 0);
    if (!wordAt(s, i, "select")) return s;
    std::size_t p = skipBlanks(s, i + 6);
    if (wordAt(s, p, "distinct")) p = skipBlanks(s, p + 8);
    if (!wordAt(s, p, "top")) return s;
    std::size_t n = skipBlanks(s, p + 3);
    std::size_t e = n;
    while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
    // Without a number, top is an ordinary name and the statement stays as it is.
    if (e == n) return s;
    // For "select top 5 * from T", p is 7, n is 11 and e is 12, which gives "select * from T LIMIT
    // 5". The limit goes last because SQLite wants it behind any ORDER BY.
    return s.substr(0, p) + s.substr(skipBlanks(s, e)) + " LIMIT " + s.substr(n, e - n);
}

// "(A) UNION (B)" as "A UNION B": SQLite takes no parentheses around compound members.
std::string flattenUnion(const std::string& q) {
    // Trimming first brings an opening parenthesis to index 0, where the next test looks for it.
    std::string s = trimmed(q);
    if (s.empty() || s[0] != '(') return s;
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        i = skipBlanks(s, i);
        if (i >= s.size()) break;
        if (s[i] == '(') {
            std::size_t close = matchParen(s, i);
            if (close == std::string::npos) return s;
            out += s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            std::size_t next = s.find('(', i);
            std::string between = s.substr(i, next == std::string::npos ? std::string::npos : next - i);
            // The added blanks keep UNION apart from the members, whose parentheses no longer
            // separate them.
            out += " " + trimmed(between) + " ";
            if (next == std::string::npos) break;
            i = next;
        }
    }
    return out;
}

} // namespace

std::vector<std::string> toSqlite(std::string_view sqlIn) {
    std::string sql = trimmed(sqlIn);
    std::size_t i = 0;
    if (wordAt(sql, i, "create")) {
        std::size_t p = skipBlanks(sql, 6);
        if (wordAt(sql, p, "proc") || wordAt(sql, p, "procedure") || wordAt(sql, p, "view")) {
            std::size_t nameStart = skipBlanks(sql, sql.find_first_of(" \t\r\n", p));
            std::size_t nameEnd = nameStart;
            while (nameEnd < sql.size() && isWordByte(sql[nameEnd])) ++nameEnd;
            std::size_t as = skipBlanks(sql, nameEnd);
            if (wordAt(sql, as, "as")) {
                std::string query = flattenUnion(rewriteExpressions(sql.substr(as + 2)));
                return {"CREATE VIEW " + sql.substr(nameStart, nameEnd - nameStart) + " AS " + query};
            }
        }
    }
    if (wordAt(sql, i, "drop")) {
        std::size_t p = skipBlanks(sql, 4);
        if (wordAt(sql, p, "proc") || wordAt(sql, p, "procedure")) {
            std::size_t nameStart = skipBlanks(sql, sql.find_first_of(" \t\r\n", p));
            return {"DROP VIEW " + sql.substr(nameStart)};
        }
    }
    if (wordAt(sql, i, "alter")) {
        std::size_t p = skipBlanks(sql, 5);
        if (wordAt(sql, p, "table")) {
            std::size_t nameStart = skipBlanks(sql, p + 5);
            std::size_t nameEnd = nameStart;
            while (nameEnd < sql.size() && (isWordByte(sql[nameEnd]) || sql[nameEnd] == '"')) ++nameEnd;
            std::size_t add = skipBlanks(sql, nameEnd);
            if (wordAt(sql, add, "add")) {
                std::size_t listStart = skipBlanks(sql, add + 3);
                if (wordAt(sql, listStart, "column")) listStart = skipBlanks(sql, listStart + 6);
                std::string table = sql.substr(nameStart, nameEnd - nameStart);
                std::vector<std::string> out;
                for (const auto& entry : splitTopLevel(sql.substr(listStart)))
                    if (!entry.empty())
                        out.push_back("ALTER TABLE " + table + " ADD COLUMN " + rewriteExpressions(columnDefinition(entry)));
                return out;
            }
        }
    }
    if (wordAt(sql, i, "create")) {
        std::size_t p = skipBlanks(sql, 6);
        if (wordAt(sql, p, "table")) return {rewriteExpressions(createTable(sql))};
    }
    return {rewriteTop(rewriteExpressions(sql))};
}

std::string baseTable(std::string_view sqlIn) {
    std::string s = trimmed(sqlIn);
    std::size_t i = skipBlanks(s, 0);
    if (!wordAt(s, i, "select")) return {};
    std::size_t from = findTopLevel(s, i, [&](std::size_t k) { return wordAt(s, k, "from"); });
    if (from == std::string::npos) return {};
    std::size_t n = skipBlanks(s, from + 4);
    std::size_t e = n;
    while (e < s.size() && isWordByte(s[e])) ++e;
    if (e == n) return {};
    std::string table = s.substr(n, e - n);
    // Anything that joins a second source before the conditions, or a union anywhere,
    // makes the dataset read-only.
    std::size_t joined = findTopLevel(s, e, [&](std::size_t k) {
        return s[k] == ',' || wordAt(s, k, "join") || wordAt(s, k, "where") || wordAt(s, k, "order") ||
               wordAt(s, k, "group");
    });
    if (joined != std::string::npos && (s[joined] == ',' || wordAt(s, joined, "join"))) return {};
    if (findTopLevel(s, e, [&](std::size_t k) { return wordAt(s, k, "union"); }) != std::string::npos) return {};
    return table;
}

} // namespace db::jet

namespace db {

namespace {
class SqliteDialect : public Dialect {
public:
    std::vector<std::string> translate(std::string_view jetSql) const override { return jet::toSqlite(jetSql); }
};
} // namespace

const Dialect& sqliteDialect() {
    // Created on first use and shared by all callers, which works because the dialect has no
    // state.
    static const SqliteDialect d;
    return d;
}

} // namespace db
