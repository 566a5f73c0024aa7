// Runs the event loop until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Processes events until done() holds; false when it never does (a bound against a
// hang, not a timing check).
inline bool runUntil(const std::function<bool()>& done, int boundMs = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
