#include "MainWindowSink.h"

#include "common/Delay.h"
#include "u_principal.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void MainWindowSink::appendLog(const QString& line) {
    m_window.logLine(line);
}

void MainWindowSink::clearLog() {
    m_window.clearLog();
}

int MainWindowSink::logLineCount() const {
    return m_window.logLineCount();
}

void MainWindowSink::setPendingCount(int count) {
    m_window.setPendingCount(count);
}

void MainWindowSink::startProgress(int maximum) {
    m_progress = 0;
    m_window.setProgressPosition(0);
    m_window.setProgressRange(maximum);
}

void MainWindowSink::advanceProgress() {
    m_window.setProgressPosition(++m_progress);
}

void MainWindowSink::notify(const QString& body, const QString& tipo) {
    m_window.Aviso(body, tipo);
}

void MainWindowSink::showMessage(const QString& text) {
    ShowMessage(&m_window, text);
}

bool MainWindowSink::pauseRequested() const {
    return m_window._pausar;
}

bool MainWindowSink::closed() const {
    return m_window.isClosed();
}

void MainWindowSink::processEvents() {
    QCoreApplication::processEvents();
}

DoubtChoice MainWindowSink::askAboutDoubts(const QStringList& contacts) {
    return AskAboutDoubts(&m_window, contacts);
}

// Closing the window quits the program, which also ends the wait.
void MainWindowSink::wait(quint32 msec) {
    Delay(msec);
}

// Unlike the pacing wait, "Parar serviço" ends this one. The click only sets the window's
// flag, so the flag is looked at a few times a second; the wait sleeps in between.
void MainWindowSink::holdSending(quint32 msec, qint64 leftMs) {
    Q_UNUSED(leftMs);
    QCoreApplication::processEvents();
    if (pauseRequested() || closed())
        return;
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pauseRequested() || closed())
            loop.quit();
    });
    end.start(int(msec));
    poll.start(250);
    loop.exec();
}
