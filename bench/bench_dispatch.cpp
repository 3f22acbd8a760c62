// bench_dispatch [--cli] [COUNT] [PACED]: dispatch runs against a private MariaDB server and
// the gateway simulator, both started here.
//  1. COUNT pending contacts (default 3000), zero pacing, the simulator answering at once:
//     contacts per second, the time split between the gateway request, the database statements
//     of a sent contact (its number, its outcome) and the engine itself, and resident memory
//     along the run.
//  2. PACED contacts (default 5) with a one-second wait after each: the processor time the
//     process spends against the wall time (the waits must sleep, not spin).
// With --cli both runs go through `kestrova-cli dispatch` as a separate process instead:
// contacts per second including the process start and login, the tool's peak resident memory,
// and its processor time.
#include "BenchSupport.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "dispatch/DispatchEngine.h"
#include "dispatch/GatewaySender.h"
#include "dispatch/JournalOutcomes.h"
#include "gateway/GatewayClient.h"
#include "storage/DeliveryJournal.h"
#include "storage/uBotDAO.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using bench::rssKb;
using bench::statusKb;

namespace {

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// User and kernel time added together. With RUSAGE_CHILDREN the kernel counts a child only once it
// has ended and been waited for, so a reading taken while the child still runs leaves it out.
double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double systemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_stime);
}

// Reports progress and measures; waits for real (Delay).
class BenchSink : public DispatchSink {
public:
    // Keeps counting across runs, because benchEngine uses one sink for both of its runs.
    int handled = 0;
    long rssAtFirst = 0;
    long rssAtHalf = 0;
    // Has to be set through setPendingCount before the first advanceProgress, or the half mark
    // can't be recognised.
    int total = 0;
    void appendLog(const QString&) override {}
    void clearLog() override {}
    int logLineCount() const override { return 0; }
    void setPendingCount(int count) override { total = count; }
    void startProgress(int) override {}
    void advanceProgress() override {
        ++handled;
        if (handled == 1)
            rssAtFirst = rssKb();
        // Integer half, so 1500 of 3000. With a single contact the half is 0, which the counter
        // has already passed, and rssAtHalf stays 0.
        if (handled == total / 2)
            rssAtHalf = rssKb();
    }
    void notify(const QString&, const QString&) override {}
    void showMessage(const QString& text) override { std::printf("%s\n", qPrintable(text)); }
    // Neither a pause nor a close is ever reported, so the sink never cuts a run short.
    bool pauseRequested() const override { return false; }
    bool closed() const override { return false; }
    void processEvents() override { QCoreApplication::processEvents(); }
    void wait(quint32 msec) override;
    DoubtChoice askAboutDoubts(const QStringList&) override { return DoubtChoice::Skip; }
};

} // namespace

#include "common/Delay.h"
void BenchSink::wait(quint32 msec) {
    Delay(msec);
}

// The demo company with campaign 1 of two message rows and `contacts` contacts.
static void seed(TestDb& db, int contacts, int tempo) {
    // Every call inserts the same codes again, so a second seed relies on this load having
    // replaced the rows of the first.
    db.loadDemoCompany();
    QString sql =
        QStringLiteral(
            "update cliente set disparos_tempo = %1;"
            "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
            "empresa) "
            "values (1, 1, '', 'Título', 'Texto da mensagem', 'A', 1), (2, 1, '', 'Outro', "
            "'Texto', 'A', 1);")
            .arg(tempo);
    // Inserts go in batches of 500 rows, which bounds the length of each statement: 1200 contacts
    // start batches at 1, 501 and 1001, the last one with 200 rows.
    for (int i = 1; i <= contacts; i += 500) {
        QStringList c, l;
        for (int k = i; k < i + 500 && k <= contacts; ++k) {
            // The number is built from the code, so each contact has its own: contact 7 gets '11
            // 910000007'.
            c << QStringLiteral("(%1, 'Contato %1', '11 9%2', 'S', 'S')").arg(k).arg(10000000 + k);
            // Odd contacts belong to message row 2 and even ones to row 1. The statement timing in
            // benchEngine repeats 1 + k % 2 to hit these same rows, so both places have to change
            // together.
            l << QStringLiteral("(%1, %2, 'N')").arg(1 + k % 2).arg(k);
        }
        sql +=
            QStringLiteral(
                "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) values ") +
            c.join(QLatin1Char(',')) + QStringLiteral(";");
        sql += QStringLiteral(
                   "insert into whatsap_disparo_contatos (disparo, contato, enviado) values ") +
               l.join(QLatin1Char(',')) + QStringLiteral(";");
    }
    db.exec(sql);
}

