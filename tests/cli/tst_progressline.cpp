// The dispatch's progress line on a terminal: the bar, the counts and the time left.
#include "ProgressLine.h"

#include <QTest>

using namespace Qt::StringLiterals;

using State = ProgressLine::State;
Q_DECLARE_METATYPE(State)

namespace {

State state(int done, int total, int cycles, qint64 cyclesMs, qint64 waitLeft, int pausesAhead = 0,
            qint64 pauseMs = 0) {
    State s;
    s.done = done;
    s.total = total;
    s.cycles = cycles;
    s.cyclesMs = cyclesMs;
    s.waitLeft = waitLeft;
    s.pausesAhead = pausesAhead;
    s.pauseMs = pauseMs;
    return s;
}

} // namespace

class TstProgressLine : public QObject {
    Q_OBJECT

private slots:
    void render_data() {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("line");

        QTest::newRow("start, nothing measured")
            << state(0, 16, 0, 0, 0) << u"[..............................] 0/16 (0%)"_s;
        // The first contact is sent but its wait not over: no estimate yet.
        QTest::newRow("first contact, waiting")
            << state(1, 16, 0, 0, 30)
            << u"[#.............................] 1/16 (6%) - próximo envio em 30 s"_s;
        // Four contacts with their waits took 2 min: 12 more take 6 min.
        QTest::newRow("estimate from the cycles")
            << state(4, 16, 4, 120000, 0)
            << u"[#######.......................] 4/16 (25%) - faltam cerca de 0:06:00"_s;
        // The same, with five batch pauses of a minute still ahead.
        QTest::newRow("batch pauses ahead")
            << state(4, 16, 4, 120000, 0, 5, 60000)
            << u"[#######.......................] 4/16 (25%) - faltam cerca de 0:11:00"_s;
        QTest::newRow("hours")
            << state(1, 1000, 1, 31000, 0)
            << u"[..............................] 1/1000 (0%) - faltam cerca de 8:36:09"_s;
        // The wait after the last contact: the run is ending, no send is next.
        QTest::newRow("waiting after the last contact")
            << state(16, 16, 15, 5000, 60)
            << u"[##############################] 16/16 (100%) - finalizando o disparo em 60 s"_s;
        // Held outside the sending hours: the time until sending resumes, in place of the wait.
        QTest::newRow("held")
            <<
            [] {
                State s = state(4, 16, 4, 120000, 0);
                s.holdLeft = 11 * 3600 + 59;
                return s;
            }()
            << u"[#######.......................] 4/16 (25%) - faltam cerca de 0:06:00 - "
               u"envio suspenso; recomeça em 11:00:59"_s;
        QTest::newRow("done") << state(16, 16, 16, 5000, 0)
                              << u"[##############################] 16/16 (100%)"_s;
        QTest::newRow("no contacts")
            << state(0, 0, 0, 0, 0) << u"[..............................] 0/0 (0%)"_s;
    }

    void render() {
        QFETCH(State, state);
        QFETCH(QString, line);
        QCOMPARE(ProgressLine::render(state), line);
    }
};

QTEST_GUILESS_MAIN(TstProgressLine)
#include "tst_progressline.moc"
