// kestrova-cli dispatch when things go wrong: the process killed at any moment, a gateway
// that drops, garbles, refuses or goes away, two runs of one campaign at once, a database
// server that restarts or freezes. Judged by what the gateway simulator received, recipient by
// recipient, and by the rows left in the database. The suite runs a MariaDB server of its own,
// which it stops, restarts and freezes.
#include "ChildProcess.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString ConnectedCnpj = u"12345678000190"_s;
const QString NoWhatsApp = u"2132224455"_s; // Eduarda Alves, contact 5
const QString Campaign = u"3"_s;
const QString Resend = u"--reenviar-duvidosos"_s;
const QString MarkSent = u"--marcar-duvidosos-enviados"_s;
const QString DatabaseFailed = u"O banco de dados não respondeu"_s;
const QString DatabaseDown = u"O banco de dados não responde ("_s;
const QString DatabaseBack = u"O banco de dados voltou a responder; o disparo continua."_s;

// One kestrova-cli process, its output gathered as it comes.
class Cli {
public:
    Cli(const QString& ini, const QProcessEnvironment& env, const QStringList& arguments) {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(KESTROVA_CLI), QStringList{u"--ini"_s, ini} + arguments);
        m_process.closeWriteChannel();
    }
    ~Cli() {
        if (m_process.state() != QProcess::NotRunning)
            killNow();
    }
    Cli(const Cli&) = delete;
    Cli& operator=(const Cli&) = delete;

    [[nodiscard]] bool started() { return m_process.waitForStarted(10000); }
    void signal(int number) const { ::kill(pid_t(m_process.processId()), number); }
    void killNow() {
        m_process.kill(); // SIGKILL
        m_process.waitForFinished(10000);
    }
    [[nodiscard]] bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Standard output so far.
    [[nodiscard]] QString out() {
        gather();
        return QString::fromUtf8(m_out);
    }

    // Waits until standard output holds `lines` lines; false when the process ended first or
    // the time ran out.
    [[nodiscard]] bool waitForLines(int lines, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            gather();
            if (m_out.count('\n') >= lines)
                return true;
            if (!running() || deadline.hasExpired())
                return false;
            m_process.waitForReadyRead(20);
        }
    }
    // Waits until `done` holds or the process ends; false when the time ran out.
    template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && running()) {
            if (deadline.hasExpired())
                return false;
            m_process.waitForFinished(10);
        }
        return true;
    }
    [[nodiscard]] bool endsWithin(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }

    // Its exit code and output; killed when still running after `timeoutMs`.
    Run finish(int timeoutMs = 90000) {
        Run run;
        if (m_process.waitForFinished(timeoutMs) || !running())
            run.code = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
        else
            killNow();
        gather();
        run.out = QString::fromUtf8(m_out);
        run.err = QString::fromUtf8(m_err);
        return run;
    }

