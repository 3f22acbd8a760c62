// Processes started by test support die with the test: a gateway simulator whose test is
// killed goes too, instead of holding ctest's output pipes open.
#include "ChildProcess.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const HoldSimulator = "--hold-simulator";

// Whether `pid` is a process that still runs (a zombie, killed but not yet reaped, does not).
bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
}

// The stand-in for a test that is killed: starts a simulator, prints its pid and waits.
int holdSimulator() {
    SimProcess sim;
    if (!sim.start())
        return 1;
    std::printf("%lld\n", static_cast<long long>(sim.processId()));
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

class TstChildProcess : public QObject {
    Q_OBJECT
private slots:
    void simulatorDiesWithItsTest() {
        QProcess test;
        dieWithTest(test);
        test.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(HoldSimulator)});
        QVERIFY(test.waitForStarted());
        while (!test.canReadLine())
            QVERIFY2(test.waitForReadyRead(30000), "the stand-in printed no simulator pid");
        const qint64 sim = test.readLine().trimmed().toLongLong();
        QVERIFY(sim > 0);
        QVERIFY(running(sim));
        const auto leftOver = qScopeGuard([sim] {
            if (running(sim))
                ::kill(pid_t(sim), SIGKILL);
        });

        QCOMPARE(::kill(pid_t(test.processId()), SIGKILL), 0);
        QVERIFY(test.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!running(sim), 10000);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], HoldSimulator) == 0)
        return holdSimulator();
    TstChildProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_childprocess.moc"
