// bench_campaign_links [LINKS]: a campaign of LINKS links (default 100000), 2 % of them sent,
// on a private MariaDB server started here; run with QT_QPA_PLATFORM=offscreen.
//  1. `kestrova-cli report 1 --csv` and `--csv --planilha` to /dev/null: wall time and the
//     tool's peak resident memory (sampled from /proc while it runs).
//  2. The results window ("Resultados da campanha") in this process: the time to open it, the
//     resident memory before, once open, with its list scrolled to the end, and after it has
//     closed (and been freed).
#include "BenchSupport.h"
#include "TestDb.h"
#include "storage/uBotDAO.h"
#include "ui/CampaignResults.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

using bench::rssKb;
using bench::statusKb;

namespace {

// The demo company with campaign 1 of two message rows and `links` links, one in fifty sent.
void seed(const TestDb& db, int links) {
    db.loadDemoCompany();
    // The server makes the rows itself from MariaDB's sequence tables. Contact seq goes to message
    // row 1 + seq % 2, so even contacts belong to row 1 and odd ones to row 2. A sent contact is a
    // multiple of 50, hence even, so all sent links are in row 1: 100000 links give 2000 sent and
    // 98000 not sent.
    db.exec(QStringLiteral(
                "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                "empresa) values (1, 1, '', 'Título', 'Texto', 'A', 1), "
                "(2, 1, '', 'Outro', 'Texto', 'A', 1);"
                "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) "
                "select seq, concat('Contato ', seq), concat('11 9', 10000000 + seq), 'S', 'S' "
                "from seq_1_to_%1;"
                "insert into whatsap_disparo_contatos (disparo, contato, enviado, data, hora) "
                "select 1 + seq % 2, seq, if(seq % 50 = 0, 'S', 'N'), "
                "if(seq % 50 = 0, '2026-12-01', null), if(seq % 50 = 0, '10:00:00', null) "
                "from seq_1_to_%1;")
                .arg(links));
}

// The clock starts before the process does, so the wall time includes the tool's start. quietCli
// sends its output to the null device, which leaves no pipe to drain while waiting.
void reportRun(const QString& ini, const QString& configHome, const QStringList& options) {
    QProcess cli;
    bench::quietCli(cli, configHome);
    QElapsedTimer wall;
    wall.start();
    cli.start(
        QStringLiteral(KESTROVA_CLI),
        QStringList{QStringLiteral("--ini"), ini, QStringLiteral("report"), QStringLiteral("1")} +
            options);
    cli.waitForStarted();
    // The process id is known only once the tool has started, so the path is built after that
    // wait.
    const QString status = QStringLiteral("/proc/%1/status").arg(cli.processId());
    long peakKb = 0;
    // Each 10 ms timeout takes one sample. VmHWM is the kernel's own high-water mark, so a peak
    // between two samples shows in the next one; only growth after the last sample is missed. A
    // failed read gives -1, which max ignores.
    while (!cli.waitForFinished(10))
        peakKb = std::max(peakKb, statusKb(status, "VmHWM:"));
    std::printf("kestrova-cli report 1 %s: %.2f s, peak resident memory %ld kB, exit code %d\n",
                qPrintable(options.join(u' ')), double(wall.nsecsElapsed()) / 1e9, peakKb,
                cli.exitCode());
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // Text that is not a number converts to 0 and so runs with 1 link, not with the default.
    const int links = arguments.size() > 0 ? std::max(1, arguments[0].toInt()) : 100000;
    qputenv("KESTROVA_SOURCE_DIR", KESTROVA_SOURCE_DIR);

    // Declared outside the block below, so the database objects in it are destroyed before the
    // server is stopped, on an early return too.
    const bench::BenchServer server;
    if (!server.started())
        return 1;
    const QTemporaryDir& dir = server.dir();
    {
        TestDb db(QStringLiteral("bench"), server.serverDir());
        const QString ini = dir.filePath(QStringLiteral("ERP.INI"));
        db.writeIni(ini);
        auto protector = makeSodiumProtector(dir.filePath(QStringLiteral("keys")));
        TBotDAO dao(ini, *protector, {});
        windowcalls::runBeside(dao.con);
        // The tool gets no login on its command line; it finds the remembered one in this file.
        dao.ini().write(QStringLiteral("LOGIN"), QStringLiteral("demo"));
        dao.ini().write(QStringLiteral("PASSWORDLOGIN"), QStringLiteral("demo"));
        QElapsedTimer seeding;
        seeding.start();
        seed(db, links);
        std::printf("seeded %d links in %.2f s\n", links, double(seeding.nsecsElapsed()) / 1e9);

        const QString configHome = dir.filePath(QStringLiteral("config"));
        reportRun(ini, configHome, {QStringLiteral("--csv")});
        reportRun(ini, configHome, {QStringLiteral("--csv"), QStringLiteral("--planilha")});

        if (!dao.Login(QStringLiteral("demo"), QStringLiteral("demo")))
            return 1;
        NextAnswers answers;
        QWidget parent;
        parent.show();
        // Lets the parent finish showing, so that its cost stays out of the first "before" figure.
        QTest::qWait(100);
        // The first opening also pays for what the process loads only once; the second shows the
        // cost without it.
        for (int opening = 1; opening <= 2; ++opening) {
            const long before = rssKb();
            QElapsedTimer timer;
            timer.start();
            const QPointer<CampaignResultsWindow> window = openCampaignResults(parent, dao, 1);
            if (!window)
                return 1;
            // Handles the events already queued by the opening, so they count in its time.
            QApplication::processEvents();
            const double openSeconds = double(timer.nsecsElapsed()) / 1e9;
            const long open = rssKb();
            auto* table = window->findChild<QTableView*>(QStringLiteral("naoEnviados"));
            timer.restart();
            // The model hands out its rows in portions, and reaching the bottom asks for the next,
            // which moves the bottom further down. An empty model is waited for as well. The whole
            // loop has 120 seconds.
            while (table->model()->canFetchMore({}) || table->model()->rowCount() == 0) {
                table->scrollToBottom();
                QApplication::processEvents();
                if (timer.hasExpired(120000))
                    break;
            }
            // Rows are left only when the time limit ended the loop; figures for part of the list
            // are not printed.
            if (table->model()->canFetchMore({}))
                return 1;
            const double scrollSeconds = double(timer.nsecsElapsed()) / 1e9;
            const int rows = table->model()->rowCount();
            const long scrolled = rssKb();
            window->close();
            // The QPointer turns null when the window is destroyed, not when it is closed, so the
            // last memory figure is taken after the window is freed.
            while (window)
                QTest::qWait(10);
            QTest::qWait(100);
            std::printf("results window (opening %d): open in %.3f s; %d contacts not sent, "
                        "scrolled to the end in %.2f s; resident memory %ld kB before, %ld kB "
                        "open, %ld kB at the end of the list, %ld kB after closing\n",
                        opening, openSeconds, rows, scrollSeconds, before, open, scrolled, rssKb());
        }
    }
    return 0;
}
