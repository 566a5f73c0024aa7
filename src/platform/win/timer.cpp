#include "timer.h"

#include <QTimer>

namespace win {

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
