// The estimate of a run's time left, shared by the terminal and the window: what it counts
// when a run goes on after a pause, the batch pauses ahead, and what it says while waiting.
#include "dispatch/RunEstimate.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RunEstimate::State)

class TstRunEstimate : public QObject {
    Q_OBJECT

    qint64 m_now = 0;

    RunEstimate estimate() {
        m_now = 0;
        return RunEstimate([this] { return m_now; });
    }
    // One contact handled and its wait over, `ms` after the last.
    void contact(RunEstimate& e, qint64 ms) {
        e.advance();
        m_now += ms;
        e.markCycle();
    }

private slots:
    // A run that goes on after a pause keeps what was handled; the time per contact is
    // measured from the new start, the stop in between counts for nothing.
    void aResumedRunGoesOnFromWhatWasHandled() {
        RunEstimate e = estimate();
        e.start(10);
        for (int i = 0; i < 4; ++i)
            contact(e, 30000);
        QCOMPARE(RunEstimate::describe(e.state()), u" - faltam cerca de 0:03:00"_s);
        m_now += 3600000; // paused for an hour

        e.resume(6);
        QCOMPARE(e.done(), 4);
        QCOMPARE(e.total(), 10);
        QCOMPARE(RunEstimate::describe(e.state()), QString()); // nothing measured yet
        contact(e, 60000);
        QCOMPARE(e.done(), 5);
        QCOMPARE(RunEstimate::describe(e.state()), u" - faltam cerca de 0:05:00"_s);

        e.start(3); // another campaign: from nothing
        QCOMPARE(e.done(), 0);
        QCOMPARE(e.total(), 3);
    }

    // The run counts its batches from its own start: after a resume at 3 of 10 with a pause
    // every 5, one pause is ahead (after the 5th contact of this run), not two.
    void batchPausesCountFromTheRunsStart() {
        RunEstimate e = estimate();
        e.setBatchPauses(5, 120000);
        e.start(10);
        for (int i = 0; i < 3; ++i)
            contact(e, 10000);
        QCOMPARE(e.state().pausesAhead, 2);
        e.resume(7);
        QCOMPARE(e.state().pausesAhead, 1);
        contact(e, 10000);
        // 6 contacts of 10 s and the pause of 2 min.
        QCOMPARE(RunEstimate::describe(e.state()), u" - faltam cerca de 0:03:00"_s);

        // The time of a batch pause is no part of the time per contact.
        e.beginBatchPause();
        m_now += 120000;
        e.endBatchPause();
        contact(e, 10000);
        QCOMPARE(e.state().cyclesMs, 20000);
    }

    void describe_data() {
        QTest::addColumn<RunEstimate::State>("state");
        QTest::addColumn<QString>("text");
        const auto at = [](int done, int total, int cycles, qint64 cyclesMs) {
            RunEstimate::State s;
            s.done = done;
            s.total = total;
            s.cycles = cycles;
            s.cyclesMs = cyclesMs;
            return s;
        };
        QTest::newRow("nothing measured") << at(1, 16, 0, 0) << QString();
        // In a batch pause the time it has left is part of the estimate.
        QTest::newRow("batch pause") << [&] {
            RunEstimate::State s = at(4, 16, 4, 120000);
            s.breakLeft = 299;
            return s;
        }() << u" - faltam cerca de 0:10:59 - pausa entre lotes; recomeça em 0:04:59"_s;
        QTest::newRow("batch pause after the last contact") << [&] {
            RunEstimate::State s = at(16, 16, 16, 120000);
            s.breakLeft = 60;
            return s;
        }() << u" - finalizando o disparo em 0:01:00"_s;
        QTest::newRow("held") << [&] {
            RunEstimate::State s = at(4, 16, 4, 120000);
            s.holdLeft = 3600;
            s.breakLeft = 10;
            return s;
        }() << u" - faltam cerca de 0:06:10 - envio suspenso; recomeça em 1:00:00"_s;
    }
    void describe() {
        QFETCH(RunEstimate::State, state);
        QFETCH(QString, text);
        QCOMPARE(RunEstimate::describe(state), text);
    }

    void pausesAhead_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("every");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("ahead");

        QTest::newRow("never") << 3 << 30 << 0 << false << 0;
        // Pauses after contacts 5, 10, ..., 30: the last one too, the run waits after it.
        QTest::newRow("at the start") << 0 << 30 << 5 << false << 6;
        QTest::newRow("between pauses") << 7 << 30 << 5 << false << 5;
        QTest::newRow("the pause after this one still to come") << 10 << 30 << 5 << true << 5;
        QTest::newRow("the pause after this one begun") << 10 << 30 << 5 << false << 4;
        QTest::newRow("after the last") << 30 << 30 << 5 << false << 0;
        QTest::newRow("not a whole batch at the end") << 26 << 28 << 5 << false << 0;
    }

    void pausesAhead() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, every);
        QFETCH(bool, pending);
        QFETCH(int, ahead);
        QCOMPARE(RunEstimate::pausesAhead(done, total, every, pending), ahead);
    }
};

QTEST_GUILESS_MAIN(TstRunEstimate)
#include "tst_runestimate.moc"
