// The window program installed as a package installs it (a prefix only root may write) and
// started by an ordinary user (nobody) with a home folder of its own that it cannot write: it
// starts, shows the gateway's connect page, closes it and ends. It writes nothing where it is
// installed, keeps what it writes in the user's data and cache folders private (folders 0700,
// files 0600), and the gateway token lands in none of its files.
#include "SimLog.h"
#include "SimProcess.h"
#include "gateway/GatewayClient.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"
#include "storage/SecretProtector.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Timeout = 120000;
const QString Cnpj = u"12.345.678/0001-99"_s;

// Every entry below `root` with its size and modification time, to tell whether anything
// was written there.
QMap<QString, QString> snapshot(const QString& root) {
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries.insert(info.filePath(),
                       u"%1 %2"_s.arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return entries;
}

int modeOf(const QString& path) {
    struct stat status {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

// Makes `path` a folder owned by `uid`/`gid` with `mode`.
bool makeFolder(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && chown(name.constData(), uid, gid) == 0 &&
           chmod(name.constData(), mode) == 0;
}

// Whether Chromium's "Visited Links" file holds `url`: a table of 8-byte fingerprints, each
// the first 8 bytes of MD5(salt + address), after a header "VLnk", version, length, used
// count and the 8-byte salt.
bool visitedLinksHold(const QString& file, const QByteArray& url) {
    QFile links(file);
    if (!links.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = links.readAll();
    constexpr int HeaderSize = 24;
    if (data.size() < HeaderSize || !data.startsWith("VLnk"))
        return false;
    const QByteArray fingerprint =
        QCryptographicHash::hash(data.mid(16, 8) + url, QCryptographicHash::Md5).left(8);
    for (qsizetype at = HeaderSize; at + 8 <= data.size(); at += 8) {
        if (data.mid(at, 8) == fingerprint)
            return true;
    }
    return false;
}

} // namespace

class TstInstallGui : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_prefix;

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        QVERIFY(QFile::setPermissions(m_root.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther));
        m_prefix = m_root.filePath(u"prefix"_s);
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(KESTROVA_CMAKE),
                      {u"--install"_s, QStringLiteral(KESTROVA_BUILD_DIR), u"--prefix"_s, m_prefix,
                       u"--component"_s, u"gui"_s});
        QVERIFY(install.waitForFinished(Timeout));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
        QVERIFY(QFileInfo(m_prefix + u"/bin/kestrova"_s).isExecutable());
    }

    void ordinaryUserVisitsTheConnectPage() {
        const passwd* nobody = getpwnam("nobody");
        const group* nogroup = getgrnam("nogroup");
        QVERIFY(nobody && nogroup);
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nogroup->gr_gid;

        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));

        // A home that only root may write; the user's own folders inside it.
        const QString home = m_root.filePath(u"home"_s);
        QVERIFY(makeFolder(home, 0, 0, 0755));
        for (const QString& folder : {u"data"_s, u"cache"_s, u"config"_s})
            QVERIFY(makeFolder(home + u'/' + folder, uid, gid, 0755));
        QVERIFY(makeFolder(home + u"/runtime"_s, uid, gid, 0700));
        QVERIFY(makeFolder(home + u"/config/kestrova"_s, uid, gid, 0700));
        const QString iniPath = home + u"/config/kestrova/ERP.INI"_s;
        {
            QFile ini(iniPath);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(
                u"[TORMEZA]\nGATEWAY_URL=%1\nGATEWAY_TOKEN=%2\n"_s.arg(sim.url(), SimProcess::Token)
                    .toUtf8());
        }
        QVERIFY(chown(QFile::encodeName(iniPath).constData(), uid, gid) == 0);
        QVERIFY(chmod(QFile::encodeName(iniPath).constData(), 0600) == 0);

        const QMap<QString, QString> installed = snapshot(m_prefix);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
        environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, u"--disable-gpu"_s);
        environment.insert(u"KESTROVA_TEST_CONNECT_PAGE"_s, Cnpj);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home);
        program.start(u"setpriv"_s, {u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s,
                                     u"--"_s, m_prefix + u"/bin/kestrova"_s});
        QVERIFY(program.waitForStarted(Timeout));
        if (!program.waitForFinished(Timeout)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the installed program did not end");
        }
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 errors.constData());

        // The page was asked for, with the token.
        bool visited = false;
        for (const QJsonObject& request : simlog::requestsTo(sim.requests(), u"/conectar"_s))
            visited = visited || request[u"query"_s].toString().contains(SimProcess::Token);
        QVERIFY(visited);

        // Nothing written where the program is installed.
        QCOMPARE(snapshot(m_prefix), installed);

        // The profile and cache in the user's folders, everything there private, and the
        // token in no file but ERP.INI.
        const QString userData = home + u"/data/kestrova/User Data"_s;
        QVERIFY(QFileInfo(userData).isDir());
        QVERIFY(QFileInfo(home + u"/cache/kestrova/cache"_s).isDir());
        const QByteArray token = SimProcess::Token.toUtf8();
        const QByteArray wideToken(reinterpret_cast<const char*>(SimProcess::Token.utf16()),
                                   SimProcess::Token.size() * 2);
        int files = 0;
        QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString path = info.filePath();
            const bool made =
                path.startsWith(home + u"/data/"_s) || path.startsWith(home + u"/cache/"_s);
            if (info.isSymLink())
                continue;
            if (info.isDir()) {
                if (made)
                    QVERIFY2(modeOf(path) == 0700, qPrintable(path));
                continue;
            }
            if (made)
                QVERIFY2((modeOf(path) & 077) == 0, qPrintable(path));
            ++files;
            if (path == iniPath)
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray content = file.readAll();
            QVERIFY2(!content.contains(token) && !content.contains(wideToken), qPrintable(path));
        }
        QVERIFY(files > 0);

        const auto protector = makeSodiumProtector(m_root.filePath(u"keys"_s));
        const ErpIni ini(iniPath, *protector);
        GatewayClient client(ini);
        QVERIFY(!visitedLinksHold(userData + u"/Visited Links"_s,
                                  client.connectPageUrl(Cnpj).toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TstInstallGui)
#include "tst_install_gui.moc"
