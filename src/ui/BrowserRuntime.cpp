#include "BrowserRuntime.h"

#include "BrowserLog.h"
#include "platform/BrowserPlatform.h"
#include "platform/PrivateFiles.h"
#include "storage/IniLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QStandardPaths>
#include <QStringList>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Chromium on a closed network: no background requests, no component updates, no first-run
// work.
const QList<QByteArray> OwnFlags = {"--disable-background-networking", "--disable-component-update",
                                    "--no-first-run"};

const QString UserDataFolder = u"User Data"_s;
const QString CacheFolder = u"cache"_s;
const QString OwnFolder = u"kestrova"_s;

struct Runtime {
    bool initialized = false;
    QString userData;
    QString cache;
    std::unique_ptr<QWebEngineProfile> profile;
};

Runtime& runtime() {
    static Runtime r;
    return r;
}

// Runs as a QCoreApplication post routine. WebEngine shuts itself down in one too; a routine
// added later runs earlier, and this one is added after the profile (and with it WebEngine)
// has started, so the profile goes first and its data is written out.
void deleteProfile() {
    runtime().profile.reset();
}

// The first of `candidates` holding `file`, or nothing.
std::optional<QString> firstHolding(const QStringList& candidates, const QString& file) {
    for (const QString& folder : candidates) {
        if (QFileInfo(QDir(folder).filePath(file)).isFile())
            return folder;
    }
    return std::nullopt;
}

// Why the runtime cannot run, or nothing when it can. WebEngine itself aborts the program
// when it misses these, so they are looked for first, where WebEngine looks: only where the
// environment variable points when it is set, otherwise in Qt's folders and then the
// executable's.
std::optional<QString> missingPart(const QString& exeFolder) {
    // This variable names the helper executable itself, not its folder.
    const QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    const QStringList helpers =
        !helper.isEmpty() ? QStringList{helper}
                          : QStringList{QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                            u"/QtWebEngineProcess"_s,
                                        exeFolder + u"/QtWebEngineProcess"_s};
    bool helperFound = false;
    for (const QString& path : helpers)
        helperFound = helperFound || QFileInfo(path).isExecutable();
    if (!helperFound)
        return u"o programa auxiliar QtWebEngineProcess não foi encontrado (procurado em: %1)"_s
            .arg(helpers.join(u", "_s));

    const QString data = QLibraryInfo::path(QLibraryInfo::DataPath);
    const QString resourceFolder = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    const QStringList resources = !resourceFolder.isEmpty()
                                      ? QStringList{resourceFolder}
                                      : QStringList{data + u"/resources"_s, data, exeFolder};
    if (!firstHolding(resources, u"qtwebengine_resources.pak"_s))
        return u"os recursos do Qt WebEngine não foram encontrados (procurado em: %1)"_s.arg(
            resources.join(u", "_s));
    return std::nullopt;
}

// One of the user's base folders (QStandardPaths), or `fallback` below the home folder when the
// system cannot tell.
QString userFolder(QStandardPaths::StandardLocation location, const QString& fallback) {
    const QString folder = QStandardPaths::writableLocation(location);
    return folder.isEmpty() ? QDir::homePath() + fallback : folder;
}

// Creates `folder` with its missing parents, each 0700, and keeps the folder itself to its
// owner: one left by an earlier run may be open to others. A file system without Unix modes
// keeps its own rule.
bool makePrivateFolder(const QString& folder) {
    if (!privatefiles::makeFolder(folder).isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// Empties `folder`: the profile lives in memory and needs none of it, and what a profile kept
// on disk there (the connect page's cookies, local storage and history, token-bearing
// addresses included) must not outlive the program. Symbolic links are removed, never followed.
void removeContents(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void refuseDownload(QWebEngineDownloadRequest* download) {
    qCWarning(lcBrowser,
              "Navegador: download recusado (%s): a janela só mostra a página do "
              "gateway.",
              qUtf8Printable(addressForLog(download->url())));
    download->cancel();
}

bool fail(const QString& reason) {
    std::fprintf(stderr, "Kestrova: não foi possível iniciar o navegador embutido: %s\n",
                 reason.toLocal8Bit().constData());
    return false;
}

} // namespace

namespace browserruntime {

ProfileFolders profileFolders(const QString& exeFolder) {
    if (IniLocation::portable(exeFolder))
        return {QDir(exeFolder).filePath(UserDataFolder), QDir(exeFolder).filePath(CacheFolder)};
    const QDir data(userFolder(QStandardPaths::GenericDataLocation, u"/.local/share"_s));
    const QDir cache(userFolder(QStandardPaths::GenericCacheLocation, u"/.cache"_s));
    return {QDir::cleanPath(data.filePath(OwnFolder + u'/' + UserDataFolder)),
            QDir::cleanPath(cache.filePath(OwnFolder + u'/' + CacheFolder))};
}

QByteArray chromiumFlags(const QByteArray& userFlags) {
    const QList<QByteArray> given = userFlags.simplified().split(' ');
    QByteArray flags = userFlags.trimmed();
    for (const QByteArray& flag : OwnFlags) {
        if (given.contains(flag))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    }
    return flags;
}

bool StartMainProcess(int& argc, char** argv) {
    Runtime& r = runtime();
    if (r.initialized)
        return true;

    const QString exeFolder = browserplatform::executableFolder(argc > 0 ? argv[0] : nullptr);
    const ProfileFolders folders = profileFolders(exeFolder);
    r.userData = folders.userData;
    r.cache = folders.cache;

    // WebEngine draws through OpenGL contexts shared with the application's, on the GPU where
    // the system has one; the sharing must be set before the QApplication exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", chromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    if (browserplatform::runningAsAdministrator() &&
        qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    if (const std::optional<QString> missing = missingPart(exeFolder))
        return fail(*missing);
    browserplatform::restrictNewFilesToOwner();
    for (const QString& folder : {r.userData, r.cache}) {
        if (!makePrivateFolder(folder))
            return fail(u"não foi possível criar a pasta \"%1\"; verifique se o usuário atual "
                        u"pode gravar em \"%2\""_s.arg(folder, QFileInfo(folder).absolutePath()));
    }
    r.initialized = true;
    return true;
}

bool initialized() {
    return runtime().initialized;
}

QWebEngineProfile* profile() {
    Runtime& r = runtime();
    if (!r.initialized)
        return nullptr;
    if (!r.profile) {
        // Off the record (no storage name): cookies, local storage, IndexedDB and the cache
        // stay in memory and go with the profile, since the connect page can keep the token
        // in any of them.
        removeContents(r.userData);
        removeContents(r.cache);
        r.profile = std::make_unique<QWebEngineProfile>();
        r.profile->setPersistentStoragePath(r.userData);
        r.profile->setCachePath(r.cache);
        r.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        r.profile->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        r.profile->clearAllVisitedLinks();
        QObject::connect(r.profile.get(), &QWebEngineProfile::downloadRequested, &refuseDownload);
        qAddPostRoutine(deleteProfile);
    }
    return r.profile.get();
}

void forgetVisitedAddresses() {
    if (QWebEngineProfile* profile = runtime().profile.get())
        profile->clearAllVisitedLinks();
}

QString userDataPath() {
    return runtime().userData;
}

QString cachePath() {
    return runtime().cache;
}

} // namespace browserruntime
