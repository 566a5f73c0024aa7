/*
 * Turns the system's local time, or a time moved by hand, into DateTime values, and converts these
 * to and from day numbers and fixed texts. Callers reach the time through one replaceable pointer,
 * which falls back to the system clock. The manual clock adds its own milliseconds to a start time
 * and holds a list of timers; advance steps through that list in due order, firing as it goes.
 * Date arithmetic goes through the day number, so month ends and leap years are left to chrono's
 * calendar.
 */
#include "datetime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace text {
namespace {
// A plain pointer without a lock: the clock must not be switched while another thread reads it.
const Clock* current = &systemClock();
} // namespace

DateTime Clock::now() const {
    std::time_t t = std::time(nullptr);
    // One second reads as one local time: it is worked out once for each.
    thread_local std::time_t lastSecond = -1;
    // Kept per thread, so the cached second and its date need no lock.
    thread_local DateTime last;
    if (t != lastSecond) {
        std::tm tm{};
        localtime_r(&t, &tm);
        // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
        last = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        lastSecond = t;
    }
    return last;
}

std::int64_t Clock::nowMs() const {
    using namespace std::chrono;
    // The count begins at the first call, which returns about 0. A steady clock is not moved when
    // the system's date is changed.
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

void Clock::sleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& systemClock() {
    static Clock c;
    return c;
}

const Clock& clock() { return *current; }
void setClock(const Clock* c) { current = c ? c : &systemClock(); }

ManualClock::~ManualClock() {
    // The timers are not owned. clockGone must not call unschedule on this clock, which would
    // erase from the list being walked.
    for (auto& e : entries_) e.timer->clockGone();
}

DateTime ManualClock::now() const {
    // Seconds since midnight of the start day. Started at 23:59:50 and moved on by 15000 ms this
    // is 86405, so one day is added and 5 seconds remain: 00:00:05 on the next day.
    const long long seconds = start_.hour * 3600LL + start_.minute * 60LL + start_.second + (now_ - setAt_) / 1000;
    const long long days = start_.dayNumber() + seconds / 86400;
    const long long rest = seconds % 86400;
    DateTime d = DateTime::fromDayNumber(days);
    d.hour = int(rest / 3600);
    d.minute = int(rest / 60 % 60);
    d.second = int(rest % 60);
    return d;
}

void ManualClock::schedule(ClockTimer* t, std::int64_t dueMs) {
    // A timer has one entry at most, so scheduling it again replaces its due time and puts it
    // behind others due at the same millisecond.
    unschedule(t);
    entries_.push_back({t, dueMs, seq_++});
}

void ManualClock::unschedule(ClockTimer* t) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [t](const Entry& e) { return e.timer == t; }),
                   entries_.end());
}

std::int64_t ManualClock::nextDueIn() const {
    std::int64_t best = -1;
    // An overdue timer, which sleepMs can leave behind, counts as 0, because a negative result
    // means that there is none.
    for (const auto& e : entries_)
        if (best < 0 || e.due - now_ < best) best = std::max<std::int64_t>(0, e.due - now_);
    return best;
}

void ManualClock::advance(std::int64_t ms) {
    // A negative ms counts as 0, which still fires the timers already due.
    const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
    for (;;) {
        // Searched anew on each turn, because a handler may have added or removed entries.
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->due <= target && (next == entries_.end() || it->due < next->due ||
                                      (it->due == next->due && it->seq < next->seq)))
                next = it;
        if (next == entries_.end()) break;
        ClockTimer* t = next->timer;
        // After sleepMs the clock may already be past the due time; it then stays where it is.
        now_ = std::max(now_, next->due);
        // The next tick counts from this one; the handler may change that.
        next->due = now_ + t->intervalMs();
        // The new number lets others due at the same time go first. The entry is finished before
        // fire, since the handler may change the list and leave next invalid. Due at 100 with an
        // interval of 250, a timer fires at 100, 350 and 600 during advance(600) from 0.
        next->seq = seq_++;
        t->fire();
    }
    now_ = target;
}

