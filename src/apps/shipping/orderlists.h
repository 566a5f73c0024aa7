// The shipping program's three lists (the queue, the failed and the shipped orders),
// the order record each entry owns, the intake of the host's ship requests, and the
// file that keeps the lists from one run of the program to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shipping {

// What the host hands over beyond the list's columns.
struct OrderRecord {
    std::string reservedField;
    std::string phoneNumbers;
    std::string SmsPacket;
    std::string smsSubject;
    std::string smsText;
};

struct OrderEntry {
    std::uint64_t id = 0; // this entry's identity while the program runs
    std::string orderNumber;
    std::string courierName;
    std::string trackingNumber;
    std::string status; // queue: empty or "正在发货..."; other lists: the result
    OrderRecord rec;
    bool smsPending = false; // shipped, and its SMS is still to be handed to the SMS client
};

// A text received from another program: an activation (no ",") or a ship request.
struct ShipRequest {
    std::string orderNumber, courierText, trackingNumber;
    OrderRecord rec;
};
// Empty for an activation request.
std::optional<ShipRequest> parseShipRequest(std::string_view text);

enum class ListKind { queue = 0, failed = 1, shipped = 2 };

class OrderLists {
public:
    std::vector<OrderEntry>& list(ListKind k) { return lists_[int(k)]; }
    const std::vector<OrderEntry>& list(ListKind k) const { return lists_[int(k)]; }
    std::vector<OrderEntry>& queue() { return list(ListKind::queue); }
    const std::vector<OrderEntry>& queue() const { return list(ListKind::queue); }
    const OrderEntry* head() const { return queue().empty() ? nullptr : &queue().front(); }
    OrderEntry* head() { return queue().empty() ? nullptr : &queue().front(); }

    // Appends a new order to the queue (courier name from its courier text); its id.
    std::uint64_t enqueue(const ShipRequest& r);
    // Appends an entry to a list, giving it a new id when it has none.
    void append(ListKind k, OrderEntry e);
    // Moves the failed entries at the given positions (all when empty) back to the end
    // of the queue, with an empty status. Returns how many moved.
    int requeueFailed(const std::vector<int>& rows);
    void remove(ListKind k, int row);
    // Removes the entry with this id; false when it is not in the list (any more).
    bool removeId(ListKind k, std::uint64_t id);
    OrderEntry* find(ListKind k, std::uint64_t id);
    void clear(ListKind k) { list(k).clear(); }

    // "发货中的订单(3)"; the plain name when withCount is false.
    std::string tabCaption(ListKind k, bool withCount) const;
    static std::string tabName(ListKind k);

    // The lists as one text and back, the queue's statuses included. restarting marks a
    // text that the program wrote for the new instance it starts in its place; load
    // tells it (when asked).
    std::string save(bool restarting = false) const;
    bool load(std::string_view saved, bool* restarting = nullptr);

private:
    std::uint64_t nextId_ = 1;
    std::vector<OrderEntry> lists_[3];
};

// Writes the lists to the file (suite path; owner-only, through a temporary file
// renamed over it, so a reader finds the old or the new content, never a part). False
// on failure.
bool saveListsFile(const OrderLists& lists, const std::string& path, bool restarting = false);
// The same for a text that save() gave.
bool saveListsText(const std::string& saved, const std::string& path);
// Reads the lists from the file, which stays; false (lists untouched) when there is
// none or it cannot be read.
bool readListsFile(OrderLists& lists, const std::string& path, bool* restarting = nullptr);

} // namespace shipping
