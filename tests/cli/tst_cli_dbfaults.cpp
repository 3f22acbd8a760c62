// kestrova-cli dispatch when the database server fails under it: stopped and started again
// while the run waits or sends, gone while the verdict of a send comes back, taken over by
// another run during the outage, frozen. The suite runs a MariaDB server of its own, which it
// stops, restarts and freezes.
#include "CliFaultsFixture.h"

class TstCliDbFaults : public QObject, protected CliFaultsFixture {
    Q_OBJECT

public:
    TstCliDbFaults() : CliFaultsFixture(u"cli_dbfaults"_s) {}

private slots:
    void initTestCase() { startSuite(); }
    void cleanupTestCase() { endSuite(); }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    // The database server stops and starts again while a run waits between sends (the run is
    // held still meanwhile, so the outage falls inside its wait on any machine): the run
    // connects again, takes its campaign back and goes on.
    void databaseRestartedDuringAWait() {
        const auto run = heldRunWithTheServerStopped();
        QVERIFY(run);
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
        // Half a second for each reply: time enough to hold the run still once the simulator
        // has the second send.
        QVERIFY(startSim({u"--delay-ms"_s, u"500"_s}));
        // The server out of reach is waited for a second before the run gives up.
        const auto run = startCli({u"dispatch"_s, Campaign}, 2, 1);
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
        QTest::newRow("no signal: the time limits") << 0 << 0 << 1 << 7 << DatabaseFailed;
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

QTEST_GUILESS_MAIN(TstCliDbFaults)
#include "tst_cli_dbfaults.moc"
