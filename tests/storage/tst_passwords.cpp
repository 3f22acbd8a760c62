// The passwords and token in ERP.INI: protected at the next write and opened again, values
// that do not open, the older form, a system file's secrets, files that may not be written,
// and the key file's own problems.

#include "OlderSecret.h"
#include "common/AppError.h"
#include "storage/ErpIni.h"
#include "storage/ErpIniSecrets.h"
#include "storage/IniFile.h"
#include "storage/SecretProtector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TestPasswords : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_keyFolder = m_dir->filePath(u"config/kestrova"_s);
        m_protector = makeSodiumProtector(m_keyFolder);
        m_ini.emplace(m_dir->filePath(u"ERP.INI"_s), *m_protector);
    }

    void clearValueIsUsedThenProtectedAtNextWrite();
    void protectedRoundTrip_data();
    void protectedRoundTrip();
    void emptyPasswordWrittenEmptyWithoutKey();
    void unreadableValuesReadEmpty_data();
    void unreadableValuesReadEmpty();
    void valueOfAnotherKeyReadsEmpty();
    void movedValueDoesNotOpen();
    void olderFormOpensAndIsWrittenAnew();
    void systemFileSecretsSealedInTheCopy();
    void untrustedFileNotWritten_data();
    void untrustedFileNotWritten();
    void readingNeverCreatesKey();
    void keyCreatedPrivate();
    void keyProblemsSayWhich_data();
    void keyProblemsSayWhich();

private:
    QString raw(const QString& key) const {
        return IniFile(m_ini->path()).readString(ErpIni::Section, key, u"<absent>"_s);
    }
    QString keyFile() const { return m_keyFolder + u"/secret.key"_s; }

    std::optional<QTemporaryDir> m_dir;
    QString m_keyFolder;
    std::unique_ptr<SecretProtector> m_protector;
    std::optional<ErpIni> m_ini;
};

void TestPasswords::clearValueIsUsedThenProtectedAtNextWrite() {
    m_ini->write(u"PASSWORD"_s, u"segredo"_s);
    QCOMPARE(m_ini->readPassword(u"password"_s), u"segredo"_s);

    m_ini->writePassword(u"PASSWORD"_s, m_ini->readPassword(u"PASSWORD"_s));
    const QString stored = raw(u"PASSWORD"_s);
    QVERIFY2(stored.startsWith(u"KSB2:"_s), qPrintable(stored));
    QVERIFY(!stored.contains(u"segredo"_s));
    QCOMPARE(m_ini->readPassword(u"PASSWORD"_s), u"segredo"_s);
}

void TestPasswords::protectedRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << u"s3nh@!"_s;
    QTest::newRow("non-ASCII") << u"ação ünï 🔑"_s;
    QTest::newRow("surrounding blanks and quotes") << u" \"x\" "_s;
    QTest::newRow("looks protected") << u"KSB1:abc"_s;
    QTest::newRow("long") << QString(600, u'z');
}

void TestPasswords::protectedRoundTrip() {
    QFETCH(QString, password);
    m_ini->writePassword(u"PASSWORDLOGIN"_s, password);
    const QString first = raw(u"PASSWORDLOGIN"_s);
    QVERIFY(first.startsWith(u"KSB2:"_s));

    // Another protector on the same key folder (the next start of the program) reads it.
    const auto again = makeSodiumProtector(m_keyFolder);
    QCOMPARE(ErpIni(m_ini->path(), *again).readPassword(u"PASSWORDLOGIN"_s), password);

    m_ini->writePassword(u"PASSWORDLOGIN"_s, password);
    QVERIFY(raw(u"PASSWORDLOGIN"_s) != first); // a fresh nonce every time
}

void TestPasswords::emptyPasswordWrittenEmptyWithoutKey() {
    m_ini->write(u"PASSWORD"_s, u"old"_s);
    m_ini->writePassword(u"PASSWORD"_s, QString());
    QCOMPARE(raw(u"PASSWORD"_s), QString());
    QCOMPARE(m_ini->readPassword(u"PASSWORD"_s), QString());
    QVERIFY(!QFileInfo::exists(m_keyFolder));
}

void TestPasswords::unreadableValuesReadEmpty_data() {
    QTest::addColumn<QString>("stored");
    for (const QString& marker : {u"KSB1:"_s, u"KSB2:"_s}) {
        const QByteArray form = marker.toLatin1();
        QTest::newRow(form + " marker only") << marker;
        QTest::newRow(form + " not Base64") << marker + u"@@not base64@@"_s;
        QTest::newRow(form + " too short") << marker + u"AAAA"_s;
        QTest::newRow(form + " random bytes")
            << marker + QString::fromLatin1(QByteArray(64, 'x').toBase64());
        // Where the key is, as the current form records it, with random bytes after it.
        QTest::newRow(form + " file, random bytes")
            << marker + QString::fromLatin1((char(1) + QByteArray(64, 'x')).toBase64());
    }
}

