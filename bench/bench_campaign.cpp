// bench_campaign: what a campaign's size does to kestrova-cli dispatch, and how close a run
// comes to the least a run must do. A private MariaDB server and the gateway simulator (answering
// at once) are started here; pacing is 0; the tool runs as a process of its own.
//
//   bench_campaign series [SIZE ...] [--sends N] [--cli PATH]
//     For each size (default 1000 100000 1000000) pending contacts: the time from starting the
//     tool to its first send, its peak resident memory (of each of the two runs), and the
//     microseconds per contact over the first N sends (default 20000; the tool is then paused with
//     SIGINT, as Ctrl+C does), and over the first and the last tenth of the campaign (a second run
//     with the first nine tenths recorded as sent, which also shows the start of a run that resumes
//     late in a campaign).
//
//   bench_campaign floor [COUNT] [--rounds R] [--cli PATH]
//     R rounds (default 5) over COUNT contacts (default 3000), alternated: the least loop that
//     keeps the same journal and sends the same requests, once with two company-limited
//     statements a contact that reach the company through every link of the contact, and once
//     with the run's one statement by primary keys, then the tool itself.
//     Microseconds per contact from the first send to the last, and the tool's rate against
//     each loop's (above 1: faster than the loop).
//
// --cli PATH measures another build of the tool (an earlier commit's) on the same bench;
// bench/campaign-compare.sh alternates an earlier commit's and this one's in one sitting.
#include "BenchSupport.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "dispatch/DispatchStatements.h"
#include "dispatch/JournalOutcomes.h"
#include "dispatch/MessageText.h"
#include "dispatch/RecipientRules.h"
#include "gateway/GatewayClient.h"
#include "storage/DeliveryJournal.h"
#include "storage/uBotDAO.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

using bench::median;
using bench::statusKb;

namespace {

// The demo company with campaign 1 of two message rows and `contacts` pending contacts, each
// row with half of them; made by the server from a sequence, not row by row.
void seed(const TestDb& db, int contacts) {
    db.loadDemoCompany();
    db.exec(u"update cliente set disparos_tempo = 0, disparos_quebra = 0;"
            "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
            "empresa) values (1, 1, '', 'Título', 'Texto da mensagem', 'A', 1), (2, 1, '', "
            "'Outro', 'Texto', 'A', 1);"
            "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) select seq, "
            "concat('Contato ', seq), concat('11 9', 10000000 + seq), 'S', 'S' from seq_1_to_%1;"
            "insert into whatsap_disparo_contatos (disparo, contato, enviado) select 1 + seq % 2, "
            "seq, 'N' from seq_1_to_%1;"_s.arg(contacts));
}

// The campaign again with the first `share` of it recorded as sent (on an earlier day), in the
// order a run takes it: row 1's contacts, then row 2's. The rest is pending.
void markSent(const TestDb& db, int contacts, double share) {
    const int upTo = int(contacts * share);
    const int ofFirstRow = contacts / 2;
    const QString sent =
        upTo <= ofFirstRow
            ? u"disparo = 1 and contato <= %1"_s.arg(2 * upTo)
            : u"disparo = 1 or (disparo = 2 and contato <= %1)"_s.arg(2 * (upTo - ofFirstRow));
    db.exec(u"update whatsap_disparo set status = 'A' where campanha = 1;"
            "update whatsap_disparo_contatos set enviado = if(%1, 'S', 'N'), data = if(%1, "
            "current_date() - interval 1 day, null)"_s.arg(sent));
}

// One `kestrova-cli dispatch 1`, paused with SIGINT after `stopAfter` sends: when each contact
// line came, and the tool's peak resident memory.
struct CliRun {
    int code = -1;
    double firstSendMs = -1;   // from starting the tool to its first contact's line
    std::vector<double> lines; // ms since the start, one per contact line
    long peakKb = 0;

