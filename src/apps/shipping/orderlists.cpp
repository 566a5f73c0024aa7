#include "orderlists.h"

#include "couriers.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <exception>
#include <sstream>

namespace shipping {

std::optional<ShipRequest> parseShipRequest(std::string_view text) {
    if (text.find(',') == std::string_view::npos) return std::nullopt;
    ShipRequest r;
    std::string rest(text);
    int n = 0;
    // A turn consumes one field ended by a comma, so text after the last comma is not taken as a
    // field. "A1,B2,77," sets the first three fields and leaves the rest empty.
    while (rest.find(',') != std::string::npos) {
        ++n;
        std::size_t comma = rest.find(',');
        std::string field = rest.substr(0, comma);
        switch (n) {
        case 1: r.orderNumber = field; break;
        case 2: r.courierText = field; break;
        case 3: r.trackingNumber = field; break;
        case 4: r.rec.reservedField = field; break;
        // The fifth field reads all of rest, not just field, because the message text may itself
        // hold commas. With RS for the separator 0x1E, "138 RS Hi RS a,b," (without those blanks)
        // gives phone "138", subject "Hi" and text "a,b"; one closing comma is dropped. The loop
        // then runs on through default, which stores nothing.
        case 5: {
            auto lessComma = [](std::string s) {
                if (!s.empty() && s.back() == ',') s.pop_back();
                return s;
            };
            r.rec.SmsPacket = lessComma(rest);
            std::size_t rs = rest.find('\x1e');
            r.rec.phoneNumbers = rs == std::string::npos ? std::string() : rest.substr(0, rs);
            std::string after = rs == std::string::npos ? rest : rest.substr(rs + 1);
            // With a single separator the subject stays empty and the remainder is the text; with
            // none, the whole rest is the text.
            std::size_t rs2 = after.find('\x1e');
            r.rec.smsSubject = rs2 == std::string::npos ? std::string() : after.substr(0, rs2);
            r.rec.smsText = lessComma(rs2 == std::string::npos ? after : after.substr(rs2 + 1));
            break;
        }
        default: break;
        }
        rest.erase(0, comma + 1);
    }
    return r;
}

std::uint64_t OrderLists::enqueue(const ShipRequest& r) {
    OrderEntry e;
    e.id = nextId_++;
    e.orderNumber = r.orderNumber;
    e.courierName = getkdlx(r.courierText);
    e.trackingNumber = r.trackingNumber;
    e.rec = r.rec;
    queue().push_back(std::move(e));
    return queue().back().id;
}

void OrderLists::append(ListKind k, OrderEntry e) {
    // Zero marks an entry without an id, which works because nextId_ starts at 1. An entry that
    // moves here from another list keeps the id it had.
    if (e.id == 0) e.id = nextId_++;
    list(k).push_back(std::move(e));
}

int OrderLists::requeueFailed(const std::vector<int>& rows) {
    auto& failed = list(ListKind::failed);
    // No rows given means all flags start true. Otherwise rows outside the list are ignored, and a
    // duplicate only sets the same flag again, so an entry cannot move twice.
    std::vector<bool> take(failed.size(), rows.empty());
    for (int r : rows)
        if (r >= 0 && std::size_t(r) < failed.size()) take[std::size_t(r)] = true;
    int moved = 0;
    // Rebuilding the list instead of erasing in place keeps the row numbers valid during the loop.
    // With A, B, C failed and rows {1}, B joins the queue and A, C remain in order.
    std::vector<OrderEntry> keep;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (!take[i]) {
            keep.push_back(std::move(failed[i]));
            continue;
        }
        OrderEntry e = std::move(failed[i]);
        e.status.clear();
        e.id = nextId_++; // a new turn in the queue
        queue().push_back(std::move(e));
        ++moved;
    }
    failed = std::move(keep);
    return moved;
}

void OrderLists::remove(ListKind k, int row) {
    auto& l = list(k);
    if (row >= 0 && std::size_t(row) < l.size()) l.erase(l.begin() + row);
}

OrderEntry* OrderLists::find(ListKind k, std::uint64_t id) {
    for (OrderEntry& e : list(k))
        if (e.id == id) return &e;
    return nullptr;
}