void TestPasswords::unreadableValuesReadEmpty() {
    QFETCH(QString, stored);
    (void)m_protector->protect("make the key exist", u"PASSWORD"_s);
    m_ini->write(u"PASSWORD"_s, stored);
    QCOMPARE(m_ini->readPassword(u"PASSWORD"_s), QString());
}

void TestPasswords::valueOfAnotherKeyReadsEmpty() {
    const auto otherUser = makeSodiumProtector(m_dir->filePath(u"other"_s));
    ErpIni(m_ini->path(), *otherUser).writePassword(u"PASSWORDLOGIN"_s, u"alheia"_s);
    m_ini->writePassword(u"PASSWORD"_s, u"minha"_s);
    QCOMPARE(m_ini->readPassword(u"PASSWORDLOGIN"_s), QString());
    // This user's key is fine: the value is another user's or computer's, and said so.
    QCOMPARE(m_ini->readSecret(u"PASSWORDLOGIN"_s).keyProblem, QString());
    const QStringList messages = erpsecrets::unopened(*m_ini, {u"PASSWORD"_s, u"PASSWORDLOGIN"_s});
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(u"PASSWORDLOGIN no %1 foi protegido por outro usuário ou "
                                    u"outro computador"_s.arg(m_ini->path())),
             qPrintable(messages[0]));

    // A damaged value of our own key does not open either.
    QByteArray sealed = QByteArray::fromBase64(raw(u"PASSWORD"_s).sliced(5).toLatin1());
    sealed[sealed.size() - 1] = char(sealed.back() ^ 1);
    m_ini->write(u"PASSWORD"_s, u"KSB2:"_s + QString::fromLatin1(sealed.toBase64()));
    QCOMPARE(m_ini->readPassword(u"PASSWORD"_s), QString());
}

// A protected value copied into another key (the database password into the gateway token)
// opens there as nothing, for the same user with the same key; it still opens in its own key.
void TestPasswords::movedValueDoesNotOpen() {
    m_ini->writePassword(u"PASSWORD"_s, u"senha do banco"_s);
    m_ini->writePassword(u"GATEWAY_TOKEN"_s, u"token"_s);
    m_ini->write(u"GATEWAY_TOKEN"_s, raw(u"PASSWORD"_s));
    QCOMPARE(m_ini->readPassword(u"GATEWAY_TOKEN"_s), QString());
    const ErpIni::Secret moved = m_ini->readSecret(u"GATEWAY_TOKEN"_s);
    QVERIFY(moved.isProtected && !moved.opened);
    QCOMPARE(moved.keyProblem, QString());
    QVERIFY(erpsecrets::unopened(*m_ini, {u"GATEWAY_TOKEN"_s})
                .value(0)
                .contains(u"ou para outro campo"_s));
    QCOMPARE(m_ini->readPassword(u"gateway_token"_s), QString());
    QCOMPARE(m_ini->readPassword(u"password"_s), u"senha do banco"_s);
}

// A value protected in the older form (made with this key file) opens, and the next write of
// its key stores it in the current form, bound to the key.
void TestPasswords::olderFormOpensAndIsWrittenAnew() {
    QVERIFY(QDir().mkpath(m_keyFolder) && setMode(m_keyFolder, 0700));
    {
        QFile key(keyFile());
        QVERIFY(key.open(QIODevice::WriteOnly));
        QCOMPARE(key.write(oldersecret::keyBytes()), 32);
    }
    QVERIFY(setMode(keyFile(), 0600));
    m_ini->write(u"PASSWORD"_s, oldersecret::Value);
    const ErpIni::Secret secret = m_ini->readSecret(u"PASSWORD"_s);
    QVERIFY(secret.isProtected && secret.older && secret.opened);
    QCOMPARE(secret.value, oldersecret::Plain);

    m_ini->writePassword(u"PASSWORD"_s, secret.value);
    QVERIFY(raw(u"PASSWORD"_s).startsWith(u"KSB2:"_s));
    QCOMPARE(m_ini->readPassword(u"PASSWORD"_s), oldersecret::Plain);
    QVERIFY(!m_ini->readSecret(u"PASSWORD"_s).older);
}