    // Microseconds per contact from line `from` to line `to` (exclusive).
    [[nodiscard]] double usPerContact(size_t from, size_t to) const {
        to = std::min(to, lines.size());
        if (to <= from + 1)
            return 0;
        return (lines[to - 1] - lines[from]) * 1000.0 / double(to - 1 - from);
    }
};

CliRun runCli(const QString& cli, const QString& ini, const QString& configHome, int stopAfter) {
    CliRun run;
    QProcess tool;
    bench::quietCli(tool, configHome, true);
    QElapsedTimer clock;
    clock.start();
    tool.start(cli, {u"--ini"_s, ini, u"dispatch"_s, u"1"_s});
    if (!tool.waitForStarted())
        return run;
    const QString status = u"/proc/%1/status"_s.arg(tool.processId());
    bool signalled = false;
    QByteArray partial;
    for (;;) {
        const bool more = tool.waitForReadyRead(100);
        run.peakKb = std::max(run.peakKb, statusKb(status, "VmHWM:"));
        partial += tool.readAllStandardOutput();
        const double now = double(clock.nsecsElapsed()) / 1e6;
        for (qsizetype end; (end = partial.indexOf('\n')) >= 0;) {
            // A contact's line: "<stamp> - <nome>[<telefone>]: <outcome>".
            if (partial.left(end).contains("]: ")) {
                if (run.lines.empty())
                    run.firstSendMs = now;
                run.lines.push_back(now);
            }
            partial.remove(0, end + 1);
        }
        if (!signalled && int(run.lines.size()) >= stopAfter) {
            ::kill(pid_t(tool.processId()), SIGINT);
            signalled = true;
        }
        if (!more && tool.state() == QProcess::NotRunning)
            break;
    }
    tool.waitForFinished();
    run.code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return run;
}

struct Bed {
    TestDb& db;
    TBotDAO& dao;
    QString cli;
    QString ini;
    QString configHome;
};

int series(Bed& bed, const std::vector<int>& sizes, int sends) {
    std::printf("| contacts | exec → first send | peak memory | µs per contact (first %d sends) "
                "| first 10 %% | last 10 %% | exec → first send at 90 %% | peak memory at 90 %% |\n"
                "|---|---|---|---|---|---|---|---|\n",
                sends);
    int rc = 0;
    for (const int size : sizes) {
        seed(bed.db, size);
        const int tenth = std::max(1, size / 10);
        const CliRun start = runCli(bed.cli, bed.ini, bed.configHome, std::min(size, sends));
        markSent(bed.db, size, 0.9);
        const CliRun end = runCli(bed.cli, bed.ini, bed.configHome, std::min(tenth, sends));
        std::printf("| %d | %.0f ms | %.1f MB | %.0f | %.0f | %.0f | %.0f ms | %.1f MB |\n", size,
                    start.firstSendMs, double(start.peakKb) / 1024.0,
                    start.usPerContact(0, start.lines.size()),
                    start.usPerContact(0, size_t(std::min(tenth, sends))),
                    end.usPerContact(0, end.lines.size()), end.firstSendMs,
                    double(end.peakKb) / 1024.0);
        std::fflush(stdout);
        // Done (0) or paused by the signal (5).
        for (const CliRun* run : {&start, &end})
            if ((run->code != 0 && run->code != 5) || run->lines.empty())
                rc = 1;
    }
    return rc;
}

// The statements of a sent contact with the company's limit taken through every link of the
// contact rather than by primary keys: what the run's one statement saves is measured against
// them.
const QString ThroughLinksRecordNumber =
    u"update whatsap_contatos set id_whatsap = :id where codigo = :codigo and exists (select 1 "
    "from whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo where "
    "dc.contato = whatsap_contatos.codigo and d.empresa = :cliente)"_s;
const QString ThroughLinksRecordSent =
    u"update whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = dc.disparo set "
    "dc.enviado = :enviado, dc.data = current_date(), dc.hora = current_time() where "
    "dc.disparo = :disparo and dc.contato = :contato and d.empresa = :cliente"_s;

// The least a run does for each contact: its number recorded (`recordNumber`, unless empty), the
// journal's entry before the request, the request, the verdict in the journal and in the
// database (`recordSent`), the entry settled. The contacts are read beforehand, whole.
// Microseconds per contact.
double floorLoop(Bed& bed, GatewayClient& client, const QString& recordNumber,
                 const QString& recordSent) {
    TBotDAO& dao = bed.dao;
    struct Row {
        qint32 disparo, contato;
        QString nome, telefone;
    };
    std::vector<Row> rows;
    {
        QSqlQuery q =
            dao.con.execute(dao.qdisparo_clientes.sql(),
                            {{u"campanha"_s, 1}, {u"cliente"_s, dao.codigo_cliente}}, true);
        while (q.next())
            rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(3).toString(),
                            q.value(5).toString()});
    }
    DeliveryJournal journal(journaloutcomes::pathFor(dao));
    QElapsedTimer clock;
    clock.start();
    qint64 firstNs = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const QString id = recipientrules::recipientNumber(row.telefone);
        const SqlParams params{{u"id"_s, id},
                               {u"codigo"_s, row.contato},
                               {u"contato"_s, row.contato},
                               {u"disparo"_s, row.disparo},
                               {u"enviado"_s, u"S"_s},
                               {u"desativar"_s, 0},
                               {u"cliente"_s, dao.codigo_cliente}};
        if (!recordNumber.isEmpty())
            dao.con.run(recordNumber, params, true);
        const qint64 entry = journal.beginSend(1, row.disparo, row.contato, row.nome, row.telefone);
        const SendOutcome outcome = client.send(
            dao.fone, id, composeMessage(row.nome, u"Título"_s, u"Texto da mensagem"_s), {}, {});
        if (outcome.kind != SendOutcome::Kind::Verdict)
            return -1;
        journal.recordOutcome(entry, u"S"_s, false);
        dao.con.run(recordSent, params, true);
        journal.markApplied(entry);
        if (k == 0)
            firstNs = clock.nsecsElapsed();
    }
    journal.writeApplied();
    return double(clock.nsecsElapsed() - firstNs) / 1000.0 / double(rows.size() - 1);
}

