// Dispatch runs under the sending rules, against the real MariaDB and the gateway simulator,
// on a clock the test sets: each wait the recorder sink records moves the clock on, so a run
// meets the end of the hours, a night, a weekend or a new day as it would in real time.
#include "DispatchFixture.h"
#include "TestClock.h"
#include "common/AppError.h"
#include "dispatch/SendingGate.h"
#include "storage/IniKeys.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

struct Rules {
    QString hours, days, limit, variation;
};

QString day(const QDateTime& t) {
    return t.toString(u"dd/MM/yyyy"_s);
}

} // namespace

Q_DECLARE_METATYPE(Rules)

class TstSendingHours : public DispatchFixture {
    Q_OBJECT

    std::unique_ptr<TestClock> m_clock;
    TestRandom m_random;

    void setRules(const Rules& r) {
        ErpIni& ini = m_dao->ini();
        ini.write(inikey::SendingHours, r.hours);
        ini.write(inikey::SendingDays, r.days);
        ini.write(inikey::DailyLimit, r.limit);
        ini.write(inikey::WaitVariation, r.variation);
    }

    // The engine on the test's clock and random source; every recorded wait moves the clock.
    void startClock(DispatchEngine& engine, RecorderSink& sink, const QByteArray& zone,
                    const QDateTime& start) {
        m_clock = std::make_unique<TestClock>(zone, start);
        engine.sendingGate().setClock(*m_clock);
        engine.sendingGate().setRandom(m_random);
        sink.onWait = [this](RecorderSink& s) { m_clock->advance(s.waits.back()); };
        sink.onHold = [this](RecorderSink& s) { m_clock->advance(s.holds.back()); };
    }

    // Today as the database dates its sends, at `time` in the computer's zone.
    QDateTime databaseToday(const QTime& time) const {
        const QDate today =
            QDate::fromString(m_db->scalar(u"select current_date()"_s), Qt::ISODate);
        return QDateTime(today, time, QTimeZone::systemTimeZone());
    }

    static qint64 total(const std::vector<quint32>& waits) {
        return std::accumulate(waits.begin(), waits.end(), qint64(0));
    }

    // The log without time stamps, contacts as their names; the lines a run ends with (its
    // pause and summary, tested with the run's other lines) left out.
    static QStringList events(const RecorderSink& sink) {
        QStringList out;
        for (const QString& line : sink.log) {
            const QString text = line.section(u" - "_s, 1);
            if (text.startsWith(u"Resumo: "_s) || text.startsWith(u"Disparo pausado: "_s))
                continue;
            out << (text.contains(u'[') ? text.section(u'[', 0, 0) : text);
        }
        return out;
    }
    QStringList events() const { return events(m_sink); }

private slots:
    void initTestCase() { setUpSuite(u"sending_hours"_s); }
    void init() {
        setUpCase();
        setRules({});
        m_random = TestRandom();
    }

    // With every rule off (absent, empty or 0) a run paces exactly as without them: the same
    // waits, nothing held, nothing drawn.
    void rulesOffKeepTheExactWaits_data() {
        QTest::addColumn<Rules>("rules");
        QTest::newRow("empty") << Rules{};
        QTest::newRow("zeros") << Rules{{}, {}, u"0"_s, u"0"_s};
        QTest::newRow("whole day, every day")
            << Rules{u"00:00-24:00"_s, u"seg-dom"_s, u"0"_s, u"0 %"_s};
    }
    void rulesOffKeepTheExactWaits() {
        QFETCH(Rules, rules);
        setRules(rules);
        seed(1, numbered(5), 3, 2, 1);
        startClock(*m_engine, m_sink, QTimeZone::systemTimeZoneId(),
                   TestClock::at(QTimeZone::systemTimeZoneId(), u"2026-12-20T03:00"_s));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(m_sink.waits, (std::vector<quint32>{3000, 3000, 60000, 3000, 3000, 60000, 3000}));
        QVERIFY(m_sink.holds.empty());
        QCOMPARE(m_random.draws, 0);
        QCOMPARE(sent().size(), 5);
    }