// The first save of a user who reads the system's file starts the user's file as its copy:
// the secrets the system file holds in clear are protected in that copy, never written there
// in clear, and every other line is kept.
void TestPasswords::systemFileSecretsSealedInTheCopy() {
    const QString system = m_dir->filePath(u"etc/ERP.INI"_s);
    const QString user = m_dir->filePath(u"home/config/kestrova/ERP.INI"_s);
    QVERIFY(QDir().mkpath(m_dir->filePath(u"etc"_s)));
    {
        QFile file(system);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("; do sistema\n[TORMEZA]\nHOST=db\nPASSWORD=senha-do-banco\n"
                   "GATEWAY_TOKEN=token-do-gateway\nPASSWORDLOGIN=\n");
    }
    ErpIni ini(IniLocation{system, user, true}, *m_protector);
    ini.write(u"LOGIN"_s, u"demo"_s);

    QFile copy(user);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = copy.readAll();
    QVERIFY2(!bytes.contains("senha-do-banco") && !bytes.contains("token-do-gateway"),
             bytes.constData());
    QVERIFY(bytes.startsWith("; do sistema\n[TORMEZA]\nHOST=db\nPASSWORD=KSB2:"));
    QCOMPARE(modeOf(user), mode_t(0600));
    QCOMPARE(ini.readPassword(u"PASSWORD"_s), u"senha-do-banco"_s);
    QCOMPARE(ini.readPassword(u"GATEWAY_TOKEN"_s), u"token-do-gateway"_s);
    QCOMPARE(ini.readPassword(u"PASSWORDLOGIN"_s), QString());
    QCOMPARE(ini.read(u"LOGIN"_s), u"demo"_s);
}

void TestPasswords::untrustedFileNotWritten_data() {
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("mode");
    QTest::newRow("symbolic link") << true << 0600;
    QTest::newRow("others may write") << false << 0646;
}

// Neither a link (the write would land where it points) nor a file others may change is
// written; nothing changes.
void TestPasswords::untrustedFileNotWritten() {
    QFETCH(bool, link);
    QFETCH(int, mode);
    const QString target = m_dir->filePath(link ? u"elsewhere.ini"_s : u"ERP.INI"_s);
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[TORMEZA]\nHOST=db\n");
    }
    QVERIFY(setMode(target, mode_t(mode)));
    if (link)
        QVERIFY(QFile::link(target, m_ini->path()));
    try {
        m_ini->write(u"HOST"_s, u"outro"_s);
        QFAIL("the file was written");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(u"Nada foi gravado"_s), qPrintable(e.message()));
    }
    QCOMPARE(IniFile(target).readString(ErpIni::Section, u"HOST"_s), u"db"_s);
    QCOMPARE(modeOf(target), mode_t(mode));
}

void TestPasswords::readingNeverCreatesKey() {
    const auto otherUser = makeSodiumProtector(m_dir->filePath(u"other"_s));
    ErpIni(m_ini->path(), *otherUser).writePassword(u"PASSWORD"_s, u"alheia"_s);
    QCOMPARE(m_ini->readPassword(u"PASSWORD"_s), QString());
    QVERIFY(!QFileInfo::exists(m_keyFolder));
}

void TestPasswords::keyCreatedPrivate() {
    const mode_t oldMask = ::umask(0); // the modes must not depend on a permissive umask
    const QByteArray sealed = m_protector->protect("x", u"PASSWORD"_s);
    ::umask(oldMask);
    QCOMPARE(modeOf(m_keyFolder), mode_t(0700));
    QCOMPARE(modeOf(keyFile()), mode_t(0600));
    QCOMPARE(QFileInfo(keyFile()).size(), 32);
    QCOMPARE(QDir(m_keyFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"secret.key"_s});
    QCOMPARE(m_protector->unprotect(sealed, u"password"_s).plain, std::optional<QByteArray>("x"));
}

void TestPasswords::keyProblemsSayWhich_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("words"); // %key is the key file, %folder its folder
    QTest::addColumn<bool>("protectRefused");

    QTest::newRow("key missing") << u"remove"_s
                                 << QStringList{u"\"%key\" não existe"_s, u"kestrova-cli protect"_s}
                                 << false;
    QTest::newRow("key of the wrong size")
        << u"truncate"_s << QStringList{u"\"%key\" tem 16 bytes em vez de 32"_s} << true;
    QTest::newRow("key readable by others")
        << u"chmod 644"_s << QStringList{u"(permissão 644)"_s, u"chmod 600 \"%key\""_s} << true;
    QTest::newRow("key writable by group")
        << u"chmod 620"_s << QStringList{u"(permissão 620)"_s, u"chmod 600 \"%key\""_s} << true;
    QTest::newRow("key is a symbolic link")
        << u"symlink"_s << QStringList{u"\"%key\" é um link simbólico"_s, u"mv "_s} << true;
    QTest::newRow("key owned by another user")
        << u"chown key"_s
        << QStringList{u"chave de proteção de senhas \"%key\" pertence ao usuário nobody"_s,
                       u"chown root \"%key\""_s}
        << true;
    QTest::newRow("folder owned by another user")
        << u"chown folder"_s
        << QStringList{u"pasta da chave de proteção de senhas \"%folder\" pertence ao usuário "
                       u"nobody"_s,
                       u"chown root \"%folder\""_s}
        << true;
    QTest::newRow("folder writable by others")
        << u"chmod folder 777"_s
        << QStringList{u"pasta da chave de proteção de senhas \"%folder\" pode ser alterada"_s,
                       u"(permissão 777)"_s, u"chmod 700 \"%folder\""_s}
        << true;
    QTest::newRow("folder writable by group")
        << u"chmod folder 770"_s << QStringList{u"(permissão 770)"_s, u"chmod 700 \"%folder\""_s}
        << true;
}