// The statements alone, per contact: each form over the same seeded contacts (no request).
int statementForms(Bed& bed, int count) {
    TBotDAO& dao = bed.dao;
    const QString ping = u"do 0"_s;
    struct Form {
        const char* name;
        std::vector<QString> before, after;
        bool select;
    };
    const std::vector<Form> forms{
        {"two, through every link of the contact",
         {ThroughLinksRecordNumber},
         {ThroughLinksRecordSent},
         false},
        {"a ping, then the verdict with the number", {ping}, {dispatchsql::RecordVerdict}, true},
        {"the verdict with the number", {}, {dispatchsql::RecordVerdict}, false},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Form& form : forms) {
            seed(bed.db, count);
            QElapsedTimer clock;
            clock.start();
            for (int k = 1; k <= count; ++k) {
                const SqlParams params{
                    {u"id"_s, u"1187654321"_s},        {u"codigo"_s, k},       {u"contato"_s, k},
                    {u"disparo"_s, 1 + k % 2},         {u"enviado"_s, u"S"_s}, {u"desativar"_s, 0},
                    {u"cliente"_s, dao.codigo_cliente}};
                for (const QString& sql : form.before) {
                    if (form.select)
                        (void)dao.con.execute(sql, {}, true).next();
                    else
                        dao.con.run(sql, params, true);
                }
                for (const QString& sql : form.after)
                    dao.con.run(sql, params, true);
            }
            std::printf("%-45s %.0f µs per contact\n", form.name,
                        double(clock.nsecsElapsed()) / 1000.0 / count);
        }
    }
    return 0;
}

