// What the tests of kestrova-cli dispatch under faults share: a MariaDB server of the suite's
// own (which the database tests stop, restart and freeze), the demo company's campaign 3, the
// gateway simulators of the current test, and the checks of what each recipient got, judged
// by what the simulators received and the rows left in the database.
#pragma once

#include "CliRunner.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "dispatch/CampaignLock.h"
#include "dispatch/RecipientRules.h"
#include "storage/ErpIni.h"
#include "storage/SecretProtector.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

using namespace Qt::StringLiterals;

class CliFaultsFixture {
protected:
    static inline const QString ConnectedCnpj = u"12345678000190"_s;
    static inline const QString NoWhatsApp = u"2132224455"_s; // Eduarda Alves, contact 5
    static inline const QString Campaign = u"3"_s;
    static inline const QString Resend = u"--reenviar-duvidosos"_s;
    static inline const QString MarkSent = u"--marcar-duvidosos-enviados"_s;
    static inline const QString DatabaseFailed = u"O banco de dados não respondeu"_s;
    static inline const QString DatabaseDown = u"O banco de dados não responde ("_s;
    static inline const QString DatabaseBack =
        u"O banco de dados voltou a responder; o disparo continua."_s;

    // `suite` names the server's folder and the database.
    explicit CliFaultsFixture(const QString& suite)
        : m_suite(suite), m_serverDir(testdirs::mariadbDir() + u'/' + suite) {}

    QTemporaryDir m_home;
    const QString m_suite;
    const QString m_serverDir;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<SecretProtector> m_protector;
    QString m_ini;
    // The simulators of the current test, oldest first; the last one is the gateway in ERP.INI.
    std::vector<std::unique_ptr<SimProcess>> m_sims;
    // The contacts the dispatch has to reach, and the number each is sent to.
    QMap<int, QString> m_para;
    QHash<QString, int> m_contactByText; // "Nome[telefone]", as the program lists contacts
    bool m_serverFrozen = false;

    void server(const QString& command) {
        const QString failed = TestDb::serverCommand(command, m_serverDir);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void freezeServer(bool frozen) {
        QFile file(m_serverDir + u"/mysqld.pid"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, frozen ? SIGSTOP : SIGCONT), 0);
        m_serverFrozen = frozen;
    }

