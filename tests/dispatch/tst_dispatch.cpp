// Dispatch runs against the real MariaDB and the gateway simulator: what is sent (from the
// simulator's request log), what is written back, what is logged, and how runs pace, pause
// and finish.
#include "DispatchFixture.h"
#include "dispatch/CampaignReport.h"
#include "storage/IniKeys.h"

#include <QFile>

using namespace Qt::StringLiterals;

class TstDispatch : public DispatchFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpSuite(QStringLiteral("dispatch")); }
    // Qt Test calls init before each test function and again before each data row, so rows of one
    // table do not build on each other's results.
    void init() { setUpCase(); }

    void messageRowsRotate_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
    }
    void messageRowsRotate() {
        QFETCH(int, rows);
        seed(rows, numbered(7));
        const QStringList order = messageOrder();
        QCOMPARE(order.size(), rows);
        m_engine->run(request());
        const QList<Sent> s = sent();
        QCOMPARE(s.size(), 7);
        for (int k = 0; k < s.size(); ++k) {
            const QString title = order[k % rows];
            QVERIFY2(s[k].texto.contains(QStringLiteral("*%1*").arg(title)),
                     qPrintable(s[k].texto));
            // The row with a picture goes with it, the others as text only.
            QCOMPARE(s[k].midia.isEmpty(), title != QStringLiteral("Título 1"));
        }
        QCOMPARE(m_sink.progress, 7);
        QCOMPARE(m_sink.progressMax, 7);
        QCOMPARE(m_sink.pendingCount, 7);
        QCOMPARE(status(5), QStringLiteral("E"));
        QCOMPARE(status(6), QStringLiteral("A"));
        QCOMPARE(m_sink.notifications,
                 QStringList{QStringLiteral("DISPARO WHATSAP|Disparos efetuados com sucesso!\n"
                                            "Na campanha: 7 enviados, 0 sem WhatsApp, 0 com "
                                            "erro, 0 em dúvida, 0 pendentes")});
        QVERIFY(!m_dao->qdisparo_clientes.isActive());
        QVERIFY(!m_dao->qdisparos.isActive());
    }

    void textAndRecipientNumbers() {
        seed(1, {{QStringLiteral("Ana"), QStringLiteral("(12) 93456-7890")},
                 {QStringLiteral("Bia"), QStringLiteral("5512934567890")},
                 {QStringLiteral("Cid"), QStringLiteral("55 91 98765-4321")}});
        m_db->exec(QStringLiteral("update whatsap_disparo set titulo = 'Promo<BR>', texto = "
                                  "'a<br>b<br/>c\\\\ \"q\"' where codigo = 100"));
        m_engine->run(request());
        QMap<QString, Sent> byName;
        for (const Sent& s : sent())
            byName[s.texto.section(QLatin1Char('!'), 0, 0)] = s;
        QCOMPARE(byName.value(QStringLiteral("*Olá Ana")).para, QStringLiteral("1234567890"));
        QCOMPARE(byName.value(QStringLiteral("*Olá Bia")).para, QStringLiteral("5512934567890"));
        // Written with 55, the number goes as written: its third digit is the area code's.
        QCOMPARE(byName.value(QStringLiteral("*Olá Cid")).para, QStringLiteral("5591987654321"));
        QCOMPARE(byName.value(QStringLiteral("*Olá Ana")).texto,
                 QStringLiteral("*Olá Ana!*\n*Promo*\n\n*ab<br/>c\\ \"q\"*\n\n"));
        QCOMPARE(byName.value(QStringLiteral("*Olá Ana")).midia,
                 QStringLiteral("https://cdn.example/p.jpg"));
        // The number sent to is recorded; the log shows the phone as stored.
        QVERIFY(links().contains(QStringLiteral("Ana|S|S|1234567890|1")));
        QVERIFY(m_sink.log.filter(QStringLiteral(" - Ana[(12) 93456-7890]: Promo")).size() == 1);
    }

    void eachOutcomeWritesItsRows() {
        m_sim.reset();
        startSim({QStringLiteral("--no-whatsapp"), QStringLiteral("1155550002"),
                  QStringLiteral("--status-rule"), QStringLiteral("1155550003=500"),
                  QStringLiteral("--send-reply"),
                  QStringLiteral("1155550004@503=<html>erro</html>"),
                  QStringLiteral("--send-reply"),
                  QStringLiteral("1155550005@500={\"status\":\"500\"}")});
        seed(1, {{QStringLiteral("Ok"), QStringLiteral("11 5555-0001")},
                 {QStringLiteral("Sem"), QStringLiteral("11 5555-0002")},
                 {QStringLiteral("Erro"), QStringLiteral("11 5555-0003")},
                 {QStringLiteral("Html"), QStringLiteral("11 5555-0004")},
                 {QStringLiteral("Http500"), QStringLiteral("11 5555-0005")}});
        // A proxy's page saying the gateway is unavailable is no verdict: that contact stays
        // pending, the campaign open. The number sent to goes in with a verdict only.
        QCOMPARE(m_engine->run(request()), DispatchOutcome::EndedWithPending);
        QCOMPARE(links(), QStringLiteral("Ok|S|S|1155550001|1\n"
                                         "Sem|C|N|1155550002|1\n"
                                         "Erro|C|S|1155550003|1\n"
                                         "Html|N|S|NULL|0\n"
                                         "Http500|C|S|1155550005|1"));
        QStringList endings;
        for (const QString& line : m_sink.log.mid(0, 5))
            endings << line.section(QStringLiteral("]: "), 1);
        QCOMPARE(endings.size(), 5);
        QVERIFY2(endings[3].contains(QStringLiteral("HTTP 503")) &&
                     endings[3].endsWith(QStringLiteral("O contato continua pendente.")),
                 qPrintable(endings[3]));
        endings.removeAt(3);
        endings.sort();
        QCOMPARE(endings,
                 (QStringList{QStringLiteral("ERRO NA CONEXAO"), QStringLiteral("ERRO NA CONEXAO"),
                              QStringLiteral("NUMERO NAO WHATSAP"), QStringLiteral("Título 1")}));
        QCOMPARE(status(5), QStringLiteral("A"));
    }

    // A gateway that cannot be reached leaves every contact pending and the campaign open,
    // and says so; five failures in a row pause the run.
    void failedSendsLeaveTheCampaignOpen() {
        seed(1, numbered(3));
        m_dao->ini().write(QStringLiteral("GATEWAY_URL"), QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::EndedWithPending);
        // Nothing recorded; every failure logged with its reason, no secret.
        QCOMPARE(links(), QStringLiteral("C1|N|S|NULL|0\nC2|N|S|NULL|0\nC3|N|S|NULL|0"));
        QCOMPARE(m_sink.log.size(), 5); // and the pending summary, the run's counts
        for (const QString& line : m_sink.log.mid(0, 3)) {
            QVERIFY2(line.contains(QStringLiteral("]: REST request failed: ")), qPrintable(line));
            QVERIFY(!line.contains(SimProcess::Token));
        }
        const QString summary = QStringLiteral(
            "Disparo terminado com pendências: 0 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
            "dúvida, 3 pendentes. A campanha não foi encerrada.");
        QVERIFY(m_sink.log.at(3).endsWith(summary));
        QCOMPARE(m_engine->message(), summary);
        QCOMPARE(status(5), QStringLiteral("A"));
        QCOMPARE(m_sink.notifications,
                 QStringList{QStringLiteral("DISPARO WHATSAP|") + summary +
                             QStringLiteral("\nNa campanha: 0 enviados, 0 sem WhatsApp, 0 com "
                                            "erro, 0 em dúvida, 3 pendentes")});

        seed(1, numbered(7));
        m_sink = RecorderSink{};
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Stopped);
        QCOMPARE(m_sink.progress, 5);
        QCOMPARE(m_sink.messages.size(), 1);
        QVERIFY2(m_sink.messages[0].startsWith(
                     QStringLiteral("O gateway de mensagens falhou em 5 envios seguidos")),
                 qPrintable(m_sink.messages[0]));
        QVERIFY(m_sink.messages[0].endsWith(
            QStringLiteral("O disparo foi pausado; os contatos pendentes continuam pendentes.")));
        QCOMPARE(status(5), QStringLiteral("A"));
    }

    void nothingToSendOrNobodyLoggedIn() {
        seed(1, {});
        QCOMPARE(m_engine->run(request()), DispatchOutcome::NothingToSend);
        QCOMPARE(m_sink.notifications,
                 QStringList{QStringLiteral("DISPARO WHATSAP|Nenhum disparo a ser efetuado!")});
        QCOMPARE(status(5), QStringLiteral("A"));
        QVERIFY(!m_dao->qdisparo_clientes.isActive());

        m_dao->codigo_cliente = 0;
        QCOMPARE(m_engine->run(request()), DispatchOutcome::NotLoggedIn);
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral(
                                      "Você precisa logar na empresa para poder continuar!")});
        QVERIFY(sent().isEmpty());
    }

    void pauseStopsBeforeTheNextContactAndAResumeTakesTheRest() {
        seed(2, numbered(4), 7);
        m_sink.onWait = [](RecorderSink& s) {
            if (s.progress == 2)
                s.pausar = true;
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        QCOMPARE(sent().size(), 2);
        QCOMPARE(status(5), QStringLiteral("A"));
        QVERIFY(m_dao->qdisparos.isActive()); // a pause closes nothing
        QCOMPARE(m_sink.waits, (std::vector<quint32>{7000, 7000}));

        m_sink.pausar = false;
        m_sink.onWait = {};
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(m_sink.pendingCount, 2);
        QCOMPARE(sent().size(), 4);
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where enviado = 'S'")),
                 QStringLiteral("4"));
        QCOMPARE(status(5), QStringLiteral("E"));
    }

    void pauseDuringTheLastContactCompletesTheRun() {
        seed(1, numbered(2), 1);
        m_sink.onWait = [](RecorderSink& s) {
            if (s.progress == 2)
                s.pausar = true;
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(status(5), QStringLiteral("E"));
        QCOMPARE(m_sink.notifications.size(), 1);
    }

    void batchPausesAndWaitLimits_data() {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<int>("quebra");
        QTest::addColumn<int>("tempoQuebra");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<QString>("waits");
        QTest::newRow("batches of 5 in 10")
            << 2 << 5 << 3 << 10
            << QStringLiteral("2000,2000,2000,2000,2000,180000,2000,2000,"
                              "2000,2000,2000,180000");
        QTest::newRow("batch of 1") << 0 << 1 << 1 << 2 << QStringLiteral("0,60000,0,60000");
        QTest::newRow("no batches at 0") << 0 << 0 << 9 << 2 << QStringLiteral("0,0");
        QTest::newRow("negative waits nothing") << -5 << 1 << -2 << 1 << QStringLiteral("0,0");
        QTest::newRow("huge values are capped")
            << 5000000 << 1 << 100000 << 1 << QStringLiteral("3600000,86400000");
    }
    void batchPausesAndWaitLimits() {
        QFETCH(int, tempo);
        QFETCH(int, quebra);
        QFETCH(int, tempoQuebra);
        QFETCH(int, contacts);
        QFETCH(QString, waits);
        seed(1, numbered(contacts), tempo, quebra, tempoQuebra);
        m_engine->run(request());
        QStringList got;
        for (quint32 w : m_sink.waits)
            got << QString::number(w);
        QCOMPARE(got.join(QLatin1Char(',')), waits);
        QCOMPARE(status(5), QStringLiteral("E"));
    }

    // With ANSI_QUOTES in sql_mode a server reads "x" as a name, not a text. Set on the
    // program's own session (other tests share the server): login, the campaign list, a
    // dispatch with every kind of outcome, the daily limit, the report and the catalogue
    // work as without it.
    void ansiQuotesChangeNothing() {
        m_sim.reset();
        startSim({QStringLiteral("--no-whatsapp"), QStringLiteral("1155550002")});
        seed(2, {{QStringLiteral("Ok"), QStringLiteral("11 5555-0001")},
                 {QStringLiteral("Sem"), QStringLiteral("11 5555-0002")}});
        m_dao->ini().write(inikey::DailyLimit, QStringLiteral("100"));
        (void)m_dao->con.execute(
            QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')"), {},
            false);
        const quint64 session = m_dao->con.generation();

        QVERIFY(m_dao->Login(QStringLiteral("demo"), QStringLiteral("demo")));
        m_dao->qcampanhas.close();
        m_dao->qcampanhas.setParam(QStringLiteral("situacao"), QStringLiteral("A"));
        m_dao->qcampanhas.open();
        QCOMPARE(m_dao->qcampanhas.recordCount(), 3);
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(links(), QStringLiteral("Ok|S|S|1155550001|1\nSem|C|N|1155550002|1"));
        QCOMPARE(status(5), QStringLiteral("E"));
        QCOMPARE(campaignreport::statuses(*m_dao, campaign()), (QStringList{u"E"_s, u"E"_s}));
        QCOMPARE(campaignreport::counts(*m_dao, 5).deactivated, 1);

        QFile file(m_dir.filePath(QStringLiteral("catalogo.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF") == 4);
        file.close();
        m_dao->RegistrarCatalogo(file.fileName());
        QCOMPARE(m_dao->MostrarCatalogo()->readAll(), QByteArray("%PDF"));

        QCOMPARE(m_dao->con.generation(), session);
        QVERIFY(m_dao->RetornaValor(QStringLiteral("select @@SESSION.sql_mode"), QString())
                    .contains(QStringLiteral("ANSI_QUOTES")));
    }

    void aCampaignChosenMeanwhileIsNotTheOneFinished() {
        seed(1, numbered(2));
        m_sink.onWait = [this](RecorderSink&) { m_dao->disparo_atual = 6; };
        m_engine->run(request());
        QCOMPARE(status(5), QStringLiteral("E"));
        QCOMPARE(status(6), QStringLiteral("A"));
    }

    // The campaign chosen in the window is not the one the run was given.
    void theRunSendsTheCampaignItIsGiven() {
        seed(1, numbered(2));
        m_dao->disparo_atual = 6;
        QCOMPARE(m_engine->run(request(5)), DispatchOutcome::Completed);
        QCOMPARE(sent().size(), 2);
        QCOMPARE(status(5), QStringLiteral("E"));
    }

    void logIsClearedAtFiveHundredLines() {
        seed(1, numbered(3));
        m_sink.onWait = [](RecorderSink& s) {
            if (s.progress == 1)
                while (s.log.size() < 500)
                    s.log << QStringLiteral("filler");
        };
        m_engine->run(request());
        QCOMPARE(m_sink.log.size(), 3); // contacts 2 and 3 after the clear, the summary
        QCOMPARE(m_sink.logClears, 2);  // at the start and at 500 lines
    }

    void aSecondStartDuringARunStartsNothing() {
        seed(1, numbered(2));
        m_sink.onWait = [this](RecorderSink& s) {
            if (s.progress == 1)
                QCOMPARE(m_engine->run(request()), DispatchOutcome::AlreadyRunning);
        };
        m_engine->run(request());
        QCOMPARE(sent().size(), 2);
        QCOMPARE(m_sink.log.filter(QStringLiteral("O disparo já está em andamento.")).size(), 1);
        QCOMPARE(m_sink.notifications.size(), 1);
        QVERIFY(!m_engine->isRunning());
    }

    void aClosedWindowEndsTheRunUntouched() {
        seed(1, numbered(3));
        m_sink.onWait = [](RecorderSink& s) {
            if (s.progress == 1) {
                s.pausar = true;
                s.windowClosed = true;
            }
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Paused);
        QCOMPARE(sent().size(), 1);
        QCOMPARE(m_sink.callsAfterClose, 0);
        QCOMPARE(status(5), QStringLiteral("A"));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include has to
// follow the class because Q_OBJECT is used in a source file here, not in a header.
QTEST_GUILESS_MAIN(TstDispatch)
#include "tst_dispatch.moc"
