/*
 * Polls a process on a timer and signals once, when it is gone or the checks run out.
 */
#include "BrowserSentinel.h"

#include "platform/BrowserPlatform.h"

BrowserSentinel::BrowserSentinel(QObject* parent) : QObject(parent) {
    m_timer.setInterval(CheckInterval);
    connect(&m_timer, &QTimer::timeout, this, &BrowserSentinel::check);
}

void BrowserSentinel::Start(qint64 pid) {
    if (m_timer.isActive())
        return;
    m_pid = pid;
    m_checks = 0;
    m_timer.start();
}

void BrowserSentinel::check() {
    // 200 checks 25 ms apart: the wait ends after about 5 seconds.
    if (browserplatform::processIsRunning(m_pid) && ++m_checks < MaxChecks)
        return;
    m_timer.stop();
    emit Close();
}
