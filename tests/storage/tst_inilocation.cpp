// Which ERP.INI is read and which one a save writes: beside the executable, the user's
// (XDG_CONFIG_HOME, else ~/.config) or the system's, which is only read.
#include "storage/ErpIni.h"
#include "storage/IniLocation.h"
#include "storage/SecretProtector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A missing file and an empty one both give an empty array. A comparison with non-empty expected
// bytes therefore also proves that the file exists.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are made first, since opening a file does not create them. The result is
// returned so that the caller can check it in its own QVERIFY.
bool writeAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// When stat fails the result has bits outside 07777, so it can equal none of the modes the tests
// expect.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

} // namespace

// The executable's folder, the home and the system folder are all simulated inside one temporary
// folder, so the real configuration of whoever runs the tests is neither read nor written. A test
// calls setEnvironment first, places its files and then asks IniLocation, which is given the
// executable's folder as an argument.
class TestIniLocation : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;

    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString exeFolder() const { return path(u"bin"_s); }
    QString beside() const { return path(u"bin/ERP.INI"_s); }
    QString xdgUser() const { return path(u"xdg/kestrova/ERP.INI"_s); }
    QString homeUser() const { return path(u"home/.config/kestrova/ERP.INI"_s); }
    QString system() const { return path(u"etc/kestrova/ERP.INI"_s); }

    // HOME, XDG_CONFIG_HOME (or none) and the system folder inside the test's folder.
    void setEnvironment(bool xdgSet) {
        // Environment variables belong to the whole process and outlast a test, while the folder
        // they point to is new for each row. Each test therefore has to set them again before its
        // first lookup.
        qputenv("HOME", QFile::encodeName(path(u"home"_s)));
        if (xdgSet)
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(u"xdg"_s)));
        else
            qunsetenv("XDG_CONFIG_HOME");
        qputenv("KESTROVA_SYSCONFDIR", QFile::encodeName(path(u"etc"_s)));
    }

