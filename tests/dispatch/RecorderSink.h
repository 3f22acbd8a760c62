// The dispatch suites' sink, which records what a run reports and asks for.
#pragma once

#include "dispatch/DispatchSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <functional>
#include <vector>

// A dispatch sink that records what a run reports and asks for. Waits are recorded, not
// waited; a test hook runs at each wait to act as the user would meanwhile (pause, choose
// another campaign, close the window).
class RecorderSink : public DispatchSink {
public:
    QStringList log;
    int logClears = 0;
    int pendingCount = -1;
    int progressMax = -1;
    int progress = -1;
    int resumes = 0;           // runs that went on with the progress of a paused one
    QStringList notifications; // "tipo|body"
    QStringList messages;
    std::vector<quint32> waits;
    int disconnected = 0; // times the run found the company's number logged out
    bool pausar = false;
    bool windowClosed = false;
    int callsAfterClose = 0;
    std::function<void(RecorderSink&)> onWait;
    // Waits for real (the run's idle work included) instead of only recording them.
    bool realWaits = false;
    std::vector<quint32> holds; // waits while sending was not allowed
    std::function<void(RecorderSink&)> onHold;
    DoubtChoice doubtChoice = DoubtChoice::Skip;
    QList<QStringList> doubtQuestions; // the contacts of each question

    void appendLog(const QString& line) override {
        touch();
        log << line;
    }
    void clearLog() override {
        touch();
        log.clear();
        ++logClears;
    }
    int logLineCount() const override { return int(log.size()); }
    void setPendingCount(int count) override {
        touch();
        pendingCount = count;
    }
    void startProgress(int maximum) override {
        touch();
        progressMax = maximum;
        progress = 0;
    }
    void resumeProgress(int pending) override {
        touch();
        ++resumes;
        progressMax = progress + pending;
    }
    void advanceProgress() override {
        touch();
        ++progress;
    }
    void notify(const QString& body, const QString& tipo) override {
        notifications << tipo + QLatin1Char('|') + body;
    }
    void showMessage(const QString& text) override {
        touch();
        messages << text;
    }
    bool pauseRequested() const override { return pausar; }
    bool closed() const override { return windowClosed; }
    void processEvents() override { QCoreApplication::processEvents(); }
    void wait(quint32 msec) override {
        waits.push_back(msec);
        if (realWaits)
            for (QDeadlineTimer until(msec); !until.hasExpired();) {
                idle();
                QThread::msleep(50);
            }
        if (onWait)
            onWait(*this);
    }
    void holdSending(quint32 msec, qint64 leftMs) override {
        Q_UNUSED(leftMs);
        holds.push_back(msec);
        if (onHold)
            onHold(*this);
    }

    void numberDisconnected() override { ++disconnected; }

    DoubtChoice askAboutDoubts(const QStringList& contacts) override {
        doubtQuestions << contacts;
        return doubtChoice;
    }

private:
    void touch() {
        if (windowClosed)
            ++callsAfterClose;
    }
};
