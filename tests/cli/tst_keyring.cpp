// The key of protected values in the desktop session's Secret Service: a real GNOME Keyring
// (gnome-keyring-daemon, unlocked) on the test's own session bus; locked, absent, and a
// service that never answers.
#include "CliRunner.h"
#include "storage/ErpIni.h"
#include "storage/IniFile.h"
#include "storage/SecretProtector.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"/org/freedesktop/secrets/collection/login"_s;

bool serviceAnswers() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                       u"org.freedesktop.Secret.Service"_s, u"ReadAlias"_s);
    call.setArguments({u"default"_s});
    call.setAutoStartService(false); // the bus would start a keyring of its own, locked
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage &&
           qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path() == Login;
}

// Where a sealed value says its key is: 1 the key file, 2 the session's keyring.
int sourceOf(const QByteArray& sealed) {
    return sealed.isEmpty() ? 0 : int(sealed.at(0));
}

} // namespace

class TstKeyring : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    QProcess m_keyring;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString keyFolder() const { return path(u"config/kestrova"_s); }

    // A keyring of its own for each test ("another computer" is a fresh one), its login
    // collection made and unlocked with a password on standard input.
    bool startKeyring(const QString& name) {
        QDir().mkpath(path(name + u"/run"_s));
        QFile::setPermissions(path(name + u"/run"_s), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, path(name));
        env.insert(u"XDG_DATA_HOME"_s, path(name + u"/data"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, path(name + u"/run"_s));
        m_keyring.setProcessEnvironment(env);
        dieWithTest(m_keyring);
        m_keyring.start(u"gnome-keyring-daemon"_s,
                        {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        if (!m_keyring.waitForStarted())
            return false;
        m_keyring.write("senha da sessão");
        m_keyring.waitForBytesWritten();
        m_keyring.closeWriteChannel();
        const QDeadlineTimer deadline(15000);
        while (!serviceAnswers()) {
            if (deadline.hasExpired() || m_keyring.state() != QProcess::Running) {
                qWarning("gnome-keyring-daemon: %s", m_keyring.readAll().constData());
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }

    void stopKeyring() {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.terminate();
            if (!m_keyring.waitForFinished(5000)) {
                m_keyring.kill();
                m_keyring.waitForFinished();
            }
        }
    }

    static void lockLogin() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
            u"org.freedesktop.Secret.Service"_s, u"Lock"_s);
        call.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(Login)})});
        call.setAutoStartService(false);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    std::unique_ptr<SecretProtector> userProtector() const {
        return std::make_unique<SecretProtector>(
            makeUserSecretStore(keyFolder(), KeyPlace::SessionKeyringWhenOpen));
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s).isEmpty())
            QFAIL(
                "gnome-keyring-daemon is missing: install gnome-keyring (scripts/install-deps.sh)");
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "runs on a session bus of its own (dbus-run-session)");
    }

    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        QVERIFY(startKeyring(u"keyring"_s));
    }

    void cleanup() { stopKeyring(); }

    // In a session with an open keyring the key is there, not in a file beside ERP.INI: a copy
    // of the configuration folder holds nothing that opens the values, and neither does
    // another keyring (another computer, another user's session).
    void keyInTheSessionKeyring() {
        const auto protector = userProtector();
        const QByteArray sealed = protector->protect("segredo", u"PASSWORD"_s);
        QCOMPARE(sourceOf(sealed), 2);
        QVERIFY(!QFileInfo::exists(keyFolder() + u"/secret.key"_s));
        QVERIFY2(protector->keyLocation().contains(u"chaveiro da sessão"_s),
                 qPrintable(protector->keyLocation()));

        // The next start of the program, and a store that keeps its own key in a file, open it;
        // under another key name it does not open.
        QCOMPARE(userProtector()->unprotect(sealed, u"password"_s).plain,
                 std::optional<QByteArray>("segredo"));
        QCOMPARE(makeSodiumProtector(keyFolder())->unprotect(sealed, u"PASSWORD"_s).plain,
                 std::optional<QByteArray>("segredo"));
        const Unprotected moved = userProtector()->unprotect(sealed, u"GATEWAY_TOKEN"_s);
        QCOMPARE(moved.plain, std::nullopt);
        QCOMPARE(moved.keyProblem, QString());
        // A second value uses the same key.
        const QByteArray second = protector->protect("token", u"GATEWAY_TOKEN"_s);
        QCOMPARE(userProtector()->unprotect(second, u"GATEWAY_TOKEN"_s).plain,
                 std::optional<QByteArray>("token"));

        stopKeyring();
        QVERIFY(startKeyring(u"other"_s));
        const Unprotected elsewhere = userProtector()->unprotect(sealed, u"PASSWORD"_s);
        QCOMPARE(elsewhere.plain, std::nullopt);
        QVERIFY2(elsewhere.keyProblem.contains(u"não está no chaveiro da sessão"_s),
                 qPrintable(elsewhere.keyProblem));
    }

    // kestrova-cli protect in the session: the values go under the keyring's key, and the
    // tool says where the key is.
    void toolProtectsUnderTheKeyring() {
        const QString ini = path(u"ERP.INI"_s);
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[TORMEZA]\nPASSWORD=senha\nGATEWAY_TOKEN=token\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, path(u"config"_s));
        const Run run =
            runCli(QStringLiteral(KESTROVA_CLI), {u"--ini"_s, ini, u"protect"_s}, env, {}, 30000);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"(chave: o chaveiro da sessão (Secret Service))"_s),
                 qPrintable(run.out));
        QVERIFY(!QFileInfo::exists(keyFolder() + u"/secret.key"_s));
        const auto protector = userProtector();
        const ErpIni read(ini, *protector);
        QCOMPARE(read.readPassword(u"PASSWORD"_s), u"senha"_s);
        QCOMPARE(read.readPassword(u"GATEWAY_TOKEN"_s), u"token"_s);
        const QString stored = IniFile(ini).readString(ErpIni::Section, u"PASSWORD"_s);
        QCOMPARE(sourceOf(QByteArray::fromBase64(stored.sliced(5).toLatin1())), 2);
    }

    // A locked keyring is never waited on: new values go under the key file, and values under
    // the keyring's key say that it is locked.
    void lockedKeyringLeavesTheFile() {
        const QByteArray inKeyring = userProtector()->protect("segredo", u"PASSWORD"_s);
        QCOMPARE(sourceOf(inKeyring), 2);
        lockLogin();

        const auto protector = userProtector();
        const QByteArray inFile = protector->protect("outro", u"PASSWORD"_s);
        QCOMPARE(sourceOf(inFile), 1);
        QVERIFY(QFileInfo::exists(keyFolder() + u"/secret.key"_s));
        QCOMPARE(protector->keyLocation(), keyFolder() + u"/secret.key"_s);
        QCOMPARE(protector->unprotect(inFile, u"PASSWORD"_s).plain,
                 std::optional<QByteArray>("outro"));
        const Unprotected locked = protector->unprotect(inKeyring, u"PASSWORD"_s);
        QCOMPARE(locked.plain, std::nullopt);
        QVERIFY2(locked.keyProblem.contains(u"está trancado"_s), qPrintable(locked.keyProblem));
    }

    // Without a session bus (a server, a unit) the key file; a value under a keyring's key
    // says that it needs the session.
    void noSessionBus() {
        const QByteArray inKeyring = userProtector()->protect("segredo", u"PASSWORD"_s);
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto protector = userProtector();
        const QByteArray inFile = protector->protect("outro", u"PASSWORD"_s);
        const Unprotected outside = protector->unprotect(inKeyring, u"PASSWORD"_s);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QCOMPARE(sourceOf(inFile), 1);
        QCOMPARE(outside.plain, std::nullopt);
        QVERIFY2(outside.keyProblem.contains(u"DBUS_SESSION_BUS_ADDRESS"_s),
                 qPrintable(outside.keyProblem));
    }

    // Last: the keyring counts as not answering for a while after this one.
    // A keyring that stops answering (its process frozen): every call gives up after its time
    // limit, protect() uses the key file, and a keyring's value says what failed.
    void keyringThatStopsAnswering() {
        const QByteArray inKeyring = userProtector()->protect("segredo", u"PASSWORD"_s);
        QVERIFY(::kill(pid_t(m_keyring.processId()), SIGSTOP) == 0);
        const auto protector = userProtector();
        const QByteArray inFile = protector->protect("outro", u"PASSWORD"_s);
        const Unprotected hanging = protector->unprotect(inKeyring, u"PASSWORD"_s);
        QVERIFY(::kill(pid_t(m_keyring.processId()), SIGCONT) == 0);
        QCOMPARE(sourceOf(inFile), 1);
        QCOMPARE(hanging.plain, std::nullopt);
        QVERIFY2(hanging.keyProblem.contains(u"não pôde ser usado"_s),
                 qPrintable(hanging.keyProblem));
        // For a while the keyring is not asked again: the next value does not wait either.
        QVERIFY(userProtector()
                    ->unprotect(inKeyring, u"PASSWORD"_s)
                    .keyProblem.contains(u"não respondeu a tempo há pouco"_s));
    }
};

QTEST_GUILESS_MAIN(TstKeyring)
#include "tst_keyring.moc"
