// bench_window_pace [COUNT] [ROUNDS]: the main window's dispatch against `kestrova-cli
// dispatch`, on the same private MariaDB server and gateway simulator (both started here), the
// window with real widgets (run it with QT_QPA_PLATFORM=offscreen or on a virtual X screen).
//  1. COUNT pending contacts (default 300) at pacing 0, ROUNDS times (default 3), the window
//     and the tool alternately. A run's pace is taken between a run of COUNT contacts and one
//     of a single contact, so that the start (the tool's process start and login, the
//     window's preparation) drops out: (COUNT - 1) / (time(COUNT) - time(1)).
//  2. Three contacts with a one-second wait after each, in the window: what a send adds to
//     its wait.
// Prints each round, the medians and the window's share of the tool's pace.
#include "BenchSupport.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "common/DesktopNotifier.h"
#include "storage/uBotDAO.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"
#include "ui/u_principal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

using bench::median;

namespace {

// The demo company with campaign 1 of two message rows and `contacts` pending contacts at
// `secondsApart` seconds between messages.
void seed(const TestDb& db, int contacts, int secondsApart) {
    db.loadDemoCompany();
    db.exec(QStringLiteral(
                "update cliente set disparos_tempo = %1, disparos_quebra = 0;"
                "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
                "empresa) values (1, 1, '', 'Título', 'Texto da mensagem', 'A', 1), "
                "(2, 1, '', 'Outro', 'Texto', 'A', 1);"
                "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) "
                "select seq, concat('Contato ', seq), concat('11 9', 10000000 + seq), 'S', 'S' "
                "from seq_1_to_%2;"
                "insert into whatsap_disparo_contatos (disparo, contato, enviado) "
                "select 1 + seq % 2, seq, 'N' from seq_1_to_%2;")
                .arg(secondsApart)
                .arg(contacts));
}

// Seconds of one `kestrova-cli dispatch 1`, from its start to its end; -1 when it failed.
double cliRun(const QString& ini, const QString& configHome) {
    QProcess cli;
    bench::quietCli(cli, configHome);
    QElapsedTimer wall;
    wall.start();
    cli.start(QStringLiteral(KESTROVA_CLI),
              {QStringLiteral("--ini"), ini, QStringLiteral("dispatch"), QStringLiteral("1")});
    if (!cli.waitForFinished(600000) || cli.exitStatus() != QProcess::NormalExit ||
        cli.exitCode() != 0)
        return -1;
    return double(wall.nsecsElapsed()) / 1e9;
}

// Seconds of one run of the window, from the click on "Iniciar disparo da campanha:" to the
// run's end.
double windowRun(TfrmPrincipal& window, TBotDAO& dao) {
    dao.disparo_atual = 1;
    QEventLoop loop;
    QObject::connect(&window, &TfrmPrincipal::runFinished, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    window.findChild<QToolButton*>(QStringLiteral("SpeedButton2"))->click();
    loop.exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    // As "Parar serviço" leaves it, without its box.
    window._pausar = true;
    return seconds;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const int count = arguments.size() > 0 ? std::max(2, arguments[0].toInt()) : 300;
    const int rounds = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 3;
    qputenv("KESTROVA_SOURCE_DIR", KESTROVA_SOURCE_DIR);

    const bench::BenchServer server;
    if (!server.started())
        return 1;
    const QTemporaryDir& dir = server.dir();
    int rc = 0;
    {
        TestDb db(QStringLiteral("bench"), server.serverDir());
        const QString ini = dir.filePath(QStringLiteral("ERP.INI"));
        const QString configHome = dir.filePath(QStringLiteral("config"));
        db.writeIni(ini);
        auto protector = makeSodiumProtector(dir.filePath(QStringLiteral("keys")));
        SimProcess sim({QStringLiteral("--connected"), QStringLiteral("12345678000190")});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
            return 1;
        }
        TBotDAO dao(ini, *protector, {});
        windowcalls::runBeside(dao.con);
        dao.ini().write(QStringLiteral("GATEWAY_URL"), sim.url());
        dao.ini().write(QStringLiteral("GATEWAY_TOKEN"), SimProcess::Token);
        dao.ini().write(QStringLiteral("LOGIN"), QStringLiteral("demo"));
        dao.ini().write(QStringLiteral("PASSWORDLOGIN"), QStringLiteral("demo"));

        NoDesktopNotifier notifier;
        NextAnswers answers;
        seed(db, 1, 0);
        TfrmPrincipal window(dao, notifier);
        window.show();
        if (!dao.Login(QStringLiteral("demo"), QStringLiteral("demo")))
            return 1;
        window.findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
        if (!window._conectado) {
            std::fprintf(stderr, "a janela não conectou ao simulador\n");
            return 1;
        }

        std::vector<double> windowRates;
        std::vector<double> cliRates;
        for (int round = 1; round <= rounds; ++round) {
            seed(db, count, 0);
            const double windowMany = windowRun(window, dao);
            seed(db, 1, 0);
            const double windowOne = windowRun(window, dao);
            seed(db, count, 0);
            const double cliMany = cliRun(ini, configHome);
            seed(db, 1, 0);
            const double cliOne = cliRun(ini, configHome);
            if (cliMany < 0 || cliOne < 0) {
                std::fprintf(stderr, "kestrova-cli dispatch falhou\n");
                rc = 1;
                break;
            }
            windowRates.push_back((count - 1) / (windowMany - windowOne));
            cliRates.push_back((count - 1) / (cliMany - cliOne));
            std::printf("round %d: window %d contacts in %.3f s (1 in %.3f s) = %.0f contacts/s; "
                        "kestrova-cli %.3f s (1 in %.3f s) = %.0f contacts/s\n",
                        round, count, windowMany, windowOne, windowRates.back(), cliMany, cliOne,
                        cliRates.back());
        }
        if (rc == 0) {
            const double w = median(windowRates);
            const double c = median(cliRates);
            std::printf("median: window %.0f contacts/s, kestrova-cli %.0f contacts/s: the window "
                        "at %.3f of the tool's pace\n",
                        w, c, w / c);
            seed(db, 3, 1);
            const double paced = windowRun(window, dao);
            std::printf("window, 3 contacts at 1 s each: %.3f s, %.0f ms per send over its "
                        "wait\n",
                        paced, (paced / 3 - 1.0) * 1000.0);
        }
        if (!answers.texts().isEmpty())
            std::printf("boxes: %s\n", qPrintable(answers.texts().join(QStringLiteral(" | "))));
    }
    return rc;
}
