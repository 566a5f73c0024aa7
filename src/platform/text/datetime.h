// Calendar dates and times of day in local time, their fixed text forms, and the suite's
// one clock: the date and time of day, the milliseconds that timers count, and a manual
// clock on which tests move both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

struct DateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;

    DateTime dateOnly() const { return {year, month, day, 0, 0, 0}; }
    DateTime addDays(int days) const;
    // Days since 1970-01-01 of the date part.
    long long dayNumber() const;
    auto operator<=>(const DateTime&) const = default;

    std::string text() const;        // "YYYY-MM-DD HH:MM:SS"
    std::string dateText() const;    // "YYYY-MM-DD"
    std::string timeText() const;    // "HH:MM:SS"
    std::string compactDate() const; // "YYYYMMDD"

    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]", "YYYY/M/D H:MM:SS" and the like.
    static std::optional<DateTime> parse(std::string_view s);
    static DateTime fromDayNumber(long long days);
};

// A timer as its clock sees it (the window layer's timers): a manual clock fires the
// timers it was given when their time comes.
class ClockTimer {
public:
    virtual int intervalMs() const = 0;
    virtual void fire() = 0;
    // The manual clock that held the timer is gone.
    virtual void clockGone() = 0;

protected:
    ~ClockTimer() = default;
};

// The time source of the suite. The system clock reads the date and time of day in
// local time, counts milliseconds from the start of the process and leaves its timers to
// the event loop; a manual clock does all three by itself, as a test moves it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const;
    virtual std::int64_t nowMs() const;
    // Blocks the calling thread (the system clock) or moves time on without firing
    // anything (a manual clock): a sleep delivers no timer events.
    virtual void sleepMs(int ms);

    // True when the clock fires its timers itself (then it is given them).
    virtual bool manual() const { return false; }
    virtual void schedule(ClockTimer*, std::int64_t /*dueMs*/) {}
    virtual void unschedule(ClockTimer*) {}
};

// The system clock.
Clock& systemClock();

// The clock that dates are read from; setClock(nullptr) restores the system clock. Not
// owned.
const Clock& clock();
void setClock(const Clock* c);

inline DateTime now() { return clock().now(); }
inline DateTime today() { return clock().now().dateOnly(); }

// A clock that moves only when told to: its date and time of day start at a set time and
// go on with its milliseconds; advance fires its timers on the way.
class ManualClock : public Clock {
public:
    explicit ManualClock(DateTime start = {}) : start_(start) {}
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    DateTime now() const override;
    std::int64_t nowMs() const override { return now_; }
    void sleepMs(int ms) override { now_ += ms > 0 ? ms : 0; }
    // The date and time of day from here on; the milliseconds stay.
    void set(DateTime t) {
        start_ = t;
        setAt_ = now_;
    }
    // Moves time on by ms, firing every timer that falls due, at its due time, in time
    // order (a timer due several times fires several times). Handlers may change timers.
    void advance(std::int64_t ms);
    // The time until the next due timer, or -1 when none runs.
    std::int64_t nextDueIn() const;

    bool manual() const override { return true; }
    void schedule(ClockTimer* t, std::int64_t dueMs) override;
    void unschedule(ClockTimer* t) override;

private:
    struct Entry {
        ClockTimer* timer;
        std::int64_t due;
        std::uint64_t seq;
    };
    DateTime start_;
    std::int64_t setAt_ = 0; // nowMs when start_ was set
    std::int64_t now_ = 0;
    std::uint64_t seq_ = 0;
    std::vector<Entry> entries_;
};

// A clock that stands at a set time until it is set again or moved (tests).
using FixedClock = ManualClock;

} // namespace text
