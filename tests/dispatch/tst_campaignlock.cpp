// The campaign lock across a lost connection, against a MariaDB server of the test's own that
// it restarts: the run's own earlier session, still kept by the server, is ended and the lock
// taken back; a stranger's session is never ended, also one that got the same connection id
// after a restart. And the lock's name: within the servers' 64 characters for any database,
// company and campaign, never shared by two of them, and the same as before where that fitted.
#include "ChildProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "dispatch/CampaignLock.h"
#include "storage/DbConnection.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A plain connection of another program to the test database.
class Session {
public:
    explicit Session(const TestDb& db) : m_name(u"session-%1"_s.arg(++s_count)) {
        QSqlDatabase d = QSqlDatabase::addDatabase(u"QMYSQL"_s, m_name);
        d.setHostName(db.host());
        d.setPort(db.port());
        d.setDatabaseName(db.name());
        d.setUserName(TestDb::user());
        d.setPassword(TestDb::password());
        if (d.open())
            id = exec(u"SELECT CONNECTION_ID()"_s).toLongLong();
    }
    ~Session() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The first column of the first row; the error's text when the statement fails.
    QString exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            return u"error: "_s + q.lastError().text();
        return q.next() ? q.value(0).toString() : QString();
    }

    qint64 id = 0; // 0: not connected

private:
    static inline int s_count = 0;
    QString m_name;
};

} // namespace

class TstCampaignLock : public QObject {
    Q_OBJECT

    const QString m_serverDir = testdirs::mariadbDir() + u"/campaignlock"_s;
    std::unique_ptr<TestDb> m_db;

    void server(const QString& command) {
        const QString failed = TestDb::serverCommand(command, m_serverDir);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    qint64 idOf(DbConnection& con) {
        QSqlQuery q = con.execute(u"SELECT CONNECTION_ID()"_s, {}, true);
        return q.next() ? q.value(0).toLongLong() : 0;
    }

private slots:
    void lockNamesFitAndDiffer() {
        const QString longest(64, u'b'); // the longest database name the servers allow
        const QStringList databases{u""_s,
                                    u"chatbot"_s,
                                    u"a:1"_s,
                                    QString(41, u'b'),
                                    longest,
                                    longest.chopped(1) + u'c',
                                    QString(64, QChar(0x00e7))}; // ç: two bytes each in UTF-8
        const QList<qint32> numbers{std::numeric_limits<qint32>::min(), -1, 0, 1, 100, 99999,
                                    std::numeric_limits<qint32>::max()};
        QSet<QString> seen;
        for (const QString& database : databases) {
            for (const qint32 empresa : numbers) {
                for (const qint32 campanha : numbers) {
                    const QString name = CampaignLock::nameFor(database, empresa, campanha);
                    const QString what = u"%1 (%2): %3, %4"_s.arg(database)
                                             .arg(database.size())
                                             .arg(empresa)
                                             .arg(campanha);
                    QVERIFY2(name.size() <= 64, qPrintable(what + u" → "_s + name));
                    // MySQL compares lock names without regard to case.
                    QVERIFY2(!seen.contains(name.toLower()), qPrintable(what + u" → "_s + name));
                    seen.insert(name.toLower());
                }
            }
        }
    }

    // A program of the previous release dispatching the same campaign during an upgrade takes
    // the same lock.
    void lockNamesThatFittedStay_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<qint32>("empresa");
        QTest::addColumn<qint32>("campanha");
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << u"chatbot"_s << 1 << 5 << u"kestrova:disparo:chatbot:1:5"_s;
        QTest::newRow("64 characters")
            << QString(45 - 6, u'b') << 100 << 100
            << u"kestrova:disparo:"_s + QString(39, u'b') + u":100:100"_s;
        const QString longest(64, u'b');
        QTest::newRow("hashed database")
            << longest << 12 << 345
            << u"kestrova:disparo:"_s +
                   QString::fromLatin1(
                       QCryptographicHash::hash(longest.toUtf8(), QCryptographicHash::Sha1)
                           .toHex()) +
                   u":12:345"_s;
    }
    void lockNamesThatFittedStay() {
        QFETCH(QString, database);
        QFETCH(qint32, empresa);
        QFETCH(qint32, campanha);
        QFETCH(QString, name);
        QCOMPARE(CampaignLock::nameFor(database, empresa, campanha), name);
    }

    void initTestCase() {
        server(u"start"_s);
        m_db = std::make_unique<TestDb>(u"campaignlock"_s, m_serverDir);
        // A statement the server holds ends on the client's side after a second.
        qputenv("KESTROVA_DB_TIMEOUT", "1");
    }
    void cleanupTestCase() {
        m_db.reset();
        server(u"stop"_s);
    }

