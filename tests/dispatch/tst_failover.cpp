// A run while its database fails over: a primary and its replica (two MariaDB servers the test
// starts, replicating), the replica lagging behind by the run's last outcomes when the primary
// goes and the replica takes its place (its address and port). The run records the outcomes
// the new primary lacks again from its journal, sends nobody twice and finishes the campaign
// only once the server shows nothing pending.
#include "ChildProcess.h"
#include "DispatchFixture.h"
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

class TstFailover : public DispatchFixture {
    Q_OBJECT

    const QString m_primary = testdirs::mariadbDir() + u"/failover-primary"_s;
    const QString m_replica = testdirs::mariadbDir() + u"/failover-replica"_s;

    void server(const QString& command, const QString& dir, const QStringList& options = {}) {
        const QString failed = TestDb::serverCommand(command, dir, options);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // SQL as root on a server's socket; what it printed.
    static QString sql(const QString& dir, const QString& statements) {
        QProcess p;
        dieWithTest(p);
        p.start(testdirs::mariadbScript(),
                {u"sql"_s, dir, u"--batch"_s, u"--skip-column-names"_s, u"-e"_s, statements});
        p.waitForFinished(60000);
        if (p.exitCode() != 0)
            qWarning("%s: %s", qPrintable(statements), p.readAllStandardError().constData());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The replica has everything the primary wrote so far.
    void caughtUp() {
        const QString position = sql(m_primary, u"SELECT @@gtid_binlog_pos"_s);
        QCOMPARE(sql(m_replica, u"SELECT MASTER_GTID_WAIT('%1', 30)"_s.arg(position)), u"0"_s);
    }

    // The primary is gone; the replica, stopped replicating, takes its port.
    void promoteReplica() {
        sql(m_replica, u"STOP SLAVE; RESET SLAVE ALL"_s);
        const QString port = QString::number(TestDb::serverPort(m_primary));
        server(u"stop"_s, m_primary);
        server(u"stop"_s, m_replica);
        QFile file(m_replica + u"/port"_s);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(port.toLatin1() + '\n');
        file.close();
        server(u"start-same-port"_s, m_replica);
    }

private slots:
    void initTestCase() {
        // Fresh servers: the last run left the replica a primary on the other's port.
        for (const QString& dir : {m_primary, m_replica}) {
            server(u"stop"_s, dir);
            QVERIFY(QDir(dir).removeRecursively());
        }
        server(u"start"_s, m_primary, {u"--log-bin=mysql-bin"_s, u"--server-id=1"_s});
        server(u"start"_s, m_replica, {u"--server-id=2"_s});
        sql(m_replica,
            u"CHANGE MASTER TO MASTER_HOST='127.0.0.1', MASTER_PORT=%1, "
            u"MASTER_USER='kestrova', MASTER_PASSWORD='kestrova', "
            u"MASTER_USE_GTID=slave_pos; START SLAVE"_s.arg(TestDb::serverPort(m_primary)));
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDb>(u"failover"_s, m_primary);
        m_db->writeIni(m_dir.filePath(u"ERP.INI"_s));
        m_protector = makeSodiumProtector(m_dir.filePath(u"keys"_s));
        setUpCase();
    }
    void cleanupTestCase() {
        m_engine.reset();
        m_dao.reset();
        m_db.reset();
        server(u"stop"_s, m_primary);
        server(u"stop"_s, m_replica);
    }

    // Replication stops after contact 2's outcome; after contact 4 the primary goes and the
    // replica, which lacks the outcomes of 3 and 4, takes over.
    void lostOutcomesAreRecordedAgainNeverResent() {
        seed(1, numbered(6));
        caughtUp();
        m_sink.onWait = [this](RecorderSink& s) {
            if (s.progress == 2) {
                caughtUp();
                sql(m_replica, u"STOP SLAVE"_s);
            } else if (s.progress == 4) {
                promoteReplica();
            }
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QMap<QString, int> once;
        for (int i = 1; i <= 6; ++i)
            once[u"115555%1"_s.arg(1000 + i)] = 1;
        QCOMPARE(requestsPerNumber(), once);
        // The new primary holds every outcome, and the campaign's end.
        QCOMPARE(m_db->scalar(u"select group_concat(enviado order by contato separator '') "
                              u"from whatsap_disparo_contatos"_s),
                 u"SSSSSS"_s);
        QCOMPARE(status(5), u"E"_s);
        QVERIFY2(m_sink.log.join(u'\n').contains(u"2 resultados que o banco de dados tinha "
                                                 u"perdido foram gravados de novo"_s),
                 qPrintable(m_sink.log.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TstFailover)
#include "tst_failover.moc"
