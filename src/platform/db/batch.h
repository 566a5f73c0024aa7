// Posts grouped into transactions of at most a tenth of a second, so that a long run of
// single posts does not pay one commit each, yet never holds a write lock for long.
// Rows posted before a failure stay, as they would one by one.
#pragma once

#include "platform/db/db.h"

#include <chrono>
#include <optional>
#include <string>

namespace db {

class TimedBatch {
public:
    explicit TimedBatch(Connection& c, std::chrono::milliseconds span = std::chrono::milliseconds(100))
        : c_(c), span_(span) {}
    ~TimedBatch() { store(); }
    TimedBatch(const TimedBatch&) = delete;
    TimedBatch& operator=(const TimedBatch&) = delete;

    // Opens a batch unless one is open; a connection that cannot begin one posts alone.
    void begin() {
        if (tx_) return;
        busy_ = false;
        try {
            tx_.emplace(c_);
            started_ = std::chrono::steady_clock::now();
        } catch (const DbBusy&) {
            busy_ = true;
        } catch (const std::exception&) {
        }
    }
    // Commits the open batch: at once, or (due) only once its span has passed. A failed
    // commit is given back as its message; empty when all went well. busy() tells whether
    // the last begin or commit failed because another program held the database.
    std::string store(bool due = false) {
        if (!tx_) return {};
        if (due && std::chrono::steady_clock::now() - started_ < span_) return {};
        std::string failure;
        busy_ = false;
        try {
            tx_->commit();
        } catch (const DbBusy& e) {
            failure = e.what();
            busy_ = true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        tx_.reset();
        return failure;
    }
    bool busy() const { return busy_; }
    bool open() const { return tx_.has_value(); }

private:
    Connection& c_;
    std::chrono::milliseconds span_;
    std::optional<Connection::Transaction> tx_;
    std::chrono::steady_clock::time_point started_;
    bool busy_ = false;
};

} // namespace db
