// Neither program may leave a copy of its memory behind after a crash: each runs with a core
// size limit of 0 and non-dumpable, looked at from outside while it runs as an ordinary user.
#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What /proc shows of a running process: a non-dumpable process's entries belong to root,
// whoever runs it.
struct Seen {
    bool running = false;
    uid_t owner = 0;
    QByteArray coreLimit; // the "Max core file size" line of its limits
};

Seen look(qint64 pid) {
    Seen seen;
    struct stat st {};
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    if (::stat((dir + "/status").constData(), &st) != 0)
        return seen;
    QFile limits(QString::fromLatin1(dir + "/limits"));
    if (!limits.open(QIODevice::ReadOnly))
        return seen;
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max core file size"))
            seen.coreLimit = line.simplified();
    seen.running = true;
    seen.owner = st.st_uid;
    return seen;
}

bool makeFolder(const QString& path, uid_t uid, gid_t gid) {
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chown(name.constData(), uid, gid) == 0 &&
           ::chmod(name.constData(), 0700) == 0;
}

} // namespace

class TstNoCoreDump : public QObject {
    Q_OBJECT

private slots:
    void programsAreNotDumpable_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // The tool waits for the password on its standard input, which the test never closes.
        QTest::newRow("kestrova-cli")
            << QStringLiteral(KESTROVA_CLI)
            << QStringList{u"--user"_s, u"x"_s, u"--password-stdin"_s, u"campaigns"_s};
#ifdef KESTROVA_EXE
        // The window program shows its main window (offscreen) and waits.
        QTest::newRow("kestrova") << QStringLiteral(KESTROVA_EXE) << QStringList{};
#endif
    }

    void programsAreNotDumpable() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        QVERIFY(nobody && nogroup);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString home = root.filePath(u"home"_s);
        for (const QString& folder : {u""_s, u"/data"_s, u"/cache"_s, u"/config"_s, u"/run"_s})
            QVERIFY(makeFolder(home + folder, nobody->pw_uid, nogroup->gr_gid));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/run"_s);
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
        environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, u"--disable-gpu"_s);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home);
        dieWithTest(process);
        process.start(u"setpriv"_s, QStringList{u"--reuid=nobody"_s, u"--regid=nogroup"_s,
                                                u"--clear-groups"_s, u"--"_s, program} +
                                        arguments);
        QVERIFY(process.waitForStarted());

        // setpriv becomes the program; until the program's first lines ran, the process is
        // nobody's and dumpable.
        Seen seen;
        const QDeadlineTimer deadline(20000);
        do {
            QThread::msleep(20);
            seen = look(process.processId());
        } while (seen.running && seen.owner != 0 && !deadline.hasExpired() &&
                 process.state() == QProcess::Running);
        QVERIFY2(seen.running && process.state() == QProcess::Running,
                 process.readAllStandardError().constData());
        QCOMPARE(seen.owner, uid_t(0));
        QCOMPARE(seen.coreLimit, QByteArray("Max core file size 0 0 bytes"));
        process.kill();
        process.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TstNoCoreDump)
#include "tst_nocoredump.moc"
