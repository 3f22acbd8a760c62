// Dispatch runs against the real MariaDB and the gateway simulator: what is sent (from the
// simulator's request log), what is written back, what is logged, and how runs pace, pause
// and finish.
#include "RecorderSink.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "dispatch/DispatchEngine.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

struct Contact {
    QString nome;
    QString telefone;
    int disparo = 100;
};

struct Sent {
    QString para;
    QString texto;
    QString midia;
};

} // namespace

class TstDispatch : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QTemporaryDir m_dir;
    std::unique_ptr<SecretProtector> m_protector;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<TBotDAO> m_dao;
    std::unique_ptr<GatewayClient> m_client;
    RecorderSink m_sink;
    std::unique_ptr<DispatchEngine> m_engine;

    // A company logged in with campaign 5 of `rows` active message rows (row 100 carries a
    // picture) and the given contacts; campaign 6 exists beside it.
    void seed(int rows, const QVector<Contact>& contacts, int tempo = 0, int quebra = 0,
              int tempoQuebra = 0) {
        QString sql =
            QStringLiteral("delete from whatsap_disparo_contatos; delete from whatsap_contatos;"
                           "delete from whatsap_disparo; delete from midia; delete from cliente;"
                           "insert into midia values (1, 'https://cdn.example/p.jpg', 'p.jpg');"
                           "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, "
                           "status, empresa) "
                           "values (200, 6, '', 'Outra', 'outra', 'A', 1);");
        sql +=
            QStringLiteral("insert into cliente (codigo, fantasia, cnpj, usuario, senha, "
                           "fone_whatsap, disparos_quebra, disparos_tempo_quebra, disparos_tempo) "
                           "values (1, 'Demo', '12.345.678/0001-90', 'demo', md5('demo'), "
                           "'(11) 98765-4321', %1, %2, %3);")
                .arg(quebra)
                .arg(tempoQuebra)
                .arg(tempo);
        for (int r = 0; r < rows; ++r)
            sql += QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, "
                                  "texto, status, empresa) values (%1, 5, '%2', 'Título %3', "
                                  "'Texto %3', 'A', 1);")
                       .arg(100 + r)
                       .arg(r == 0 ? QStringLiteral("1") : QString())
                       .arg(r + 1);
        for (int i = 0; i < contacts.size(); ++i)
            sql +=
                QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, whatsapp, "
                               "ativo) values (%1, '%2', '%3', 'S', 'S');"
                               "insert into whatsap_disparo_contatos (disparo, contato, enviado) "
                               "values (%4, %1, 'N');")
                    .arg(i + 1)
                    .arg(contacts[i].nome, contacts[i].telefone)
                    .arg(contacts[i].disparo);
        m_db->exec(sql);
        QVERIFY(m_dao->Login(QStringLiteral("demo"), QStringLiteral("demo")));
        m_dao->disparo_atual = 5;
    }

    static QVector<Contact> numbered(int n) {
        QVector<Contact> contacts;
        for (int i = 1; i <= n; ++i)
            contacts.push_back(
                {QStringLiteral("C%1").arg(i), QStringLiteral("11 5555-%1").arg(1000 + i)});
        return contacts;
    }

    void startSim(const QStringList& arguments = {}) {
        m_sim = std::make_unique<SimProcess>(arguments);
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        m_dao->ini().write(QStringLiteral("GATEWAY_URL"), m_sim->url());
        m_dao->ini().writePassword(QStringLiteral("GATEWAY_TOKEN"), SimProcess::Token);
    }

    QList<Sent> sent() const {
        QList<Sent> out;
        for (const QJsonObject& r : m_sim->requests()) {
            if (r.value(QStringLiteral("path")).toString() != QStringLiteral("/api/whatsapp_envio"))
                continue;
            const QJsonObject body =
                QJsonDocument::fromJson(r.value(QStringLiteral("body")).toString().toUtf8())
                    .object();
            out.push_back({body.value(QStringLiteral("para")).toString(),
                           body.value(QStringLiteral("texto")).toString(),
                           body.value(QStringLiteral("midia")).toString()});
        }
        return out;
    }

    // The message row order as the run sees it (the server's order).
    QStringList messageOrder() {
        m_dao->qdisparos.open();
        QStringList titles;
        for (; !m_dao->qdisparos.eof(); m_dao->qdisparos.next())
            titles << m_dao->qdisparos.asString(QStringLiteral("titulo"));
        m_dao->qdisparos.close();
        return titles;
    }

    QString links() const {
        return m_db->rows(QStringLiteral(
            "select c.nome, dc.enviado, c.ativo, c.id_whatsap, dc.data is not null from "
            "whatsap_disparo_contatos dc join whatsap_contatos c on c.codigo = dc.contato order by "
            "c.codigo"));
    }
    QString status(int campanha) const {
        return m_db->rows(
            QStringLiteral("select distinct status from whatsap_disparo where campanha = %1")
                .arg(campanha));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDb>(QStringLiteral("dispatch"));
        m_db->writeIni(m_dir.filePath(QStringLiteral("ERP.INI")));
        m_protector = makeSodiumProtector(m_dir.filePath(QStringLiteral("keys")));
    }

    void init() {
        m_dao = std::make_unique<TBotDAO>(m_dir.filePath(QStringLiteral("ERP.INI")), *m_protector,
                                          TBotDAO::MessageFn{});
        m_sink = RecorderSink{};
        m_client = std::make_unique<GatewayClient>(m_dao->ini(), HttpLimits{2s, 2s});
        m_engine = std::make_unique<DispatchEngine>(
            *m_dao, m_sink,
            [this](const QString& fone, const QString& texto, const QString& img,
                   const QString& tipo) {
                return m_client->enviar(m_dao->fone, fone, texto, img, tipo);
            });
        startSim();
    }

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
        m_engine->run();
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
                 QStringList{QStringLiteral("DISPARO WHATSAP|Disparos efetuados com sucesso!")});
        QVERIFY(!m_dao->qdisparo_clientes.isActive());
        QVERIFY(!m_dao->qdisparos.isActive());
    }

    void textAndRecipientNumbers() {
        seed(1, {{QStringLiteral("Ana"), QStringLiteral("(12) 93456-7890")},
                 {QStringLiteral("Bia"), QStringLiteral("5512934567890")},
                 {QStringLiteral("Cid"), QStringLiteral("19")}});
        m_db->exec(QStringLiteral("update whatsap_disparo set titulo = 'Promo<BR>', texto = "
                                  "'a<br>b<br/>c\\\\ \"q\"' where codigo = 100"));
        m_engine->run();
        QMap<QString, Sent> byName;
        for (const Sent& s : sent())
            byName[s.texto.section(QLatin1Char('!'), 0, 0)] = s;
        QCOMPARE(byName.value(QStringLiteral("*Olá Ana")).para, QStringLiteral("1234567890"));
        QCOMPARE(byName.value(QStringLiteral("*Olá Bia")).para, QStringLiteral("5512934567890"));
        QCOMPARE(byName.value(QStringLiteral("*Olá Cid")).para, QStringLiteral("19"));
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
                  QStringLiteral("--send-reply"), QStringLiteral("1155550004=<html>erro</html>"),
                  QStringLiteral("--send-reply"),
                  QStringLiteral("1155550005@500={\"status\":\"500\"}")});
        seed(1, {{QStringLiteral("Ok"), QStringLiteral("11 5555-0001")},
                 {QStringLiteral("Sem"), QStringLiteral("11 5555-0002")},
                 {QStringLiteral("Erro"), QStringLiteral("11 5555-0003")},
                 {QStringLiteral("Html"), QStringLiteral("11 5555-0004")},
                 {QStringLiteral("Http500"), QStringLiteral("11 5555-0005")}});
        m_engine->run();
        QCOMPARE(links(), QStringLiteral("Ok|S|S|1155550001|1\n"
                                         "Sem|C|N|1155550002|1\n"
                                         "Erro|C|S|1155550003|1\n"
                                         "Html|C|S|1155550004|1\n"
                                         "Http500|C|S|1155550005|1"));
        QStringList endings;
        for (const QString& line : std::as_const(m_sink.log))
            endings << line.section(QStringLiteral("]: "), 1);
        endings.sort();
        QCOMPARE(endings,
                 (QStringList{QStringLiteral("ERRO NA CONEXAO"), QStringLiteral("ERRO NA CONEXAO"),
                              QStringLiteral("ERRO NA CONEXAO"),
                              QStringLiteral("NUMERO NAO WHATSAP"), QStringLiteral("Título 1")}));
        QCOMPARE(status(5), QStringLiteral("E"));
    }

    // A gateway that cannot be reached leaves every contact pending and the campaign open,
    // and says so; five failures in a row pause the run.
    void failedSendsLeaveTheCampaignOpen() {
        seed(1, numbered(3));
        m_dao->ini().write(QStringLiteral("GATEWAY_URL"), QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(m_engine->run(), DispatchOutcome::EndedWithPending);
        // Nothing recorded but the number; every failure logged with its reason, no secret.
        QCOMPARE(links(),
                 QStringLiteral("C1|N|S|1155551001|0\nC2|N|S|1155551002|0\nC3|N|S|1155551003|0"));
        QCOMPARE(m_sink.log.size(), 4);
        for (const QString& line : m_sink.log.mid(0, 3)) {
            QVERIFY2(line.contains(QStringLiteral("]: REST request failed: ")), qPrintable(line));
            QVERIFY(!line.contains(SimProcess::Token));
        }
        const QString summary = QStringLiteral(
            "Disparo terminado com pendências: 0 enviados, 0 sem WhatsApp, 3 continuam "
            "pendentes. A campanha não foi encerrada.");
        QVERIFY(m_sink.log.constLast().endsWith(summary));
        QCOMPARE(m_engine->message(), summary);
        QCOMPARE(status(5), QStringLiteral("A"));
        QCOMPARE(m_sink.notifications, QStringList{QStringLiteral("DISPARO WHATSAP|") + summary});

        seed(1, numbered(7));
        m_sink = RecorderSink{};
        QCOMPARE(m_engine->run(), DispatchOutcome::Stopped);
        QCOMPARE(m_sink.progress, 5);
        QCOMPARE(m_sink.messages.size(), 1);
        QVERIFY2(m_sink.messages[0].startsWith(
                     QStringLiteral("O gateway de mensagens falhou em 5 envios seguidos")),
                 qPrintable(m_sink.messages[0]));
        QVERIFY(m_sink.messages[0].endsWith(QStringLiteral(
            "O disparo foi pausado; os contatos pendentes continuam pendentes.")));
        QCOMPARE(status(5), QStringLiteral("A"));
    }

    void nothingToSendOrNobodyLoggedIn() {
        seed(1, {});
        QCOMPARE(m_engine->run(), DispatchOutcome::NothingToSend);
        QCOMPARE(m_sink.notifications,
                 QStringList{QStringLiteral("DISPARO WHATSAP|Nenhum disparo a ser efetuado!")});
        QCOMPARE(status(5), QStringLiteral("A"));
        QVERIFY(!m_dao->qdisparo_clientes.isActive());

        m_dao->codigo_cliente = 0;
        QCOMPARE(m_engine->run(), DispatchOutcome::NotLoggedIn);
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
        QCOMPARE(m_engine->run(), DispatchOutcome::Paused);
        QCOMPARE(sent().size(), 2);
        QCOMPARE(status(5), QStringLiteral("A"));
        QVERIFY(m_dao->qdisparo_clientes.isActive()); // a pause closes nothing
        QCOMPARE(m_sink.waits, (std::vector<quint32>{7000, 7000}));

        m_sink.pausar = false;
        m_sink.onWait = {};
        QCOMPARE(m_engine->run(), DispatchOutcome::Completed);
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
        QCOMPARE(m_engine->run(), DispatchOutcome::Completed);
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
        m_engine->run();
        QStringList got;
        for (quint32 w : m_sink.waits)
            got << QString::number(w);
        QCOMPARE(got.join(QLatin1Char(',')), waits);
        QCOMPARE(status(5), QStringLiteral("E"));
    }

    void aCampaignChosenMeanwhileIsNotTheOneFinished() {
        seed(1, numbered(2));
        m_sink.onWait = [this](RecorderSink&) { m_dao->disparo_atual = 6; };
        m_engine->run();
        QCOMPARE(status(5), QStringLiteral("E"));
        QCOMPARE(status(6), QStringLiteral("A"));
    }

    void logIsClearedAtFiveHundredLines() {
        seed(1, numbered(3));
        m_sink.onWait = [](RecorderSink& s) {
            if (s.progress == 1)
                while (s.log.size() < 500)
                    s.log << QStringLiteral("filler");
        };
        m_engine->run();
        QCOMPARE(m_sink.log.size(), 2); // contacts 2 and 3 after the clear
        QCOMPARE(m_sink.logClears, 2);  // at the start and at 500 lines
    }

    void aSecondStartDuringARunStartsNothing() {
        seed(1, numbered(2));
        m_sink.onWait = [this](RecorderSink& s) {
            if (s.progress == 1)
                QCOMPARE(m_engine->run(), DispatchOutcome::AlreadyRunning);
        };
        m_engine->run();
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
        QCOMPARE(m_engine->run(), DispatchOutcome::Paused);
        QCOMPARE(sent().size(), 1);
        QCOMPARE(m_sink.callsAfterClose, 0);
        QCOMPARE(status(5), QStringLiteral("A"));
    }
};

QTEST_GUILESS_MAIN(TstDispatch)
#include "tst_dispatch.moc"
