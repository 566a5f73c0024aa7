// The three message lists of the SMS client (send queue, failed, sent), kept in memory
// for the life of the main window. Every item carries an id of its own, so a handler
// that let other work run in between finds its message again, or learns it is gone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sms {

enum class ListKind { Queue = 0, Failed = 1, Sent = 2 };

struct SmsItem {
    std::uint64_t id = 0;
    std::string numbers; // comma-separated mobile numbers: the item's caption
    std::string subject;
    std::string content;
    std::string state; // queue state, failure reason or send result (the fourth column)
    std::uint64_t revision = 0; // counts the changes of the item's texts (a view repaints changed items only)
};

// Texts of the lists (GBK).
const std::string& stateWaiting();  // "等待发送"
const std::string& stateSending();  // "短信发送中..."
const std::string& stateNoCredit(); // "余额不足,已停止发送!"
const std::string& reasonTooLong(); // "内容大于70个字"

// "短信发送队列", "发送失败的短信", "发送成功的短信", with "(" count ")" while not empty.
std::string pageCaption(ListKind list, std::size_t count);

class SmsLists {
public:
    // Called after every change of a list (the window repaints it and its page caption).
    std::function<void(ListKind)> onChanged;

    std::uint64_t append(ListKind list, std::string numbers, std::string subject, std::string content,
                         std::string state);
    // A queue item as every way into the queue makes it: state "等待发送".
    std::uint64_t enqueue(std::string numbers, std::string subject, std::string content) {
        return append(ListKind::Queue, std::move(numbers), std::move(subject), std::move(content), stateWaiting());
    }

    const std::vector<SmsItem>& items(ListKind list) const { return lists_[index(list)]; }
    std::size_t size(ListKind list) const { return items(list).size(); }
    bool empty(ListKind list) const { return items(list).empty(); }
    // The item with this id, or null when it is no longer in the list.
    const SmsItem* find(ListKind list, std::uint64_t id) const;

    bool setState(ListKind list, std::uint64_t id, std::string state);
    // Edits a queue item's texts in place; its state and position stay.
    bool edit(ListKind list, std::uint64_t id, std::string numbers, std::string subject, std::string content);
    bool remove(ListKind list, std::uint64_t id);
    void clear(ListKind list);

    // Moving a handled message: the texts as the handler read them go to the end of the
    // target list with the new fourth column; then the queue item with that id, when it is
    // still there, is removed. Returns the new item's id.
    std::uint64_t moveFromQueue(const SmsItem& held, ListKind target, std::string state);

private:
    static std::size_t index(ListKind l) { return static_cast<std::size_t>(l); }
    SmsItem* findMutable(ListKind list, std::uint64_t id);
    void changed(ListKind l) {
        if (onChanged) onChanged(l);
    }

    std::array<std::vector<SmsItem>, 3> lists_;
    std::uint64_t nextId_ = 1;
};

} // namespace sms
