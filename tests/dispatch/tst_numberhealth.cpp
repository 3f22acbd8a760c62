// What a run does to keep the company's number safe, against the real MariaDB and the gateway
// simulator: one message per recipient, nothing to numbers that cannot be WhatsApp numbers,
// and a pause when the gateway says the number is in trouble.
#include "DispatchFixture.h"
#include "dispatch/CampaignPreview.h"
#include "dispatch/CampaignReport.h"
#include "dispatch/Clock.h"
#include "dispatch/DuplicateCheck.h"
#include "dispatch/JournalOutcomes.h"
#include "dispatch/NumberHealth.h"
#include "dispatch/SendingRules.h"
#include "storage/DeliveryJournal.h"

#include <QScopeGuard>
#include <QThread>

using namespace Qt::StringLiterals;

class TstNumberHealth : public DispatchFixture {
    Q_OBJECT

    // A simulator with the company's number connected and `options`; the run asks it whether
    // the number is still connected.
    void startConnectedSim(const QStringList& options) {
        m_sim.reset();
        startSim(QStringList{u"--connected"_s, m_dao->cnpj} + options);
        m_engine->setConnectionCheck([this] { return m_client->verificaConectado(m_dao->cnpj); });
    }

    QStringList logWith(const QString& text) const { return m_sink.log.filter(text); }

private slots:
    void initTestCase() { setUpSuite(u"numberhealth"_s); }
    void init() { setUpCase(); }

    // The same person under two contacts, or written two ways, gets the campaign once; one who
    // got it in an earlier run is not sent it again either. The preview and the report say
    // the same from the database alone.
    void oneMessagePerRecipient() {
        seed(1, {{u"Ana"_s, u"(11) 91234-5678"_s},
                 {u"Bia"_s, u"11 1234-5678"_s},
                 {u"Cid"_s, u"(21) 3222-4455"_s},
                 {u"Dan"_s, u"(11) 95555-0009"_s},
                 {u"Eva"_s, u"11 5555-0009"_s}});
        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'S', data = '2026-12-01', "
                   u"hora = '10:00:00' where contato = 4"_s);

        const CampaignPreview preview =
            campaignpreview::read(*m_dao, 5, 10, SendingRules{}, SystemClock());
        QCOMPARE(preview.pendentes, 4);
        QCOMPARE(preview.aEnviar, 2);
        QCOMPARE(preview.duplicados, 2);
        QCOMPARE(preview.fixos, 1);
        QCOMPARE(preview.contatos.at(1).situacao,
                 u"mesmo número de Ana (contato 1): não enviado de novo"_s);

        QCOMPARE(m_engine->run(campaign()), DispatchOutcome::Completed);
        QCOMPARE(requestsPerNumber(),
                 (QMap<QString, int>{{u"1112345678"_s, 1}, {u"2132224455"_s, 1}}));
        QCOMPARE(links(), u"Ana|S|S|1112345678|1\nBia|S|S|1112345678|1\nCid|S|S|2132224455|1\n"
                          u"Dan|S|S|NULL|1\nEva|S|S|1155550009|1"_s);
        QCOMPARE(logWith(u"Bia[11 1234-5678]: mesmo número de Ana (contato 1): não enviado de "
                         u"novo."_s)
                     .size(),
                 1);
        QCOMPARE(logWith(u"Eva[11 5555-0009]: mesmo número de Dan (contato 4)"_s).size(), 1);
        QCOMPARE(m_engine->counts().sent, 4);
        QCOMPARE(m_engine->counts().duplicates, 2);
        QVERIFY2(m_sink.log.constLast().endsWith(
                     u"Resumo: neste disparo 4 enviados (2 duplicados), 0 sem WhatsApp, 0 com "
                     u"erro, 0 em dúvida, 0 pendentes; na campanha 5 enviados (2 duplicados), 0 "
                     u"sem WhatsApp, 0 com erro, 0 em dúvida, 0 pendentes"_s),
                 qPrintable(m_sink.log.constLast()));

