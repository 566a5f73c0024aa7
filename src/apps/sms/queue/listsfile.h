// The SMS client's send queue and failed messages kept in a file of the program's
// folder from one run to the next: rewritten (owner-only, a temporary file renamed over
// it) once for every batch of changes, and read at the next start, so neither a quit nor
// a kill nor a crash loses a queued or a failed message. (The sent ones are in the
// history table.)
#pragma once

#include "smslists.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sms {

// The queue and the failed list as one text and back. Loading appends to the lists; a
// message that was being sent waits again. False (lists untouched) for a text that is
// not such a copy.
std::string saveLists(const SmsLists& lists);
bool loadLists(SmsLists& lists, std::string_view saved);

class ListsFile {
public:
    explicit ListsFile(SmsLists& lists) : lists_(lists) {}

    // Reads the file (suite path) into the lists when there is one, and keeps the lists
    // there from now on. False when a file was there but could not be read.
    bool open(const std::string& path);
    bool isOpen() const { return !path_.empty(); }

    // The lists changed: written at the next flush.
    void changed() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // Writes the lists when they changed since the last write (and the file is open).
    // False when the writing failed; the change stays due.
    bool flush();
    // How many times the file was written since it was opened.
    std::size_t writes() const { return writes_; }

private:
    SmsLists& lists_;
    std::string path_;
    bool dirty_ = false;
    std::size_t writes_ = 0;
};

} // namespace sms
