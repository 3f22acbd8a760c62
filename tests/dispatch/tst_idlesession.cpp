// A run against a server that drops idle sessions after 5 seconds (wait_timeout=5, as shared
// hosting often sets it), started by the test: the run's session, and with it the campaign's
// lock, lives through waits longer than that.
#include "ChildProcess.h"
#include "DispatchFixture.h"
#include "TestDirs.h"
#include "dispatch/CampaignLock.h"
#include "dispatch/SessionKeepAlive.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

class TstIdleSession : public DispatchFixture {
    Q_OBJECT

    const QString m_serverDir = testdirs::mariadbDir() + u"/idlesession"_s;

    void server(const QString& command, const QStringList& options = {}) {
        const QString failed = TestDb::serverCommand(command, m_serverDir, options);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Whether a session of another program finds the campaign's lock free.
    bool lockFree() const {
        const QString name = u"idle-observer"_s;
        bool free = false;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(u"QMYSQL"_s, name);
            d.setHostName(m_db->host());
            d.setPort(m_db->port());
            d.setDatabaseName(m_db->name());
            d.setUserName(TestDb::user());
            d.setPassword(TestDb::password());
            QSqlQuery q(d);
            free = d.open() &&
                   q.exec(u"SELECT IS_FREE_LOCK('%1')"_s.arg(
                       CampaignLock::nameFor(m_db->name(), 1, 5))) &&
                   q.next() && q.value(0).toInt() == 1;
        }
        QSqlDatabase::removeDatabase(name);
        return free;
    }

    // Sessions the server ended on its own (idle past wait_timeout) so far.
    qint64 abortedClients() const {
        return m_db->rows(u"show global status like 'Aborted_clients'"_s)
            .section(u'|', 1)
            .toLongLong();
    }

private slots:
    void initTestCase() {
        server(u"start"_s, {u"--wait-timeout=5"_s});
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDb>(u"idlesession"_s, m_serverDir);
        m_db->writeIni(m_dir.filePath(u"ERP.INI"_s));
        m_protector = makeSodiumProtector(m_dir.filePath(u"keys"_s));
    }
    void cleanupTestCase() {
        m_db.reset();
        server(u"stop"_s);
    }
    void init() { setUpCase(); }

    // A third of the server's limit, within bounds.
    void intervalFollowsTheServer() {
        QCOMPARE(SessionKeepAlive::intervalMs(5), 1666);
        QCOMPARE(SessionKeepAlive::intervalMs(1), 1000);
        QCOMPARE(SessionKeepAlive::intervalMs(28800), 300000);
        QCOMPARE(SessionKeepAlive::intervalMs(0), 60000);
    }

    // Seven seconds after each message: the session outlives them on one connection, the
    // lock is never free in between, and each contact gets one message.
    void theSessionOutlivesTheWaits() {
        seed(1, numbered(2), 7);
        m_sink.realWaits = true;
        std::vector<bool> freeDuringWaits;
        m_sink.onWait = [&](RecorderSink&) { freeDuringWaits.push_back(lockFree()); };
        const qint64 aborted = abortedClients();
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(abortedClients(), aborted);
        QCOMPARE(m_dao->con.idleLimitSeconds(), 5);
        QCOMPARE(m_dao->con.generation(), quint64(1));
        QCOMPARE(freeDuringWaits, (std::vector<bool>{false, false}));
        QCOMPARE(sent().size(), 2);
    }

    // The same through kestrova-cli, whose waits run in an event loop of its own: the server
    // ends no session of it.
    void theTerminalRunOutlivesTheWaits() {
        seed(1, numbered(2), 7);
        startSim({u"--connected"_s, m_dao->cnpj});
        // In clear: the program reads a clear value, and this test's key is not the user's.
        m_dao->ini().write(u"GATEWAY_TOKEN"_s, SimProcess::Token);
        m_dao->ini().write(u"LOGIN"_s, u"demo"_s);
        m_dao->ini().write(u"PASSWORDLOGIN"_s, u"demo"_s);
        QVERIFY(QFile::setPermissions(m_dir.filePath(u"ERP.INI"_s),
                                      QFile::ReadOwner | QFile::WriteOwner));
        // This test's own session would sit idle meanwhile.
        m_dao->con.disconnect();
        const qint64 aborted = abortedClients();
        QProcess process;
        dieWithTest(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KESTROVA_CLI),
                      {u"--ini"_s, m_dir.filePath(u"ERP.INI"_s), u"dispatch"_s, u"5"_s});
        process.closeWriteChannel();
        const Run run = finishRun(process, 60000);
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QCOMPARE(abortedClients(), aborted);
        QCOMPARE(sent().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstIdleSession)
#include "tst_idlesession.moc"
