// Window timers with the old rules, on a clock that tests can drive. A timer runs while
// it is enabled, has an interval above 0 and has a handler; setting Enabled or Interval
// to a different value restarts its countdown, setting the same value changes nothing,
// so "off, then on" is how a countdown is renewed. It fires every interval until it is
// switched off.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace win {

class Timer;

// Where timers get their time. The system clock runs timers from the event loop; a
// manual clock runs them only when a test moves it on.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
    // Blocks the window thread (the system clock) or moves time on without firing
    // anything (a manual clock): a sleep delivers no timer events.
    virtual void sleepMs(int ms) = 0;

protected:
    friend class Timer;
    virtual bool manual() const { return false; }
    virtual void schedule(Timer*, std::int64_t /*dueMs*/) {}
    virtual void unschedule(Timer*) {}
};

Clock& systemClock();

class ManualClock : public Clock {
public:
    ManualClock() = default;
    ~ManualClock() override;
    std::int64_t nowMs() const override { return now_; }
    void sleepMs(int ms) override { now_ += ms; }
    // Moves time on by ms, firing every timer that falls due, at its due time, in time
    // order (a timer due several times fires several times). Handlers may change timers.
    void advance(std::int64_t ms);
    // The time until the next due timer, or -1 when none runs.
    std::int64_t nextDueIn() const;

protected:
    bool manual() const override { return true; }
    void schedule(Timer* t, std::int64_t dueMs) override;
    void unschedule(Timer* t) override;

private:
    struct Entry {
        Timer* timer;
        std::int64_t due;
        std::uint64_t seq;
    };
    std::int64_t now_ = 0;
    std::uint64_t seq_ = 0;
    std::vector<Entry> entries_;
};

class Timer {
public:
    // clock: null for the system clock. Starts enabled with an interval of 1000 ms, as
    // a timer dropped on a form; it runs once it has a handler.
    explicit Timer(Clock* clock = nullptr);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setInterval(int ms);
    int interval() const { return interval_; }
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    void setOnTimer(std::function<void()> handler);
    // Enabled, with an interval and a handler: counting down.
    bool running() const { return enabled_ && interval_ > 0 && handler_ != nullptr; }

private:
    friend class ManualClock;
    void update();
    void fire();

    Clock* clock_;
    int interval_ = 1000;
    bool enabled_ = true;
    std::function<void()> handler_;
    std::unique_ptr<QTimer> qtimer_;
    std::shared_ptr<bool> alive_;
};

} // namespace win