private:
    void gather() {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace

class TstCliFaults : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    const QString m_serverDir = testdirs::mariadbDir() + u"/cli_faults"_s;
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
        // The campaign's contacts read three at a time: kills, restarts and outages fall in the
        // middle of a page and between two.
        env.insert(u"KESTROVA_CONTACT_PAGE"_s, u"3"_s);
        return env;
    }

    std::unique_ptr<Cli> startCli(const QStringList& arguments, int dbTimeoutSeconds = 2,
                                  int outageSeconds = 2) const {
        return std::make_unique<Cli>(m_ini, environment(dbTimeoutSeconds, outageSeconds),
                                     arguments);
    }

    // A run of the whole campaign, a second between sends, that waits for the database as
    // long as the program does; null, with a warning, when it did not start sending.
    std::unique_ptr<Cli> pacedRunWaitingForTheDatabase() {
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

    Run cli(const QStringList& arguments) const {
        return Cli(m_ini, environment(), arguments).finish();
    }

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

    // Four pending contacts, a second's pacing: a run that has sent its first contact, held
    // still (SIGSTOP) with the database server stopped under it. Null, with a warning that
    // says why, when it did not get that far.
    std::unique_ptr<Cli> heldRunWithTheServerStopped() {
        onlyPending({1, 2, 3, 4});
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
        QHash<QString, int> count;
        for (const auto& sim : m_sims)
            for (const QJsonObject& request : sim->requests())
                if (request.value(u"path"_s).toString().endsWith(u"whatsapp_envio"_s))
                    ++count[QJsonDocument::fromJson(request.value(u"body"_s).toString().toUtf8())
                                .object()
                                .value(u"para"_s)
                                .toString()];
        return count;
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

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        server(u"start"_s);
        m_db = std::make_unique<TestDb>(u"cli_faults"_s, m_serverDir);
        m_protector = makeSodiumProtector(m_home.filePath(u"config/kestrova"_s));
        m_ini = m_home.filePath(u"ERP.INI"_s);
    }

    void cleanupTestCase() {
        m_db.reset();
        server(u"stop"_s);
    }

    void init() {
        // Every test starts with an empty journal.
        QVERIFY(QDir(m_home.filePath(u"data"_s)).removeRecursively());
        resetDemo();
    }

    void cleanup() {
        if (m_serverFrozen)
            freezeServer(false);
        server(u"start"_s); // nothing when it runs
        m_sims.clear();
    }

    // Killed with SIGKILL at random moments (starting up, while a request waits for its reply,
    // between sends) and started again each time until the campaign completes. Each run is
    // told what to do with the doubt the last kill left, as the simulator's log says it went:
    // recorded as sent when the request arrived, sent again when it never did.
    void killedAtRandomMomentsThenResumed() {
        resetDemo(24);
        QVERIFY(startSim({u"--delay-ms"_s, u"100"_s}));
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random seed %u", seed);
        QRandomGenerator random(seed);
        int kills = 0;
        QSet<int> markedSent;
        QSet<int> resent; // never arrived: sent once all the same
        for (int round = 0;; ++round) {
            QVERIFY2(round < 300, "the campaign never completed");
            waitForLockFree();
            // A kill that came after the run had marked the campaign finished: nothing is left.
            if (campaignStatus() == u"E"_s)
                break;
            QList<int> doubts;
            reportedDoubts(doubts);
            if (QTest::currentTestFailed())
                return;
            // A kill leaves at most one send in doubt, and each run settles those it finds.
            QVERIFY2(doubts.size() <= 1,
                     qPrintable(u"round %1: %2 in doubt"_s.arg(round).arg(doubts.size())));
            QStringList options;
            if (!doubts.isEmpty()) {
                const bool arrived = requests().value(m_para.value(doubts.first())) > 0;
                options << (arrived ? MarkSent : Resend);
                (arrived ? markedSent : resent) << doubts.first();
            }

            const int before = totalRequests();
            const int afterRequests = int(random.bounded(3));
            const int thenMs = int(random.bounded(150));
            Cli run(m_ini, environment(), QStringList{u"dispatch"_s, Campaign} + options);
            QVERIFY(run.started());
            QVERIFY(run.waitUntil([&] { return totalRequests() >= before + afterRequests; }));
            if (run.running() && !run.endsWithin(thenMs)) {
                run.killNow();
                ++kills;
                const QString broken = brokenPromises();
                QVERIFY2(broken.isEmpty(),
                         qPrintable(u"after kill %1: %2"_s.arg(kills).arg(broken)));
                continue;
            }
            const Run last = run.finish();
            QVERIFY2(last.code == 0, qPrintable(last.err));
            break;
        }
        qInfo("%d kills", kills);
        qInfo("in doubt after a kill: %lld had arrived, %lld had not", qint64(markedSent.size()),
              qint64(resent.size()));
        QVERIFY(kills >= 10);
        verifyCompleted({}, markedSent);
    }

    void sendWithoutAnswer_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("answer"); // as the simulator's log says
        QTest::addColumn<QString>("resolution");

        QTest::newRow("dropped, then recorded as sent")
            << u"--drop-send"_s << u"drop"_s << MarkSent;
        QTest::newRow("dropped, then sent again") << u"--drop-send"_s << u"drop"_s << Resend;
        QTest::newRow("garbage, then recorded as sent")
            << u"--garbage-send"_s << u"garbage"_s << MarkSent;
        QTest::newRow("garbage, then sent again") << u"--garbage-send"_s << u"garbage"_s << Resend;
    }

    // The gateway read a send and hung up, or answered with bytes that are not HTTP: the
    // message may have gone out. The contact is in doubt, and stays out of the next runs
    // until the user says what happened.
    void sendWithoutAnswer() {
        QFETCH(QString, fault);
        QFETCH(QString, answer);
        QFETCH(QString, resolution);
        const int daniel = 4;
        const QString para = m_para.value(daniel);
        SimProcess* sim = startSim({fault, para});
        QVERIFY(sim);

        Run run = dispatch();
        QCOMPARE(run.code, 7);
        QVERIFY2(run.err.contains(
                     u"Disparo terminado com pendências: 12 enviados, 1 sem "
                     u"WhatsApp, 2 inválidos, 0 com erro, 1 em dúvida, 0 pendentes. A campanha "
                     u"não foi encerrada."_s),
                 qPrintable(run.err));
        QVERIFY2(run.out.contains(u"Daniel Rocha[11977770002]: REST request failed: "_s),
                 qPrintable(run.out));
        QStringList answers;
        for (const QJsonObject& request : sim->requests())
            if (request.value(u"body"_s).toString().contains(para))
                answers << request.value(u"answer"_s).toString();
        QCOMPARE(answers, QStringList{answer});
        QCOMPARE(totalRequests(), 14);
        QCOMPARE(links().value(daniel), u"N"_s);
        QCOMPARE(linksWith(u"S"_s), 12);
        QString broken = brokenPromises();
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        QList<int> doubts;
        reportedDoubts(doubts);
        QCOMPARE(doubts, QList<int>{daniel});

        // Left out of the next run, which says so and how to resolve it.
        run = dispatch();
        QCOMPARE(run.code, 7);
        QVERIFY2(run.err.contains(u"Contatos em dúvida (o envio saiu, mas a resposta do gateway "
                                  u"não voltou): Daniel Rocha[11977770002]"_s),
                 qPrintable(run.err));
        QVERIFY(run.err.contains(Resend) && run.err.contains(MarkSent));
        QCOMPARE(totalRequests(), 14);
        QCOMPARE(campaignStatus(), u"A"_s);

        // The user's say: a gateway that answers now, for a second try.
        if (resolution == Resend)
            QVERIFY(startSim());
        run = dispatch({resolution});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        verifyCompleted(resolution == Resend ? QSet<int>{daniel} : QSet<int>{});
        reportedDoubts(doubts);
        QVERIFY(doubts.isEmpty());
    }

    // The gateway closes kept connections that stay idle shorter than the pacing: each send
    // goes out once, on a fresh connection.
    void idleConnectionsClosedByTheGateway() {
        onlyPending({1, 2, 3, 4});
        setPacing(1);
        SimProcess* sim = startSim({u"--idle-close-ms"_s, u"300"_s});
        QVERIFY(sim);
        const Run run = dispatch();
        QVERIFY2(run.code == 0, qPrintable(run.err));
        verifyCompleted();
        QSet<int> connections;
        for (const QJsonObject& request : sim->requests())
            if (request.value(u"path"_s).toString().endsWith(u"whatsapp_envio"_s))
                connections.insert(request.value(u"connection"_s).toInt());
        QCOMPARE(connections.size(), 4);
    }

    void answerWithoutVerdict_data() {
        QTest::addColumn<QString>("reply"); // --send-reply after the number
        QTest::addColumn<bool>("everyone"); // for every number, or only Daniel's
        QTest::addColumn<int>("sends");
        QTest::addColumn<bool>("inDoubt");
        QTest::addColumn<QString>("message");

        const QString summary = u"Disparo terminado com pendências: 12 enviados, 1 sem WhatsApp, "
                                u"2 inválidos, 0 com erro, 0 em dúvida, 1 pendentes. A campanha "
                                u"não foi encerrada."_s;
        const QString inDoubt =
            u"Disparo terminado com pendências: 12 enviados, 1 sem WhatsApp, "
            u"2 inválidos, 0 com erro, 1 em dúvida, 0 pendentes. A campanha não foi "
            u"encerrada."_s;
        QTest::newRow("proxy's 503 page")
            << u"@503=<html><body>503 Service Unavailable</body></html>"_s << false << 14 << false
            << summary;
        QTest::newRow("too many requests")
            << u"@429={\"erro\":\"devagar\"}"_s << false << 14 << false << summary;
        QTest::newRow("proxy's 502 page") << u"@502=<html><body>502 Bad Gateway</body></html>"_s
                                          << false << 14 << true << inDoubt;
        QTest::newRow("empty reply") << u"="_s << false << 14 << true << inDoubt;
        QTest::newRow("JSON without a status")
            << u"={\"ok\":true}"_s << false << 14 << true << inDoubt;
        QTest::newRow("token refused")
            << u"@401={\"status\":\"401\"}"_s << true << 1 << false
            << u"O gateway de mensagens recusou o token do programa (HTTP 401). Confira "
               u"GATEWAY_TOKEN no ERP.INI ou nas Configurações. O disparo foi pausado; os "
               u"contatos pendentes continuam pendentes."_s;
    }

    // Answers that are no verdict leave their contacts pending, in doubt when the status says
    // the gateway may have passed the message on; a refused token stops the run at the first
    // send.
    void answerWithoutVerdict() {
        QFETCH(QString, reply);
        QFETCH(bool, everyone);
        QFETCH(int, sends);
        QFETCH(bool, inDoubt);
        QFETCH(QString, message);
        QStringList options;
        for (auto it = m_para.cbegin(); it != m_para.cend(); ++it)
            if (everyone || it.key() == 4)
                options << u"--send-reply"_s << it.value() + reply;
        QVERIFY(startSim(options));

        const Run run = dispatch();
        QCOMPARE(run.code, 7);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(totalRequests(), sends);
        QCOMPARE(linksWith(u"N"_s), everyone ? 14 : 1);
        if (!everyone)
            QCOMPARE(links().value(4), u"N"_s);
        QCOMPARE(campaignStatus(), u"A"_s);
        const QString broken = brokenPromises();
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        QList<int> doubts;
        reportedDoubts(doubts);
        QCOMPARE(doubts, inDoubt ? QList<int>{4} : QList<int>{});
    }

    // The gateway goes away during a paced run: the sends after it never leave, the run
    // pauses itself after five of them, and the next run, with the gateway back, takes the
    // campaign and finishes it.
    void gatewayGoneMidRun() {
        setPacing(1);
        SimProcess* sim = startSim();
        QVERIFY(sim);
        const auto run = startCli({u"dispatch"_s, Campaign});
        QVERIFY(run->started());
        QVERIFY(run->waitForLines(2)); // the first contact recorded
        sim->kill();
        const Run stopped = run->finish();
        QCOMPARE(stopped.code, 7);
        QVERIFY2(stopped.err.contains(u"O gateway de mensagens falhou em 5 envios seguidos"_s),
                 qPrintable(stopped.err));
        QCOMPARE(totalRequests(), 1);
        QCOMPARE(linksWith(u"S"_s), 1);
        QCOMPARE(linksWith(u"N"_s), 13);
        QCOMPARE(campaignStatus(), u"A"_s);

        setPacing(0);
        QVERIFY(startSim());
        waitForLockFree();
        const Run again = dispatch();
        QVERIFY2(again.code == 0, qPrintable(again.err));
        verifyCompleted();
    }

    // Two dispatches of one campaign started together: one runs, the other is refused.
    void twoDispatchesAtOnce() {
        // Each send takes half a second, so the first run still holds the campaign when the
        // second reaches it, however slowly a loaded machine starts the second process.
        QVERIFY(startSim({u"--delay-ms"_s, u"500"_s}));
        const auto first = startCli({u"dispatch"_s, Campaign});
        const auto second = startCli({u"dispatch"_s, Campaign});
        QVERIFY(first->started() && second->started());
        const Run a = first->finish();
        const Run b = second->finish();
        const Run& refused = a.code == 4 ? a : b;
        const Run& ran = a.code == 4 ? b : a;
        QVERIFY2(
            refused.code == 4,
            qPrintable(u"exit %1 and %2; standard error: %3 | %4"_s.arg(a.code).arg(b.code).arg(
                a.err, b.err)));
        QVERIFY2(ran.code == 0, qPrintable(ran.err));
        QVERIFY2(refused.err.contains(u"A campanha 3 já está sendo disparada em outro processo ou "
                                      u"computador."_s),
                 qPrintable(refused.err));
        verifyCompleted();
    }

    // The database server stops for a few seconds while a run waits between sends (the run is
    // held still meanwhile, so the outage falls inside its wait on any machine): the run
    // connects again, takes its campaign back and goes on.
    void databaseRestartedDuringAWait() {
        const auto run = heldRunWithTheServerStopped();
        QVERIFY(run);
        pause(2000);
        server(u"start"_s);
        run->signal(SIGCONT);
        const Run done = run->finish();
        QVERIFY2(done.code == 0, qPrintable(done.err));
        verifyCompleted();
    }

    void databaseRestartedMidRun_data() {
        QTest::addColumn<bool>("untilNoticed");
        QTest::newRow("down until the run notices") << true;
        QTest::newRow("restarted while it sends") << false;
    }

    // The database server restarts in the middle of a run that goes on by itself: the run
    // waits for it, says once that it is down and once that it is back, takes its campaign
    // back and completes, every contact sent once.
    void databaseRestartedMidRun() {
        QFETCH(bool, untilNoticed);
        const auto run = pacedRunWaitingForTheDatabase();
        QVERIFY(run);
        if (untilNoticed) {
            server(u"stop"_s);
            QVERIFY(run->waitUntil([&] { return run->out().contains(DatabaseDown); }));
            server(u"start"_s);
        } else {
            server(u"restart"_s);
        }
        const Run done = run->finish();
        QVERIFY2(done.code == 0, qPrintable(done.err + done.out));
        verifyCompleted();
        const qsizetype down = done.out.count(DatabaseDown);
        QCOMPARE(down, untilNoticed ? 1 : qMin<qsizetype>(down, 1));
        QCOMPARE(done.out.count(DatabaseBack), down);
    }

    // SIGTERM while the run waits for the database ends the wait at once: the run pauses
    // (exit 5) and the next one, with the server back, completes with nobody sent twice.
    void pausedWhileWaitingForTheDatabase() {
        const auto run = pacedRunWaitingForTheDatabase();
        QVERIFY(run);
        server(u"stop"_s);
        QVERIFY(run->waitUntil([&] { return run->out().contains(DatabaseDown); }));
        run->signal(SIGTERM);
        QVERIFY2(run->endsWithin(15000), "still waiting for the database 15 s after SIGTERM");
        const Run paused = run->finish();
        QCOMPARE(paused.code, 5);
        // The run's own pause line, on standard output with its log.
        QVERIFY2(paused.out.contains(u"Disparo pausado:"_s), qPrintable(paused.out));
        server(u"start"_s);
        QString broken = brokenPromises();
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        setPacing(0);
        const Run again = dispatch();
        QVERIFY2(again.code == 0, qPrintable(again.err));
        verifyCompleted();
    }

    // A user who may only read whatsap_disparo_contatos: the dispatch sends nobody, since it
    // could not record the verdict, and names the missing right (exit 4); once the right is
    // given, the next dispatch completes.
    void userWithoutTheRightToRecord() {
        const TestUser restricted(*m_db, u"restrito"_s,
                                  TestUser::readOnlyOn(*m_db, u"whatsap_disparo_contatos"_s));
        QVERIFY(startSim());
        ErpIni ini(m_ini, *m_protector);
        ini.write(u"USER"_s, restricted.name());
        ini.writePassword(u"PASSWORD"_s, restricted.password());

        Run run = dispatch();
        QCOMPARE(run.code, 4);
        QVERIFY2(run.err.contains(u"peça ao administrador do banco: GRANT UPDATE ON "
                                  u"`%1`.`whatsap_disparo_contatos` TO %2."_s.arg(
                                      m_db->name(), restricted.account())) &&
                     !run.err.contains(DatabaseFailed),
                 qPrintable(run.err));
        QCOMPARE(totalRequests(), 0);

        m_db->exec(u"GRANT UPDATE ON `%1`.whatsap_disparo_contatos TO %2"_s.arg(
            m_db->name(), restricted.account()));
        run = dispatch();
        QVERIFY2(run.code == 0, qPrintable(run.err));
        verifyCompleted();
    }

    // While the server was down another dispatch took the campaign: the first run, back,
    // must not send the contact the other one is sending.
    void campaignTakenOverDuringAnOutage() {
        const auto first = heldRunWithTheServerStopped();
        QVERIFY(first);
        server(u"start"_s);
        const auto second = startCli({u"dispatch"_s, Campaign});
        QVERIFY(second->started());
        QVERIFY(second->waitForLines(2));
        first->signal(SIGCONT);
        const Run stopped = first->finish();
        QCOMPARE(stopped.code, 7);
        QVERIFY2(stopped.err.contains(u"Outro processo assumiu a campanha 3"_s),
                 qPrintable(stopped.err));
        const Run done = second->finish();
        QVERIFY2(done.code == 0, qPrintable(done.err));
        verifyCompleted();
    }

    // The server goes down between a send and the recording of its verdict, and stays down:
    // the run pauses itself, the journal keeps the verdict, and the next run records it
    // without sending again.
    void databaseDownWhenTheVerdictComes() {
        QVERIFY(startSim({u"--delay-ms"_s, u"1000"_s}));
        const auto run = startCli({u"dispatch"_s, Campaign});
        QVERIFY(run->started());
        QVERIFY(run->waitUntil([&] { return totalRequests() >= 2; }));
        run->signal(SIGSTOP); // before the second reply arrives
        server(u"stop"_s);
        run->signal(SIGCONT);
        const Run stopped = run->finish();
        QCOMPARE(stopped.code, 7);
        QVERIFY2(stopped.err.contains(DatabaseFailed), qPrintable(stopped.err));

        server(u"start"_s);
        QCOMPARE(totalRequests(), 2);
        QCOMPARE(linksWith(u"S"_s), 1); // the second verdict is only in the journal
        QCOMPARE(campaignStatus(), u"A"_s);
        QVERIFY(startSim());
        const Run again = dispatch();
        QVERIFY2(again.code == 0, qPrintable(again.err));
        verifyCompleted();
    }

    void databaseFrozen_data() {
        QTest::addColumn<int>("signalNumber"); // 0: none
        QTest::addColumn<int>("pacing");
        QTest::addColumn<int>("dbTimeout");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        // Time limits of a minute: ending within seconds means the signal cut the wait short.
        QTest::newRow("SIGTERM while a statement waits")
            << int(SIGTERM) << 0 << 60 << 5 << u"Disparo pausado:"_s;
        QTest::newRow("SIGINT while the run waits to send")
            << int(SIGINT) << 3 << 60 << 5 << u"Disparo pausado:"_s;
        QTest::newRow("no signal: the time limits") << 0 << 0 << 2 << 7 << DatabaseFailed;
    }

    // The database server freezes (SIGSTOP) during a run: a signal ends the run within
    // seconds; without one it pauses itself when the time limits run out. The next run, with
    // the server back, completes.
    void databaseFrozen() {
        QFETCH(int, signalNumber);
        QFETCH(int, pacing);
        QFETCH(int, dbTimeout);
        QFETCH(int, code);
        QFETCH(QString, message);
        setPacing(pacing);
        QVERIFY(startSim({u"--delay-ms"_s, u"200"_s}));
        const auto run = startCli({u"dispatch"_s, Campaign}, dbTimeout);
        QVERIFY(run->started());
        QVERIFY(run->waitForLines(2));
        freezeServer(true);
        if (signalNumber != 0) {
            // Without pacing the run is soon stuck on its next statement; with pacing it is
            // still waiting to send.
            if (pacing == 0)
                pause(1000);
            run->signal(signalNumber);
            QVERIFY2(run->endsWithin(15000), "still running 15 s after the signal");
        }
        const Run stopped = run->finish(120000);
        QCOMPARE(stopped.code, code);
        QVERIFY2((stopped.out + stopped.err).contains(message),
                 qPrintable(stopped.out + stopped.err));
        freezeServer(false);

        QCOMPARE(campaignStatus(), u"A"_s);
        QString broken = brokenPromises();
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        setPacing(0);
        QVERIFY(startSim());
        waitForLockFree();
        const Run again = dispatch();
        QVERIFY2(again.code == 0, qPrintable(again.err));
        verifyCompleted();
    }
};

QTEST_GUILESS_MAIN(TstCliFaults)
#include "tst_cli_faults.moc"