// Each reason why this user's key cannot be used has its own message, naming the key or its
// folder and saying what to do; it reaches whoever reads a protected value. An unsafe key is
// neither used nor replaced (protect() refuses with the same message), and once the damage is
// undone the old values open again.
void TestPasswords::keyProblemsSayWhich() {
    QFETCH(QString, damage);
    QFETCH(QStringList, words);
    QFETCH(bool, protectRefused);
    if (::geteuid() != 0)
        QSKIP("the messages name root, and changing an owner needs root");
    m_ini->writePassword(u"PASSWORD"_s, u"segredo"_s);
    m_ini->writePassword(u"GATEWAY_TOKEN"_s, u"token"_s);
    const QByteArray sealed = m_protector->protect("segredo", u"PASSWORD"_s);
    const QByteArray key = [&] {
        QFile f(keyFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString moved = m_dir->filePath(u"moved.key"_s);

    if (damage == u"remove"_s) {
        QVERIFY(QFile::rename(keyFile(), moved));
    } else if (damage.startsWith(u"chmod folder"_s)) {
        QVERIFY(setMode(m_keyFolder, damage.sliced(13).toUInt(nullptr, 8)));
    } else if (damage.startsWith(u"chmod"_s)) {
        QVERIFY(setMode(keyFile(), damage.sliced(6).toUInt(nullptr, 8)));
    } else if (damage == u"truncate"_s) {
        QVERIFY(QFile::resize(keyFile(), 16));
    } else if (damage == u"symlink"_s) {
        QVERIFY(QFile::rename(keyFile(), moved));
        QVERIFY(QFile::link(moved, keyFile()));
    } else {
        const QString target = damage == u"chown folder"_s ? m_keyFolder : keyFile();
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
    }

    const Unprotected opened = m_protector->unprotect(sealed, u"PASSWORD"_s);
    QCOMPARE(opened.plain, std::nullopt);
    for (QString word : std::as_const(words)) {
        word.replace(u"%key"_s, keyFile()).replace(u"%folder"_s, m_keyFolder);
        QVERIFY2(opened.keyProblem.contains(word), qPrintable(opened.keyProblem));
    }
    QVERIFY(!opened.keyProblem.contains(u"outro computador"_s));
    // What a reader of ERP.INI is told: the keys, the file, and the key's own problem.
    QCOMPARE(erpsecrets::unopened(*m_ini, {u"PASSWORD"_s, u"GATEWAY_TOKEN"_s, u"LOGIN"_s}),
             QStringList{u"PASSWORD e GATEWAY_TOKEN no %1 não podem ser abertos e valem vazios "
                         u"aqui. %2"_s.arg(m_ini->path(), opened.keyProblem)});
    if (protectRefused) {
        try {
            (void)m_protector->protect("novo", u"PASSWORD"_s);
            QFAIL("an unsafe key was used");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), opened.keyProblem);
        }
    }

    if (damage == u"truncate"_s) {
        QFile f(keyFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(key), key.size());
    } else if (damage == u"symlink"_s) {
        QVERIFY(QFile::remove(keyFile()));
        QVERIFY(QFile::rename(moved, keyFile()));
    } else if (damage == u"remove"_s) {
        QVERIFY(QFile::rename(moved, keyFile()));
    } else if (damage.startsWith(u"chown"_s)) {
        const QString target = damage == u"chown folder"_s ? m_keyFolder : keyFile();
        QVERIFY(::chown(QFile::encodeName(target).constData(), ::geteuid(), ::getegid()) == 0);
    } else {
        QVERIFY(setMode(m_keyFolder, 0700) && setMode(keyFile(), 0600));
    }
    QCOMPARE(m_protector->unprotect(sealed, u"PASSWORD"_s).plain,
             std::optional<QByteArray>("segredo"));
    QCOMPARE(m_ini->readPassword(u"PASSWORD"_s), u"segredo"_s);
}

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
