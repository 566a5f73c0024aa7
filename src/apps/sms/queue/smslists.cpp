/*
 * Keeps the queue, sent and failed lists and changes their messages by id. Each change ends in a
 * changed() call for the list concerned, made once the new content is in place. Calls with an id
 * that is no longer there return false or null and report no change.
 */
#include "smslists.h"

#include "platform/text/text.h"

#include <algorithm>

namespace sms {

const std::string& stateWaiting() { return "等待发送"_gbk; }
const std::string& stateSending() { return "短信发送中..."_gbk; }
const std::string& stateNoCredit() { return "余额不足,已停止发送!"_gbk; }
const std::string& reasonTooLong() { return "内容大于70个字"_gbk; }

// The names are indexed by the enum value, so their order must follow ListKind. A count of 3
// appends "(3)"; a count of 0 leaves the bare name.
std::string pageCaption(ListKind list, std::size_t count) {
    static const std::string* names[] = {&"短信发送队列"_gbk, &"发送失败的短信"_gbk, &"发送成功的短信"_gbk};
    const std::string& name = *names[static_cast<std::size_t>(list)];
    if (count == 0) return name;
    return name + "(" + std::to_string(count) + ")";
}

std::uint64_t SmsLists::append(ListKind list, std::string numbers, std::string subject, std::string content,
                               std::string state) {
    // One counter serves all the lists, so an id held across other work cannot come to mean a
    // newer message.
    const std::uint64_t id = nextId_++;
    lists_[index(list)].push_back({id, std::move(numbers), std::move(subject), std::move(content), std::move(state), 0});
    changed(list);
    return id;
}

// The pointer leads into the list itself, so keep the id rather than the pointer wherever the list
// may change in between.
SmsItem* SmsLists::findMutable(ListKind list, std::uint64_t id) {
    auto& l = lists_[index(list)];
    auto it = std::find_if(l.begin(), l.end(), [id](const SmsItem& i) { return i.id == id; });
    return it == l.end() ? nullptr : &*it;
}

const SmsItem* SmsLists::find(ListKind list, std::uint64_t id) const {
    return const_cast<SmsLists*>(this)->findMutable(list, id);
}

bool SmsLists::setState(ListKind list, std::uint64_t id, std::string state) {
    SmsItem* item = findMutable(list, id);
    if (!item) return false;
    item->state = std::move(state);
    // Counts up on every call, even when the new state equals the old one.
    ++item->revision;
    changed(list);
    return true;
}

bool SmsLists::edit(ListKind list, std::uint64_t id, std::string numbers, std::string subject, std::string content) {
    SmsItem* item = findMutable(list, id);
    if (!item) return false;
    item->numbers = std::move(numbers);
    item->subject = std::move(subject);
    item->content = std::move(content);
    ++item->revision;
    changed(list);
    return true;
}

bool SmsLists::remove(ListKind list, std::uint64_t id) {
    auto& l = lists_[index(list)];
    auto it = std::find_if(l.begin(), l.end(), [id](const SmsItem& i) { return i.id == id; });
    if (it == l.end()) return false;
    l.erase(it);
    changed(list);
    return true;
}

void SmsLists::clear(ListKind list) {
    lists_[index(list)].clear();
    changed(list);
}

// Appends before it removes, so the message is never absent from both lists when changed() runs.
// The moved message gets a new id, which is returned. If the queue entry was deleted meanwhile,
// the removal does nothing and the result is still filed.
std::uint64_t SmsLists::moveFromQueue(const SmsItem& held, ListKind target, std::string state) {
    const std::uint64_t id = append(target, held.numbers, held.subject, held.content, std::move(state));
    remove(ListKind::Queue, held.id);
    return id;
}

} // namespace sms
