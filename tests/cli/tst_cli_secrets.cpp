// kestrova-cli and the secrets of ERP.INI, as a separate process on a copy of the tool in a
// folder of its own (so no ERP.INI of the build is found beside it): `protect`, the warning
// about secrets in clear text that others may read, and the key's problems said on stderr.
// The connection goes to a closed port: what is checked is said before the first query.
#include "CliRunner.h"
#include "OlderSecret.h"
#include "storage/ErpIni.h"
#include "storage/IniFile.h"
#include "storage/SecretProtector.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush() && setMode(path, mode);
}

// A database nobody answers at: a command fails at its first query.
const QByteArray ClosedDatabase = "[TORMEZA]\nHOST=127.0.0.1\nPORT=1\nUSER=kestrova\n";

} // namespace

class TstCliSecrets : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> m_home;
    std::unique_ptr<SecretProtector> m_protector; // the key the tool uses

    QString path(const QString& relative) const { return m_home->filePath(relative); }
    QString keyFolder() const { return path(u"config/kestrova"_s); }
    QString keyFile() const { return keyFolder() + u"/secret.key"_s; }
    QString userIni() const { return path(u"config/kestrova/ERP.INI"_s); }
    QString systemIni() const { return path(u"etc/kestrova/ERP.INI"_s); }
    QString ini() const { return path(u"ERP.INI"_s); }

    // The tool as a user runs it; `configHome` replaces the user's configuration folder, and
    // `umask` is the one it starts with.
    Run cli(const QStringList& arguments, const QString& configHome = {},
            mode_t umask = 022) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, configHome.isEmpty() ? path(u"config"_s) : configHome);
        env.insert(u"KESTROVA_SYSCONFDIR"_s, path(u"etc"_s));
        env.insert(u"KESTROVA_DB_TIMEOUT"_s, u"5"_s);
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s); // the key file, never a desktop's keyring
        const mode_t own = ::umask(umask);         // the child starts with the umask of the moment
        CliProcess process(path(u"bin/kestrova-cli"_s), arguments, env);
        ::umask(own);
        return process.finish(30000);
    }

    QString sealed(const QString& key, const QString& plain) const {
        return ErpIni::ProtectedMarker +
               QString::fromLatin1(m_protector->protect(plain.toUtf8(), key).toBase64());
    }

private slots:
    void init() {
        m_home.emplace();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir().mkpath(path(u"bin"_s)));
        QVERIFY(QDir().mkpath(path(u"etc/kestrova"_s)));
        QVERIFY(QFile::copy(QStringLiteral(KESTROVA_CLI), path(u"bin/kestrova-cli"_s)));
        m_protector = makeSodiumProtector(keyFolder());
    }

    void protectRewritesClearSecrets();
    void protectLeavesSystemFileAlone_data();
    void protectLeavesSystemFileAlone();
    void protectStopsOnUnsafeKey();
    void protectRewritesOlderForm();
    void foldersPrivateWhateverTheUmask();
    void untrustedFileRefusedAndWarned_data();
    void untrustedFileRefusedAndWarned();
    void clearSecretsOthersMayReadWarned_data();
    void clearSecretsOthersMayReadWarned();
    void keyProblemReachesStderr_data();
    void keyProblemReachesStderr();
};

