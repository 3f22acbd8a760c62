// A connection's wait cut short from another thread, as a pause does to the dispatch's worker:
// against the test run's MariaDB behind the delay proxy, which freezes as a server that went
// silent with its connections open does. Time limits of a minute: a wait that ends within
// seconds was cut short.
#include "DelayProxy.h"
#include "TaskThread.h"
#include "TestDb.h"
#include "storage/DbConnection.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Cut = u"Operação no banco de dados interrompida."_s;

// What a statement gave: its first value, or the kind and text of its error.
struct Outcome {
    QString value;
    std::optional<DbError::Kind> kind;
    QString error;
};

Outcome attempt(DbConnection& con, const QString& sql) {
    try {
        QSqlQuery q = con.execute(sql, {}, true);
        return {q.next() ? q.value(0).toString() : QString(), std::nullopt, {}};
    } catch (const DbError& e) {
        return {{}, e.kind(), e.message()};
    }
}

// An outage wait that gives up at once and answers a cut as told.
class AnswerToCut final : public DbOutageWait {
public:
    explicit AnswerToCut(bool goOn) : m_goOn(goOn) {}
    bool waitForServer(const QString&, quint32, qint64, bool) override { return false; }
    void serverBack() override {}
    bool goOnAfterInterrupt() override { return m_goOn; }

private:
    bool m_goOn;
};

} // namespace

class TstDbInterrupt : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;

    void connectTo(DbConnection& con, quint16 port) const {
        con.setHostName(m_db->host());
        con.setPort(port);
        con.setDatabase(m_db->name());
        con.setUser(TestDb::user());
        con.setPassword(TestDb::password());
    }

private slots:
    void initTestCase() {
        qputenv("KESTROVA_DB_TIMEOUT", "60");
        m_db = std::make_unique<TestDb>(u"dbinterrupt"_s);
    }

    // The server freezes while a statement waits on it, or before the connection is made: a
    // cut from another thread ends the wait as a lost connection, long before the time
    // limits, and once the server is back the same connection goes on.
    void aWaitOnAFrozenServerIsCutShort_data() {
        QTest::addColumn<bool>("connectedFirst");
        QTest::addColumn<QString>("sql");
        // The answer comes after the freeze whatever the timing: the proxy holds it.
        QTest::newRow("a statement") << true << u"select sleep(2)"_s;
        QTest::newRow("a connect") << false << u"select 1"_s;
    }
    void aWaitOnAFrozenServerIsCutShort() {
        QFETCH(bool, connectedFirst);
        QFETCH(QString, sql);
        DelayProxy proxy(quint16(m_db->port()), 0);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        TaskThread worker; // gone before the proxy: a statement still waiting ends with it
        std::unique_ptr<DbConnection> con;
        const auto closeOnWorker = qScopeGuard([&] { worker.post([&] { con.reset(); }).get(); });
        worker
            .post([&] {
                con = std::make_unique<DbConnection>();
                connectTo(*con, proxy.port());
                con->setInterruptibleConnects(true);
            })
            .get();
        if (connectedFirst)
            QCOMPARE(worker.post([&] { return attempt(*con, u"select 1"_s); }).get().value, u"1"_s);

        std::future<Outcome> waiting;
        if (connectedFirst)
            waiting = worker.post([&] { return attempt(*con, sql); });
        proxy.freeze();
        QTest::qWait(500); // the signal reaches the proxy
        if (!connectedFirst)
            waiting = worker.post([&] { return attempt(*con, sql); });
        // A cut asked before the statement waits is forgotten (no outage wait): asked again
        // until it ends.
        QElapsedTimer since;
        since.start();
        while (waiting.wait_for(100ms) != std::future_status::ready) {
            QVERIFY2(since.elapsed() < 30000, "still waiting 30 s after the first cut");
            con->interrupt();
        }
        const Outcome cut = waiting.get();
        QVERIFY2(cut.kind == DbError::Kind::Unreachable, qPrintable(cut.error));
        QCOMPARE(cut.error, Cut);
        QVERIFY(!worker.post([&] { return con->isConnected(); }).get());

        proxy.thaw();
        const Outcome after = worker.post([&] { return attempt(*con, u"select 1"_s); }).get();
        QVERIFY2(after.value == u"1"_s, qPrintable(after.error));
    }

    // A cut asked while no statement runs: during a run (an outage wait set) the wait says
    // whether the next statement goes on; otherwise it is forgotten. Either way nothing is
    // left to cut the statement after.
    void aCutBetweenStatementsIsTheOutageWaitsToJudge_data() {
        QTest::addColumn<int>("wait"); // 0: none, 1: goes on, 2: stops
        QTest::addColumn<bool>("runs");
        QTest::newRow("no outage wait") << 0 << true;
        QTest::newRow("the wait goes on") << 1 << true;
        QTest::newRow("the wait stops") << 2 << false;
    }
    void aCutBetweenStatementsIsTheOutageWaitsToJudge() {
        QFETCH(int, wait);
        QFETCH(bool, runs);
        DbConnection con;
        connectTo(con, quint16(m_db->port()));
        AnswerToCut answer(wait == 1);
        if (wait != 0)
            con.setOutageWait(&answer);
        QCOMPARE(attempt(con, u"select connection_id()"_s).kind, std::nullopt);
        const quint64 generation = con.generation();

        con.interrupt();
        const Outcome next = attempt(con, u"select 2"_s);
        if (runs) {
            QVERIFY2(next.value == u"2"_s, qPrintable(next.error));
            QCOMPARE(con.generation(), generation); // the same session, untouched
        } else {
            QVERIFY(next.kind == DbError::Kind::Unreachable);
            QCOMPARE(next.error, Cut);
            QVERIFY(!con.isConnected());
        }
        const Outcome after = attempt(con, u"select 3"_s);
        QVERIFY2(after.value == u"3"_s, qPrintable(after.error));
        con.setOutageWait(nullptr);
    }
};

QTEST_GUILESS_MAIN(TstDbInterrupt)
#include "tst_dbinterrupt.moc"
