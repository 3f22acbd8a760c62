// kestrova-cli dispatch when the process or the gateway fails: the process killed at any
// moment, a gateway that drops, garbles, refuses or goes away or closes idle connections, two
// runs of one campaign at once, a database account that may not record. Judged by what the
// gateway simulator received, recipient by recipient, and by the rows left in the database.
#include "CliFaultsFixture.h"

#include <QRandomGenerator>

class TstCliFaults : public QObject, protected CliFaultsFixture {
    Q_OBJECT

public:
    TstCliFaults() : CliFaultsFixture(u"cli_faults"_s) {}

private slots:
    void initTestCase() { startSuite(); }
    void cleanupTestCase() { endSuite(); }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    // Killed with SIGKILL at random moments (starting up, while a request waits for its reply,
    // between sends) and started again each time until the campaign completes. Each run is
    // told what to do with the doubt the last kill left, as the simulator's log says it went:
    // recorded as sent when the request arrived, sent again when it never did.
    void killedAtRandomMomentsThenResumed() {
        resetDemo(24);
        QVERIFY(startSim({u"--delay-ms"_s, u"50"_s}));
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
            const int thenMs = int(random.bounded(75));
            const auto run = startCli(QStringList{u"dispatch"_s, Campaign} + options);
            QVERIFY(run->started());
            QVERIFY(run->waitUntil([&] { return totalRequests() >= before + afterRequests; }));
            if (run->running() && !run->endsWithin(thenMs)) {
                run->killNow();
                ++kills;
                const QString broken = brokenPromises();
                QVERIFY2(broken.isEmpty(),
                         qPrintable(u"after kill %1: %2"_s.arg(kills).arg(broken)));
                continue;
            }
            const Run last = run->finish();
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
        for (const QJsonObject& request : simlog::sends(sim->requests()))
            if (simlog::bodyOf(request).value(u"para"_s).toString() == para)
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
        onlyPending({1, 2, 3});
        setPacing(1);
        SimProcess* sim = startSim({u"--idle-close-ms"_s, u"300"_s});
        QVERIFY(sim);
        const Run run = dispatch();
        QVERIFY2(run.code == 0, qPrintable(run.err));
        verifyCompleted();
        QSet<int> connections;
        for (const QJsonObject& request : simlog::sends(sim->requests()))
            connections.insert(request.value(u"connection"_s).toInt());
        QCOMPARE(connections.size(), 3);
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

    // Two dispatches of one campaign (three pending contacts) started together: one runs, the
    // other is refused.
    void twoDispatchesAtOnce() {
        onlyPending({1, 2, 3});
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
};

QTEST_GUILESS_MAIN(TstCliFaults)
#include "tst_cli_faults.moc"