// Clear values become protected for this user, every other byte of the file stays, the file
// ends up 0600; already protected and empty values are left and said so. A second run finds
// nothing to do and does not touch the file.
void TstCliSecrets::protectRewritesClearSecrets() {
    const QString login = sealed(u"PASSWORDLOGIN"_s, u"lembrada"_s);
    const QByteArray before =
        "; feito à mão\r\n[tormeza]\r\nHOST=db\r\n  password = \"s3nha "
        "secreta\"  \r\nPASSWORDLOGIN=" +
        login.toLatin1() + "\r\nGATEWAY_TOKEN=tok\xe9n\r\nLOGIN=\r\n[OUTRA]\r\nPASSWORD=fica\r\n";
    QVERIFY(writeBytes(ini(), before, 0644));

    Run run = cli({u"--ini"_s, ini(), u"protect"_s});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out.section(u'\n', 0, 2),
             u"PASSWORD: protegida.\nPASSWORDLOGIN: já estava protegida; ficou como estava.\n"
             u"GATEWAY_TOKEN: protegida."_s);
    QVERIFY2(run.out.contains(u"protegidos para o usuário %1 deste computador (chave: %2)"_s.arg(
                 userName(), keyFile())),
             qPrintable(run.out));
    QVERIFY(!run.out.contains(u"s3nha"_s) && !run.out.contains(u"tok"_s));
    QCOMPARE(modeOf(ini()), mode_t(0600));

    // Line by line: only the two values changed, each in place.
    const QByteArray after = bytesOf(ini());
    const QList<QByteArray> was = before.split('\n');
    const QList<QByteArray> now = after.split('\n');
    QCOMPARE(now.size(), was.size());
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (i == 3 || i == 5) {
            const QByteArray prefix = i == 3 ? "  password = KSB2:" : "GATEWAY_TOKEN=KSB2:";
            QVERIFY2(now[i].startsWith(prefix) && now[i].endsWith('\r'), now[i].constData());
        } else {
            QCOMPARE(now[i], was[i]);
        }
    }
    const ErpIni read(ini(), *m_protector);
    QCOMPARE(read.readPassword(u"PASSWORD"_s), u"s3nha secreta"_s);
    QCOMPARE(read.readPassword(u"GATEWAY_TOKEN"_s), u"tokén"_s);
    QCOMPARE(read.readPassword(u"PASSWORDLOGIN"_s), u"lembrada"_s);

    QVERIFY(setMode(ini(), 0640));
    run = cli({u"--ini"_s, ini(), u"protect"_s});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(u"Nada a proteger; %1 não foi alterado."_s.arg(ini())),
             qPrintable(run.out));
    QCOMPARE(bytesOf(ini()), after);
    QCOMPARE(modeOf(ini()), mode_t(0640));
}

void TstCliSecrets::protectLeavesSystemFileAlone_data() {
    QTest::addColumn<bool>("named"); // given with --ini, or found as the program finds it
    QTest::newRow("named with --ini") << true;
    QTest::newRow("found: the user has no file of their own") << false;
}

// The system's file is read by every user, and a protected value opens for one user only:
// nothing changes, and the user's own file is suggested.
void TstCliSecrets::protectLeavesSystemFileAlone() {
    QFETCH(bool, named);
    const QByteArray content = "[TORMEZA]\nPASSWORD=senha\nGATEWAY_TOKEN=token\n";
    QVERIFY(writeBytes(systemIni(), content, 0644));

    const Run run =
        cli(named ? QStringList{u"--ini"_s, systemIni(), u"protect"_s} : QStringList{u"protect"_s});
    QCOMPARE(run.code, 2);
    QCOMPARE(run.out, QString());
    for (const QString& word : {u"Nada foi alterado"_s, systemIni(), u"ERP.INI do sistema"_s,
                                userIni(), u"kestrova-cli protect"_s})
        QVERIFY2(run.err.contains(word), qPrintable(run.err));
    QCOMPARE(bytesOf(systemIni()), content);
    QCOMPARE(modeOf(systemIni()), mode_t(0644));
    QVERIFY(!QFile::exists(userIni()));
    QVERIFY(!QFile::exists(keyFile()));
}

