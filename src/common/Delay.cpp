#include "Delay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <limits>

void Delay(quint32 msec) {
    const QDeadlineTimer deadline(qint64(msec), Qt::PreciseTimer);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!deadline.hasExpired()) {
        // A nested loop that sleeps until an event comes or the time is up.
        QEventLoop loop;
        QTimer timer;
        bool timedOut = false;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(int(qMin<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max())));
        loop.exec(QEventLoop::AllEvents);
        // Only QCoreApplication::exit() ends this loop otherwise: the program is quitting,
        // and no loop would run again (waiting on would only spin).
        if (!timedOut && !deadline.hasExpired())
            return;
    }
}
