// The dispatch suites' fixture: a seeded campaign run by the engine beside the simulator.
#pragma once

// A dispatch against the real MariaDB and the gateway simulator, for the dispatch suites: a
// company logged in, a campaign seeded with contacts, the engine on a recorder sink, and what
// the simulator received and the database holds afterwards. Call setUpSuite() from
// initTestCase() and setUpCase() from init().
#include "ProgramFixture.h"
#include "RecorderSink.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "dispatch/DispatchEngine.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

struct Contact {
    QString nome;
    QString telefone;
    // Code of the message row the contact is linked to: 100 is the first row of campaign 5, and
    // 200 puts the contact in campaign 6.
    int disparo = 100;
};

struct Sent {
    QString para;
    QString texto;
    QString midia;
};

class DispatchFixture : public ProgramFixture {
protected:
    std::unique_ptr<GatewayClient> m_client;
    RecorderSink m_sink;
    std::unique_ptr<DispatchEngine> m_engine;

    // The demo company logged in with campaign 5 of `rows` active message rows (row 100 carries a
    // picture) and the given contacts; campaign 6 exists beside it.
    void seed(int rows, const QVector<Contact>& contacts, int tempo = 0, int quebra = 0,
              int tempoQuebra = 0) {
        m_db->loadDemoCompany();
        QString sql =
            QStringLiteral("insert into midia values (1, 'https://cdn.example/p.jpg', 'p.jpg');"
                           "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, "
                           "status, empresa) "
                           "values (200, 6, '', 'Outra', 'outra', 'A', 1);");
        // There is no where clause, so the pacing applies to every company. It is written before
        // Login(), which therefore finds it in place.
        sql +=
            QStringLiteral("update cliente set disparos_quebra = %1, disparos_tempo_quebra = %2, "
                           "disparos_tempo = %3;")
                .arg(quebra)
                .arg(tempoQuebra)
                .arg(tempo);
        // With rows = 2 this makes codes 100 and 101, titled Título 1 and Título 2; only the first
        // refers to the midia row inserted above.
        for (int r = 0; r < rows; ++r)
            sql += QStringLiteral("insert into whatsap_disparo (codigo, campanha, imagem, titulo, "
                                  "texto, status, empresa) values (%1, 5, '%2', 'Título %3', "
                                  "'Texto %3', 'A', 1);")
                       .arg(100 + r)
                       .arg(r == 0 ? QStringLiteral("1") : QString())
                       .arg(r + 1);
        // Contacts get the codes 1, 2, 3 and so on in the order given, which tests use to address
        // them. Names and phones go into the SQL as they are, so they must not contain an
        // apostrophe.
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
        // A failed QVERIFY returns from seed() only; the calling test is marked as failed but goes
        // on.
        QVERIFY(m_dao->Login(QStringLiteral("demo"), QStringLiteral("demo")));
        m_dao->disparo_atual = 5;
    }

    // A campaign of the logged-in company (5, the seeded one, unless told).
    CampaignRef campaign(qint32 campanha = 5) const { return {m_dao->codigo_cliente, campanha}; }

    // numbered(2) gives C1 with 11 5555-1001 and C2 with 11 5555-1002.
    static QVector<Contact> numbered(int n) {
        QVector<Contact> contacts;
        for (int i = 1; i <= n; ++i)
            contacts.push_back(
                {QStringLiteral("C%1").arg(i), QStringLiteral("11 5555-%1").arg(1000 + i)});
        return contacts;
    }

    QList<Sent> sent() const {
        QList<Sent> out;
        for (const QJsonObject& body : simlog::sendBodies(m_sim->requests()))
            out.push_back({body.value(QStringLiteral("para")).toString(),
                           body.value(QStringLiteral("texto")).toString(),
                           body.value(QStringLiteral("midia")).toString()});
        return out;
    }

    // How many sends went to each number.
    QMap<QString, int> requestsPerNumber() const {
        QMap<QString, int> counts;
        // A number that got nothing has no entry, so comparing the whole map also shows that
        // nobody else was sent to.
        for (const Sent& s : sent())
            ++counts[s.para];
        return counts;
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

    // One line per link in the order of the contact codes, such as C1|S|S|1155551001|1; the last
    // column is 1 once the link has a date.
    QString links() const {
        return m_db->rows(QStringLiteral(
            "select c.nome, dc.enviado, c.ativo, c.id_whatsap, dc.data is not null from "
            "whatsap_disparo_contatos dc join whatsap_contatos c on c.codigo = dc.contato order by "
            "c.codigo"));
    }
    // A single letter when all rows of the campaign agree, otherwise one line for each status.
    // Rows of every company with that campaign number count.
    QString status(int campanha) const {
        return m_db->rows(
            QStringLiteral("select distinct status from whatsap_disparo where campanha = %1")
                .arg(campanha));
    }

    // Call from init(): a fresh data module, sink, gateway client, engine and simulator.
    void setUpCase() {
        m_dao = std::make_unique<TBotDAO>(m_dir.filePath(QStringLiteral("ERP.INI")), *m_protector,
                                          TBotDAO::MessageFn{});
        m_sink = RecorderSink{};
        m_client = std::make_unique<GatewayClient>(m_dao->ini(), HttpLimits{2s, 2s});
        m_engine = std::make_unique<DispatchEngine>(
            *m_dao, m_sink,
            [this](const QString& fone, const QString& texto, const QString& img,
                   const QString& tipo, const QString& chave) {
                return m_client->enviar(m_dao->fone, fone, texto, img, tipo, chave);
            });
        startSim();
    }
};
