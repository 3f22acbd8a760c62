// A campaign's preview against the real MariaDB and the gateway simulator: the messages it shows
// are the ones a run then sends, only the company's own campaign is shown, and its estimated
// end is where a run on the same clock ends.
#include "DispatchFixture.h"
#include "TestClock.h"
#include "dispatch/CampaignPreview.h"
#include "dispatch/CampaignReport.h"
#include "dispatch/SendingGate.h"
#include "dispatch/SendingRules.h"
#include "storage/IniKeys.h"

using namespace Qt::StringLiterals;

class TstPreview : public DispatchFixture {
    Q_OBJECT

    CampaignPreview preview(int contatos, const Clock& clock = SystemClock()) {
        return campaignpreview::read(*m_dao, 5, contatos, SendingRules::read(m_dao->ini()), clock);
    }

private slots:
    void initTestCase() { setUpSuite(u"preview"_s); }
    void init() { setUpCase(); }

    // Bold markers, "<br>" taken out, the mobile 9 taken out of the number, message rows in
    // turn, the picture of the first row: the preview shows what the run then sends.
    void showsWhatTheRunSends() {
        seed(2, {{u"Ana"_s, u"(11) 98765-4321"_s},
                 {u"Bruno"_s, u"+55 11 3333-4444"_s},
                 {u"Sem Número"_s, u"não tem"_s},
                 {u"Duda"_s, u"21 99876-5432"_s}});
        m_db->exec(u"update whatsap_disparo set texto = 'Linha 1<br>Linha 2<BR>fim' "
                   u"where codigo = 100"_s);
        // A run's own queries, open meanwhile, are left where they stand.
        m_dao->qdisparo_clientes.open();
        m_dao->qdisparo_clientes.moveTo(2);

        const CampaignPreview shown = preview(10);
        QVERIFY(m_dao->qdisparo_clientes.isActive());
        QCOMPARE(m_dao->qdisparo_clientes.currentRow(), 2);
        m_dao->qdisparo_clientes.close();
        QCOMPARE(shown.campanha, 5);
        QCOMPARE(shown.pending, 4);
        QCOMPARE(shown.messages.size(), 4);

        const QStringList order = messageOrder();
        const PreviewMessage& ana = shown.messages.at(0);
        QCOMPARE(ana.nome, u"Ana"_s);
        QCOMPARE(ana.telefone, u"(11) 98765-4321"_s);
        QCOMPARE(ana.numero, u"1187654321"_s);
        if (order.first() == u"Título 1"_s) {
            QCOMPARE(ana.texto, u"*Olá Ana!*\n*Título 1*\n\n*Linha 1Linha 2fim*\n\n"_s);
            QCOMPARE(ana.midia, u"https://cdn.example/p.jpg"_s);
            QCOMPARE(ana.tipo, u"I"_s);
        }
        QCOMPARE(shown.messages.at(1).numero, u"551133334444"_s);
        QCOMPARE(shown.messages.at(2).situacao, u"o telefone não tem dígitos; não enviado"_s);
        QCOMPARE(shown.messages.at(3).numero, u"2198765432"_s);
        QCOMPARE(shown.toSend, 3);
        QCOMPARE(shown.landlines, 1);
        QCOMPARE(shown.invalid.of(recipientrules::Problem::NoDigits), 1);

        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        const QList<Sent> out = sent();
        QCOMPARE(out.size(), 3);
        int i = 0;
        for (const PreviewMessage& message : shown.messages) {
            if (!message.situacao.isEmpty())
                continue;
            QCOMPARE(out.at(i).para, message.numero);
            QCOMPARE(out.at(i).texto, message.texto);
            QCOMPARE(out.at(i).midia, message.midia);
            ++i;
        }
    }

