// A pause while the dispatch, on a worker thread with a data module of its own as the window
// runs it, waits on a database that froze (the delay proxy stops passing bytes with the
// connections open): the run ends as paused long before the time limits, what was in flight
// stays in the journal, and the next run goes on with nothing lost or sent twice.
#include "DelayProxy.h"
#include "DispatchFixture.h"
#include "TaskThread.h"
#include "dispatch/CampaignLock.h"
#include "dispatch/DatabaseWait.h"
#include "storage/DeliveryJournal.h"

#include <QScopeGuard>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// The recorder, with a pause flag the test thread sets while the run goes on elsewhere.
class PausableSink final : public RecorderSink {
public:
    std::atomic<bool> pause{false};
    bool pauseRequested() const override { return pause.load(); }
};

} // namespace

class TstFrozenPause : public DispatchFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Time limits of a minute: a run that pauses within seconds had its wait cut short.
        qputenv("KESTROVA_DB_TIMEOUT", "60");
        setUpSuite(u"frozenpause"_s);
    }
    void init() { setUpCase(); }

    void aPauseDuringAFrozenDatabaseEndsTheRun() {
        seed(1, numbered(4));
        // The send during which the database freezes outlasts the signal's way to the proxy.
        startSim({u"--delay-ms"_s, u"500"_s});
        DelayProxy proxy(quint16(m_db->port()), 0);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));

        PausableSink sink;
        std::promise<void> frozen;
        std::future<void> frozenNow = frozen.get_future();
        TaskThread worker; // gone before the proxy and the sink
        std::unique_ptr<TBotDAO> dao;
        std::unique_ptr<GatewayClient> client;
        std::unique_ptr<DispatchEngine> engine;
        int sends = 0; // on the worker
        const auto end = qScopeGuard([&] {
            worker
                .post([&] {
                    engine.reset();
                    client.reset();
                    dao.reset();
                })
                .get();
        });
        worker
            .post([&] {
                dao = std::make_unique<TBotDAO>(m_dir.filePath(u"ERP.INI"_s), *m_protector,
                                                TBotDAO::MessageFn{});
                DbSettings throughProxy = dao->con.settings();
                throughProxy.port = proxy.port();
                (void)dao->con.switchTo(throughProxy);
                dao->con.setInterruptibleConnects(true);
                (void)dao->Login(u"demo"_s, u"demo"_s);
                client = std::make_unique<GatewayClient>(dao->ini(), HttpLimits{5s, 5s});
                engine = std::make_unique<DispatchEngine>(
                    dataOf(*dao), sink,
                    [&, send = gatewaysender::of(*client)](
                        const QString& companyNumber, const QString& fone, const QString& texto,
                        const QString& img, const QString& tipo, const QString& idempotencyKey) {
                        // The second contact's request goes out; its verdict meets a frozen
                        // database.
                        if (++sends == 2) {
                            proxy.freeze();
                            frozen.set_value();
                        }
                        return send(companyNumber, fone, texto, img, tipo, idempotencyKey);
                    });
            })
            .get();
        const CampaignRef campaign = this->campaign();
        const DispatchRequest request = worker.post([&] { return requestOf(*dao, 5); }).get();
        const QString journalPath =
            DeliveryJournal::pathFor(m_db->host(), proxy.port(), m_db->name());

        std::future<DispatchOutcome> run = worker.post([&] { return engine->run(request); });
        QCOMPARE(frozenNow.wait_for(30s), std::future_status::ready);
        QTest::qWait(1500); // the request ends, and the verdict's statement waits
        sink.pause = true;
        dao->con.interrupt();
        QVERIFY2(run.wait_for(30s) == std::future_status::ready,
                 "the run still waits on the frozen database 30 s after the pause");
        QCOMPARE(run.get(), DispatchOutcome::Paused);
        QVERIFY2(sink.log.filter(u"Disparo pausado: 2 enviados, 2 pendentes."_s).size() == 1,
                 qPrintable(sink.log.join(u'\n')));
        QCOMPARE(sink.messages, QStringList{});
        // The second verdict (counted as sent) waits in the journal; the database has the
        // first only.
        QCOMPARE(sent().size(), 2);
        QCOMPARE(links(), u"C1|S|S|1155551001|1\nC2|N|S|NULL|0\nC3|N|S|NULL|0\nC4|N|S|NULL|0"_s);
        QCOMPARE(DeliveryJournal(journalPath).outcomes().size(), 1);

        proxy.thaw();
        // The server lets the cut session go, and its lock with it, once the proxy passes the
        // session's end on.
        const QString lock = CampaignLock::nameFor(m_db->name(), campaign.empresa, 5);
        QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar(u"select is_free_lock('%1')"_s.arg(lock)), u"1"_s,
                                  30000);
        sink.pause = false;
        QCOMPARE(worker.post([&] { return engine->run(request); }).get(),
                 DispatchOutcome::Completed);
        QCOMPARE(requestsPerNumber(), (QMap<QString, int>{{u"1155551001"_s, 1},
                                                          {u"1155551002"_s, 1},
                                                          {u"1155551003"_s, 1},
                                                          {u"1155551004"_s, 1}}));
        QCOMPARE(m_db->scalar(u"select count(*) from whatsap_disparo_contatos where enviado = "
                              u"'S'"_s),
                 u"4"_s);
        QVERIFY(DeliveryJournal(journalPath).outcomes().isEmpty());
        QCOMPARE(status(5), u"E"_s);
    }

    // A wait for a database out of reach ends when the sink's hold ends at a pause, and a
    // statement cut short then does not try again; without the pause it goes on.
    void aDatabaseWaitEndsAtAPause() {
        DbConnection con;
        RecorderSink sink;
        DatabaseWait wait(con, sink);
        QVERIFY(wait.waitForServer(u"parado"_s, 1000, 60000, true));
        QVERIFY(wait.goOnAfterInterrupt());

        sink.onHold = [](RecorderSink& s) { s.pausar = true; };
        QVERIFY(!wait.waitForServer(u"parado"_s, 4000, 60000, false));
        QVERIFY(!wait.goOnAfterInterrupt());
    }
};

QTEST_GUILESS_MAIN(TstFrozenPause)
#include "tst_frozenpause.moc"
