#include "MainWindowSink.h"

#include "common/Delay.h"
#include "u_principal.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>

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