// The engine in this process, with a sink that measures.
int benchEngine(TBotDAO& dao, TestDb& db, int count, int paced) {
    int rc = 0;
    GatewayClient client(dao.ini());
    qint64 sendNs = 0;
    BenchSink sink;
    DispatchEngine engine({dao.con, dao.qdisparos, dao.ini()}, sink,
                          [&, send = gatewaysender::of(client)](
                              const QString& from, const QString& f, const QString& t,
                              const QString& i, const QString& k, const QString& chave) {
                              QElapsedTimer timer;
                              timer.start();
                              SendOutcome r = send(from, f, t, i, k, chave);
                              sendNs += timer.nsecsElapsed();
                              return r;
                          });

    // 1. Throughput and memory.
    seed(db, count, 0);
    dao.Login(QStringLiteral("demo"), QStringLiteral("demo"));
    dao.disparo_atual = 1;
    const long rssStart = rssKb();
    const double cpuAtStart = cpuSeconds();
    const double systemAtStart = systemSeconds();
    QElapsedTimer wall;
    wall.start();
    engine.run(
        {{dao.codigo_cliente, 1}, dao.fone, dao.cnpj, Pacing::read(dao.con, dao.codigo_cliente)});
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double runCpuSeconds = cpuSeconds() - cpuAtStart;
    const double runSystemSeconds = systemSeconds() - systemAtStart;
    const long rssEnd = rssKb();

    // The statement of a sent contact (its verdict with its number), alone, for the split:
    // the run's text, written out so that bench/compare.sh builds this file on earlier commits.
    const QString recordVerdict = QStringLiteral(
        "update whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo left "
        "outer join whatsap_contatos c on c.codigo = dc.contato set dc.enviado = :enviado, "
        "dc.data = current_date(), dc.hora = current_time(), c.id_whatsap = coalesce(:id, "
        "c.id_whatsap), c.ativo = if(:desativar, 'N', c.ativo) where dc.disparo = :disparo and "
        "dc.contato = :contato and d.empresa = :cliente");
    QElapsedTimer stmt;
    stmt.start();
    const int samples = std::min(count, 1000);
    for (int k = 1; k <= samples; ++k)
        dao.con.run(recordVerdict,
                    {{QStringLiteral("enviado"), QStringLiteral("S")},
                     {QStringLiteral("id"), QStringLiteral("1187654321")},
                     {QStringLiteral("desativar"), 0},
                     {QStringLiteral("disparo"), 1 + k % 2},
                     {QStringLiteral("contato"), k},
                     {QStringLiteral("cliente"), dao.codigo_cliente}},
                    true);
    const double dbPerContactMs = double(stmt.nsecsElapsed()) / 1e6 / samples;

    // The journal's three writes of a sent contact, alone (part of the engine's share).
    QElapsedTimer journalTimer;
    {
        DeliveryJournal journal(journaloutcomes::pathFor(dao) + QStringLiteral(".bench"));
        journalTimer.start();
        for (int k = 1; k <= samples; ++k) {
            const qint64 id =
                journal.beginSend(1, 1 + k % 2, k, QStringLiteral("Contato"), QStringLiteral("11"));
            journal.recordOutcome(id, QStringLiteral("S"), false);
            journal.markApplied(id);
        }
    }
    const double journalPerContactMs = double(journalTimer.nsecsElapsed()) / 1e6 / samples;
    const double perContactMs = seconds * 1000.0 / count;
    const double sendPerContactMs = double(sendNs) / 1e6 / count;
    std::printf("contacts: %d in %.2f s = %.0f contacts/s (%.3f ms each)\n", count, seconds,
                count / seconds, perContactMs);
    std::printf("  processor time of this process: %.3f ms per contact (%.3f ms of it in the "
                "kernel)\n",
                runCpuSeconds * 1000.0 / count, runSystemSeconds * 1000.0 / count);
    std::printf("  gateway request: %.3f ms; database statements: %.3f ms; engine and "
                "event passes: %.3f ms\n",
                sendPerContactMs, dbPerContactMs, perContactMs - sendPerContactMs - dbPerContactMs);
    std::printf("  of the engine's share, the journal (three writes): %.3f ms\n",
                journalPerContactMs);
    std::printf("  resident memory: %ld kB before, %ld kB after the first contact, %ld kB at "
                "half, %ld kB at the end\n",
                rssStart, sink.rssAtFirst, sink.rssAtHalf, rssEnd);
    if (sink.handled != count)
        rc = 1;

    // 2. Processor time while waiting.
    seed(db, paced, 1);
    const DispatchRequest pacedRun{
        {dao.codigo_cliente, 1}, dao.fone, dao.cnpj, Pacing::read(dao.con, dao.codigo_cliente)};
    const double cpuBefore = cpuSeconds();
    wall.restart();
    engine.run(pacedRun);
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("paced run: %d contacts, 1 s wait each: %.2f s wall, %.3f s processor = %.2f %%\n",
                paced, wallSeconds, cpu, 100.0 * cpu / wallSeconds);
    return rc;
}

