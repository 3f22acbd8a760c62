// The program's start: its own options answered on the terminal before any window or browser,
// and Qt's own texts in Brazilian Portuguese.
#include "app/ProgramOptions.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

// Checks the start of the program at three levels: the parsing of its arguments as a plain
// function call, the built executable run as a separate process in a temporary folder, and the Qt
// translations installed in the test's own application. The first two are driven by data tables
// whose rows pair an argument list or option with the expected answer. ProgramAction is registered
// as a metatype so that it can be a column of such a table.
Q_DECLARE_METATYPE(ProgramAction)

class TstProgramStart : public QObject {
    Q_OBJECT

private slots:
    // Only the program's own options are taken; Qt's options (and their values) and Chromium's
    // switches after --webEngineArgs are left alone.
    void programRequest_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ProgramAction>("action");
        QTest::addColumn<QString>("option");
        const auto run = ProgramAction::Run;
        QTest::newRow("nothing") << QStringList{} << run << QString();
        QTest::newRow("--help") << QStringList{u"--help"_s} << ProgramAction::Help << u"--help"_s;
        // "-style" takes the next argument as its value, so the scan has to step over "fusion" and
        // still find "-h".
        QTest::newRow("-h after Qt's option")
            << QStringList{u"-style"_s, u"fusion"_s, u"-h"_s} << ProgramAction::Help << u"-h"_s;
        QTest::newRow("--version")
            << QStringList{u"--version"_s} << ProgramAction::Version << u"--version"_s;
        QTest::newRow("-v, first wins")
            << QStringList{u"-v"_s, u"--help"_s} << ProgramAction::Version << u"-v"_s;
        // An argument that merely begins like one of the program's options is reported as unknown,
        // with its whole text, instead of being passed on.
        QTest::newRow("misspelt help")
            << QStringList{u"--helpme"_s} << ProgramAction::Unknown << u"--helpme"_s;
        QTest::newRow("version with a value")
            << QStringList{u"--version=2"_s} << ProgramAction::Unknown << u"--version=2"_s;
        // "--reverse" and "--v=1" look close to "-v" and "--version" but must not be caught as
        // misspellings of them.
        QTest::newRow("Qt's and Chromium's options")
            << QStringList{u"-platform"_s, u"xcb"_s, u"--reverse"_s, u"--v=1"_s,
                           u"--remote-debugging-port=9222"_s}
            << run << QString();
        // Here "--help" is the window title, not a request.
        QTest::newRow("a Qt option's value")
            << QStringList{u"-title"_s, u"--help"_s} << run << QString();
        QTest::newRow("after --webEngineArgs")
            << QStringList{u"--webEngineArgs"_s, u"--help"_s} << run << QString();
    }
    void programRequest() {
        QFETCH(QStringList, arguments);
        QFETCH(ProgramAction, action);
        QFETCH(QString, option);
        // The leading :: is needed because this test method has the same name and would hide the
        // free function.
        const ProgramRequest request = ::programRequest(arguments);
        QCOMPARE(request.action, action);
        QCOMPARE(request.option, option);
    }

    // The built program, copied into an empty folder and without a usable window system,
    // answers and ends: no window and no browser runtime (which would make its profile folders
    // in the user's data and cache folders) was started.
    void optionsAnswerWithoutWindowOrBrowser_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QString>("err");
        // The temporary folder's name differs on every run, so the paths are matched by their
        // endings; the "\n" makes sure that nothing follows the file name.
        QTest::newRow("--help") << u"--help"_s << 0
                                << QStringList{u"Uso: kestrova [--help | --version]"_s,
                                               u"/bin/ERP.INI\n"_s, u"/config/kestrova/ERP.INI\n"_s,
                                               u"/etc/kestrova/ERP.INI (só leitura"_s,
                                               u"\"kestrova-cli --help\""_s}
                                << QString();
        QTest::newRow("-h") << u"-h"_s << 0 << QStringList{u"Uso: kestrova"_s} << QString();
        QTest::newRow("--version")
            << u"--version"_s << 0 << QStringList{u"kestrova 1.0.0."_s} << QString();
        QTest::newRow("-v") << u"-v"_s << 0 << QStringList{u"kestrova 1.0.0."_s} << QString();
        // An empty list leaves the standard output unchecked; the error text is matched as a
        // prefix.
        QTest::newRow("unknown") << u"--help-all"_s << 2 << QStringList{}
                                 << u"kestrova: opção desconhecida: --help-all"_s;
    }
    void optionsAnswerWithoutWindowOrBrowser() {
        QFETCH(QString, option);
        QFETCH(int, code);
        QFETCH(QStringList, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath(u"bin"_s)));
        const QString program = dir.filePath(u"bin/kestrova"_s);
        // QFile::copy keeps the permissions, so the copy can be executed. Run from here, the
        // program's own folder is the temporary "bin".
        QVERIFY(QFile::copy(QStringLiteral(KESTROVA_EXE), program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Creating a GUI application with this platform name would abort the process, so a normal
        // exit with the expected code shows that the answer came before that.
        env.insert(u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s);
        // These folders are named but not created. Whatever the program made in them would land
        // inside the temporary folder, where the last listing would find it.
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"data"_s));
        env.insert(u"XDG_CACHE_HOME"_s, dir.filePath(u"cache"_s));
        env.insert(u"KESTROVA_SYSCONFDIR"_s, dir.filePath(u"etc"_s));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, {option});
        // False both when the program could not be started and when it is still running after 30
        // seconds.
        QVERIFY(process.waitForFinished(30000));
        const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == code, qPrintable(stdErr));
        for (const QString& text : out)
            QVERIFY2(stdOut.contains(text), qPrintable(text + u" not in: "_s + stdOut));
        // An empty expectation is strict: nothing at all may be written to the error output.
        if (err.isEmpty())
            QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
        else
            QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
        QCOMPARE(QDir(dir.filePath(u"bin"_s)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{u"kestrova"_s});
        // With "bin" still alone, no config, data, cache or etc folder was created during the run.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{u"bin"_s});
    }

    // Qt's standard texts come out in Brazilian Portuguese, whatever the test's locale.
    void qtTextsInPortuguese() {
        // Comes before any widget is made, because the widgets below take their texts when they
        // are created.
        QVERIFY(installQtTranslations(*qApp).contains(u"qtbase"_s));
        QCOMPARE(QLocale().name(), u"pt_BR"_s);

        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"Cancelar"_s);

        QLineEdit edit(u"texto"_s);
        // The caller owns this menu. Declared after the line edit, it is deleted first.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        // Action texts carry a mnemonic mark and may carry a shortcut after a tab:
        // "&Copiar\tCtrl+C" is reduced to "Copiar". Separators add empty strings, which do not
        // disturb the search.
        for (const QAction* action : menu->actions())
            texts << action->text().remove(u'&').section(u'\t', 0, 0);
        QVERIFY2(texts.contains(u"Copiar"_s) && texts.contains(u"Selecionar tudo"_s),
                 qPrintable(texts.join(u" | "_s)));
    }
};

QTEST_MAIN(TstProgramStart)
#include "tst_programstart.moc"
