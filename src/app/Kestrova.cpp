// Program entry: the program's own options, the browser runtime, the data module, then the main
// window, then the message loop.
#include "app/ProgramOptions.h"
#include "common/AppError.h"
#include "common/DesktopNotifier.h"
#include "common/funcoes.h"
#include "platform/CoreDumps.h"
#include "platform/DesktopId.h"
#include "storage/IniLocation.h"
#include "storage/SecretProtector.h"
#include "storage/uBotDAO.h"
#include "ui/Artwork.h"
#include "ui/BrowserRuntime.h"
#include "ui/Dialogs.h"
#include "ui/QtTranslations.h"
#include "ui/WindowCalls.h"
#include "ui/u_principal.h"

#include <QApplication>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

int main(int argc, char* argv[]) {
    // Before anything holds a secret: a crash leaves no copy of the process's memory.
    if (const QString problem = coredumps::forbid(); !problem.isEmpty())
        std::fprintf(stderr,
                     "Kestrova: aviso: não foi possível impedir cópias da memória em "
                     "caso de falha (core dumps): %s\n",
                     problem.toLocal8Bit().constData());
    // --help and --version answer on the terminal and end, before any window or browser.
    if (const std::optional<int> code = handleProgramOptions(argc, argv))
        return *code;

    // The embedded-browser runtime starts next, before anything else exists. When it cannot
    // run, the program ends here, before any window (the reason is on standard error).
    if (!browserruntime::StartMainProcess(argc, argv))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(VersaoExe());
    QGuiApplication::setDesktopFileName(KestrovaDesktopId);
    QApplication::setWindowIcon(programIcon());
    installQtTranslations(app);

    try {
        auto protector = makeUserProtector();
        TBotDAO dao(IniLocation::forThisProgram(), *protector,
                    [](const QString& m) { ShowMessage(nullptr, m); });
        // The window's statements run beside it: it stays painted while the server answers.
        windowcalls::runBeside(dao.con);

        const std::unique_ptr<DesktopNotifier> notifier = makeDesktopNotifier();
        // Owned here rather than deleted on close: the window waits, when it goes, for a
        // dispatch still unwinding on its thread after the close.
        auto window = std::make_unique<TfrmPrincipal>(dao, *notifier);
        window->show();
        if (const std::optional<int> code = window->visitConnectPageForTest())
            return *code;
        window->applyJournalAtStart();
        const int result = QApplication::exec();

        window.reset();
        return result;
    } catch (const std::exception& e) {
        ShowError(nullptr, errorText(e));
        return 1;
    }
}