int floorRounds(Bed& bed, int count, int rounds) {
    GatewayClient client(bed.dao.ini());
    std::vector<double> throughLinks, byKeys, tool;
    for (int round = 1; round <= rounds; ++round) {
        seed(bed.db, count);
        throughLinks.push_back(
            floorLoop(bed, client, ThroughLinksRecordNumber, ThroughLinksRecordSent));
        seed(bed.db, count);
        byKeys.push_back(floorLoop(bed, client, {}, dispatchsql::RecordVerdict));
        seed(bed.db, count);
        const CliRun run = runCli(bed.cli, bed.ini, bed.configHome, count + 1);
        if (run.code != 0 || int(run.lines.size()) != count || throughLinks.back() < 0 ||
            byKeys.back() < 0) {
            std::fprintf(stderr,
                         "round %d failed: kestrova-cli exit code %d after %zu of %d contacts, "
                         "loops %.0f and %.0f µs (negative: a send without a verdict)\n",
                         round, run.code, run.lines.size(), count, throughLinks.back(),
                         byKeys.back());
            return 1;
        }
        tool.push_back(run.usPerContact(0, run.lines.size()));
        std::printf("round %d: loop with the statements through the links %.0f µs, with the run's "
                    "%.0f µs, kestrova-cli %.0f µs per contact\n",
                    round, throughLinks.back(), byKeys.back(), tool.back());
        std::fflush(stdout);
    }
    const auto range = [](const std::vector<double>& v) {
        return u"%1 / %2 / %3"_s.arg(*std::min_element(v.begin(), v.end()), 0, 'f', 0)
            .arg(median(v), 0, 'f', 0)
            .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 0);
    };
    std::printf("µs per contact, min / median / max over %d rounds of %d contacts:\n", rounds,
                count);
    std::printf("  least loop, through the links:   %s\n", qPrintable(range(throughLinks)));
    std::printf("  least loop, the run's statement: %s\n", qPrintable(range(byKeys)));
    std::printf("  kestrova-cli dispatch:           %s\n", qPrintable(range(tool)));
    std::printf("kestrova-cli's rate against the loop's (median): %.2f with the statements "
                "through the links, %.2f with the run's\n",
                median(throughLinks) / median(tool), median(byKeys) / median(tool));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto option = [&arguments](const QString& name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(name);
        if (at < 0 || at + 1 >= arguments.size())
            return fallback;
        const QString value = arguments[at + 1];
        arguments.remove(at, 2);
        return value;
    };
    const QString cli = option(u"--cli"_s, QStringLiteral(KESTROVA_CLI));
    const int sends = option(u"--sends"_s, u"20000"_s).toInt();
    const int rounds = option(u"--rounds"_s, u"5"_s).toInt();
    const QString mode = arguments.value(0);
    if (mode != u"series" && mode != u"floor" && mode != u"statements") {
        std::fprintf(stderr,
                     "uso: bench_campaign series [TAMANHO ...] [--sends N] [--cli CAMINHO]"
                     "\n     bench_campaign floor [CONTATOS] [--rounds R] [--cli CAMINHO]\n");
        return 2;
    }
    std::vector<int> numbers;
    for (const QString& a : arguments.mid(1))
        numbers.push_back(a.toInt());
    qputenv("KESTROVA_SOURCE_DIR", KESTROVA_SOURCE_DIR);

    const bench::BenchServer server;
    if (!server.started())
        return 1;
    const QTemporaryDir& dir = server.dir();
    int rc = 0;
    {
        TestDb db(u"bench"_s, server.serverDir());
        const QString ini = dir.filePath(u"ERP.INI"_s);
        db.writeIni(ini);
        auto protector = makeSodiumProtector(dir.filePath(u"keys"_s));
        SimProcess sim({u"--connected"_s, u"12345678000190"_s});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
            return 1;
        }
        TBotDAO dao(ini, *protector, {});
        dao.ini().write(u"GATEWAY_URL"_s, sim.url());
        dao.ini().write(u"GATEWAY_TOKEN"_s, SimProcess::Token);
        dao.ini().write(u"LOGIN"_s, u"demo"_s);
        dao.ini().write(u"PASSWORDLOGIN"_s, u"demo"_s);
        db.loadDemoCompany();
        dao.Login(u"demo"_s, u"demo"_s);
        Bed bed{db, dao, cli, ini, dir.filePath(u"config"_s)};
        if (mode == u"series")
            rc = series(bed, numbers.empty() ? std::vector<int>{1000, 100000, 1000000} : numbers,
                        sends);
        else if (mode == u"statements")
            rc = statementForms(bed, numbers.empty() ? 3000 : numbers.front());
        else
            rc = floorRounds(bed, numbers.empty() ? 3000 : numbers.front(), rounds);
    }
    return rc;
}
