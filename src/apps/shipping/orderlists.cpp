/*
 * Turns the host's request text into queue entries and keeps them in the queue, failed and shipped
 * lists. A request runs through parseShipRequest and then enqueue; later an entry changes lists
 * through append, remove and requeueFailed. All entries draw their ids from the one counter
 * nextId_, which loading also advances, so ids do not survive a restart. save and load are the
 * text form of the lists, and saveListsFile and takeListsFile carry that text through a file.
 */
#include "orderlists.h"

#include "couriers.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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
std::string hex(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}
std::optional<std::string> unhex(std::string_view s) {
    if (s.size() % 2) return std::nullopt;
    // Accepts only the capitals that hex() writes; a lower-case digit makes the whole text
    // invalid.
    auto v = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int a = v(s[i]), b = v(s[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        out.push_back(char(a * 16 + b));
    }
    return out;
}
constexpr std::string_view savedHeader = "pelvaro-lists 1";
} // namespace

// One line per entry: list number, then the texts in hex, separated by blanks.
std::string OrderLists::save() const {
    std::string out(savedHeader);
    out += '\n';
    for (int k = 0; k < 3; ++k)
        for (const OrderEntry& e : lists_[k]) {
            out += std::to_string(k);
            // This order is the file format: load() reads the same nine texts back by position.
            // Hex keeps blanks and line breaks inside a text from splitting the line, and "-",
            // which hex never produces, stands for an empty text.
            for (const std::string* f : {&e.orderNumber, &e.courierName, &e.trackingNumber, &e.status, &e.rec.reservedField,
                                         &e.rec.phoneNumbers, &e.rec.SmsPacket, &e.rec.smsSubject, &e.rec.smsText})
                out += ' ' + (f->empty() ? std::string("-") : hex(*f));
            out += '\n';
        }
    return out;
}

bool OrderLists::load(std::string_view saved) {
    std::istringstream in{std::string(saved)};
    std::string line;
    if (!std::getline(in, line) || line != savedHeader) return false;
    // Entries gather here first, so a bad line further down returns false with the lists
    // unchanged; only nextId_ may have advanced.
    std::vector<OrderEntry> read[3];
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> parts = text::split(line, ' ');
        // Ten parts are the list number 0 to 2 plus the nine texts.
        if (parts.size() != 10 || parts[0].size() != 1 || parts[0][0] < '0' || parts[0][0] > '2') return false;
        std::vector<std::string> f;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "-") {
                f.emplace_back();
                continue;
            }
            auto v = unhex(parts[i]);
            if (!v) return false;
            f.push_back(*v);
        }
        OrderEntry e;
        e.id = nextId_++;
        e.orderNumber = f[0];
        e.courierName = f[1];
        e.trackingNumber = f[2];
        e.status = f[3];
        // Filled by position, so the order must follow the member order of OrderRecord.
        e.rec = {f[4], f[5], f[6], f[7], f[8]};
        read[parts[0][0] - '0'].push_back(std::move(e));
    }
    // Loaded entries go behind those already present; nothing is replaced.
    for (int k = 0; k < 3; ++k)
        for (OrderEntry& e : read[k]) lists_[k].push_back(std::move(e));
    // An order that was being shipped goes back to waiting.
    for (OrderEntry& e : queue()) e.status.clear();
    return true;
}

bool saveListsFile(const OrderLists& lists, const std::string& path) {
    // The temporary file lies beside the target, because rename() replaces a file in one step only
    // within the same file system.
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string data = lists.save();
    std::size_t done = 0;
    while (done < data.size()) {
        // write() may take only part of the data, so the loop goes on from done.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += std::size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    bool ok = ::fsync(fd) == 0;
    // close() stands left of && so that it runs even when fsync() failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool takeListsFile(OrderLists& lists, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    // The file is removed only after a successful load; rejected content stays on disk.
    if (!lists.load(ss.str())) return false;
    std::remove(path.c_str());
    return true;
}

} // namespace shipping
