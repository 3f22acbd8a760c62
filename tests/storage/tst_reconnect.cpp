// The connection against a server of its own that the test stops and restarts: connect on
// demand, a failed connect retried by the next statement, reconnect after a restart.
#include "ChildProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "common/AppError.h"
#include "storage/uBotDAO.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TstReconnect : public QObject {
    Q_OBJECT

    QString m_serverDir = testdirs::mariadbDir() + QStringLiteral("/reconnect");
    QTemporaryDir m_dir;
    std::unique_ptr<SecretProtector> m_protector;

    void server(const QString& command) {
        QProcess p;
        dieWithTest(p);
        p.start(testdirs::mariadbScript(), {command, m_serverDir});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

    QString count(TBotDAO& dao) {
        dao.qaux.close();
        dao.qaux.setSql(QStringLiteral("select count(*) from cliente"));
        dao.qaux.open();
        const QString n = dao.qaux.asStringAt(0);
        dao.qaux.close();
        return n;
    }

private slots:
    void initTestCase() {
        server(QStringLiteral("start"));
        m_protector = makeSodiumProtector(m_dir.filePath(QStringLiteral("keys")));
    }
    void cleanupTestCase() { server(QStringLiteral("stop")); }

    void survivesRestartsAndFailedConnects() {
        TestDb db(QStringLiteral("reconnect"), m_serverDir);
        db.writeIni(m_dir.filePath(QStringLiteral("ERP.INI")));
        TBotDAO dao(m_dir.filePath(QStringLiteral("ERP.INI")), *m_protector, {});
        QVERIFY(!dao.con.isConnected());
        QCOMPARE(count(dao), QStringLiteral("0"));
        QVERIFY(dao.con.isConnected());

        // The server restarts under an open connection: the next statements just work.
        server(QStringLiteral("restart"));
        QCOMPARE(count(dao), QStringLiteral("0"));
        dao.qaux2.setSql(QStringLiteral("insert into cliente (codigo, fantasia) values (1, 'x')"));
        server(QStringLiteral("restart"));
        dao.qaux2.execSql();
        QCOMPARE(count(dao), QStringLiteral("1"));

        // Server down: the statement fails with the client's own text and nothing is left open.
        server(QStringLiteral("stop"));
        try {
            (void)count(dao);
            QFAIL("the query should fail while the server is down");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("connect"), Qt::CaseInsensitive),
                     qPrintable(e.message()));
        }
        QVERIFY(!dao.con.isConnected());
        QVERIFY(!dao.qaux.isActive());

        // Back up on the same port: the next statement connects with the same settings.
        server(QStringLiteral("start"));
        QCOMPARE(count(dao), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TstReconnect)
#include "tst_reconnect.moc"
