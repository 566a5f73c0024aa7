// Calendar dates and times of day in local time, their fixed text forms, and the suite
// clock that tests can set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The time source of the suite. The default reads the system clock in local time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const;
};

// The clock in use; setClock(nullptr) restores the system clock. Not owned.
const Clock& clock();
void setClock(const Clock* c);

inline DateTime now() { return clock().now(); }
inline DateTime today() { return clock().now().dateOnly(); }

// A clock that stands still at a set time (tests).
class FixedClock : public Clock {
public:
    explicit FixedClock(DateTime t) : t_(t) {}
    DateTime now() const override { return t_; }
    void set(DateTime t) { t_ = t; }

private:
    DateTime t_;
};

} // namespace text
