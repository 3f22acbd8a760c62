// The browser runtime's start-up: what it hands Chromium, where the profile lives and who may
// read it, a browser that runs as root, and the program's entry ending when the runtime
// cannot start.
#include "BrowserTestMain.h"
#include "ChildProcess.h"
#include "CompanyTlsGateway.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "platform/BrowserPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Timeout = 60000;
const QByteArray OwnFlags = "--disable-background-networking --disable-component-update "
                            "--no-first-run";

// The permission bits of `path` (0700 and the like).
int modeOf(const QString& path) {
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

// Sets an environment variable (unsets it for a null value) while it lives.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const QString& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentOverride() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// What a profile on disk leaves behind: the connect page's stores and history.
const QStringList Leftovers{u"Cookies"_s, u"History"_s, u"Local Storage/leveldb/000003.log"_s,
                            u"IndexedDB/http_127.0.0.1_8080.indexeddb.leveldb/LOG"_s};

// Before the start-up: as root, the sandbox switch is left to it; and the profile's storage
// folder is there already, open to others and holding a profile's stores on disk, as an
// earlier run may have left it.
void prepareStart() {
    if (browserplatform::runningAsAdministrator())
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QString userData =
        browserruntime::profileFolders(browserplatform::executableFolder(nullptr)).userData;
    QDir().mkpath(userData);
    QFile::setPermissions(userData, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup);
    for (const QString& leftover : Leftovers) {
        const QString path = userData + u'/' + leftover;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("token=SEGREDO");
    }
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
        QCOMPARE(browserruntime::chromiumFlags(user), expected);
    }

    // main() started the runtime before the QApplication, with the test's own
    // QTWEBENGINE_CHROMIUM_FLAGS set and, as root, no sandbox switch.
    void startUpPreparesChromium() {
        QVERIFY(browserruntime::initialized());
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu " + OwnFlags);
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        if (browserplatform::runningAsAdministrator())
            QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));

        int argc = 1;
        char name[] = "again";
        char* argv[] = {name, nullptr};
        QVERIFY(browserruntime::StartMainProcess(argc, argv));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu " + OwnFlags);
    }

    // Beside the executable only for a portable install, ERP.INI beside it; otherwise the
    // user's data and cache folders, ~/.local/share and ~/.cache without XDG variables.
    void profileFolders_data() {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<bool>("xdg");
        QTest::addColumn<QString>("userData");
        QTest::addColumn<QString>("cache");
        QTest::newRow("portable") << true << true << u"bin/User Data"_s << u"bin/cache"_s;
        QTest::newRow("installed")
            << false << true << u"xdg-data/kestrova/User Data"_s << u"xdg-cache/kestrova/cache"_s;
        QTest::newRow("installed, no XDG variables")
            << false << false << u"home/.local/share/kestrova/User Data"_s
            << u"home/.cache/kestrova/cache"_s;
    }

    void profileFolders() {
        QFETCH(bool, portable);
        QFETCH(bool, xdg);
        QFETCH(QString, userData);
        QFETCH(QString, cache);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(u"bin"_s));
        if (portable) {
            QFile ini(dir.filePath(u"bin/ERP.INI"_s));
            QVERIFY(ini.open(QIODevice::WriteOnly));
        }
        const EnvironmentOverride home("HOME", dir.filePath(u"home"_s));
        const EnvironmentOverride data("XDG_DATA_HOME",
                                       xdg ? dir.filePath(u"xdg-data"_s) : QString());
        const EnvironmentOverride caches("XDG_CACHE_HOME",
                                         xdg ? dir.filePath(u"xdg-cache"_s) : QString());
        const browserruntime::ProfileFolders folders =
            browserruntime::profileFolders(dir.filePath(u"bin"_s));
        QCOMPARE(folders.userData, dir.filePath(userData));
        QCOMPARE(folders.cache, dir.filePath(cache));
    }

    // The running profile: in the user's folders (no ERP.INI beside the test), each kept to its
    // owner, the one an earlier run left open to others too; what the process writes from now
    // on is the user's alone. The profile is off the record (nothing of a page on disk), the
    // stores found on disk there are gone, page icons are not loaded, and a page on the
    // profile runs, as root too.
    void profileKeepsToTheUser() {
        const browserruntime::ProfileFolders folders =
            browserruntime::profileFolders(QCoreApplication::applicationDirPath());
        QCOMPARE(browserruntime::userDataPath(), folders.userData);
        QCOMPARE(browserruntime::cachePath(), folders.cache);
        for (const QString& folder : {folders.userData, folders.cache}) {
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            QCOMPARE(modeOf(folder), 0700);
        }
        const QString probe = QDir(folders.cache).filePath(u"probe"_s);
        QFile::remove(probe); // left by a run that failed
        {
            QFile file(probe);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(modeOf(probe), 0600);
        QVERIFY(QFile::remove(probe));

        for (const QString& leftover : Leftovers)
            QVERIFY(QFileInfo::exists(folders.userData + u'/' + leftover));
        QWebEngineProfile* profile = browserruntime::profile();
        QVERIFY(profile);
        QCOMPARE(QDir(folders.userData)
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                     .filter(QRegularExpression(u"^(Cookies|History|Local Storage|IndexedDB)$"_s)),
                 QStringList());
        QCOMPARE(browserruntime::profile(), profile);
        QVERIFY(profile->isOffTheRecord());
        QCOMPARE(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
        QVERIFY(!profile->settings()->testAttribute(QWebEngineSettings::AutoLoadIconsForPage));

        QWebEnginePage page(profile);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(u"<p id=\"p\">ok</p>"_s);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, Timeout);
        QCOMPARE(loaded.at(0).at(0).toBool(), true);
    }

    // Without WebEngine's helper process or resources, or a profile folder it can make, the
    // program's entry ends at once with the reason on standard error, before any window or
    // connection.
    void entryEndsWhenTheRuntimeCannotStart_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("helper process") << u"QTWEBENGINEPROCESS_PATH"_s << u"QtWebEngineProcess"_s
                                        << u"o programa auxiliar QtWebEngineProcess"_s;
        QTest::newRow("resources")
            << u"QTWEBENGINE_RESOURCES_PATH"_s << QString() << u"os recursos do Qt WebEngine"_s;
        // Below a file, where not even root makes a folder.
        QTest::newRow("profile folder")
            << u"XDG_DATA_HOME"_s << u"arquivo/dados"_s
            << u"não foi possível criar a pasta \"%1/arquivo/dados/kestrova/User Data\"; "
               u"verifique se o usuário atual pode gravar em \"%1/arquivo/dados/kestrova\""_s;
    }

    void entryEndsWhenTheRuntimeCannotStart() {
        QFETCH(QString, variable);
        QFETCH(QString, missing);
        QFETCH(QString, reason);
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        reason.replace(u"%1"_s, empty.path());
        QFile file(empty.filePath(u"arquivo"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A copy of the program without ERP.INI beside it, as installed.
        const QString copy = empty.filePath(u"kestrova"_s);
        QVERIFY(QFile::copy(QStringLiteral(KESTROVA_EXE), copy));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variable, empty.filePath(missing));
        QProcess program;
        dieWithTest(program);
        program.setProcessEnvironment(environment);
        program.start(copy, {});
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

    // The program's own connect page (KESTROVA_TEST_CONNECT_PAGE) through a TLS proxy whose
    // certificate a company authority signed: with that authority in GATEWAY_CA the page
    // loads (exit 0); with a certificate of another authority it does not (exit 1), and the
    // gateway is never asked for it.
    void connectPageTrustsTheCompanyAuthority_data() {
        QTest::addColumn<bool>("sameAuthority");
        QTest::newRow("the company's authority") << true;
        QTest::newRow("another authority") << false;
    }

    void connectPageTrustsTheCompanyAuthority() {
        QFETCH(bool, sameAuthority);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CompanyTlsGateway gateway(sameAuthority);
        const QString failed = gateway.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // A portable copy: ERP.INI, profile and cache beside it.
        QVERIFY(QDir(dir.path()).mkpath(u"bin"_s));
        const QString copy = dir.filePath(u"bin/kestrova"_s);
        QVERIFY(QFile::copy(QStringLiteral(KESTROVA_EXE), copy));
        QFile ini(dir.filePath(u"bin/ERP.INI"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(u"[TORMEZA]\nGATEWAY_URL=%1\nGATEWAY_TOKEN=%2\nGATEWAY_CA=%3\n"_s
                      .arg(gateway.url(), SimProcess::Token, gateway.companyCa())
                      .toUtf8());
        ini.close();
        QVERIFY(ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
        environment.insert(u"KESTROVA_TEST_CONNECT_PAGE"_s, u"12345678000199"_s);
        QProcess program;
        dieWithTest(program);
        program.setProcessEnvironment(environment);
        program.start(copy, {});
        QVERIFY(program.waitForStarted(Timeout));
        if (!program.waitForFinished(Timeout)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program did not end");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == (sameAuthority ? 0 : 1),
                 program.readAllStandardError().constData());
        const bool visited =
            !simlog::requestsTo(gateway.sim().requests(), u"/conectar"_s).isEmpty();
        QCOMPARE(visited, sameAuthority);
    }
};

KESTROVA_BROWSER_TEST_MAIN(TstBrowserRuntime, prepareStart)
#include "tst_browser_runtime.moc"
