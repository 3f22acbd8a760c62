// bench_dispatch [COUNT] [PACED]: dispatch runs against a private MariaDB server and the
// gateway simulator, both started here.
//  1. COUNT pending contacts (default 3000), zero pacing, the simulator answering at once:
//     contacts per second, the time split between the gateway request, the database statements
//     of a sent contact (its number, its outcome) and the engine itself, and resident memory
//     along the run.
//  2. PACED contacts (default 5) with a one-second wait after each: the processor time the
//     process spends against the wall time (the waits must sleep, not spin).
#include "SimProcess.h"
#include "TestDb.h"
#include "dispatch/DispatchEngine.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

long rssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reports progress and measures; waits for real (Delay).
class BenchSink : public DispatchSink {
public:
    int handled = 0;
    long rssAtFirst = 0;
    long rssAtHalf = 0;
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
        if (handled == total / 2)
            rssAtHalf = rssKb();
    }
    void notify(const QString&, const QString&) override {}
    void showMessage(const QString& text) override { std::printf("%s\n", qPrintable(text)); }
    bool pauseRequested() const override { return false; }
    bool closed() const override { return false; }
    void processEvents() override { QCoreApplication::processEvents(); }
    void wait(quint32 msec) override;
};

} // namespace

#include "common/Delay.h"
void BenchSink::wait(quint32 msec) {
    Delay(msec);
}

static void seed(TestDb& db, int contacts, int tempo) {
    QString sql =
        QStringLiteral(
            "delete from whatsap_disparo_contatos; delete from whatsap_contatos; delete from "
            "whatsap_disparo; delete from cliente;"
            "insert into cliente (codigo, fantasia, cnpj, usuario, senha, fone_whatsap, "
            "disparos_quebra, disparos_tempo_quebra, disparos_tempo) values (1, 'Bench', "
            "'12345678000190', 'b', md5('b'), '11987654321', 0, 0, %1);"
            "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
            "empresa) "
            "values (1, 1, '', 'Título', 'Texto da mensagem', 'A', 1), (2, 1, '', 'Outro', "
            "'Texto', 'A', 1);")
            .arg(tempo);
    for (int i = 1; i <= contacts; i += 500) {
        QStringList c, l;
        for (int k = i; k < i + 500 && k <= contacts; ++k) {
            c << QStringLiteral("(%1, 'Contato %1', '11 9%2', 'S', 'S')").arg(k).arg(10000000 + k);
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

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 3000;
    const int paced = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    qputenv("KESTROVA_SOURCE_DIR", KESTROVA_SOURCE_DIR);

    QTemporaryDir dir;
    const QString serverDir = dir.filePath(QStringLiteral("mariadb"));
    const QString script = QStringLiteral(KESTROVA_SOURCE_DIR "/scripts/mariadb-private.sh");
    if (QProcess::execute(script, {QStringLiteral("start"), serverDir}) != 0)
        return 1;
    int rc = 0;
    {
        TestDb db(QStringLiteral("bench"), serverDir);
        db.writeIni(dir.filePath(QStringLiteral("ERP.INI")));
        auto protector = makeSodiumProtector(dir.filePath(QStringLiteral("keys")));
        SimProcess sim;
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
            return 1;
        }
        TBotDAO dao(dir.filePath(QStringLiteral("ERP.INI")), *protector, {});
        dao.ini().write(QStringLiteral("GATEWAY_URL"), sim.url());
        dao.ini().write(QStringLiteral("GATEWAY_TOKEN"), SimProcess::Token);
        GatewayClient client(dao.ini());
        qint64 sendNs = 0;
        BenchSink sink;
        DispatchEngine engine(
            dao, sink, [&](const QString& f, const QString& t, const QString& i, const QString& k) {
                QElapsedTimer timer;
                timer.start();
                QString r = client.envia(dao.fone, f, t, i, k);
                sendNs += timer.nsecsElapsed();
                return r;
            });

        // 1. Throughput and memory.
        seed(db, count, 0);
        dao.Login(QStringLiteral("b"), QStringLiteral("b"));
        dao.disparo_atual = 1;
        const long rssStart = rssKb();
        QElapsedTimer wall;
        wall.start();
        engine.run();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const long rssEnd = rssKb();

        // The two statements of a sent contact, alone, for the split.
        QElapsedTimer stmt;
        stmt.start();
        const int samples = std::min(count, 1000);
        for (int k = 1; k <= samples; ++k) {
            dao.qaux2.setSql(QStringLiteral(
                "update whatsap_contatos set id_whatsap = :id where codigo = :codigo"));
            dao.qaux2.setParam(QStringLiteral("id"), QStringLiteral("1187654321"));
            dao.qaux2.setParam(QStringLiteral("codigo"), k);
            dao.qaux2.execSql(true);
            dao.qaux2.setSql(QStringLiteral(
                "update whatsap_disparo_contatos set enviado = :e, data = "
                "current_date(), hora = current_time() where disparo = :d and contato = :c"));
            dao.qaux2.setParam(QStringLiteral("e"), QStringLiteral("S"));
            dao.qaux2.setParam(QStringLiteral("d"), 1 + k % 2);
            dao.qaux2.setParam(QStringLiteral("c"), k);
            dao.qaux2.execSql(true);
        }
        const double dbPerContactMs = double(stmt.nsecsElapsed()) / 1e6 / samples;
        const double perContactMs = seconds * 1000.0 / count;
        const double sendPerContactMs = double(sendNs) / 1e6 / count;
        std::printf("contacts: %d in %.2f s = %.0f contacts/s (%.3f ms each)\n", count, seconds,
                    count / seconds, perContactMs);
        std::printf("  gateway request: %.3f ms; database statements: %.3f ms; engine and "
                    "event passes: %.3f ms\n",
                    sendPerContactMs, dbPerContactMs,
                    perContactMs - sendPerContactMs - dbPerContactMs);
        std::printf("  resident memory: %ld kB before, %ld kB after the first contact, %ld kB at "
                    "half, %ld kB at the end\n",
                    rssStart, sink.rssAtFirst, sink.rssAtHalf, rssEnd);
        if (sink.handled != count)
            rc = 1;

        // 2. Processor time while waiting.
        seed(db, paced, 1);
        dao.qconfiguracao.close();
        dao.qconfiguracao.open();
        const double cpuBefore = cpuSeconds();
        wall.restart();
        engine.run();
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf(
            "paced run: %d contacts, 1 s wait each: %.2f s wall, %.3f s processor = %.2f %%\n",
            paced, wallSeconds, cpu, 100.0 * cpu / wallSeconds);
    }
    QProcess::execute(script, {QStringLiteral("stop"), serverDir});
    return rc;
}