    // The count is of every pending contact; the messages stop at the number asked for.
    void showsTheFirstContactsAsked_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("the default") << campaignpreview::DefaultContacts << 3;
        QTest::newRow("more than pending") << 50 << 7;
    }
    void showsTheFirstContactsAsked() {
        QFETCH(int, asked);
        QFETCH(int, shown);
        seed(3, numbered(7));
        const CampaignPreview result = preview(asked);
        QCOMPARE(result.pending, 7);
        QCOMPARE(result.messages.size(), shown);
        for (int i = 0; i < result.messages.size(); ++i)
            QCOMPARE(result.messages.at(i).nome, u"C%1"_s.arg(i + 1));
        QCOMPARE(sent().size(), 0);
    }

    // Another company's rows never show: not its campaign, nor its contacts on the same
    // campaign number.
    void onlyTheCompanysOwnCampaign() {
        seed(1, numbered(2));
        m_db->exec(u"insert into cliente (codigo, fantasia, cnpj, usuario, senha) values "
                   u"(2, 'Outra', '98765432000110', 'outra', md5('outra'));"
                   u"insert into whatsap_disparo (codigo, campanha, titulo, texto, status, "
                   u"empresa) values (300, 5, 'Alheia', 'alheia', 'A', 2), "
                   u"(301, 8, 'Alheia', 'alheia', 'A', 2);"
                   u"insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) "
                   u"values (50, 'Alheio', '11 95555-0000', 'S', 'S');"
                   u"insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                   u"(300, 50, 'N'), (301, 50, 'N');"_s);
        const CampaignPreview own = preview(10);
        QCOMPARE(own.pending, 2);
        for (const PreviewMessage& message : own.messages) {
            QVERIFY(message.nome != u"Alheio"_s);
            QVERIFY(!message.texto.contains(u"Alheia"_s));
        }
        try {
            (void)campaignpreview::read(*m_dao, 8, 3, SendingRules{}, SystemClock());
            QFAIL("another company's campaign was shown");
        } catch (const PreviewRefused& refused) {
            QCOMPARE(refused.message(), campaignreport::notOwned(8));
        }
    }

    // Nothing pending: nothing to end. Pending without an active message row: refused as a run
    // refuses it.
    void nothingToSendAndNoMessage() {
        seed(1, numbered(2));
        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'S'"_s);
        const CampaignPreview done = preview(3);
        QCOMPARE(done.pending, 0);
        QVERIFY(done.messages.isEmpty());
        QVERIFY(done.estimatedEnd.isNull());

        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'N';"
                   u"update whatsap_disparo set status = 'U' where campanha = 5"_s);
        try {
            (void)preview(3);
            QFAIL("a campaign without an active message was shown");
        } catch (const PreviewRefused& refused) {
            QCOMPARE(refused.message(), campaignreport::noActiveMessage(5));
        }
    }

    // The estimated end is where a run on the same clock ends, its waits moving the clock:
    // the pacing with batch pauses, the hours across a night, the days.
    void theEstimateIsWhereTheRunEnds_data() {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("start"); // São Paulo
        QTest::newRow("pacing and batch pauses") << QString() << QString() << u"2026-12-15T10:00"_s;
        QTest::newRow("hours end mid-run")
            << u"08:00-20:00"_s << QString() << u"2026-12-15T19:59"_s;
        QTest::newRow("night hours") << u"22:00-06:00"_s << QString() << u"2026-12-15T05:59"_s;
        QTest::newRow("friday evening")
            << u"08:00-20:00"_s << u"seg-sex"_s << u"2026-12-18T19:58"_s;
    }
    void theEstimateIsWhereTheRunEnds() {
        QFETCH(QString, hours);
        QFETCH(QString, days);
        QFETCH(QString, start);
        m_dao->ini().write(inikey::SendingHours, hours);
        m_dao->ini().write(inikey::SendingDays, days);
        QVector<Contact> contacts = numbered(5);
        contacts.insert(2, {u"Sem Número"_s, u"-"_s});
        seed(2, contacts, 20, 2, 3);

        TestClock clock("America/Sao_Paulo", start);
        const QDateTime estimated = preview(1, clock).estimatedEnd;
        QVERIFY(estimated.isValid());

        m_engine->sendingGate().setClock(clock);
        m_sink.onWait = [&clock](RecorderSink& s) { clock.advance(s.waits.back()); };
        m_sink.onHold = [&clock](RecorderSink& s) { clock.advance(s.holds.back()); };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(sent().size(), 5);
        QCOMPARE(estimated, clock.now());
        m_db->exec(u"delete from whatsap_disparo_contatos where contato = 3"_s);
    }
};

QTEST_GUILESS_MAIN(TstPreview)
#include "tst_preview.moc"
