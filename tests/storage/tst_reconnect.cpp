// The connection against a server of its own that the test stops and restarts: connect on
// demand, a failed connect retried by the next statement, reconnect after a restart.
#include "ChildProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "common/AppError.h"
#include "storage/uBotDAO.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TstReconnect : public QObject {
    Q_OBJECT

    QString m_serverDir = testdirs::mariadbDir() + QStringLiteral("/reconnect");
    QTemporaryDir m_dir;
    std::unique_ptr<SecretProtector> m_protector;

    void server(const QString& command) {
        const QString failed = TestDb::serverCommand(command, m_serverDir);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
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

    // A server with all its connections taken says so in Portuguese, before its own text.
    // (On this test's own server: the limit is the whole server's.)
    void tooManyConnectionsIsNamed() {
        TestDb db(QStringLiteral("connections"), m_serverDir);
        const TestUser user(db, QStringLiteral("simples"),
                            {QStringLiteral("GRANT ALL ON %2.* TO %1")});
        // The server's least limit is 10 connections; 10 others take them all.
        constexpr int Limit = 10;
        db.closeSessions();
        std::vector<QString> holders;
        const auto release = qScopeGuard([&holders] {
            if (!holders.empty())
                QSqlQuery(QSqlDatabase::database(holders.front()))
                    .exec(QStringLiteral("SET GLOBAL max_connections = 200"));
            for (const QString& name : holders) {
                QSqlDatabase::database(name).close();
                QSqlDatabase::removeDatabase(name);
            }
        });
        for (int i = 0; i < Limit; ++i) {
            holders.push_back(QStringLiteral("holder%1").arg(i));
            QSqlDatabase holder =
                QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), holders.back());
            holder.setHostName(db.host());
            holder.setPort(db.port());
            holder.setUserName(TestDb::user());
            holder.setPassword(TestDb::password());
            QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
        }
        QVERIFY(QSqlQuery(QSqlDatabase::database(holders.front()))
                    .exec(QStringLiteral("SET GLOBAL max_connections = %1").arg(Limit)));

        DbConnection con;
        con.setHostName(db.host());
        con.setPort(db.port());
        con.setDatabase(db.name());
        con.setUser(user.name());
        con.setPassword(user.password());
        try {
            (void)con.execute(QStringLiteral("select 1"), {}, true);
            QFAIL("the server has no connection left for the user");
        } catch (const DbError& error) {
            QVERIFY2(error.message().contains(
                         QStringLiteral("\"): o servidor está com todas as conexões ocupadas "
                                        "(max_connections); tente de novo em alguns minutos ou "
                                        "peça ao administrador do banco para aumentar o limite. "
                                        "Mensagem do MySQL: ")),
                     qPrintable(error.message()));
            QCOMPARE(error.serverText(), QStringLiteral("Too many connections"));
        }
    }
};

QTEST_GUILESS_MAIN(TstReconnect)
#include "tst_reconnect.moc"