    // Outside the hours or days the run holds before the next contact, says why and until
    // when, and goes on then: `events` is the log (contacts by name), `held` the time held.
    void holdsOutsideTheHoursAndDays_data() {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("heldMinutes");

        const QByteArray sp = "America/Sao_Paulo";
        const Rules office{u"08:00-20:00"_s, u"seg-sex"_s, {}, {}};
        // 14/12/2026 is a Monday; each contact is followed by a 5 s wait.
        QTest::newRow("started before the hours")
            << office << sp << u"2026-12-14T07:00:00"_s
            << QStringList{u"Fora do horário de envio; recomeça em 14/12/2026 08:00."_s, u"C1"_s,
                           u"C2"_s, u"C3"_s}
            << qint64(60);
        QTest::newRow("hours end mid-run")
            << office << sp << u"2026-12-14T19:59:50"_s
            << QStringList{u"C1"_s, u"C2"_s,
                           u"Fora do horário de envio; recomeça em 15/12/2026 08:00."_s, u"C3"_s}
            << qint64(12 * 60);
        QTest::newRow("friday evening")
            << office << sp << u"2026-12-18T19:59:55"_s
            << QStringList{u"C1"_s, u"Fora do horário de envio; recomeça em 21/12/2026 08:00."_s,
                           u"C2"_s, u"C3"_s}
            << qint64(60 * 60);
        QTest::newRow("started on a saturday")
            << office << sp << u"2026-12-19T10:00:00"_s
            << QStringList{u"Fora dos dias de envio; recomeça em 21/12/2026 08:00."_s, u"C1"_s,
                           u"C2"_s, u"C3"_s}
            << qint64(46 * 60);
        QTest::newRow("night ends")
            << Rules{u"22:00-06:00"_s, {}, {}, {}} << sp << u"2026-12-15T05:59:50"_s
            << QStringList{u"C1"_s, u"C2"_s,
                           u"Fora do horário de envio; recomeça em 15/12/2026 22:00."_s, u"C3"_s}
            << qint64(16 * 60);
        QTest::newRow("night of sunday")
            << Rules{u"22:00-06:00"_s, u"seg-sex"_s, {}, {}} << sp << u"2026-12-20T23:00:00"_s
            << QStringList{u"Fora dos dias de envio; recomeça em 21/12/2026 22:00."_s, u"C1"_s,
                           u"C2"_s, u"C3"_s}
            << qint64(23 * 60);
        // The clocks go forward in the night: 21:00 to 08:00 is ten hours.
        QTest::newRow("daylight saving")
            << Rules{u"08:00-20:00"_s, {}, {}, {}} << QByteArray("Europe/Berlin")
            << u"2026-03-28T21:00:00"_s
            << QStringList{u"Fora do horário de envio; recomeça em 29/03/2026 08:00."_s, u"C1"_s,
                           u"C2"_s, u"C3"_s}
            << qint64(10 * 60);
    }
    void holdsOutsideTheHoursAndDays() {
        QFETCH(Rules, rules);
        QFETCH(QByteArray, zone);
        QFETCH(QString, start);
        QFETCH(QStringList, events);
        QFETCH(qint64, heldMinutes);
        setRules(rules);
        seed(1, numbered(3), 5);
        startClock(*m_engine, m_sink, zone, TestClock::at(zone, start));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(this->events(), events);
        QCOMPARE(sent().size(), 3);
        // Held to the minute it resumes (the start's seconds aside), in steps that let a
        // clock that jumped be noticed.
        QCOMPARE(total(m_sink.holds) / 60000, heldMinutes);
        for (quint32 step : m_sink.holds)
            QVERIFY(step > 0 && step <= SendingGate::MaxHoldStepMs);
        QCOMPARE(m_sink.waits, (std::vector<quint32>{5000, 5000, 5000}));
    }

    // "Parar serviço" during the hold ends the run; the contact in hand stays pending.
    void pauseEndsTheHold() {
        setRules({u"08:00-20:00"_s, {}, {}, {}});
        seed(1, numbered(2));
        startClock(*m_engine, m_sink, "America/Sao_Paulo",
                   TestClock::at("America/Sao_Paulo", u"2026-12-14T06:00"_s));
        m_sink.onHold = [](RecorderSink& s) { s.pausar = true; };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        QCOMPARE(m_sink.holds.size(), size_t(1));
        QCOMPARE(sent().size(), 0);
        QCOMPARE(links(), u"C1|N|S|NULL|0\nC2|N|S|NULL|0"_s);
        QCOMPARE(status(5), u"A"_s);
    }