long long DateTime::dayNumber() const {
    using namespace std::chrono;
    // A day past the end of its month runs on into the next: 2023-02-31 counts as 2023-03-03.
    return sys_days(year_month_day(std::chrono::year(year), std::chrono::month(unsigned(month)),
                                   std::chrono::day(unsigned(day))))
        .time_since_epoch()
        .count();
}

DateTime DateTime::fromDayNumber(long long days) {
    using namespace std::chrono;
    // Negative numbers lie before 1970: -25569 gives 1899-12-30, the date of a default DateTime.
    year_month_day ymd{sys_days(std::chrono::days(days))};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), 0, 0, 0};
}

DateTime DateTime::addDays(int days) const {
    // 2024-02-28 plus 2 days gives 2024-03-01. The time of day is copied back afterwards, because
    // fromDayNumber sets it to zero.
    DateTime d = fromDayNumber(dayNumber() + days);
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    return d;
}

namespace {
// Writes v with exactly n digits (leading zeros) at p.
void digits(char* p, int v, int n) {
    // Filled from the right. Digits beyond n are lost (123 in two places gives "23") and v must
    // not be negative, so callers check the range where it matters.
    for (int i = n - 1; i >= 0; --i) {
        p[i] = char('0' + v % 10);
        v /= 10;
    }
}
} // namespace

std::string DateTime::text() const {
    // A year outside four digits would be cut by the template below; snprintf widens the field
    // instead.
    if (year < 0 || year > 9999) {
        char b[48];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        return b;
    }
    std::string s = "0000-00-00 00:00:00";
    digits(&s[0], year, 4);
    digits(&s[5], month, 2);
    digits(&s[8], day, 2);
    digits(&s[11], hour, 2);
    digits(&s[14], minute, 2);
    digits(&s[17], second, 2);
    return s;
}
std::string DateTime::dateText() const {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", year, month, day);
    return b;
}
std::string DateTime::timeText() const {
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", hour, minute, second);
    return b;
}
std::string DateTime::compactDate() const {
    if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
        std::string s = "00000000";
        digits(&s[0], year, 4);
        digits(&s[4], month, 2);
        digits(&s[6], day, 2);
        return s;
    }
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", year, month, day);
    return b;
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
    // Up to six numbers: date parts separated by '-' or '/', a blank or 'T', time parts by ':'.
    int v[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    while (i < s.size() && n < 6) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        long long x = 0;
        int digits = 0;
        // Nine digits at most, so the value fits an int; a tenth is then taken for a separator and
        // refused.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 9) {
            x = x * 10 + (s[i] - '0');
            ++i;
            ++digits;
        }
        v[n++] = int(x);
        if (i >= s.size()) break;
        char c = s[i];
        // n numbers are read so far, and that alone decides which separator may follow: after
        // "2024-01" a '-' or '/', after the third number a blank or 'T', later a ':'.
        bool ok = (n < 3 && (c == '-' || c == '/')) || (n == 3 && (c == ' ' || c == 'T')) ||
                  (n > 3 && n < 6 && c == ':');
        if (n == 6 && c == '.') break; // fractions of a second are dropped
        if (!ok) {
            while (i < s.size() && s[i] == ' ') ++i;
            // Blanks at the end are allowed; anything else after them is refused.
            if (i == s.size()) break;
            return std::nullopt;
        }
        ++i;
        while (n == 3 && i < s.size() && s[i] == ' ') ++i;
    }
    // Four numbers would be a date with an hour alone, which is refused; with five the seconds
    // stay 0.
    if (n != 3 && n != 5 && n != 6) return std::nullopt;
    DateTime d{v[0], v[1], v[2], v[3], v[4], v[5]};
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 59)
        return std::nullopt;
    using namespace std::chrono;
    // The check above lets any day up to 31 through; this one refuses 2023-02-29.
    if (!year_month_day(std::chrono::year(d.year), std::chrono::month(unsigned(d.month)),
                        std::chrono::day(unsigned(d.day)))
             .ok())
        return std::nullopt;
    return d;
}

} // namespace text
