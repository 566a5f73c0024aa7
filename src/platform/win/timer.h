// Window timers with the old rules, on a clock that tests can drive. A timer runs while
// it is enabled, has an interval above 0 and has a handler; setting Enabled or Interval
// to a different value restarts its countdown, setting the same value changes nothing,
// so "off, then on" is how a countdown is renewed. It fires every interval until it is
// switched off.
#pragma once

#include "platform/text/datetime.h"

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace win {

// Timers run on the suite's one clock (the text layer's): the system clock runs them from
// the event loop, a manual clock only when a test moves it on.
using Clock = text::Clock;
using ManualClock = text::ManualClock;
using text::systemClock;

class Timer final : private text::ClockTimer {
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
    int intervalMs() const override { return interval_; }
    void fire() override;
    void clockGone() override { clock_ = nullptr; }
    void update();

    Clock* clock_;
    int interval_ = 1000;
    bool enabled_ = true;
    std::function<void()> handler_;
    std::unique_ptr<QTimer> qtimer_;
    std::shared_ptr<bool> alive_;
};

} // namespace win