    // `outageSeconds`: how long a run waits for a database out of reach (0: the program's own
    // 2 minutes).
    QProcessEnvironment environment(int dbTimeoutSeconds = 2, int outageSeconds = 2) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its own key folder and journal, and no desktop: notifications stay out of the test.
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        env.insert(u"KESTROVA_DB_TIMEOUT"_s, QString::number(dbTimeoutSeconds));
        if (outageSeconds > 0)
            env.insert(u"KESTROVA_DB_OUTAGE"_s, QString::number(outageSeconds));
        else
            env.remove(u"KESTROVA_DB_OUTAGE"_s);
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        // The campaign's contacts read two at a time: kills, restarts and outages fall in the
        // middle of a page and between two.
        env.insert(u"KESTROVA_CONTACT_PAGE"_s, u"2"_s);
        return env;
    }

    std::unique_ptr<CliProcess> startCli(const QStringList& arguments, int dbTimeoutSeconds = 2,
                                         int outageSeconds = 2) const {
        return std::make_unique<CliProcess>(QStringLiteral(KESTROVA_CLI),
                                            QStringList{u"--ini"_s, m_ini} + arguments,
                                            environment(dbTimeoutSeconds, outageSeconds));
    }

    // A run of three pending contacts, a second between sends, that waits for the database as
    // long as the program does; null, with a warning, when it did not start sending.
    std::unique_ptr<CliProcess> pacedRunWaitingForTheDatabase() {
        onlyPending({1, 2, 3});
        setPacing(1);
        if (!startSim())
            return nullptr;
        auto run = startCli({u"dispatch"_s, Campaign}, 2, 0);
        if (!run->started() || !run->waitForLines(2)) {
            qWarning() << "the dispatch did not start sending";
            return nullptr;
        }
        return run;
    }

    Run cli(const QStringList& arguments) const { return startCli(arguments)->finish(); }

    Run dispatch(const QStringList& options = {}) const {
        return cli(QStringList{u"dispatch"_s, Campaign} + options);
    }

    // A gateway simulator for the company's number, now the one ERP.INI names.
    SimProcess* startSim(const QStringList& options = {}) {
        auto sim = std::make_unique<SimProcess>(
            QStringList{u"--connected"_s, ConnectedCnpj, u"--no-whatsapp"_s, NoWhatsApp} + options);
        if (!sim->start()) {
            qWarning() << "simulator:" << sim->errorString();
            return nullptr;
        }
        m_db->writeIni(m_ini);
        ErpIni ini(m_ini, *m_protector);
        ini.write(u"GATEWAY_URL"_s, sim->url());
        ini.writePassword(u"GATEWAY_TOKEN"_s, SimProcess::Token);
        ini.write(u"LOGIN"_s, u"demo"_s);
        ini.writePassword(u"PASSWORDLOGIN"_s, u"demo"_s);
        m_sims.push_back(std::move(sim));
        return m_sims.back().get();
    }

    // Three pending contacts, a second's pacing: a run that has sent its first contact, held
    // still (SIGSTOP) with the database server stopped under it. Null, with a warning that
    // says why, when it did not get that far.
    std::unique_ptr<CliProcess> heldRunWithTheServerStopped() {
        onlyPending({1, 2, 3});
        setPacing(1);
        if (!startSim())
            return nullptr;
        auto run = startCli({u"dispatch"_s, Campaign});
        if (!run->started() || !run->waitForLines(2)) {
            qWarning() << "the dispatch did not start sending";
            return nullptr;
        }
        run->signal(SIGSTOP);
        server(u"stop"_s);
        return run;
    }

    // The demo company, campaign 3 with its 16 pending contacts (14 of them with numbers to send
    // to) and `extra` more, no pacing.
    void resetDemo(int extra = 0) {
        m_db->loadDemo();
        QString sql;
        for (int i = 1; i <= extra; ++i)
            sql += u"insert into whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, "
                   u"ativo) values (%1, 'Contato %2', '(11) 96500-%3', '', 'S', 'S');"
                   u"insert into whatsap_disparo_contatos (disparo, contato, enviado) values "
                   u"(%4, %1, 'N');"_s.arg(100 + i)
                       .arg(i)
                       .arg(i, 4, 10, QLatin1Char('0'))
                       .arg(2 + i % 2);
        if (!sql.isEmpty())
            m_db->exec(sql);
        readPending();
    }

    // Leaves only `contacts` pending in campaign 3 (the others as sent before this test).
    void onlyPending(const QList<int>& contacts) {
        QStringList kept;
        for (int contato : contacts)
            kept << QString::number(contato);
        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'S' where disparo in (2, 3) "
                   u"and contato not in (%1)"_s.arg(kept.join(u',')));
        readPending();
    }

    void readPending() {
        m_para.clear();
        m_contactByText.clear();
        const QString rows = m_db->rows(
            u"select c.codigo, c.nome, c.telefone from whatsap_disparo d join "
            u"whatsap_disparo_contatos dc on dc.disparo = d.codigo join whatsap_contatos c on "
            u"c.codigo = dc.contato where d.campanha = 3 and dc.enviado = 'N' and c.whatsapp = "
            u"'S' and c.ativo = 'S'"_s);
        for (const QString& row : rows.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList f = row.split(u'|');
            // A number that cannot be a WhatsApp number is given up without a request.
            const recipientrules::Recipient recipient = recipientrules::of(f.at(2));
            if (!recipient.valid())
                continue;
            m_para.insert(f.at(0).toInt(), recipient.numero);
            m_contactByText.insert(f.at(1) + u'[' + f.at(2) + u']', f.at(0).toInt());
        }
    }

    void setPacing(int seconds) {
        m_db->exec(u"update cliente set disparos_tempo = %1 where codigo = 1"_s.arg(seconds));
    }

    // Send requests per recipient number, over every simulator of the test.
    QHash<QString, int> requests() const {
        QList<QJsonObject> all;
        for (const auto& sim : m_sims)
            all += sim->requests();
        return simlog::sendsPerNumber(all);
    }

    int totalRequests() const {
        int total = 0;
        for (int n : requests())
            total += n;
        return total;
    }

    // The campaign's links of the contacts to reach: contact → enviado.
    QMap<int, QString> links() const {
        QMap<int, QString> state;
        const QString rows = m_db->rows(
            u"select dc.contato, dc.enviado from whatsap_disparo d join "
            u"whatsap_disparo_contatos dc on dc.disparo = d.codigo where d.campanha = 3"_s);
        for (const QString& row : rows.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList f = row.split(u'|');
            if (m_para.contains(f.at(0).toInt()))
                state.insert(f.at(0).toInt(), f.at(1));
        }
        return state;
    }

    int linksWith(const QString& enviado) const {
        const QMap<int, QString> state = links();
        return int(std::count(state.cbegin(), state.cend(), enviado));
    }

    QString campaignStatus() const {
        return m_db->rows(u"select distinct status from whatsap_disparo where campanha = 3"_s);
    }

    // What must hold at every moment: nobody got two requests (`resent`, sent again on the
    // user's say, may have had one more), and nobody is recorded as sent or given up whose
    // request the gateway never received. Empty when it holds.
    QString brokenPromises(const QSet<int>& resent = {}) const {
        const QHash<QString, int> sent = requests();
        const QMap<int, QString> state = links();
        QStringList broken;
        for (auto it = m_para.cbegin(); it != m_para.cend(); ++it) {
            const int n = sent.value(it.value());
            if (n > (resent.contains(it.key()) ? 2 : 1))
                broken << u"contact %1 got %2 requests"_s.arg(it.key()).arg(n);
            if (state.value(it.key()) != u"N" && n == 0)
                broken << u"contact %1 is \"%2\" without a request"_s.arg(it.key()).arg(
                    state.value(it.key()));
        }
        return broken.join(u"; "_s);
    }

    // The campaign finished: everyone reached once (`resent` twice), recorded, marked "E". The
    // number without WhatsApp is given up, unless the user recorded it as sent (`markedSent`).
    void verifyCompleted(const QSet<int>& resent = {}, const QSet<int>& markedSent = {}) {
        const QString broken = brokenPromises(resent);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        const QHash<QString, int> sent = requests();
        const QMap<int, QString> state = links();
        for (auto it = m_para.cbegin(); it != m_para.cend(); ++it) {
            QCOMPARE(sent.value(it.value()), resent.contains(it.key()) ? 2 : 1);
            const bool givenUp = it.key() == 5 && !markedSent.contains(it.key());
            QCOMPARE(state.value(it.key()), givenUp ? u"C"_s : u"S"_s);
        }
        QCOMPARE(campaignStatus(), u"E"_s);
    }

    // The contacts `kestrova-cli report` names as in doubt.
    void reportedDoubts(QList<int>& contacts) {
        const Run run = cli({u"report"_s, Campaign});
        QCOMPARE(run.code, 0);
        static const QRegularExpression count(u"^Em dúvida: +(\\d+)$"_s,
                                              QRegularExpression::MultilineOption);
        static const QRegularExpression named(u"^  (.+\\]) em \\d\\d/\\d\\d/\\d{4} "_s,
                                              QRegularExpression::MultilineOption);
        const QRegularExpressionMatch total = count.match(run.out);
        QVERIFY2(total.hasMatch(), qPrintable(run.out));
        contacts.clear();
        for (const QRegularExpressionMatch& m : named.globalMatch(run.out)) {
            QVERIFY2(m_contactByText.contains(m.captured(1)), qPrintable(run.out));
            contacts << m_contactByText.value(m.captured(1));
        }
        QCOMPARE(contacts.size(), total.captured(1).toInt());
    }

    // The database server has seen the end of the previous run's session and its lock.
    void waitForLockFree() {
        const QString name = CampaignLock::nameFor(m_db->name(), 1, Campaign.toInt());
        QVERIFY(QTest::qWaitFor(
            [&] { return m_db->scalar(u"select is_used_lock('%1')"_s.arg(name)) == u"NULL"; },
            20000));
    }

    static void pause(int ms) { QThread::msleep(ulong(ms)); }

    // For initTestCase, cleanupTestCase, init and cleanup.
    void startSuite() {
        QVERIFY(m_home.isValid());
        server(u"start"_s);
        m_db = std::make_unique<TestDb>(m_suite, m_serverDir);
        m_protector = makeSodiumProtector(m_home.filePath(u"config/kestrova"_s));
        m_ini = m_home.filePath(u"ERP.INI"_s);
    }

    void endSuite() {
        m_db.reset();
        server(u"stop"_s);
    }

    void startTest() {
        // Every test starts with an empty journal.
        QVERIFY(QDir(m_home.filePath(u"data"_s)).removeRecursively());
        resetDemo();
    }

    void endTest() {
        if (m_serverFrozen)
            freezeServer(false);
        server(u"start"_s); // nothing when it runs
        m_sims.clear();
    }
};