        const campaignreport::Counts counts = campaignreport::counts(*m_dao, 5);
        QCOMPARE(counts.outcomes.enviados, 5);
        QCOMPARE(counts.outcomes.duplicados, 2);
    }

    // The run's check keeps only the takers a contact can come again for, once a pass over the
    // campaign's links (in pages, here across rows and page ends) has found which numbers more
    // than one link has; the takers it drops still count for contacts the web system adds
    // after the pass, read from the sent links, and a taker in doubt (not recorded sent) is
    // kept whatever its number.
    void theDuplicateCheckKeepsWhatCanComeAgain_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("pages of 1") << QByteArray("1");
        QTest::newRow("pages of 2") << QByteArray("2");
        QTest::newRow("one page") << QByteArray();
    }
    void theDuplicateCheckKeepsWhatCanComeAgain() {
        QFETCH(QByteArray, page);
        qputenv("KESTROVA_CONTACT_PAGE", page);
        const auto unset = qScopeGuard([] { qunsetenv("KESTROVA_CONTACT_PAGE"); });
        seed(2, {{u"Ana"_s, u"(11) 91234-5678"_s, 100},
                 {u"Cid"_s, u"(21) 3222-4455"_s, 101},
                 {u"Bia"_s, u"11 1234-5678"_s, 101},
                 {u"Dan"_s, u"(11) 95555-0009"_s, 100},
                 {u"Eva"_s, u"11 5555-0010"_s, 100},
                 {u"Fia"_s, u"(11) 95555-0010"_s, 101},
                 {u"Gil"_s, u"31 3333-4444"_s, 100}});
        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'S', data = '2026-12-01', "
                   u"hora = '10:00:00' where contato in (1, 2)"_s);
        DuplicateCheck check(m_dao->con, campaign());
        QVERIFY(check.waitForPass());
        const auto takerOf = [&check](const QString& telefone, qint32 disparo, qint32 contato) {
            const auto taker =
                check.takenBy(recipientrules::recipientNumber(telefone), disparo, contato);
            return taker ? u"%1 %2"_s.arg(taker->nome).arg(taker->contato) : QString();
        };
        QCOMPARE(check.size(), 1); // Ana's: Cid's number comes nowhere else
        QCOMPARE(takerOf(u"11 1234-5678"_s, 101, 3), u"Ana 1"_s);
        QCOMPARE(takerOf(u"(11) 95555-0009"_s, 100, 4), QString());
        check.take(u"1155550009"_s, u"Dan"_s, 100, 4, false);
        QCOMPARE(takerOf(u"11 5555-0010"_s, 100, 5), QString());
        check.take(u"1155550010"_s, u"Eva"_s, 100, 5, false);
        QCOMPARE(takerOf(u"(11) 95555-0010"_s, 101, 6), u"Eva 5"_s);
        check.take(u"3133334444"_s, u"Gil"_s, 100, 7, true);
        QCOMPARE(check.size(), 3); // Dan's is not kept

        // Dan's verdict as the run writes it; then the web system adds contacts.
        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'S', data = current_date(), "
                   u"hora = current_time() where contato in (4, 5);"
                   u"insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) values "
                   u"(8, 'Hal', '21 3222-4455', 'S', 'S'), (9, 'Ivo', '11 5555-0009', 'S', 'S'), "
                   u"(10, 'Jon', '(31) 3333-4444', 'S', 'S'), (11, 'Kai', '11 5555-0011', 'S', "
                   u"'S');"
                   u"insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                   u"(100, 8, 'N'), (101, 9, 'N'), (100, 10, 'N'), (101, 11, 'N')"_s);
        QCOMPARE(takerOf(u"21 3222-4455"_s, 100, 8), u"Cid 2"_s);
        QCOMPARE(takerOf(u"11 5555-0009"_s, 101, 9), u"Dan 4"_s);
        QCOMPARE(takerOf(u"(31) 3333-4444"_s, 100, 10), u"Gil 7"_s);
        QCOMPARE(takerOf(u"11 5555-0011"_s, 101, 11), QString());
    }

    // A contact the web system adds while the run goes on, with the number of one already sent
    // in this run, is recorded as a duplicate, not sent again (the pass is over by then).
    void aContactAddedDuringTheRunIsNotSentAgain() {
        seed(1, {{u"Ana"_s, u"(11) 91234-5678"_s}, {u"Bia"_s, u"11 5555-0002"_s}}, 1);
        bool added = false;
        m_sink.onWait = [&](RecorderSink&) {
            if (std::exchange(added, true))
                return;
            QThread::msleep(300);
            m_db->exec(u"insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) "
                       u"values (9, 'Cris', '11 1234-5678', 'S', 'S');"
                       u"insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                       u"(100, 9, 'N')"_s);
        };
        QCOMPARE(m_engine->run(campaign()), DispatchOutcome::Completed);
        QVERIFY(added);
        QCOMPARE(requestsPerNumber(),
                 (QMap<QString, int>{{u"1112345678"_s, 1}, {u"1155550002"_s, 1}}));
        QCOMPARE(logWith(u"Cris[11 1234-5678]: mesmo número de Ana (contato 1): não enviado de "
                         u"novo."_s)
                     .size(),
                 1);
        QCOMPARE(m_engine->counts().duplicates, 1);
    }

    // Only a message that went out (or may have) counts: when the gateway refuses the first
    // contact's send, the next contact of the same number is sent in turn.
    void aRefusedSendTakesNothing() {
        seed(1, {{u"Ana"_s, u"(11) 91234-5678"_s}, {u"Bia"_s, u"11 1234-5678"_s}});
        startConnectedSim({u"--status-rule"_s, u"1112345678=500"_s});
        QCOMPARE(m_engine->run(campaign()), DispatchOutcome::Completed);
        QCOMPARE(requestsPerNumber(), (QMap<QString, int>{{u"1112345678"_s, 2}}));
        QCOMPARE(m_engine->counts().duplicates, 0);
    }

    // Numbers that cannot be WhatsApp numbers get no request: given up ("C"), the contact kept
    // active, a line with the reason, counted apart from errors and open to a re-opening.
    void impossibleNumbersAreNotSent() {
        seed(1, {{u"Ana"_s, u"11 5555-0001"_s},
                 {u"Sem"_s, u"(--)"_s},
                 {u"Zero"_s, u"0 11 95555-0003"_s},
                 {u"Curto"_s, u"12"_s},
                 {u"Longo"_s, u"123456789012345"_s},
                 {u"Ddd"_s, u"(20) 3222-4455"_s}});
        const CampaignPreview preview =
            campaignpreview::read(*m_dao, 5, 0, SendingRules{}, SystemClock());
        QCOMPARE(preview.aEnviar, 1);
        QCOMPARE(preview.invalidos.total(), 5);
        QCOMPARE(preview.invalidos.of(recipientrules::Problem::AreaCode), 1);

        QCOMPARE(m_engine->run(campaign()), DispatchOutcome::Completed);
        QCOMPARE(requestsPerNumber(), (QMap<QString, int>{{u"1155550001"_s, 1}}));
        QCOMPARE(links(), u"Ana|S|S|1155550001|1\nSem|C|S|NULL|1\nZero|C|S|NULL|1\n"
                          u"Curto|C|S|NULL|1\nLongo|C|S|NULL|1\nDdd|C|S|NULL|1"_s);
        QCOMPARE(logWith(u"Sem[(--)]: o telefone não tem dígitos; não enviado."_s).size(), 1);
        QCOMPARE(
            logWith(u"Ddd[(20) 3222-4455]: o DDD 20 não existe no Brasil; não enviado."_s).size(),
            1);
        QCOMPARE(logWith(u"Zero[0 11 95555-0003]: o número começa com 0"_s).size(), 1);
        QCOMPARE(m_engine->counts().invalid, 5);
        QCOMPARE(status(5), u"E"_s);

        const campaignreport::Summary summary = campaignreport::summary(*m_dao, 5);
        QCOMPARE(summary.counts.invalidos.total(), 5);
        QCOMPARE(summary.counts.outcomes.comErro, 0);
        QCOMPARE(summary.counts.reopenable(), 5);
        QList<campaignreport::NotSent> notSent;
        campaignreport::LinkPages pages(*m_dao, 5, true);
        while (!pages.atEnd())
            for (const campaignreport::Link& link : pages.next(100))
                notSent << campaignreport::notSent(link, summary.outcomes);
        QCOMPARE(notSent.size(), 5);
        QCOMPARE(notSent.constLast().outcome, campaignreport::Outcome::Invalido);
        QCOMPARE(notSent.constLast().problem, recipientrules::Problem::AreaCode);
    }

    // The number logs out mid-run: after three refused sends in a row the run asks, and
    // pauses at once, saying so and what to do; at a batch pause it asks before waiting.
    void aNumberThatLogsOutPausesTheRun_data() {
        QTest::addColumn<int>("quebra");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("letters"); // of contacts 1 to 6
        QTest::newRow("three refused sends") << 0 << 5 << u"SSCCCN"_s;
        QTest::newRow("at the batch pause") << 2 << 2 << u"SSNNNN"_s;
    }
    void aNumberThatLogsOutPausesTheRun() {
        QFETCH(int, quebra);
        QFETCH(int, requests);
        QFETCH(QString, letters);
        seed(1, numbered(6), 0, quebra, 10);
        startConnectedSim({u"--disconnect-after"_s, u"2"_s});
        QCOMPARE(m_engine->run(campaign()), DispatchOutcome::Stopped);
        QCOMPARE(sent().size(), requests);
        QString got;
        for (const QString& row : m_db->rows(u"select enviado from whatsap_disparo_contatos "
                                             u"order by contato"_s)
                                      .split(u'\n'))
            got += row;
        QCOMPARE(got, letters);
        QVERIFY(m_engine->message().startsWith(NumberHealth::disconnectedText()));
        QVERIFY(m_engine->message().contains(u"\"Iniciar serviço\""_s));
        QCOMPARE(logWith(NumberHealth::disconnectedText()).size(), 1);
        QCOMPARE(m_sink.notifications.filter(NumberHealth::disconnectedText()).size(), 1);
        QCOMPARE(m_sink.disconnected, 1);
        // The batch pause was not waited.
        QVERIFY(std::find(m_sink.waits.cbegin(), m_sink.waits.cend(), 600000u) ==
                m_sink.waits.cend());
        QCOMPARE(status(5), u"A"_s);
    }

    // Five of the last ten verdicts without WhatsApp pause the run; the next run counts anew.
    void manyNumbersWithoutWhatsAppPauseTheRun() {
        seed(1, numbered(12));
        QStringList options;
        for (int i : {1, 3, 5, 7, 9})
            options << u"--no-whatsapp"_s << u"11555510%1"_s.arg(i, 2, 10, QChar(u'0'));
        startConnectedSim(options);
        QCOMPARE(m_engine->run(campaign()), DispatchOutcome::Stopped);
        QCOMPARE(sent().size(), 9);
        QVERIFY(m_engine->message().startsWith(NumberHealth::noWhatsAppText()));
        QCOMPARE(logWith(u"revise a lista de contatos"_s).size(), 1);

        QCOMPARE(m_engine->run(campaign()), DispatchOutcome::Completed);
        QCOMPARE(sent().size(), 12);
    }

    // A 429 with Retry-After holds the run that long and sends the same contact again, at most
    // three times; a pause during the hold leaves the contact simply pending.
    void tooManyRequestsIsWaitedOut_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<quint32>>("holds");
        QTest::addColumn<QString>("letter");
        QTest::newRow("seconds, twice")
            << u"1155551001*2=1"_s << false << 3 << QList<quint32>{1000, 1000} << u"S"_s;
        QTest::newRow("a date gone by") << u"1155551001=Sun, 06 Nov 1994 08:49:37 GMT"_s << false
                                        << 2 << QList<quint32>{0} << u"S"_s;
        QTest::newRow("more than three times")
            << u"1155551001*9=2"_s << false << 4 << QList<quint32>{2000, 2000, 2000} << u"N"_s;
        QTest::newRow("paused during the hold")
            << u"1155551001=5"_s << true << 1 << QList<quint32>{5000} << u"N"_s;
    }
    void tooManyRequestsIsWaitedOut() {
        QFETCH(QString, rule);
        QFETCH(bool, pause);
        QFETCH(int, requests);
        QFETCH(QList<quint32>, holds);
        QFETCH(QString, letter);
        seed(1, numbered(1));
        startConnectedSim({u"--retry-after"_s, rule});
        if (pause)
            m_sink.onHold = [](RecorderSink& sink) { sink.pausar = true; };
        (void)m_engine->run(campaign());
        QCOMPARE(sent().size(), requests);
        QCOMPARE(QList<quint32>(m_sink.holds.cbegin(), m_sink.holds.cend()), holds);
        QCOMPARE(m_db->rows(u"select enviado from whatsap_disparo_contatos"_s), letter);
        QCOMPARE(logWith(u"o gateway pediu para esperar"_s).size(), holds.size());
        // Nothing in flight: no send in doubt is left behind.
        QVERIFY(DeliveryJournal(journaloutcomes::pathFor(*m_dao)).doubts(5).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstNumberHealth)
#include "tst_numberhealth.moc"