// A key others may read is not used: the tool says why and the file stays as it was.
void TstCliSecrets::protectStopsOnUnsafeKey() {
    (void)sealed(u"PASSWORD"_s, u"x"_s);
    QVERIFY(setMode(keyFile(), 0644));
    const QByteArray content = "[TORMEZA]\nPASSWORD=senha\n";
    QVERIFY(writeBytes(ini(), content, 0644));
    const Run run = cli({u"--ini"_s, ini(), u"protect"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(u"chmod 600 \"%1\""_s.arg(keyFile())), qPrintable(run.err));
    QCOMPARE(bytesOf(ini()), content);
    QCOMPARE(modeOf(ini()), mode_t(0644));
}

// A value of the older form, bound to no key, is written again in the current form.
void TstCliSecrets::protectRewritesOlderForm() {
    QVERIFY(QDir().mkpath(keyFolder()) && setMode(keyFolder(), 0700));
    QVERIFY(writeBytes(keyFile(), oldersecret::keyBytes(), 0600));
    QVERIFY(writeBytes(ini(), "[TORMEZA]\nPASSWORD=" + oldersecret::Value.toLatin1() + "\n", 0600));
    const Run run = cli({u"--ini"_s, ini(), u"protect"_s});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(
        run.out.section(u'\n', 0, 0),
        u"PASSWORD: já estava protegida, na forma antiga; protegida de novo na forma atual."_s);
    const ErpIni read(ini(), *m_protector);
    QVERIFY(IniFile(ini()).readString(ErpIni::Section, u"PASSWORD"_s).startsWith(u"KSB2:"_s));
    QCOMPARE(read.readPassword(u"PASSWORD"_s), oldersecret::Plain);
}

// Under umask 000 every folder the tool makes, from the first missing one down, is 0700.
void TstCliSecrets::foldersPrivateWhateverTheUmask() {
    QVERIFY(writeBytes(ini(), "[TORMEZA]\nPASSWORD=senha\n", 0600));
    const QString home = path(u"home"_s);
    const Run run = cli({u"--ini"_s, ini(), u"protect"_s}, home + u"/.config"_s, 0);
    QVERIFY2(run.code == 0, qPrintable(run.err));
    for (const QString& folder : {home, home + u"/.config"_s, home + u"/.config/kestrova"_s})
        QVERIFY2(modeOf(folder) == 0700, qPrintable(folder));
    QCOMPARE(modeOf(home + u"/.config/kestrova/secret.key"_s), mode_t(0600));
    QCOMPARE(modeOf(ini()), mode_t(0600));
}

void TstCliSecrets::untrustedFileRefusedAndWarned_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("symbolic link") << u"link"_s << u"é um link simbólico"_s;
    QTest::newRow("everyone may write") << u"0666"_s << u"(permissão 666)"_s;
    QTest::newRow("the group may write") << u"0620"_s << u"(permissão 620)"_s;
}

// A link would take the write to its target, and a file others may change could send the
// passwords anywhere: protect changes nothing (neither the file nor where a link points), and
// any command that reads such a file warns.
void TstCliSecrets::untrustedFileRefusedAndWarned() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QByteArray content = ClosedDatabase + "PASSWORD=senha\n";
    const QString target = path(u"target.ini"_s);
    if (kind == u"link"_s) {
        QVERIFY(writeBytes(target, content, 0644));
        QVERIFY(QFile::link(target, ini()));
    } else {
        QVERIFY(writeBytes(ini(), content, kind.toUInt(nullptr, 8)));
    }
    const QString file = kind == u"link"_s ? target : ini();
    const mode_t mode = modeOf(file);

    Run run = cli({u"--ini"_s, ini(), u"protect"_s});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.startsWith(u"Nada foi alterado: %1 "_s.arg(ini())) && run.err.contains(why),
             qPrintable(run.err));
    QCOMPARE(bytesOf(file), content);
    QCOMPARE(modeOf(file), mode);
    QVERIFY(!QFile::exists(keyFile()));

    run = cli({u"--ini"_s, ini(), u"campaigns"_s});
    QVERIFY2(run.err.contains(u"Aviso: O arquivo de configuração \"%1\" "_s.arg(ini())) &&
                 run.err.contains(why) &&
                 run.err.contains(u"quem pode mudá-lo pode trocar o servidor ou o gateway"_s),
             qPrintable(run.err));
}

void TstCliSecrets::clearSecretsOthersMayReadWarned_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("expected"); // the keys named, or "" for no warning

    QTest::newRow("clear, readable by all") << 0644 << true << u"PASSWORD e GATEWAY_TOKEN"_s;
    QTest::newRow("clear, readable by the group") << 0640 << true << u"PASSWORD e GATEWAY_TOKEN"_s;
    QTest::newRow("clear, owner only") << 0600 << true << QString();
    QTest::newRow("protected, readable by all") << 0644 << false << QString();
}