bool OrderLists::removeId(ListKind k, std::uint64_t id) {
    auto& l = list(k);
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i].id == id) {
            l.erase(l.begin() + std::ptrdiff_t(i));
            return true;
        }
    return false;
}

std::string OrderLists::tabName(ListKind k) {
    switch (k) {
    case ListKind::queue: return "发货中的订单"_gbk;
    case ListKind::failed: return "发货失败的订单"_gbk;
    case ListKind::shipped: return "发货成功的订单"_gbk;
    }
    return {};
}

std::string OrderLists::tabCaption(ListKind k, bool withCount) const {
    if (!withCount) return tabName(k);
    return tabName(k) + "(" + std::to_string(list(k).size()) + ")";
}

namespace {
// Version 1 (written only over a restart) lacks the entries' SMS mark.
constexpr std::string_view savedHeaderV1 = "pelvaro-lists 1";
constexpr std::string_view savedHeader = "pelvaro-lists 2";
constexpr std::string_view restartLine = "restart";
constexpr std::string_view smsMark = "sms";
} // namespace

// One line per entry: list number, then the texts in hex, separated by blanks, then
// "sms" for a shipped order whose SMS is still to be handed over ("-" otherwise).
std::string OrderLists::save(bool restarting) const {
    std::string out(savedHeader);
    out += '\n';
    if (restarting) {
        out += restartLine;
        out += '\n';
    }
    for (int k = 0; k < 3; ++k)
        for (const OrderEntry& e : lists_[k]) {
            out += std::to_string(k);
            for (const std::string* f : {&e.orderNumber, &e.courierName, &e.trackingNumber, &e.status, &e.rec.reservedField,
                                         &e.rec.phoneNumbers, &e.rec.SmsPacket, &e.rec.smsSubject, &e.rec.smsText})
                out += ' ' + (f->empty() ? std::string("-") : text::toHex(*f));
            out += ' ';
            out += e.smsPending ? smsMark : "-";
            out += '\n';
        }
    return out;
}

bool OrderLists::load(std::string_view saved, bool* restarting) {
    std::istringstream in{std::string(saved)};
    std::string line;
    if (!std::getline(in, line) || (line != savedHeader && line != savedHeaderV1)) return false;
    const std::size_t fields = line == savedHeader ? 11 : 10;
    bool restart = line == savedHeaderV1; // version 1 was written only over a restart
    std::vector<OrderEntry> read[3];
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line == restartLine) {
            restart = true;
            continue;
        }
        std::vector<std::string> parts = text::split(line, ' ');
        if (parts.size() != fields || parts[0].size() != 1 || parts[0][0] < '0' || parts[0][0] > '2') return false;
        std::vector<std::string> f;
        for (std::size_t i = 1; i < 10; ++i) {
            if (parts[i] == "-") {
                f.emplace_back();
                continue;
            }
            auto v = text::fromHex(parts[i]);
            if (!v) return false;
            f.push_back(*v);
        }
        OrderEntry e;
        e.id = nextId_++;
        e.orderNumber = f[0];
        e.courierName = f[1];
        e.trackingNumber = f[2];
        e.status = f[3];
        e.rec = {f[4], f[5], f[6], f[7], f[8]};
        e.smsPending = fields == 11 && parts[10] == smsMark;
        read[parts[0][0] - '0'].push_back(std::move(e));
    }
    if (restarting) *restarting = restart;
    for (int k = 0; k < 3; ++k)
        for (OrderEntry& e : read[k]) lists_[k].push_back(std::move(e));
    return true;
}

bool saveListsFile(const OrderLists& lists, const std::string& path, bool restarting) {
    return saveListsText(lists.save(restarting), path);
}

bool saveListsText(const std::string& saved, const std::string& path) {
    try {
        paths::writeOwnerOnlyFile(path, saved);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool readListsFile(OrderLists& lists, const std::string& path, bool* restarting) {
    if (!paths::fileExists(path)) return false;
    try {
        return lists.load(paths::readFile(path), restarting);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace shipping
