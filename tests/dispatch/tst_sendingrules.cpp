// The sending rules without a database: what the four settings accept and refuse, when the
// hours and days allow sending and when they next will (midnight, weekends, daylight-saving
// changes), and how the wait after a message varies.
#include "TestClock.h"
#include "common/AppError.h"
#include "dispatch/SendingRules.h"
#include "dispatch/WaitVariation.h"
#include "storage/IniKeys.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the values it was given, in turn.
class ScriptedRandom final : public RandomSource {
public:
    // The list is used up front to back, so one instance serves one script and is not rewound.
    explicit ScriptedRandom(QList<double> values) : m_values(std::move(values)) {}
    // Taking from an empty list is invalid, so a script must hold at least one value for each draw
    // the code under test makes.
    double uniform() override { return m_values.takeFirst(); }

private:
    QList<double> m_values;
};

// Turns the outcome of a check into text that a table can compare: the message of the AppError
// thrown, or an empty string when nothing is thrown. The key is also passed as the third argument,
// and the expected messages begin with it. Any other exception passes through and fails the test.
QString refusal(const QString& key, const QString& value) {
    try {
        SendingRules::check(key, value, key);
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data, which fills its table
// first, and then runs the slot once per row. The pairing is by name, so both must be renamed
// together. A slot without a table runs once.
class TstSendingRules : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of each limit: 50 per cent passes and 51 does not, and 24:00
    // passes as an end but not as a start. An end before the start is accepted as a span across
    // midnight, while equal ends are refused as empty.
    void values_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // the start of the message; empty: accepted

        // These four texts are compared character by character, accents included, with the
        // beginning of the message. Rewording a message in the rules means changing it here too.
        const QString hours = u"HORARIO_ENVIO inválido: use HH:MM-HH:MM, por exemplo 08:00-20:00"_s;
        const QString days = u"DIAS_ENVIO inválido: use os dias seg, ter, qua, qui, sex, sab e "
                             u"dom, em faixas ou listas, por exemplo seg-sex ou seg,qua,sex"_s;
        const QString limit = u"LIMITE_DIARIO inválido: use um número inteiro de mensagens por "
                              u"dia, de 0 (sem limite) a 1000000, por exemplo 200."_s;
        const QString variation =
            u"VARIACAO_ENVIO inválido: use um número inteiro de 0 a 50 (por cento)"_s;
        struct Case {
            const char* name;
            // A reference, so the key named in a row has to outlive the array.
            const QString& key;
            QString value;
            QString refused;
        };
        const Case cases[] = {
            {"hours empty", inikey::SendingHours, u""_s, {}},
            {"hours", inikey::SendingHours, u"08:00-20:00"_s, {}},
            {"hours spaced, one digit", inikey::SendingHours, u" 8:00 - 20:30 "_s, {}},
            {"hours across midnight", inikey::SendingHours, u"22:00-06:00"_s, {}},
            {"hours to 24:00", inikey::SendingHours, u"08:00-24:00"_s, {}},
            {"hours to 00:00", inikey::SendingHours, u"08:00-00:00"_s, {}},
            {"hours without minutes", inikey::SendingHours, u"8-20"_s, hours},
            {"hours one time", inikey::SendingHours, u"08:00"_s, hours},
            {"hours 25", inikey::SendingHours, u"08:00-25:00"_s, hours},
            {"hours minute 60", inikey::SendingHours, u"08:60-20:00"_s, hours},
            {"hours 24:30", inikey::SendingHours, u"08:00-24:30"_s, hours},
            {"hours start 24", inikey::SendingHours, u"24:00-08:00"_s, hours},
            {"hours empty span", inikey::SendingHours, u"08:00-08:00"_s, hours},
            {"hours with seconds", inikey::SendingHours, u"08:00:00-20:00:00"_s, hours},
            {"hours with h", inikey::SendingHours, u"8h-20h"_s, hours},
            {"days empty", inikey::SendingDays, u""_s, {}},
            {"days range", inikey::SendingDays, u"seg-sex"_s, {}},
            {"days list, accents, case", inikey::SendingDays, u"SEG, qua ,Sáb"_s, {}},
            {"days wrapping range", inikey::SendingDays, u"sex-seg"_s, {}},
            {"days full name", inikey::SendingDays, u"segunda"_s, days},
            {"days open range", inikey::SendingDays, u"seg-"_s, days},
            {"days empty item", inikey::SendingDays, u"seg,,sex"_s, days},
            {"days three ends", inikey::SendingDays, u"seg-qua-sex"_s, days},
            {"days numbers", inikey::SendingDays, u"1-5"_s, days},
            {"days english", inikey::SendingDays, u"mon-fri"_s, days},
            {"limit empty", inikey::DailyLimit, u""_s, {}},
            {"limit 0", inikey::DailyLimit, u"0"_s, {}},
            {"limit", inikey::DailyLimit, u" 200 "_s, {}},
            {"limit negative", inikey::DailyLimit, u"-1"_s, limit},
            {"limit word", inikey::DailyLimit, u"dez"_s, limit},
            {"limit fraction", inikey::DailyLimit, u"1.5"_s, limit},
            {"limit too large", inikey::DailyLimit, u"1000001"_s, limit},
            {"variation empty", inikey::WaitVariation, u""_s, {}},
            {"variation 50", inikey::WaitVariation, u"50"_s, {}},
            {"variation with %", inikey::WaitVariation, u"20 %"_s, {}},
            {"variation 51", inikey::WaitVariation, u"51"_s, variation},
            {"variation negative", inikey::WaitVariation, u"-5"_s, variation},
            {"variation fraction", inikey::WaitVariation, u"10.5"_s, variation},
            {"variation % alone", inikey::WaitVariation, u"%"_s, variation},
            {"variation word", inikey::WaitVariation, u"vinte"_s, variation},
        };
        // The values must follow the order of the addColumn calls. All three columns are strings,
        // so swapping two would not be caught as a type mismatch.
        for (const Case& c : cases)
            QTest::newRow(c.name) << c.key << c.value << c.refused;
    }
    void values() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // This local variable hides the helper function of the same name, which is why the call
        // below needs the leading colons.
        QFETCH(QString, refusal);
        const QString message = ::refusal(key, value);
        // Acceptance needs its own branch: every string starts with the empty string, so the
        // prefix test alone would let an unexpected refusal pass.
        if (refusal.isEmpty())
            QVERIFY2(message.isEmpty(), qPrintable(message));
        else
            QVERIFY2(message.startsWith(refusal), qPrintable(message));
    }

    // When sending is next allowed, from a local time in a zone: "" when it is allowed then.
    // `minutes` is the real time until then (-1: not checked), which a daylight-saving change
    // makes differ from the clock's.
    void nextAllowed_data() {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next");
        // The type has to be exactly the one fetched in the test, hence qint64 in the row struct
        // as well.
        QTest::addColumn<qint64>("minutes");

        const QByteArray sp = "America/Sao_Paulo";
        const QByteArray berlin = "Europe/Berlin";
        // 14/12/2026 is a Monday.
        struct Case {
            const char* name;
            QString hours, days;
            QByteArray zone;
            QString now, next;
            qint64 minutes = -1;
        };
        // The start of a span is inside it and the end is outside: with 08:00-20:00, 19:59 is
        // allowed and 20:00 waits for the next opening. For the Friday closing that is 4 hours to
        // midnight, 48 for the weekend and 8 on Monday, 60 in all. Empty hours mean the whole day
        // and empty days mean every day; rows that leave out the minutes keep -1.
        const Case cases[] = {
            {"opening", u"08:00-20:00"_s, {}, sp, u"2026-12-14T08:00"_s, {}},
            {"before opening",
             u"08:00-20:00"_s,
             {},
             sp,
             u"2026-12-14T07:59"_s,
             u"2026-12-14T08:00"_s,
             1},
            {"last minute", u"08:00-20:00"_s, {}, sp, u"2026-12-14T19:59"_s, {}},
            {"closing",
             u"08:00-20:00"_s,
             {},
             sp,
             u"2026-12-14T20:00"_s,
             u"2026-12-15T08:00"_s,
             12 * 60},
            {"until midnight", u"08:00-24:00"_s, {}, sp, u"2026-12-14T23:59"_s, {}},
            {"after midnight",
             u"08:00-24:00"_s,
             {},
             sp,
             u"2026-12-15T00:00"_s,
             u"2026-12-15T08:00"_s},
            {"night, evening", u"22:00-06:00"_s, {}, sp, u"2026-12-14T23:30"_s, {}},
            {"night, small hours", u"22:00-06:00"_s, {}, sp, u"2026-12-15T05:59"_s, {}},
            {"night, morning",
             u"22:00-06:00"_s,
             {},
             sp,
             u"2026-12-15T06:00"_s,
             u"2026-12-15T22:00"_s,
             16 * 60},
            {"night, before opening",
             u"22:00-06:00"_s,
             {},
             sp,
             u"2026-12-14T21:59"_s,
             u"2026-12-14T22:00"_s},
            // The small hours belong to the night that began the day before.
            {"night of friday on saturday",
             u"22:00-06:00"_s,
             u"seg-sex"_s,
             sp,
             u"2026-12-19T02:00"_s,
             {}},
            {"night of sunday on monday", u"22:00-06:00"_s, u"seg-sex"_s, sp, u"2026-12-14T02:00"_s,
             u"2026-12-14T22:00"_s},
            {"saturday night", u"22:00-06:00"_s, u"seg-sex"_s, sp, u"2026-12-19T22:00"_s,
             u"2026-12-21T22:00"_s},
            {"friday closing", u"08:00-20:00"_s, u"seg-sex"_s, sp, u"2026-12-18T20:00"_s,
             u"2026-12-21T08:00"_s, 60 * 60},
            {"saturday", u"08:00-20:00"_s, u"seg-sex"_s, sp, u"2026-12-19T10:00"_s,
             u"2026-12-21T08:00"_s},
            {"sunday before opening", u"08:00-20:00"_s, u"seg-sex"_s, sp, u"2026-12-20T07:00"_s,
             u"2026-12-21T08:00"_s},
            {"weekend only", {}, u"sab,dom"_s, sp, u"2026-12-14T10:00"_s, u"2026-12-19T00:00"_s},
            {"weekend only, sunday", {}, u"sáb,dom"_s, sp, u"2026-12-20T23:59"_s, {}},
            {"wrapping range, monday", {}, u"sex-seg"_s, sp, u"2026-12-14T10:00"_s, {}},
            {"wrapping range, tuesday",
             {},
             u"sex-seg"_s,
             sp,
             u"2026-12-15T10:00"_s,
             u"2026-12-18T00:00"_s},
            {"list", u"09:00-12:00"_s, u"seg,qua,sex"_s, sp, u"2026-12-14T12:00"_s,
             u"2026-12-16T09:00"_s},
            // Clocks go forward at 02:00 on 29/03/2026: the night is an hour shorter.
            {"spring forward",
             u"08:00-20:00"_s,
             {},
             berlin,
             u"2026-03-28T21:00"_s,
             u"2026-03-29T08:00"_s,
             10 * 60},
            // ... and back at 03:00 on 25/10/2026: an hour longer.
            {"fall back",
             u"08:00-20:00"_s,
             {},
             berlin,
             u"2026-10-24T21:00"_s,
             u"2026-10-25T08:00"_s,
             12 * 60},
            // An opening the clock skips: sending starts when the clock has gone forward.
            {"opening in the gap",
             u"02:30-05:00"_s,
             {},
             berlin,
             u"2026-03-29T01:00"_s,
             u"2026-03-29T03:00"_s,
             60},
            // Brazil's daylight saving began at midnight on 04/11/2018: that day began at 01:00.
            {"day starting at 01:00",
             {},
             u"dom"_s,
             sp,
             u"2018-11-03T15:00"_s,
             u"2018-11-04T01:00"_s,
             9 * 60},
        };
        for (const Case& c : cases)
            QTest::newRow(c.name) << c.hours << c.days << c.zone << c.now << c.next << c.minutes;
    }
    // Checks the two questions a window answers against each other: whether a moment is allowed,
    // and when the next allowed one comes. The clock stands at the row's local time in the row's
    // zone.
    void nextAllowed() {
        QFETCH(QString, hours);
        QFETCH(QString, days);
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, next);
        QFETCH(qint64, minutes);
        const SendingWindow window =
            SendingWindow::parse(hours, days, inikey::SendingHours, inikey::SendingDays);
        const TestClock clock(zone, now);
        // Stops the row here if its zone or time text gave no real moment, since the comparisons
        // below would then mean nothing.
        QVERIFY(clock.now().isValid());
        QCOMPARE(window.allows(clock.now()), next.isEmpty());
        const QDateTime found = window.nextAllowed(clock.now(), clock.zone());
        QVERIFY(found.isValid());
        if (next.isEmpty()) {
            // When sending is already allowed the answer is the present moment itself, not the
            // start of the current span or the next opening.
            QCOMPARE(found, clock.now());
            // The remaining checks need an expected time, which this kind of row does not have.
            return;
        }
        // Converted to the row's zone first, because the expected text is local time and the
        // result may be expressed in another zone.
        QCOMPARE(found.toTimeZone(clock.zone()).toString(u"yyyy-MM-ddTHH:mm"_s), next);
        // The moment found must itself be allowed, or a caller that waits until then would have to
        // wait again. In the row with the skipped opening, 03:00 passes because it lies within
        // 02:30-05:00.
        QVERIFY(window.allows(found.toTimeZone(clock.zone())));
        // Seconds are counted between instants, not clock readings. From 21:00 to 08:00 the clock
        // shows 11 hours, but across the spring change the expected value is 10 * 60 minutes, or
        // 36000 seconds.
        if (minutes >= 0)
            QCOMPARE(clock.now().secsTo(found), minutes * 60);
    }

    // Each wait lies within the share around the set wait, the draws cover the whole span,
    // and on average the wait is the set one.
    void variationWithinBoundsAveragesToTheWait_data() {
        QTest::addColumn<int>("percent");
        QTest::newRow("10 %") << 10;
        QTest::newRow("25 %") << 25;
        QTest::newRow("50 %") << 50;
    }
    void variationWithinBoundsAveragesToTheWait() {
        QFETCH(int, percent);
        // A round figure keeps the limits whole: 10 per cent gives 9000 to 11000, and 50 per cent
        // gives 5000 to 15000, with no remainder lost in the integer division.
        constexpr quint32 wait = 10000;
        const quint32 low = wait - wait * percent / 100;
        const quint32 high = wait + wait * percent / 100;
        TestRandom random;
        // Enough draws to keep the average steady. With waits spread evenly over 5000 to 15000,
        // the mean of 20000 of them typically strays by about 20, against the 100 tolerated below.
        constexpr int n = 20000;
        double sum = 0;
        // Each starts at the opposite end, so that the first wait within the limits can replace
        // it.
        quint32 least = high, most = low;
        for (int i = 0; i < n; ++i) {
            const quint32 varied = waitvariation::vary(wait, percent, random);
            QVERIFY2(varied >= low && varied <= high, qPrintable(QString::number(varied)));
            sum += varied;
            least = qMin(least, varied);
            most = qMax(most, varied);
        }
        // Exactly one draw per wait; the two-value script further down relies on this.
        QCOMPARE(random.draws, n);
        // The sum is a double, so the difference can go below zero without wrapping round as
        // unsigned numbers would.
        QVERIFY2(qAbs(sum / n - wait) < wait * 0.01, qPrintable(QString::number(sum / n)));
        // The extremes must come within a fiftieth of the span of each end. At 10 per cent the
        // span is 2000, so the least must be under 9040 and the most over 10960; a variation that
        // used just part of its range would fail.
        const quint32 span = high - low;
        QVERIFY(least < low + span / 50);
        QVERIFY(most > high - span / 50);
        // The ends themselves.
        ScriptedRandom ends({0.0, 0.9999999999});
        // The order of these two calls matters: the first takes the 0.0 and the second the value
        // just below one.
        QCOMPARE(waitvariation::vary(wait, percent, ends), low);
        // The upper end has to be reachable although a draw stays below one. At 10 per cent, 9000
        // plus 2000 times this draw is just short of 11000, and merely cutting off the fraction
        // would give 10999.
        QCOMPARE(waitvariation::vary(wait, percent, ends), high);
    }

    // Without a variation (or without a wait) the wait is exact and nothing is drawn.
    void noVariationNoDraw() {
        // One source serves both calls, so its counter shows at the end that neither of them drew.
        TestRandom random;
        // The u suffix gives the literal the unsigned type of the result, as QCOMPARE expects both
        // sides to have the same type.
        QCOMPARE(waitvariation::vary(7000, 0, random), 7000u);
        QCOMPARE(waitvariation::vary(0, 30, random), 0u);
        QCOMPARE(random.draws, 0);
    }
};

// Nothing here opens a window, so the test runs on a core application and needs no display.
QTEST_GUILESS_MAIN(TstSendingRules)
#include "tst_sendingrules.moc"