// One `kestrova-cli dispatch 1` on `ini`: its exit code, wall seconds, processor seconds and
// peak resident memory (sampled from /proc while it runs).
struct CliRun {
    // Stays -1 for a run that didn't exit normally.
    int code = -1;
    int lines = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;
};

CliRun runCli(const QString& ini, const QString& configHome) {
    CliRun run;
    QProcess cli;
    bench::quietCli(cli, configHome, true);
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    cli.start(QStringLiteral(KESTROVA_CLI),
              {QStringLiteral("--ini"), ini, QStringLiteral("dispatch"), QStringLiteral("1")});
    cli.waitForStarted();
    const QString status = QStringLiteral("/proc/%1/status").arg(cli.processId());
    while (!cli.waitForFinished(20)) {
        run.peakKb = std::max(run.peakKb, statusKb(status, "VmHWM:"));
        run.lines += int(cli.readAllStandardOutput().count('\n'));
    }
    run.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    run.lines += int(cli.readAllStandardOutput().count('\n'));
    run.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    run.code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    return run;
}

int benchCli(TestDb& db, const QTemporaryDir& dir, int count, int paced) {
    const QString ini = dir.filePath(QStringLiteral("ERP.INI"));
    const QString configHome = dir.filePath(QStringLiteral("config"));

    seed(db, count, 0);
    CliRun run = runCli(ini, configHome);
    // The log has "Inciando validações/disparos..." and a line per contact.
    std::printf("kestrova-cli dispatch: %d contacts in %.2f s = %.0f contacts/s (%.3f ms each, "
                "with the start and the login)\n",
                count, run.wallSeconds, count / run.wallSeconds, run.wallSeconds * 1000.0 / count);
    std::printf("  exit code %d, %d log lines, peak resident memory %ld kB, processor %.2f s\n",
                run.code, run.lines, run.peakKb, run.cpuSeconds);
    // For 3000 contacts the tool has to print 3001 lines; otherwise the paced run is skipped.
    if (run.code != 0 || run.lines != count + 1)
        return 1;

    seed(db, paced, 1);
    // A new process logs in afresh, so nothing has to be reopened after the seed as in
    // benchEngine. Its start and login count in the percentage.
    run = runCli(ini, configHome);
    std::printf("kestrova-cli paced run: %d contacts, 1 s wait each: %.2f s wall, %.3f s "
                "processor = %.2f %% (exit code %d)\n",
                paced, run.wallSeconds, run.cpuSeconds, 100.0 * run.cpuSeconds / run.wallSeconds,
                run.code);
    return run.code == 0 ? 0 : 1;
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool viaCli = arguments.removeAll(QStringLiteral("--cli")) > 0;
    const int count = arguments.size() > 0 ? std::max(1, arguments[0].toInt()) : 3000;
    const int paced = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 5;
    qputenv("KESTROVA_SOURCE_DIR", KESTROVA_SOURCE_DIR);

    const bench::BenchServer server;
    if (!server.started())
        return 1;
    const QTemporaryDir& dir = server.dir();
    int rc = 0;
    {
        TestDb db(QStringLiteral("bench"), server.serverDir());
        db.writeIni(dir.filePath(QStringLiteral("ERP.INI")));
        auto protector = makeSodiumProtector(dir.filePath(QStringLiteral("keys")));
        SimProcess sim({QStringLiteral("--connected"), QStringLiteral("12345678000190")});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
            return 1;
        }
        TBotDAO dao(dir.filePath(QStringLiteral("ERP.INI")), *protector, {});
        dao.ini().write(QStringLiteral("GATEWAY_URL"), sim.url());
        dao.ini().write(QStringLiteral("GATEWAY_TOKEN"), SimProcess::Token);
        // For the tool: the company's login, remembered.
        dao.ini().write(QStringLiteral("LOGIN"), QStringLiteral("demo"));
        dao.ini().write(QStringLiteral("PASSWORDLOGIN"), QStringLiteral("demo"));
        rc = viaCli ? benchCli(db, dir, count, paced) : benchEngine(dao, db, count, paced);
    }
    return rc;
}
