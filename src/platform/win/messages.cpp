#include "platform/win/messages.h"

#include "platform/win/timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace win {

void processMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void pauseMs(int ms, Clock* clock) {
    if (ms <= 0) return processMessages();
    if (clock && clock != &systemClock()) {
        clock->sleepMs(ms);
        processMessages();
        return;
    }
    if (!QCoreApplication::instance() || !QThread::currentThread()->eventDispatcher()) {
        systemClock().sleepMs(ms);
        return;
    }
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QTimer wake; // ends the last wait on time
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        if (!wake.isActive()) wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace win
