// What a run says about itself, against the real MariaDB and the gateway simulator: the
// summary it ends with, the line of a pause and of a batch pause, and a run that goes on after
// a pause.
#include "DispatchFixture.h"
#include "TestClock.h"
#include "dispatch/JournalOutcomes.h"
#include "dispatch/SendingGate.h"
#include "storage/DeliveryJournal.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

class TstRunLines : public DispatchFixture {
    Q_OBJECT

    // The log without time stamps, contacts as their names.
    QStringList events() const {
        QStringList out;
        for (const QString& line : m_sink.log) {
            const QString text = line.section(u" - "_s, 1);
            out << (text.contains(u'[') ? text.section(u'[', 0, 0) : text);
        }
        return out;
    }

private slots:
    void initTestCase() { setUpSuite(u"runlines"_s); }
    void init() {
        setUpCase();
        for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s})
            QFile::remove(journaloutcomes::pathFor(*m_dao) + suffix);
    }

    // Every run that reached its contacts ends with their counts and then the campaign's, the
    // last line of its log; its notification carries the campaign's on a second line.
    void everyRunEndsWithItsCounts_data() {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<QVector<Contact>>("contacts");
        QTest::addColumn<bool>("doubt");     // the last contact's earlier send is in doubt
        QTest::addColumn<bool>("reachable"); // the gateway answers
        QTest::addColumn<DispatchOutcome>("outcome");
        QTest::addColumn<QString>("summary"); // the run's, the same as the campaign's here

        QTest::newRow("completed")
            << QStringList{} << numbered(2) << false << true << DispatchOutcome::Completed
            << u"2 enviados, 0 sem WhatsApp, 0 com erro, 0 em dúvida, 0 pendentes"_s;
        QTest::newRow("every outcome")
            << QStringList{u"--no-whatsapp"_s, u"1155550002"_s,
                           u"--status-rule"_s, u"1155550003=500"_s,
                           u"--send-reply"_s,  u"1155550006@503=<html>ocupado</html>"_s}
            << QVector<Contact>{{u"Ok"_s, u"11 5555-0001"_s},
                                {u"Sem"_s, u"11 5555-0002"_s},
                                {u"Erro"_s, u"11 5555-0003"_s},
                                {u"Digitos"_s, u"(--)"_s},
                                {u"Mesmo"_s, u"(11) 95555-0001"_s},
                                {u"Ocupado"_s, u"11 5555-0006"_s},
                                {u"Duvida"_s, u"11 5555-0005"_s}}
            << true << true << DispatchOutcome::EndedWithPending
            << u"2 enviados (1 duplicados), 1 sem WhatsApp, 1 inválidos, 1 com erro, 1 em dúvida, "
               u"1 pendentes"_s;
        // Five sends without a verdict stop the run: those five and the two not reached.
        QTest::newRow("stopped") << QStringList{} << numbered(7) << false << false
                                 << DispatchOutcome::Stopped
                                 << u"0 enviados, 0 sem WhatsApp, 0 com erro, 0 em dúvida, 7 "
                                    u"pendentes"_s;
    }
    void everyRunEndsWithItsCounts() {
        QFETCH(QStringList, simulator);
        QFETCH(QVector<Contact>, contacts);
        QFETCH(bool, doubt);
        QFETCH(bool, reachable);
        QFETCH(DispatchOutcome, outcome);
        QFETCH(QString, summary);
        const QString line = u"Resumo: neste disparo "_s + summary + u"; na campanha "_s + summary;
        const QString totals = u"\nNa campanha: "_s + summary;
        m_sim.reset();
        startSim(simulator);
        seed(1, contacts);
        if (!reachable)
            m_dao->ini().write(u"GATEWAY_URL"_s, u"http://127.0.0.1:1"_s);
        if (doubt) {
            DeliveryJournal journal(journaloutcomes::pathFor(*m_dao));
            (void)journal.beginSend(5, 100, int(contacts.size()), contacts.constLast().nome,
                                    contacts.constLast().telefone);
        }
        QCOMPARE(m_engine->run(request()), outcome);

        QCOMPARE(m_sink.log.filter(u"Resumo: "_s).size(), 1);
        QVERIFY2(QRegularExpression(u"^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - "_s +
                                    QRegularExpression::escape(line) + u'$')
                     .match(m_sink.log.constLast())
                     .hasMatch(),
                 qPrintable(m_sink.log.constLast()));
        switch (outcome) {
        case DispatchOutcome::Completed:
            QCOMPARE(m_sink.notifications,
                     QStringList{u"DISPARO WHATSAP|Disparos efetuados com sucesso!"_s + totals});
            break;
        case DispatchOutcome::EndedWithPending:
            QCOMPARE(m_sink.notifications,
                     QStringList{u"DISPARO WHATSAP|"_s + m_engine->message() + totals});
            break;
        default:
            QVERIFY(m_sink.notifications.isEmpty());
            QCOMPARE(m_sink.messages, QStringList{m_engine->message()});
        }
    }

    // "Parar serviço" stops the run before its next contact: it says what was sent and what
    // is pending. A start of the same campaign goes on with the progress and the log; a start
    // after the campaign completed starts them anew.
    void aPauseSaysHowFarTheRunCameAndAResumeGoesOn() {
        seed(1, numbered(5), 7);
        m_sink.onWait = [](RecorderSink& s) {
            if (s.progress == 2)
                s.pausar = true;
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        QCOMPARE(events(),
                 (QStringList{u"C1"_s, u"C2"_s, u"Disparo pausado: 2 enviados, 3 pendentes."_s,
                              u"Resumo: neste disparo 2 enviados, 0 sem WhatsApp, 0 com erro, 0 "
                              u"em dúvida, 3 pendentes; na campanha 2 enviados, 0 sem WhatsApp, "
                              u"0 com erro, 0 em dúvida, 3 pendentes"_s}));
        QCOMPARE(m_sink.logClears, 1);

        m_sink.pausar = false;
        m_sink.onWait = {};
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(m_sink.resumes, 1);
        QCOMPARE(m_sink.logClears, 1); // the log goes on
        QCOMPARE(m_sink.progress, 5);
        QCOMPARE(m_sink.progressMax, 5);
        // The run's own three, and the campaign's five.
        QCOMPARE(events().mid(4),
                 (QStringList{u"C3"_s, u"C4"_s, u"C5"_s,
                              u"Resumo: neste disparo 3 enviados, 0 sem WhatsApp, 0 com erro, 0 "
                              u"em dúvida, 0 pendentes; na campanha 5 enviados, 0 sem WhatsApp, "
                              u"0 com erro, 0 em dúvida, 0 pendentes"_s}));
        QCOMPARE(m_sink.notifications.constLast(),
                 u"DISPARO WHATSAP|Disparos efetuados com sucesso!\nNa campanha: 5 enviados, 0 "
                 u"sem WhatsApp, 0 com erro, 0 em dúvida, 0 pendentes"_s);

        seed(1, numbered(2));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(m_sink.resumes, 1);
        QCOMPARE(m_sink.logClears, 2);
        QCOMPARE(m_sink.progress, 2);
        QCOMPARE(m_sink.progressMax, 2);
    }

    // Each batch pause says how long it is and when the run goes on, on the run's clock.
    void aBatchPauseSaysWhenTheRunGoesOn() {
        TestClock clock("America/Sao_Paulo", u"2026-03-02T10:00"_s);
        m_engine->sendingGate().setClock(clock);
        m_sink.onWait = [&clock](RecorderSink& s) { clock.advance(s.waits.back()); };
        seed(1, numbered(4), 30, 2, 5);
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(
            events(),
            (QStringList{u"C1"_s, u"C2"_s, u"Pausa entre lotes de 5 min; recomeça às 10:06:00."_s,
                         u"C3"_s, u"C4"_s, u"Pausa entre lotes de 5 min; recomeça às 10:12:00."_s,
                         u"Resumo: neste disparo 4 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                         u"dúvida, 0 pendentes; na campanha 4 enviados, 0 sem WhatsApp, 0 com "
                         u"erro, 0 em dúvida, 0 pendentes"_s}));
    }

    // A pause during the wait that comes before a batch pause: no batch pause begins, and the
    // run pauses before its next contact.
    void aPauseBeforeABatchPauseSkipsIt() {
        seed(1, numbered(4), 30, 2, 5);
        m_sink.onWait = [](RecorderSink& s) {
            if (s.progress == 2)
                s.pausar = true;
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        QCOMPARE(events().mid(0, 3),
                 (QStringList{u"C1"_s, u"C2"_s, u"Disparo pausado: 2 enviados, 2 pendentes."_s}));
        QVERIFY(m_sink.log.filter(u"Pausa entre lotes"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRunLines)
#include "tst_runlines.moc"
