#pragma once

#include "dispatch/DispatchSink.h"

class TfrmPrincipal;

// A dispatch run reporting to the main window: its log, count, progress bar, notifications
// and pause flag. Once the window is closed the run is told so and touches nothing more.
class MainWindowSink final : public DispatchSink {
public:
    explicit MainWindowSink(TfrmPrincipal& window) : m_window(window) {}

    void appendLog(const QString& line) override;
    void clearLog() override;
    [[nodiscard]] int logLineCount() const override;
    void setPendingCount(int count) override;
    void startProgress(int maximum) override;
    void advanceProgress() override;
    void notify(const QString& body, const QString& tipo) override;
    void showMessage(const QString& text) override;
    [[nodiscard]] bool pauseRequested() const override;
    [[nodiscard]] bool closed() const override;
    void processEvents() override;
    void wait(quint32 msec) override;
    void holdSending(quint32 msec, qint64 leftMs) override;
    [[nodiscard]] DoubtChoice askAboutDoubts(const QStringList& contacts) override;

private:
    TfrmPrincipal& m_window;
    int m_progress = 0;
};
