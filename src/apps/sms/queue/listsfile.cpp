#include "listsfile.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <exception>
#include <sstream>
#include <vector>

namespace sms {

namespace {
constexpr std::string_view header = "parlen-lists 1";
}

// One line per message: the list's number, then numbers, subject, content and the
// fourth column in hex ("-" when empty), separated by blanks. Sent messages are kept by
// the history table; keeping them here too would make every write grow with it.
std::string saveLists(const SmsLists& lists) {
    std::string out(header);
    out += '\n';
    for (ListKind k : {ListKind::Queue, ListKind::Failed})
        for (const SmsItem& i : lists.items(k)) {
            out += std::to_string(int(k));
            for (const std::string* f : {&i.numbers, &i.subject, &i.content, &i.state})
                out += ' ' + (f->empty() ? std::string("-") : text::toHex(*f));
            out += '\n';
        }
    return out;
}

bool loadLists(SmsLists& lists, std::string_view saved) {
    std::istringstream in{std::string(saved)};
    std::string line;
    if (!std::getline(in, line) || line != header) return false;
    struct Row {
        ListKind list;
        std::string f[4];
    };
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::vector<std::string> parts = text::split(line, ' ');
        if (parts.size() != 5 || parts[0].size() != 1 || parts[0][0] < '0' || parts[0][0] > '2') return false;
        Row r{ListKind(parts[0][0] - '0'), {}};
        for (std::size_t i = 0; i < 4; ++i) {
            if (parts[i + 1] == "-") continue;
            auto v = text::fromHex(parts[i + 1]);
            if (!v) return false;
            r.f[i] = std::move(*v);
        }
        rows.push_back(std::move(r));
    }
    for (Row& r : rows) {
        // Whatever a queued message showed when the last run ended, it waits again.
        std::string state = r.list == ListKind::Queue ? stateWaiting() : std::move(r.f[3]);
        lists.append(r.list, std::move(r.f[0]), std::move(r.f[1]), std::move(r.f[2]), std::move(state));
    }
    return true;
}

bool ListsFile::open(const std::string& path) {
    path_ = path;
    dirty_ = false;
    writes_ = 0;
    if (!paths::fileExists(path)) return true;
    bool ok = false;
    try {
        ok = loadLists(lists_, paths::readFile(path));
    } catch (const std::exception&) {
        ok = false;
    }
    dirty_ = false;
    return ok;
}

bool ListsFile::flush() {
    if (!dirty_ || path_.empty()) return true;
    try {
        paths::writeOwnerOnlyFile(path_, saveLists(lists_));
    } catch (const std::exception&) {
        return false;
    }
    dirty_ = false;
    ++writes_;
    return true;
}

} // namespace sms