    // During an upgrade, a program of a release that let lock names exceed 64 characters may
    // run the same campaign: on a server that takes its name, each keeps the other out.
    void overLongNamesOfOtherReleasesStayExclusive() {
        const QString database = u"kestrova_campanhas_da_empresa_de_nome_longo"_s;
        m_db->exec(u"CREATE DATABASE IF NOT EXISTS `%1`"_s.arg(database));
        const auto dropped =
            qScopeGuard([&] { m_db->exec(u"DROP DATABASE IF EXISTS `%1`"_s.arg(database)); });
        const QString overLong =
            u"kestrova:disparo:"_s +
            QString::fromLatin1(
                QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex()) +
            u":100:100"_s;
        QCOMPARE(overLong.size(), 65);
        const QString name = CampaignLock::nameFor(database, 100, 100);
        DbConnection con;
        con.setHostName(m_db->host());
        con.setPort(m_db->port());
        con.setDatabase(database);
        con.setUser(TestDb::user());
        con.setPassword(TestDb::password());
        Session other(*m_db);
        QCOMPARE(other.exec(u"SELECT GET_LOCK('%1', 0)"_s.arg(overLong)), u"1"_s);
        {
            CampaignLock lock(con, 100, 100);
            QVERIFY(!lock.acquire());
            QCOMPARE(other.exec(u"SELECT IS_FREE_LOCK('%1')"_s.arg(name)), u"1"_s);
        }
        QCOMPARE(other.exec(u"SELECT RELEASE_LOCK('%1')"_s.arg(overLong)), u"1"_s);
        {
            CampaignLock lock(con, 100, 100);
            QVERIFY(lock.acquire());
            QCOMPARE(other.exec(u"SELECT GET_LOCK('%1', 0)"_s.arg(overLong)), u"0"_s);
        }
        QCOMPARE(other.exec(u"SELECT IS_FREE_LOCK('%1')"_s.arg(overLong)), u"1"_s);
    }

    void onlyTheRunsOwnEarlierSessionIsEnded() {
        // Connection ids well above those a restarted server hands out first.
        for (int i = 0; i < 40; ++i)
            QVERIFY(Session(*m_db).id > 0);
        DbConnection con;
        con.setHostName(m_db->host());
        con.setPort(m_db->port());
        con.setDatabase(m_db->name());
        con.setUser(TestDb::user());
        con.setPassword(TestDb::password());
        CampaignLock lock(con, 1, 5);
        const QString name = CampaignLock::nameFor(m_db->name(), 1, 5);
        QVERIFY(lock.acquire());
        const qint64 first = idOf(con);

        // The client gives up on a statement the server still runs: that session keeps the
        // lock. The next statement connects again, and the run takes its lock back.
        try {
            (void)con.execute(u"SELECT SLEEP(60)"_s, {}, false);
            QFAIL("the statement should have timed out");
        } catch (const std::exception&) {
        }
        (void)con.execute(u"DO 1"_s, {}, true);
        Session observer(*m_db);
        QCOMPARE(observer.exec(u"SELECT IS_USED_LOCK('%1')"_s.arg(name)), QString::number(first));
        QVERIFY(lock.stillHeld());
        const qint64 second = idOf(con);
        QCOMPARE(observer.exec(u"SELECT IS_USED_LOCK('%1')"_s.arg(name)), QString::number(second));
        QCOMPARE(
            observer.exec(
                u"SELECT count(*) FROM information_schema.processlist WHERE id = %1"_s.arg(first)),
            u"0"_s);

        // After a restart another program's session gets the run's connection id and takes
        // the campaign: it holds the campaign's lock, not the run's own, and is left alone.
        server(u"restart"_s);
        std::unique_ptr<Session> stranger;
        for (;;) {
            auto session = std::make_unique<Session>(*m_db);
            QVERIFY(session->id > 0 && session->id <= second);
            if (session->id == second) {
                stranger = std::move(session);
                break;
            }
        }
        QCOMPARE(stranger->exec(u"SELECT GET_LOCK('%1', 0)"_s.arg(name)), u"1"_s);
        (void)con.execute(u"DO 1"_s, {}, true);
        QVERIFY(!lock.stillHeld());
        QCOMPARE(stranger->exec(u"SELECT IS_USED_LOCK('%1') = CONNECTION_ID()"_s.arg(name)),
                 u"1"_s);
    }
};

QTEST_GUILESS_MAIN(TstCampaignLock)
#include "tst_campaignlock.moc"
