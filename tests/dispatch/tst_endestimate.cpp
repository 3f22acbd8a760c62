// When a run would end, laid out on a clock the test sets: the pacing alone, batch pauses,
// sending hours (across a night), days, and the daily limit on the server's day.
#include "TestClock.h"
#include "dispatch/EndEstimate.h"
#include "dispatch/Pacing.h"
#include "dispatch/SendingRules.h"
#include "storage/IniKeys.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Sp = "America/Sao_Paulo";
const QString Form = u"yyyy-MM-ddTHH:mm:ss"_s;

SendingRules rules(const QString& hours, const QString& days, int limit) {
    SendingRules r;
    r.window = SendingWindow::parse(hours, days, inikey::SendingHours, inikey::SendingDays);
    r.dailyLimit = limit;
    return r;
}

} // namespace

class TstEndEstimate : public QObject {
    Q_OBJECT

private slots:
    void estimate_data() {
        QTest::addColumn<QString>("start"); // local time in São Paulo
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("waitSeconds");
        QTest::addColumn<int>("batchEvery");
        QTest::addColumn<int>("pauseMinutes");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("days");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("sentToday");
        QTest::addColumn<QString>("nextDayUtc"); // when the server's next day begins
        QTest::addColumn<QString>("end");        // local time in São Paulo; "" for none

        // 15/12/2026 is a Tuesday; São Paulo is UTC-3 all year.
        const QString midnight = u"2026-12-16T03:00:00"_s;
        QTest::newRow("nothing to send")
            << u"2026-12-15T10:00:00"_s << 0 << 30 << 0 << 0 << QString() << QString() << 0 << 0
            << midnight << QString();
        QTest::newRow("pacing only") << u"2026-12-15T10:00:00"_s << 10 << 30 << 0 << 0 << QString()
                                     << QString() << 0 << 0 << midnight << u"2026-12-15T10:05:00"_s;
        QTest::newRow("no wait ends now")
            << u"2026-12-15T10:00:00"_s << 7 << 0 << 0 << 0 << QString() << QString() << 0 << 0
            << midnight << u"2026-12-15T10:00:00"_s;
        // Pauses after the 4th and the 8th send; the run ends after the last one's pause.
        QTest::newRow("batch pauses")
            << u"2026-12-15T10:00:00"_s << 10 << 30 << 4 << 5 << QString() << QString() << 0 << 0
            << midnight << u"2026-12-15T10:15:00"_s;
        QTest::newRow("a batch pause after the last send")
            << u"2026-12-15T10:00:00"_s << 8 << 30 << 4 << 5 << QString() << QString() << 0 << 0
            << midnight << u"2026-12-15T10:14:00"_s;
        QTest::newRow("batch pauses within the hours")
            << u"2026-12-15T10:00:00"_s << 10 << 30 << 4 << 5 << u"08:00-20:00"_s << QString() << 0
            << 0 << midnight << u"2026-12-15T10:15:00"_s;
        // 19:58, 19:59; then the next morning 08:00 … 08:03.
        QTest::newRow("hours end overnight")
            << u"2026-12-15T19:58:00"_s << 6 << 60 << 0 << 0 << u"08:00-20:00"_s << QString() << 0
            << 0 << midnight << u"2026-12-16T08:04:00"_s;
        QTest::newRow("started before the hours")
            << u"2026-12-15T06:00:00"_s << 3 << 60 << 0 << 0 << u"08:00-20:00"_s << QString() << 0
            << 0 << midnight << u"2026-12-15T08:03:00"_s;
        // A night span: 05:58, 05:59 belong to Monday's night; the rest from 22:00.
        QTest::newRow("night hours end at dawn")
            << u"2026-12-15T05:58:00"_s << 5 << 60 << 0 << 0 << u"22:00-06:00"_s << QString() << 0
            << 0 << midnight << u"2026-12-15T22:03:00"_s;
        QTest::newRow("night hours cross midnight")
            << u"2026-12-15T23:58:00"_s << 4 << 60 << 0 << 0 << u"22:00-06:00"_s << QString() << 0
            << 0 << midnight << u"2026-12-16T00:02:00"_s;
        // Friday 19:59; Monday 08:00, 08:01.
        QTest::newRow("weekend skipped")
            << u"2026-12-18T19:59:00"_s << 3 << 60 << 0 << 0 << u"08:00-20:00"_s << u"seg-sex"_s
            << 0 << 0 << midnight << u"2026-12-21T08:02:00"_s;
        QTest::newRow("started on a sunday")
            << u"2026-12-20T10:00:00"_s << 2 << 60 << 0 << 0 << QString() << u"seg-sex"_s << 0 << 0
            << midnight << u"2026-12-21T00:02:00"_s;
        // One sent already: 23:50, 23:51; the count starts over at midnight.
        QTest::newRow("daily limit") << u"2026-12-15T23:50:00"_s << 5 << 60 << 0 << 0 << QString()
                                     << QString() << 3 << 1 << midnight << u"2026-12-16T00:03:00"_s;
        QTest::newRow("daily limit already reached")
            << u"2026-12-15T10:00:00"_s << 1 << 60 << 0 << 0 << QString() << QString() << 3 << 3
            << midnight << u"2026-12-16T00:01:00"_s;
        // 19:00, 19:01; two each day from 08:00.
        QTest::newRow("daily limit and hours")
            << u"2026-12-15T19:00:00"_s << 5 << 60 << 0 << 0 << u"08:00-20:00"_s << QString() << 2
            << 0 << midnight << u"2026-12-17T08:01:00"_s;
        // The server counts days in UTC: its day begins at 21:00 in São Paulo.
        QTest::newRow("the server's day in another zone")
            << u"2026-12-15T20:30:00"_s << 2 << 60 << 0 << 0 << QString() << QString() << 1 << 1
            << u"2026-12-16T00:00:00"_s << u"2026-12-16T21:01:00"_s;
        QTest::newRow("a limit of many days")
            << u"2026-12-15T08:00:00"_s << 250 << 60 << 0 << 0 << u"08:00-18:00"_s << u"seg-sex"_s
            << 100 << 0 << midnight << u"2026-12-17T08:50:00"_s;
    }

    void estimate() {
        QFETCH(QString, start);
        QFETCH(int, sends);
        QFETCH(int, waitSeconds);
        QFETCH(int, batchEvery);
        QFETCH(int, pauseMinutes);
        QFETCH(QString, hours);
        QFETCH(QString, days);
        QFETCH(int, limit);
        QFETCH(int, sentToday);
        QFETCH(QString, nextDayUtc);
        QFETCH(QString, end);

        const TestClock clock(Sp, start);
        Pacing pacing;
        pacing.messageWaitMs = quint32(waitSeconds) * 1000;
        pacing.batchEvery = batchEvery;
        pacing.batchPauseMs = quint32(pauseMinutes) * 60000;
        dailylimit::Day today;
        today.sent = sentToday;
        today.nextStart = QDateTime::fromString(nextDayUtc, Qt::ISODate);
        today.nextStart.setTimeZone(QTimeZone::utc());

        const QDateTime found =
            endestimate::estimate(sends, pacing, rules(hours, days, limit), today, clock);
        QCOMPARE(found.isValid() ? found.toTimeZone(QTimeZone(Sp)).toString(Form) : QString(), end);
    }
};

QTEST_GUILESS_MAIN(TstEndEstimate)
#include "tst_endestimate.moc"
