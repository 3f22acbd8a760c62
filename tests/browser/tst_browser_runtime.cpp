// The browser runtime's start-up: what it hands Chromium, the profile's folders, a browser
// that runs as root, and the program's entry ending when WebEngine is not complete.
#include "BrowserTestMain.h"
#include "ChildProcess.h"
#include "gateway/BrowserPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

namespace {

constexpr int Timeout = 60000;
const QByteArray OwnFlags = "--disable-background-networking --disable-component-update "
                            "--no-first-run";

// As root, the sandbox switch is left to the start-up.
void clearSandboxSwitch() {
    if (browserplatform::runningAsAdministrator())
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

} // namespace

class TstBrowserRuntime : public QObject {
    Q_OBJECT

private slots:
    // The program's flags follow the user's, each once.
    void chromiumFlags_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("none") << QByteArray() << OwnFlags;
        QTest::newRow("the user's first")
            << QByteArray("--disable-gpu --lang=pt-BR") << "--disable-gpu --lang=pt-BR " + OwnFlags;
        QTest::newRow("blanks around")
            << QByteArray("  --disable-gpu  ") << "--disable-gpu " + OwnFlags;
        QTest::newRow("one already set")
            << QByteArray("--no-first-run --disable-gpu")
            << QByteArray("--no-first-run --disable-gpu --disable-background-networking "
                          "--disable-component-update");
    }

    void chromiumFlags() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, expected);
        QCOMPARE(BrowserRuntime::chromiumFlags(user), expected);
    }

    // main() started the runtime before the QApplication, with the test's own
    // QTWEBENGINE_CHROMIUM_FLAGS set and, as root, no sandbox switch.
    void startUpPreparesChromium() {
        QVERIFY(BrowserRuntime::Initialized());
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu " + OwnFlags);
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        if (browserplatform::runningAsAdministrator())
            QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));

        int argc = 1;
        char name[] = "again";
        char* argv[] = {name, nullptr};
        QVERIFY(BrowserRuntime::StartMainProcess(argc, argv));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu " + OwnFlags);
    }

    // One disk profile whose storage and cache are folders beside the executable; a page on it
    // runs, as root too.
    void profileKeepsItsDataBesideTheExecutable() {
        const QDir exeFolder(QCoreApplication::applicationDirPath());
        QCOMPARE(BrowserRuntime::UserDataPath(), exeFolder.filePath(u"User Data"_s));
        QCOMPARE(BrowserRuntime::CachePath(), exeFolder.filePath(u"cache"_s));
        QVERIFY(QFileInfo(BrowserRuntime::UserDataPath()).isDir());
        QVERIFY(QFileInfo(BrowserRuntime::CachePath()).isDir());

        QWebEngineProfile* profile = BrowserRuntime::Profile();
        QVERIFY(profile);
        QCOMPARE(BrowserRuntime::Profile(), profile);
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentStoragePath(), BrowserRuntime::UserDataPath());
        QCOMPARE(profile->cachePath(), BrowserRuntime::CachePath());
        QCOMPARE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);

        QWebEnginePage page(profile);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(u"<p id=\"p\">ok</p>"_s);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, Timeout);
        QCOMPARE(loaded.at(0).at(0).toBool(), true);
    }

    // Without WebEngine's helper process or resources, the program's entry ends at once with
    // the reason on standard error, before any window or connection.
    void entryEndsWhenTheRuntimeCannotStart_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("helper process") << u"QTWEBENGINEPROCESS_PATH"_s << u"QtWebEngineProcess"_s
                                        << u"o programa auxiliar QtWebEngineProcess"_s;
        QTest::newRow("resources")
            << u"QTWEBENGINE_RESOURCES_PATH"_s << QString() << u"os recursos do Qt WebEngine"_s;
    }

    void entryEndsWhenTheRuntimeCannotStart() {
        QFETCH(QString, variable);
        QFETCH(QString, missing);
        QFETCH(QString, reason);
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variable, empty.filePath(missing));
        QProcess program;
        dieWithTest(program);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KESTROVA_EXE), {});
        QVERIFY(program.waitForStarted(Timeout));
        if (!program.waitForFinished(Timeout)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program went on without its browser runtime");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(errors.startsWith(u"Kestrova: não foi possível iniciar o navegador embutido: "_s +
                                   reason),
                 qPrintable(errors));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }
};

KESTROVA_BROWSER_TEST_MAIN(TstBrowserRuntime, clearSandboxSwitch)
#include "tst_browser_runtime.moc"
