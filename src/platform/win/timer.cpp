/*
 * Drives timers either by a QTimer in the event loop or by a manual clock that holds a list of due
 * times. Each change to a Timer goes through update, which restarts or stops the countdown on
 * whichever clock it has; fire then runs the handler. Timer and ManualClock point at each other,
 * so each one's destructor clears the other's pointer.
 */
#include "timer.h"

#include <QThread>
#include <QTimer>

#include <QElapsedTimer>

#include <algorithm>

namespace win {
namespace {
class SystemClock : public Clock {
public:
    SystemClock() { started_.start(); }
    std::int64_t nowMs() const override { return started_.elapsed(); }
    void sleepMs(int ms) override {
        if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer started_;
};
} // namespace

Clock& systemClock() {
    static SystemClock c;
    return c;
}

ManualClock::~ManualClock() {
    // Timers may outlive the clock; with a null clock_ their later changes and their destructor
    // leave it alone.
    for (auto& e : entries_) e.timer->clock_ = nullptr;
}

void ManualClock::schedule(Timer* t, std::int64_t dueMs) {
    // A timer has at most one entry, so scheduling again replaces the old due time.
    unschedule(t);
    entries_.push_back({t, dueMs, seq_++});
}

void ManualClock::unschedule(Timer* t) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [t](const Entry& e) { return e.timer == t; }),
                   entries_.end());
}

std::int64_t ManualClock::nextDueIn() const {
    std::int64_t best = -1;
    for (const auto& e : entries_)
        if (best < 0 || e.due - now_ < best) best = std::max<std::int64_t>(0, e.due - now_);
    return best;
}

void ManualClock::advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
    for (;;) {
        auto next = entries_.end();
        // Picks the earliest due entry, and the lower seq on a tie. With A every 100 ms and B,
        // scheduled after it, every 200, advance(200) fires A at 100, then at 200 B before A,
        // because A's new entry got a later seq.
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->due <= target && (next == entries_.end() || it->due < next->due ||
                                      (it->due == next->due && it->seq < next->seq)))
                next = it;
        if (next == entries_.end()) break;
        Timer* t = next->timer;
        // For a timer overdue after a sleep, the max keeps the present time instead of going back
        // to the due time.
        now_ = std::max(now_, next->due);
        // The next tick counts from this one; the handler may change that.
        next->due = now_ + t->interval_;
        // The entry is finished before fire(), because the handler may add or remove entries and
        // so invalidate next.
        next->seq = seq_++;
        t->fire();
    }
    now_ = target;
}

Timer::Timer(Clock* clock) : clock_(clock ? clock : &systemClock()), alive_(std::make_shared<bool>(true)) {}

Timer::~Timer() {
    *alive_ = false;
    // Without this a manual clock would keep a pointer to a destroyed timer.
    if (clock_) clock_->unschedule(this);
}

void Timer::setInterval(int ms) {
    if (ms < 0) ms = 0;
    if (ms == interval_) return;
    interval_ = ms;
    update();
}

void Timer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    update();
}

void Timer::setOnTimer(std::function<void()> handler) {
    handler_ = std::move(handler);
    // Unlike the other two setters this has no test for an equal value, so setting a handler
    // restarts a running countdown.
    update();
}

void Timer::update() {
    if (!clock_) return; // its manual clock is gone
    if (clock_->manual()) {
        if (running()) clock_->schedule(this, clock_->nowMs() + interval_);
        else clock_->unschedule(this);
        return;
    }
    if (!running()) {
        if (qtimer_) qtimer_->stop();
        return;
    }
    // Created at the first run on the system clock, so a timer on a manual clock never needs a
    // QTimer.
    if (!qtimer_) {
        qtimer_ = std::make_unique<QTimer>();
        QObject::connect(qtimer_.get(), &QTimer::timeout, [this] { fire(); });
    }
    qtimer_->start(interval_);
}

void Timer::fire() {
    if (!running()) return;
    auto alive = alive_;
    auto handler = handler_; // the handler may replace itself or free the timer
    handler();
    (void)alive;
}

} // namespace win
