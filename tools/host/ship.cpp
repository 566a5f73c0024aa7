/*
 * Reads the newest unprinted rows of the host's database into memory, then sends their orders to
 * the shipping window one text at a time, and marks a row printed once its whole order list has
 * been answered. A call of hand returns only on an answer and throws otherwise, so an exception
 * leaves shipOrders before the row in progress is updated.
 */
#include "ship.h"

#include "platform/db/db.h"
#include "platform/text/text.h"
#include "platform/win/copydata.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>
#include <stdexcept>

namespace hostsim {

namespace {
const std::string RS = "\x1e";

// Pads with zeros but never cuts: prefix "W" and id 42 give "W00000042", while a nine-digit id
// keeps its nine digits.
std::string waybillOf(const std::string& prefix, long long id) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%08lld", id);
    return prefix + digits;
}

// One text to the window: waits for the window to appear, as long as the time-out.
void hand(const ShipOptions& o, const std::string& text) {
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + o.timeoutMs;
    for (;;) {
        const win::SendResult r = win::sendText(o.caption, text, o.timeoutMs);
        if (r.status == win::SendStatus::answered) return;
        // Only a missing window is tried again; one that is there but does not answer ends the
        // wait at once.
        if (r.status != win::SendStatus::noWindow || QDateTime::currentMSecsSinceEpoch() > deadline)
            throw std::runtime_error(r.status == win::SendStatus::noWindow ? "no window " + o.caption
                                                                            : "the window " + o.caption + " did not answer");
        QThread::msleep(100);
    }
}
} // namespace

std::string shipSmsText(const std::string& orderNumber, const std::string& courier, const std::string& waybill) {
    return "您的订单"_gbk + orderNumber + "已由"_gbk + courier + "发出，运单号"_gbk + waybill;
}

std::vector<Handed> shipOrders(const std::filesystem::path& folder, const ShipOptions& o) {
    db::Connection c;
    c.setConnectionString("Data Source=" + text::fromUtf8(folder.string()) + "/mydatabase.mdb");
    c.open();
    db::Query q(&c);
    q.setSql("select id, 物流订单号, 手机 from shou where 是否打印=0 and 物流订单号<>'' order by id desc"_gbk);
    q.open();
    struct Row {
        long long id;
        std::string orders, mobile;
    };
    std::vector<Row> rows;
    for (q.first(); !q.eof() && int(rows.size()) < o.limit; q.next())
        rows.push_back({q.integer("id"), q.str("物流订单号"_gbk), q.str("手机"_gbk)});
    // The rows are in memory by now, so the query is closed before the loop below updates the same
    // table.
    q.close();

    std::vector<Handed> handed;
    for (const Row& r : rows) {
        const std::string waybill = waybillOf(o.waybillPrefix, r.id);
        for (const std::string& order : text::split(r.orders, ',')) {
            // A list such as "1001,,1002" yields an empty piece, which is no order.
            if (order.empty()) continue;
            hand(o, order + "," + o.courier + "," + waybill + ",," + r.mobile + RS + "发货通知"_gbk + RS +
                        shipSmsText(order, o.courier, waybill) + ",");
            handed.push_back({order, waybill});
        }
        c.execute("update shou set 快件号=?, 快件类型=?, 是否打印=? where id=?"_gbk, {waybill, o.courier, true, r.id});
    }
    return handed;
}

} // namespace hostsim
