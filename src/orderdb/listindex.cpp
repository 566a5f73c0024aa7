/*
 * Maps each entry of the comma lists in one column to its row's id; values without a comma are not
 * read, and a repeated entry keeps the last row.
 */
#include "listindex.h"

#include "platform/db/db.h"
#include "platform/text/text.h"

namespace orderdb {

ListIndex readListIndex(db::Connection& c, std::string_view table, std::string_view column) {
    ListIndex index;
    db::Query q(&c);
    const std::string col(column);
    q.setSql("select id, " + col + " from " + std::string(table) + " where " + col + " like '%,%'");
    q.open();
    for (q.first(); !q.eof(); q.next())
        for (const std::string& entry : text::split(q.str(col), ',')) index.insert_or_assign(entry, q.integer("id"));
    return index;
}

} // namespace orderdb
