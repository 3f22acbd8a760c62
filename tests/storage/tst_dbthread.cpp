// The connection on a thread of its own, as the window's is: statements run beside the caller,
// which goes on handling its events; calls made meanwhile take their turn on the one
// connection; an outage wait is asked on the caller's thread. And a server that does not answer
// in time is said so, in either mode.
#include "TestDb.h"
#include "common/OwnThread.h"
#include "storage/DbConnection.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class CountingWait final : public CallWait {
public:
    int started = 0;
    int ended = 0;
    void callStarted() override { ++started; }
    void callEnded() override { ++ended; }
};

// Gives up at once, noting on which thread it was asked.
class GiveUpOutage final : public DbOutageWait {
public:
    QList<QThread*> askedOn;
    bool waitForServer(const QString&, quint32, qint64, bool) override {
        askedOn << QThread::currentThread();
        return false;
    }
    void serverBack() override {}
};

} // namespace

class TstDbThread : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;

    void connectTo(DbConnection& con, int port = 0) const {
        con.setHostName(m_db->host());
        con.setPort(port ? port : m_db->port());
        con.setDatabase(m_db->name());
        con.setUser(TestDb::user());
        con.setPassword(TestDb::password());
    }

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(u"dbthread"_s);
        m_db->exec(u"insert into cliente (codigo, fantasia) values (1, 'Loja'), (2, 'Outra')"_s);
    }

    // The caller's timers run while the server answers; the rows come back readable on the
    // caller's thread, after the connection has moved on.
    void statementsRunBesideTheCaller() {
        DbConnection con;
        connectTo(con);
        con.useOwnThread();
        CountingWait wait;
        con.setCallWait(&wait);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start();

        QSqlQuery rows = con.execute(
            u"select codigo, fantasia, sleep(0.2) from cliente order by codigo"_s, {}, true);
        QVERIFY(ticks > 0);
        QCOMPARE(wait.started, 1);
        QCOMPARE(wait.ended, 1);
        con.run(u"do 1"_s, {}, true);

        QVERIFY(rows.isSelect());
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), 1);
        QCOMPARE(rows.value(1).toString(), u"Loja"_s);
        QVERIFY(rows.next());
        QCOMPARE(rows.record().value(u"fantasia"_s).toString(), u"Outra"_s);
        QVERIFY(!rows.next());
    }

    // A call made by a timer while another waits runs after it, on the same session.
    void callsMadeDuringAWaitTakeTheirTurn() {
        DbConnection con;
        connectTo(con);
        con.useOwnThread();
        QStringList returned;
        QString innerSession;
        QTimer::singleShot(50, this, [&] {
            QSqlQuery inner = con.execute(u"select connection_id()"_s, {}, true);
            QVERIFY(inner.next());
            innerSession = inner.value(0).toString();
            returned << u"inner"_s;
        });
        QSqlQuery outer = con.execute(u"select connection_id(), sleep(0.4)"_s, {}, true);
        returned << u"outer"_s;
        QVERIFY(outer.next());
        QCOMPARE(returned, (QStringList{u"inner"_s, u"outer"_s}));
        QCOMPARE(innerSession, outer.value(0).toString());
    }

    // What waits for a server out of reach belongs to the caller (a window's log): it is asked
    // there, not on the connection's thread.
    void outageWaitIsAskedOnTheCallersThread() {
        qputenv("KESTROVA_DB_OUTAGE", "5");
        const auto unset = qScopeGuard([] { qunsetenv("KESTROVA_DB_OUTAGE"); });
        DbConnection con;
        connectTo(con, 1); // nothing listens there
        con.useOwnThread();
        GiveUpOutage outage;
        con.setOutageWait(&outage);
        QVERIFY_THROWS_EXCEPTION(DbError, (void)con.execute(u"select 1"_s, {}, true));
        QCOMPARE(outage.askedOn, QList<QThread*>{QThread::currentThread()});
    }

    // A statement the server does not answer within the limit (a frozen server, a lost link)
    // says so in Portuguese, with what to do, before the client's own text.
    void aServerThatDoesNotAnswerInTimeIsSaid_data() {
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("on the caller's thread") << false;
        QTest::newRow("on its own thread") << true;
    }
    void aServerThatDoesNotAnswerInTimeIsSaid() {
        QFETCH(bool, ownThread);
        qputenv("KESTROVA_DB_TIMEOUT", "1");
        const auto unset = qScopeGuard([] { qunsetenv("KESTROVA_DB_TIMEOUT"); });
        DbConnection con;
        connectTo(con);
        if (ownThread)
            con.useOwnThread();
        try {
            con.run(u"do sleep(4)"_s, {}, false);
            QFAIL("the statement should have timed out");
        } catch (const DbError& error) {
            QCOMPARE(error.kind(), DbError::Kind::Unreachable);
            const QString said =
                u"O banco de dados MySQL no servidor 127.0.0.1, porta %1 não respondeu a tempo "
                u"ou a conexão com ele caiu: confira a conexão de rede e se o servidor está no "
                u"ar, e tente de novo. Mensagem do MySQL: "_s.arg(m_db->port());
            QVERIFY2(error.message().startsWith(said), qPrintable(error.message()));
            QVERIFY(error.message().size() > said.size());
        }
    }

    // The program quitting (its window closed) ends every event loop and lets none start:
    // a call then still returns only once its statement is done. Last: nothing after it may
    // wait in an event loop.
    void callsEndWithTheirStatementsAfterTheProgramQuits() {
        DbConnection con;
        connectTo(con);
        con.useOwnThread();
        QTimer::singleShot(50, this, [] { QCoreApplication::exit(0); });
        QSqlQuery during = con.execute(u"select 7, sleep(0.3)"_s, {}, true);
        QVERIFY(during.next());
        QCOMPARE(during.value(0).toInt(), 7);
        QSqlQuery after = con.execute(u"select 8, sleep(0.2)"_s, {}, true);
        QVERIFY(after.next());
        QCOMPARE(after.value(0).toInt(), 8);
    }
};

QTEST_GUILESS_MAIN(TstDbThread)
#include "tst_dbthread.moc"