private slots:
    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        // Only bin and home are made here. The xdg folder is left out on purpose for the save
        // test, which checks the mode it is created with.
        QVERIFY(QDir().mkpath(exeFolder()));
        QVERIFY(QDir().mkpath(path(u"home"_s)));
    }

    void order_data() {
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<QStringList>("present"); // beside, user, system
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("found");
        const QStringList all{u"beside"_s, u"user"_s, u"system"_s};
        QTest::newRow("beside the executable wins")
            << true << all << u"beside"_s << u"beside"_s << true;
        // Anything named ERP.INI beside the executable decides the search, even if it cannot be
        // read as a file. The lookup must not pass over it to the user's file.
        QTest::newRow("beside, a folder there still counts")
            << true << QStringList{u"beside-folder"_s, u"user"_s} << u"beside"_s << u"beside"_s
            << true;
        QTest::newRow("user's when none beside")
            << true << QStringList{u"user"_s, u"system"_s} << u"user"_s << u"user"_s << true;
        // The only case in which the two paths differ: the system's file supplies the values, and
        // a save goes elsewhere.
        QTest::newRow("system's read, user's written")
            << true << QStringList{u"system"_s} << u"system"_s << u"user"_s << true;
        // Both paths are still filled in when nothing exists; only found tells that there is no
        // file yet.
        QTest::newRow("none: the user's, to be made")
            << true << QStringList{} << u"user"_s << u"user"_s << false;
        QTest::newRow("no XDG_CONFIG_HOME: ~/.config")
            << false << QStringList{u"user"_s, u"system"_s} << u"user"_s << u"user"_s << true;
        QTest::newRow("no XDG_CONFIG_HOME, system's read")
            << false << QStringList{u"system"_s} << u"system"_s << u"user"_s << true;
    }
    void order() {
        QFETCH(bool, xdgSet);
        QFETCH(QStringList, present);
        QFETCH(QString, read);
        QFETCH(QString, write);
        QFETCH(bool, found);
        setEnvironment(xdgSet);
        const QString user = xdgSet ? xdgUser() : homeUser();
        // The column names are translated to paths here, so a row reads the same whichever user
        // folder applies. "beside-folder" is no key of this map and is handled apart.
        const QMap<QString, QString> places{
            {u"beside"_s, beside()}, {u"user"_s, user}, {u"system"_s, system()}};
        for (const QString& name : present) {
            if (name == u"beside-folder"_s)
                QVERIFY(QDir().mkpath(beside()));
            else
                QVERIFY(writeAll(places[name], "[TORMEZA]\nHOST=" + name.toUtf8() + "\n"));
        }

        // The list holds all three candidates in order of precedence, whether or not they exist.
        QCOMPARE(IniLocation::searchOrder(exeFolder()), (QStringList{beside(), user, system()}));
        const IniLocation location = IniLocation::find(exeFolder());
        QCOMPARE(location.readPath, places[read]);
        QCOMPARE(location.writePath, places[write]);
        QCOMPARE(location.found, found);
        QVERIFY2(location.describe().startsWith(places[read]), qPrintable(location.describe()));
        QVERIFY2(location.describe().contains(places[write]), qPrintable(location.describe()));
    }

    // A save while the system's file is read goes to the user's file, made as a copy of the
    // system's (other keys, comments and sections kept) in a private folder; the system's file
    // is left as it was and later reads come from the user's. Without any file the save makes
    // the user's file with the one key.
    void saveGoesToTheUserFile_data() {
        QTest::addColumn<QByteArray>("systemFile"); // empty: none
        QTest::addColumn<QByteArray>("expected");
        const QByteArray system = "; set by the administrator\n[TORMEZA]\nHOST=db.local\n"
                                  "PORT=3307\n[OUTRA]\nX=1\n";
        QTest::newRow("from the system's file")
            << system
            << QByteArray("; set by the administrator\n[TORMEZA]\nHOST=db.local\nPORT=3310\n"
                          "[OUTRA]\nX=1\n");
        QTest::newRow("from nothing") << QByteArray() << QByteArray("[TORMEZA]\nPORT=3310\n");
    }
    void saveGoesToTheUserFile() {
        QFETCH(QByteArray, systemFile);
        QFETCH(QByteArray, expected);
        setEnvironment(true);
        if (!systemFile.isEmpty())
            QVERIFY(writeAll(system(), systemFile));
        // The file holds the login and the database password: the user's alone, whatever
        // the umask.
        const mode_t oldMask = ::umask(022);
        // The umask is process-wide, so it is put back even when a check returns early. With 022 a
        // plain create would give 0755 for folders and 0644 for the file, which the 0700 and 0600
        // expected below would expose.
        const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        const auto protector = makeSodiumProtector(path(u"keys"_s));
        // The location is looked up before the user's file exists, so the object starts on the
        // system's file or on none and has to switch by itself after the first save.
        ErpIni ini(IniLocation::find(exeFolder()), *protector);
        QCOMPARE(ini.read(u"HOST"_s, u"LOCALHOST"_s),
                 systemFile.isEmpty() ? u"LOCALHOST"_s : u"db.local"_s);

        ini.write(u"PORT"_s, u"3310"_s);
        QCOMPARE(readAll(xdgUser()), expected);
        QCOMPARE(modeOf(QFileInfo(xdgUser()).absolutePath()), mode_t(0700));
        // The parent did not exist either, so it has to be created as private as the folder inside
        // it.
        QCOMPARE(modeOf(path(u"xdg"_s)), mode_t(0700));
        QCOMPARE(modeOf(xdgUser()), mode_t(0600));
        // The second save meets a file that already exists, a different path from creating it, and
        // must keep the mode.
        ini.write(u"HOST"_s, u"db2.local"_s);
        QCOMPARE(modeOf(xdgUser()), mode_t(0600));
        QCOMPARE(ini.path(), xdgUser());
        QCOMPARE(ini.location().readPath, xdgUser());
        QCOMPARE(ini.read(u"PORT"_s), u"3310"_s);
        if (!systemFile.isEmpty())
            QCOMPARE(readAll(system()), systemFile);
        QVERIFY(!QFileInfo::exists(beside()));
        // A new lookup, as at the next start of the program, must also choose the user's file,
        // even with the system's still in place.
        QCOMPARE(IniLocation::find(exeFolder()).readPath, xdgUser());
    }
};

QTEST_GUILESS_MAIN(TestIniLocation)
#include "tst_inilocation.moc"