// Once per run, naming the file, the keys and chmod 600; never the values.
void TstCliSecrets::clearSecretsOthersMayReadWarned() {
    QFETCH(int, mode);
    QFETCH(bool, clear);
    QFETCH(QString, expected);
    const QString password =
        clear ? u"senha-do-banco"_s : sealed(u"PASSWORD"_s, u"senha-do-banco"_s);
    const QString token =
        clear ? u"token-do-gateway"_s : sealed(u"GATEWAY_TOKEN"_s, u"token-do-gateway"_s);
    QVERIFY(writeBytes(ini(),
                       ClosedDatabase + "PASSWORD=" + password.toLatin1() +
                           "\nGATEWAY_TOKEN=" + token.toLatin1() + "\nLOGIN=demo\n",
                       mode_t(mode)));

    const Run run =
        cli({u"--ini"_s, ini(), u"--user"_s, u"demo"_s, u"--password-stdin"_s, u"status"_s});
    QCOMPARE(run.code, 1); // the closed database
    const QString warning = u"Aviso: %1 estão em claro no %2"_s.arg(expected, ini());
    if (expected.isEmpty()) {
        QVERIFY2(!run.err.contains(u"em claro"_s), qPrintable(run.err));
    } else {
        QVERIFY2(run.err.contains(warning), qPrintable(run.err));
        QCOMPARE(run.err.count(u"chmod 600 \"%1\""_s.arg(ini())), 1);
    }
    QVERIFY(!run.err.contains(u"senha-do-banco"_s) && !run.err.contains(u"token-do-gateway"_s));
}

void TstCliSecrets::keyProblemReachesStderr_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("words"); // %key: the key file, %folder: its folder

    QTest::newRow("missing") << u"remove"_s << u"\"%key\" não existe"_s;
    QTest::newRow("wrong size") << u"truncate"_s << u"\"%key\" tem 16 bytes em vez de 32"_s;
    QTest::newRow("mode 0644") << u"chmod"_s << u"(permissão 644); por isso ela não é usada"_s;
    QTest::newRow("symbolic link") << u"symlink"_s << u"\"%key\" é um link simbólico"_s;
    QTest::newRow("owned by nobody") << u"chown"_s << u"\"%key\" pertence ao usuário nobody"_s;
    QTest::newRow("folder writable by others")
        << u"folder"_s << u"pasta da chave de proteção de senhas \"%folder\" pode ser alterada"_s;
}

// A command says, before it fails at the database, which key problem keeps the protected
// values closed, instead of "protected by another user or computer".
void TstCliSecrets::keyProblemReachesStderr() {
    QFETCH(QString, damage);
    QFETCH(QString, words);
    if (damage == u"chown"_s && ::geteuid() != 0)
        QSKIP("changing the owner of a file needs root");
    QVERIFY(writeBytes(ini(),
                       ClosedDatabase + "PASSWORD=" + sealed(u"PASSWORD"_s, u"senha"_s).toLatin1() +
                           "\nPASSWORDLOGIN=" + sealed(u"PASSWORDLOGIN"_s, u"demo"_s).toLatin1() +
                           "\nLOGIN=demo\n",
                       0600));
    if (damage == u"remove"_s) {
        QVERIFY(QFile::remove(keyFile()));
    } else if (damage == u"truncate"_s) {
        QVERIFY(QFile::resize(keyFile(), 16));
    } else if (damage == u"chmod"_s) {
        QVERIFY(setMode(keyFile(), 0644));
    } else if (damage == u"symlink"_s) {
        QVERIFY(QFile::rename(keyFile(), path(u"elsewhere.key"_s)));
        QVERIFY(QFile::link(path(u"elsewhere.key"_s), keyFile()));
    } else if (damage == u"chown"_s) {
        QVERIFY(::chown(QFile::encodeName(keyFile()).constData(), 65534, 65534) == 0);
    } else {
        QVERIFY(setMode(keyFolder(), 0777));
    }

    const Run run = cli({u"--ini"_s, ini(), u"status"_s});
    QCOMPARE(run.code, 1);
    const QString expected = u"Aviso: PASSWORD e PASSWORDLOGIN no %1 não podem ser abertos e "
                             u"valem vazios aqui. "_s.arg(ini());
    QVERIFY2(run.err.startsWith(expected), qPrintable(run.err));
    words.replace(u"%key"_s, keyFile()).replace(u"%folder"_s, keyFolder());
    QVERIFY2(run.err.contains(words), qPrintable(run.err));
    QVERIFY(!run.err.contains(u"outro computador"_s));
}

QTEST_GUILESS_MAIN(TstCliSecrets)
#include "tst_cli_secrets.moc"