    // The day's count is the company's in the database, whatever campaign or run sent: the
    // limit is reached in the middle of one run, and a second run on a connection of its own
    // (another computer) starts from the count the first left. The next day starts over.
    void dailyLimitAcrossRuns_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("one page") << QByteArray();
        // The limit is reached at the end of the first page, and again inside the second.
        QTest::newRow("pages of two") << QByteArray("2");
    }
    void dailyLimitAcrossRuns() {
        QFETCH(QByteArray, page);
        if (!page.isEmpty())
            qputenv("KESTROVA_CONTACT_PAGE", page);
        const auto wholePages = qScopeGuard([] { qunsetenv("KESTROVA_CONTACT_PAGE"); });
        seed(1, numbered(5));
        // Sent today by campaign 6 (counts), yesterday (does not), and by another company
        // (does not).
        m_db->exec(
            u"insert into whatsap_contatos (codigo, nome, telefone) values (90, 'X', '1'), "
            u"(91, 'Y', '2'), (92, 'Z', '3');"
            u"insert into whatsap_disparo (codigo, campanha, titulo, status, empresa) values "
            u"(300, 8, 'Outra empresa', 'A', 2);"
            u"insert into whatsap_disparo_contatos (disparo, contato, enviado, data) values "
            u"(200, 90, 'S', current_date()), (200, 91, 'S', current_date() - interval 1 day), "
            u"(300, 92, 'S', current_date());"_s);
        setRules({u"08:00-20:00"_s, {}, u"3"_s, {}});
        const QDateTime start = databaseToday(QTime(10, 0));
        const QString tomorrow = day(start.addDays(1));
        startClock(*m_engine, m_sink, QTimeZone::systemTimeZoneId(), start);
        m_sink.onHold = [](RecorderSink& s) { s.pausar = true; };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        const QString reached =
            u"Limite diário de %1 mensagens atingido; recomeça em "_s + tomorrow + u" 08:00."_s;
        QCOMPARE(events(), (QStringList{u"C1"_s, u"C2"_s, reached.arg(3)}));

        // Another computer: its own data module and connection, with a limit of 4.
        auto dao = std::make_unique<TBotDAO>(m_dir.filePath(u"ERP.INI"_s), *m_protector,
                                             TBotDAO::MessageFn{});
        QVERIFY(dao->Login(u"demo"_s, u"demo"_s));
        dao->ini().write(inikey::DailyLimit, u"4"_s);
        RecorderSink sink;
        DispatchEngine engine(dataOf(*dao), sink, gatewaysender::of(*m_client));
        startClock(engine, sink, QTimeZone::systemTimeZoneId(), start.addSecs(60));
        // The server's day turns as the clock passes midnight: today's sends are yesterday's.
        const QDateTime midnight = start.date().addDays(1).startOfDay();
        sink.onHold = [this, midnight](RecorderSink& s) {
            const bool turns = m_clock->now() < midnight;
            m_clock->advance(s.holds.back());
            if (turns && m_clock->now() >= midnight)
                m_db->exec(u"update whatsap_disparo_contatos set data = data - interval 1 day "
                           u"where data is not null"_s);
        };
        QCOMPARE(engine.run(requestOf(*dao, 5)), DispatchOutcome::Completed);
        // One more today, then the rest the next morning.
        QCOMPARE(events(sink), (QStringList{u"C3"_s, reached.arg(4), u"C4"_s, u"C5"_s}));
        QCOMPARE(sent().size(), 5);
    }

    // The limit counts the sends of the company the run belongs to, even when another company
    // logs in on the same data module while the run goes on.
    void dailyLimitCountsTheRunsCompany() {
        seed(1, numbered(2));
        m_db->exec(u"insert into whatsap_contatos (codigo, nome, telefone) values (90, 'X', '1'), "
                   u"(91, 'Y', '2');"
                   u"insert into whatsap_disparo_contatos (disparo, contato, enviado, data) values "
                   u"(200, 90, 'S', current_date()), (200, 91, 'S', current_date());"_s);
        setRules({{}, {}, u"2"_s, {}});
        startClock(*m_engine, m_sink, QTimeZone::systemTimeZoneId(), databaseToday(QTime(12, 0)));
        m_sink.onHold = [](RecorderSink& s) { s.pausar = true; };
        const DispatchRequest run = request();
        const qint32 loggedIn = m_dao->codigo_cliente;
        m_dao->codigo_cliente = 2; // a company without a send today
        const DispatchOutcome outcome = m_engine->run(run);
        m_dao->codigo_cliente = loggedIn;
        QCOMPARE(outcome, DispatchOutcome::Paused);
        QVERIFY(sent().isEmpty());
        QCOMPARE(events().size(), 1);
        QVERIFY2(events().constFirst().startsWith(u"Limite diário de 2 mensagens atingido"_s),
                 qPrintable(events().join(u'\n')));
    }

    // The day counted is the server's, the one the dispatch writes beside each "S": on a
    // computer whose date is still yesterday (a time zone behind the server's) today's sends
    // count all the same, and sending resumes when the server's next day begins.
    void dailyLimitCountsTheServersDay() {
        seed(1, numbered(2));
        m_db->exec(u"insert into whatsap_contatos (codigo, nome, telefone) values (90, 'X', '1'), "
                   u"(91, 'Y', '2');"
                   u"insert into whatsap_disparo_contatos (disparo, contato, enviado, data) values "
                   u"(200, 90, 'S', current_date()), (200, 91, 'S', current_date());"_s);
        setRules({u"08:00-20:00"_s, {}, u"2"_s, {}});
        const QDateTime today = databaseToday(QTime(10, 0));
        startClock(*m_engine, m_sink, QTimeZone::systemTimeZoneId(), today.addDays(-1));
        m_sink.onHold = [](RecorderSink& s) { s.pausar = true; };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        QVERIFY(sent().isEmpty());
        QCOMPARE(events(), QStringList{u"Limite diário de 2 mensagens atingido; recomeça em "_s +
                                       day(today.addDays(1)) + u" 08:00."_s});
    }

    // The same with the server's own zone: the program's session runs in a zone whose date is
    // not the computer's (an office in São Paulo on a server in UTC, late in the evening). The
    // sends the server dated today fill the limit; the computer's date has none.
    void dailyLimitInTheServersZone() {
        seed(1, numbered(2));
        const QString clientDay = m_db->scalar(u"select current_date()"_s);
        QString serverDay;
        for (const QString& zone : {u"-12:00"_s, u"+13:00"_s}) {
            (void)m_dao->con.execute(u"set time_zone = '%1'"_s.arg(zone), {}, false);
            QSqlQuery today = m_dao->con.execute(u"select current_date()"_s, {}, false);
            serverDay = today.next() ? today.value(0).toDate().toString(Qt::ISODate) : QString();
            if (serverDay != clientDay)
                break;
        }
        QVERIFY(serverDay != clientDay);
        const quint64 session = m_dao->con.generation();
        m_db->exec(u"insert into whatsap_contatos (codigo, nome, telefone) values (90, 'X', '1'), "
                   u"(91, 'Y', '2');"
                   u"insert into whatsap_disparo_contatos (disparo, contato, enviado, data) values "
                   u"(200, 90, 'S', '%1'), (200, 91, 'S', '%1');"_s.arg(serverDay));
        setRules({{}, {}, u"2"_s, {}});
        startClock(*m_engine, m_sink, QTimeZone::systemTimeZoneId(), databaseToday(QTime(12, 0)));
        m_sink.onHold = [](RecorderSink& s) { s.pausar = true; };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        QVERIFY(sent().isEmpty());
        QCOMPARE(events().size(), 1);
        QVERIFY2(events().constFirst().startsWith(u"Limite diário de 2 mensagens atingido"_s),
                 qPrintable(events().join(u'\n')));
        QCOMPARE(m_dao->con.generation(), session); // the zone held for the whole run
    }

    // A variation spreads the wait after each message around the company's wait; the batch
    // pause stays exact.
    void variationSpreadsTheWaits() {
        setRules({{}, {}, {}, u"20"_s});
        seed(1, numbered(6), 10, 2, 1);
        startClock(*m_engine, m_sink, QTimeZone::systemTimeZoneId(),
                   TestClock::at(QTimeZone::systemTimeZoneId(), u"2026-12-14T10:00"_s));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(m_sink.waits.size(), size_t(9));
        QSet<quint32> distinct;
        for (size_t i = 0; i < m_sink.waits.size(); ++i) {
            const quint32 w = m_sink.waits[i];
            if (i % 3 == 2) {
                QCOMPARE(w, 60000u);
                continue;
            }
            QVERIFY2(w >= 8000 && w <= 12000, qPrintable(QString::number(w)));
            distinct.insert(w);
        }
        QCOMPARE(m_random.draws, 6);
        QVERIFY(distinct.size() > 1);
    }

    // A rule that ERP.INI holds in a form the program does not take stops the run before
    // anything is sent, with the key, the form and the file.
    void badRuleInTheFileSendsNothing() {
        setRules({u"8h-20h"_s, {}, {}, {}});
        seed(1, numbered(2));
        try {
            (void)m_engine->run(request());
            QFAIL("the run started");
        } catch (const AppError& error) {
            QVERIFY2(error.message().startsWith(u"HORARIO_ENVIO inválido: use HH:MM-HH:MM"_s),
                     qPrintable(error.message()));
            QVERIFY(error.message().contains(m_dir.filePath(u"ERP.INI"_s)));
        }
        QCOMPARE(sent().size(), 0);
        // Fixed, the next run sends.
        setRules({u"00:00-24:00"_s, {}, {}, {}});
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(sent().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstSendingHours)
#include "tst_sendinghours.moc"
