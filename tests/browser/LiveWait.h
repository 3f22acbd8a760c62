// Browser tests: waiting for a condition while the event loop runs.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Waits until `done()` holds, at most `timeoutMs`; false when the time ran out. Between two
// checks the thread runs a real event loop, so Qt WebEngine's work, posted to the main thread
// one task after another, goes on at its own speed. QTest::qWaitFor and the QTRY_ macros sleep
// 10 ms between two rounds of pending events, and loading one page then takes seconds.
template <typename Predicate> [[nodiscard]] bool waitLive(Predicate done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(qBound(qint64(1), deadline.remainingTime(), qint64(10)), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
