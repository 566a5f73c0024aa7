// A window timer that notes how long the window went between its ticks: a window that
// is frozen for a while shows the whole freeze as one gap.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class TickGaps {
public:
    explicit TickGaps(int intervalMs) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ++ticks_;
            longest_ = std::max(longest_, clock_.elapsed() - last_);
            last_ = clock_.elapsed();
        });
        clock_.start();
        timer_.start(intervalMs);
    }
    // The longest time between two ticks so far, the time since the last one included.
    qint64 longest() const { return std::max(longest_, clock_.elapsed() - last_); }
    qint64 elapsed() const { return clock_.elapsed(); }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
    int ticks_ = 0;
};
