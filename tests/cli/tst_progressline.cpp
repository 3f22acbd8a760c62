// The dispatch's progress line on a terminal: the bar, the counts and the time left.
#include "ProgressLine.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstProgressLine : public QObject {
    Q_OBJECT

private slots:
    void render_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<qint64>("cyclesMs");
        QTest::addColumn<qint64>("waitLeft");
        QTest::addColumn<QString>("line");

        QTest::newRow("start, nothing measured") << 0 << 16 << 0 << qint64(0) << qint64(0)
                                                 << u"[..............................] 0/16 (0%)"_s;
        // The first contact is sent but its wait not over: no estimate yet.
        QTest::newRow("first contact, waiting")
            << 1 << 16 << 0 << qint64(0) << qint64(30)
            << u"[#.............................] 1/16 (6%) - próximo envio em 30 s"_s;
        // Four contacts with their waits took 2 min: 12 more take 6 min.
        QTest::newRow("estimate from the cycles")
            << 4 << 16 << 4 << qint64(120000) << qint64(0)
            << u"[#######.......................] 4/16 (25%) - faltam cerca de 0:06:00"_s;
        QTest::newRow("hours")
            << 1 << 1000 << 1 << qint64(31000) << qint64(0)
            << u"[..............................] 1/1000 (0%) - faltam cerca de 8:36:09"_s;
        QTest::newRow("done") << 16 << 16 << 16 << qint64(5000) << qint64(0)
                              << u"[##############################] 16/16 (100%)"_s;
        QTest::newRow("no contacts") << 0 << 0 << 0 << qint64(0) << qint64(0)
                                     << u"[..............................] 0/0 (0%)"_s;
    }

    void render() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, cycles);
        QFETCH(qint64, cyclesMs);
        QFETCH(qint64, waitLeft);
        QFETCH(QString, line);
        QCOMPARE(ProgressLine::render(done, total, cycles, cyclesMs, waitLeft), line);
    }
};

QTEST_GUILESS_MAIN(TstProgressLine)
#include "tst_progressline.moc"
