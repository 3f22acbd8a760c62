// kestrova-cli as its users run it: the real executable against the real MariaDB (demo data)
// and the gateway simulator, judged by its exit codes, its output and what it leaves in the
// database.
#include "ChildProcess.h"
#include "CliRunner.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "storage/ErpIni.h"
#include "storage/SecretProtector.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Settings = QList<std::pair<QString, QString>>;

// Digits only: the simulator takes it as the connected company, and the status test strips the
// punctuation from the CNPJ in the JSON before comparing it with this.
const QString ConnectedCnpj = QStringLiteral("12345678000190");
// The digits of a landline in the demo's campaign 3. The shared simulator answers it as having no
// WhatsApp, which is why a full run of that campaign ends with one "sem WhatsApp" although the
// number itself is well formed.
const QString NoWhatsApp = QStringLiteral("2132224455");

} // namespace

// Lets addColumn and QFETCH carry a Settings value in the data tables of login and messages. The
// alias also keeps the comma of the pair out of the macro's single argument.
Q_DECLARE_METATYPE(Settings)

class TstCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // This and the pointers below are filled by initTestCase, where a failed start can be reported
    // as a test failure. They are declared after m_home, so they are destroyed before the
    // temporary folder is removed.
    std::unique_ptr<TestDb> m_db;
    // Works on config/kestrova under m_home, the folder the tool also reaches through the
    // XDG_CONFIG_HOME that environment() sets. With one key folder for both, the tool can open
    // what writeIni seals here.
    std::unique_ptr<SecretProtector> m_protector;
    // One simulator for the whole run, so its request log keeps growing from test to test. Tests
    // that count sends take the number before they act and compare the difference.
    std::unique_ptr<SimProcess> m_online;
    // Started without --connected, so the company's number is not logged in there. Tests go off
    // line by pointing GATEWAY_URL at it, with the shared online simulator left as it is.
    std::unique_ptr<SimProcess> m_offline;
    // Set once, but the file behind it is written again before each test function and data row by
    // init, so a test may change it freely.
    QString m_ini;

    // Built on the system's environment so that PATH still leads to script and bash, which some
    // tests start by name.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its own key folder, and no desktop: notifications stay out of the test.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    // For tests that must hold the process while it runs: to signal it, to redirect its output or
    // to read its raw bytes. cli() serves the rest. A failed start marks the test as failed but
    // returns only from this helper, not from the test that called it.
    void startCli(QProcess& process, const QStringList& arguments,
                  const QByteArray& input = {}) const {
        // Ties the tool's life to the test's, so that a crashed or killed test leaves no dispatch
        // running. It has to be in place before start().
        dieWithTest(process);
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KESTROVA_CLI),
                      QStringList{QStringLiteral("--ini"), m_ini} + arguments);
        QVERIFY(process.waitForStarted(10000));
        // The input is queued, then the channel closes once it is written. The tool therefore
        // finds an end of input even when `input` is empty, and cannot hang waiting for a line.
        process.write(input);
        process.closeWriteChannel();
    }

    // Returns what is still unread when it is called. A caller that has already taken output from
    // the process must put that part in front itself, as dispatchUntil does.
    static Run finish(QProcess& process, int timeoutMs = 60000) {
        return finishRun(process, timeoutMs);
    }

    // Runs the tool to its end with the test's ERP.INI and returns its exit code and both outputs.
    // A test that needs another file, executable or environment calls runCli directly, because
    // --ini and environment() are fixed here.
    Run cli(const QStringList& arguments, const QByteArray& input = {}) const {
        return runCli(QStringLiteral(KESTROVA_CLI), QStringList{u"--ini"_s, m_ini} + arguments,
                      environment(), input);
    }

    // ERP.INI for the test database and the connected simulator, with the demo login
    // remembered the way the program stores it (the password protected); `settings` override.
    void writeIni(const Settings& settings = {}) {
        // The database's own keys come first; the gateway and login keys are then added to the
        // same file through ErpIni.
        m_db->writeIni(m_ini);
        // Private to the user, as it should be: the database password in it is in clear text.
        QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner));
        // Uses the shared protector, so the two passwords written below are sealed with the key
        // the tool will find in its own key folder.
        ErpIni ini(m_ini, *m_protector);
        // The address is known only once the simulator is running, which is why initTestCase
        // starts the simulators before any ERP.INI is written.
        ini.write(QStringLiteral("GATEWAY_URL"), m_online->url());
        ini.writePassword(QStringLiteral("GATEWAY_TOKEN"), SimProcess::Token);
        ini.write(QStringLiteral("LOGIN"), QStringLiteral("demo"));
        ini.writePassword(QStringLiteral("PASSWORDLOGIN"), QStringLiteral("demo"));
        // Written last, so an override wins over the values above. It goes through write, not
        // writePassword: a PASSWORDLOGIN given here lands in the file exactly as given, which is
        // how login_data gets a clear-text password and one sealed elsewhere.
        for (const auto& [key, value] : settings)
            ini.write(key, value);
    }

    // The demo company without pacing, and a second company with campaign 7 of its own.
    void resetDemo() {
        // Comes before the inserts below, which count on the demo's own rows: contact 1 is the one
        // the second company's message is linked to.
        m_db->loadDemo();
        // Message 9 and campaign 7 stay clear of the demo's messages 1 to 4 and campaigns 2 to 4.
        // The login outra/outra is used by login_data, and its CNPJ is not the one the simulator
        // has connected, so that login succeeds and then finds the company off line.
        m_db->exec(QStringLiteral(
            "insert into cliente (codigo, fantasia, cnpj, usuario, senha, fone_whatsap) values "
            "(2, 'Outra Loja', '98765432000110', 'outra', md5('outra'), '11911112222');"
            "insert into whatsap_disparo (codigo, campanha, titulo, texto, status, empresa) "
            "values (9, 7, 'Da outra loja', 'texto', 'A', 2);"
            "insert into whatsap_disparo_contatos (disparo, contato, enviado) values (9, 1, "
            "'N');"));
    }

    // Counts the send requests in the simulator's whole log, not those of the current test. Other
    // requests, such as status questions, are left out by simlog::sends.
    int sends(const SimProcess& sim) const { return int(simlog::sends(sim.requests()).size()); }

    // Gives one line for each value of `enviado` in use, sorted, over all messages of the
    // campaign: "N|17\nS|3" means 17 links at N and 3 at S. A value no link has gives no line, and
    // the N count includes contacts a dispatch would not reach.
    QString linkCounts(int campanha) const {
        return m_db->rows(QStringLiteral("select dc.enviado, count(*) from whatsap_disparo d join "
                                         "whatsap_disparo_contatos dc on dc.disparo = d.codigo "
                                         "where d.campanha = %1 group by dc.enviado order by 1")
                              .arg(campanha));
    }

    // Distinct over the campaign's message rows: a comparison with a single letter also proves
    // that the rows agree, since mixed states would give more than one line. Campaign 3 has two
    // such rows.
    QString campaignStatus(int campanha) const {
        return m_db->rows(
            QStringLiteral("select distinct status from whatsap_disparo where campanha = %1")
                .arg(campanha));
    }

private slots:
    // Runs once, in an order the rest depends on: the folder before the paths in it, and both
    // simulators before init writes their address into ERP.INI. A failure here keeps the test
    // functions from running.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_db = std::make_unique<TestDb>(QStringLiteral("cli"));
        m_protector = makeSodiumProtector(m_home.filePath(QStringLiteral("config/kestrova")));
        // The state the tests expect by default: the demo company connected, and one number of
        // campaign 3 without WhatsApp. Tests that need other replies start a simulator of their
        // own, because these options are fixed at the start.
        m_online =
            std::make_unique<SimProcess>(QStringList{QStringLiteral("--connected"), ConnectedCnpj,
                                                     QStringLiteral("--no-whatsapp"), NoWhatsApp});
        QVERIFY2(m_online->start(), qPrintable(m_online->errorString()));
        // No --connected option: this one answers for a company whose number is not logged in.
        m_offline = std::make_unique<SimProcess>();
        QVERIFY2(m_offline->start(), qPrintable(m_offline->errorString()));
        // Only the path is set here; the file itself appears when init runs.
        m_ini = m_home.filePath(QStringLiteral("ERP.INI"));
    }

    // Qt Test calls this before each test function and also before each data row, so rows cannot
    // disturb one another. The simulators' logs are not reset.
    void init() {
        resetDemo();
        writeIni();
    }

    // Each row gives the arguments after --ini, the exit code and a piece of the text that must
    // appear. Code 2 stands for a wrong command line, which has to be recognised before anything
    // is sent.
    void helpAndUsage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected"); // on stdout with 0, on stderr otherwise

        QTest::newRow("no command") << QStringList{} << 2 << u"falta o comando"_s;
        QTest::newRow("unknown command")
            << QStringList{u"enviar"_s} << 2 << u"comando desconhecido: enviar"_s;
        QTest::newRow("unknown option")
            << QStringList{u"campaigns"_s, u"--todas"_s} << 2 << u"opção desconhecida: --todas"_s;
        // --csv exists, but for report. The tool must tell this apart from an option no command
        // has, so the expected words differ from those of the row above.
        QTest::newRow("another command's option") << QStringList{u"status"_s, u"--csv"_s} << 2
                                                  << u"a opção --csv não é do comando status"_s;
        QTest::newRow("missing value") << QStringList{u"send"_s, u"1"_s, u"oi"_s, u"--media"_s} << 2
                                       << u"falta o valor da opção --media"_s;
        // send takes a number and a text; with the number alone the tool must refuse, not send an
        // empty message.
        QTest::newRow("too few arguments") << QStringList{u"send"_s, u"5511999990000"_s} << 2
                                           << u"número errado de argumentos para send"_s;
        QTest::newRow("campaign not a number")
            << QStringList{u"report"_s, u"três"_s} << 2 << u"CAMPANHA deve ser um número inteiro"_s;
        QTest::newRow("unknown filter") << QStringList{u"campaigns"_s, u"--filtro"_s, u"velhos"_s}
                                        << 2 << u"filtro desconhecido: velhos"_s;
        // The option stands before the command here, as the login options do in the other tests.
        // Alone it has no meaning, since it says only where the password of --user comes from.
        QTest::newRow("password without user") << QStringList{u"--password-stdin"_s, u"status"_s}
                                               << 2 << u"--password-stdin só vale com --user"_s;
        QTest::newRow("help") << QStringList{u"--help"_s} << 0 << u"Comandos:"_s;
        QTest::newRow("help lists protect")
            << QStringList{u"--help"_s} << 0
            << u"  protect             protege as senhas e o token guardados em claro"_s;
        // m_ini already has its value here: Qt Test runs initTestCase before it asks for the rows
        // of a test function.
        QTest::newRow("help names the ERP.INI in use")
            << QStringList{u"--help"_s} << 0 << u"Em uso: "_s + QFileInfo(m_ini).absoluteFilePath();
        QTest::newRow("help names the database TLS keys")
            << QStringList{u"--help"_s} << 0 << u"A conexão com o banco segue as chaves SSL_MODE"_s;
        QTest::newRow("help command")
            << QStringList{u"help"_s, u"report"_s} << 0
            << u"Uso: kestrova-cli [opções] report CAMPANHA [--csv [--planilha] | --json]"_s;
        // Asking for help on a command that does not exist is itself a usage error: code 2 and
        // standard error, unlike the other help rows.
        QTest::newRow("help of unknown")
            << QStringList{u"help"_s, u"x"_s} << 2 << u"comando desconhecido: x"_s;
        // One row for each command, named after it. -h after a command must give that command's
        // usage line; only its beginning is compared, so the arguments that follow may change
        // freely.
        for (const char* command :
             {"status", "campaigns", "send", "dispatch", "report", "preview", "protect"})
            QTest::newRow(command)
                << QStringList{QString::fromLatin1(command), u"-h"_s} << 0
                << u"Uso: kestrova-cli [opções] %1"_s.arg(QString::fromLatin1(command));
        // The expected text ends in a dot: three parts are fixed and whatever follows them is left
        // open.
        QTest::newRow("version") << QStringList{u"--version"_s} << 0 << u"kestrova-cli 1.0.0."_s;
        // Hours without minutes are refused, not completed to 08:00-20:00.
        QTest::newRow("bad hours")
            << QStringList{u"dispatch"_s, u"3"_s, u"--horario"_s, u"8-20"_s} << 2
            << u"--horario inválido: use HH:MM-HH:MM, por exemplo 08:00-20:00"_s;
        // Also covers the form --option=value. "sexta" is not one of the short day names, so the
        // whole value is refused even though "seg" is right.
        QTest::newRow("bad days") << QStringList{u"status"_s, u"--dias=seg-sexta"_s} << 2
                                  << u"--dias inválido: use os dias seg, ter, qua"_s;
        QTest::newRow("bad limit")
            << QStringList{u"dispatch"_s, u"3"_s, u"--limite-diario"_s, u"muitas"_s} << 2
            << u"--limite-diario inválido: use um número inteiro"_s;
        // A number, but out of range: 60 is above the 50 that the message names as the highest
        // value.
        QTest::newRow("bad variation")
            << QStringList{u"dispatch"_s, u"3"_s, u"--variacao"_s, u"60"_s} << 2
            << u"--variacao inválido: use um número inteiro de 0 a 50"_s;
        QTest::newRow("preview contacts not a number")
            << QStringList{u"preview"_s, u"3"_s, u"--contatos"_s, u"três"_s} << 2
            << u"--contatos deve ser um número inteiro de 0 a 1000: três"_s;
        QTest::newRow("variation on status")
            << QStringList{u"status"_s, u"--variacao"_s, u"5"_s} << 2
            << u"a opção --variacao não é do comando status"_s;
    }

    // Runs one row. Help and version succeed on standard output, while usage errors go to standard
    // error and end in code 2, so the stream to search follows from the code.
    void helpAndUsage() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, expected);
        const Run run = cli(arguments);
        QCOMPARE(run.code, code);
        QVERIFY2((code == 0 ? run.out : run.err).contains(expected), qPrintable(run.out + run.err));
        // A usage error must also point to the help, whatever its own message says.
        if (code == 2)
            QVERIFY(run.err.contains(QStringLiteral("Veja \"kestrova-cli --help\".")));
        // Compared with zero, not with an earlier count: this is the first test function, so
        // nothing has been sent to the shared simulator yet. A sending test placed before it would
        // break this check.
        QCOMPARE(sends(*m_online), 0);
    }

    // In `error`, an empty text means that standard error must be empty too, and %1 stands for the
    // path of the ERP.INI. `arguments` come before the status command, which login() adds.
    void login_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");

        const QStringList asDemo{u"--user"_s, u"demo"_s, u"--password-stdin"_s};
        const QString invalid = u"Login ou senha inválidos.\n"_s;
        // The default ERP.INI with its sealed password. It works only if the tool finds the key
        // that m_protector made.
        QTest::newRow("remembered, protected")
            << Settings{} << QStringList{} << QByteArray() << 0 << QString();
        // An ERP.INI written by hand may hold the password unsealed. It is accepted without a
        // warning, and login() also checks that the tool does not seal it in the file on its own.
        QTest::newRow("remembered, in clear text")
            << Settings{{u"PASSWORDLOGIN"_s, u"demo"_s}} << QStringList{} << QByteArray() << 0
            << QString();
        QTest::newRow("remembered, wrong") << Settings{{u"PASSWORDLOGIN"_s, u"errada"_s}}
                                           << QStringList{} << QByteArray() << 1 << invalid;
        // Sealed under another user's key: read as empty, and said so.
        QTest::newRow("remembered, another user's")
            << Settings{{u"PASSWORDLOGIN"_s, u"KSB1:c2VsYWRvIHBvciBvdXRybyB1c3XDoXJpbyBhcXVp"_s}}
            << QStringList{} << QByteArray() << 1
            << u"Aviso: PASSWORDLOGIN no %1 foi protegido por outro usuário"_s;
        // Only the login name is cleared and the sealed password stays in the file: a password
        // without a name must not count as a remembered login.
        QTest::newRow("nothing remembered") << Settings{{u"LOGIN"_s, QString()}} << QStringList{}
                                            << QByteArray() << 1 << u"Nenhum login lembrado"_s;
        // Only the first line is the password: the carriage return before the break must be
        // dropped and "resto" ignored, or "demo" would not match.
        QTest::newRow("user, password on stdin") << Settings{{u"LOGIN"_s, QString()}} << asDemo
                                                 << QByteArray("demo\r\nresto\n") << 0 << QString();
        QTest::newRow("user, wrong password")
            << Settings{} << asDemo << QByteArray("errada\n") << 1 << invalid;
        // An input that ends at once is taken as an empty password and refused like a wrong one.
        // The tool must not fall back on the remembered password, which is right in this row.
        QTest::newRow("user, no input") << Settings{} << asDemo << QByteArray() << 1 << invalid;
        // Without --password-stdin the input is not read: a typed password is asked for on a
        // terminal only, and a job without one is told how to give it.
        QTest::newRow("user, password not asked for")
            << Settings{} << QStringList{u"--user"_s, u"demo"_s} << QByteArray("demo\n") << 2
            << u"a senha de demo só é lida da entrada padrão com --password-stdin"_s;
        // The login itself is accepted, so nothing is said on standard error. The code is 3
        // because status then asks about this company's number, which the simulator does not have
        // connected.
        QTest::newRow("user of another company")
            << Settings{} << QStringList{u"--user"_s, u"outra"_s, u"--password-stdin"_s}
            << QByteArray("outra\n") << 3 << QString();
    }

    // Runs status with the row's login, then checks the outcome, that passwords stay out of the
    // output, and that ERP.INI is byte for byte what it was.
    void login() {
        QFETCH(Settings, settings);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, error);
        writeIni(settings);
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read after writeIni and before the tool runs, so that the comparison at the end sees
        // only what the tool itself might have changed.
        const QByteArray before = file.readAll();
        file.close();

        const Run run = cli(arguments + QStringList{QStringLiteral("status")}, input);
        QCOMPARE(run.code, code);
        // A row without %1 is left as it is. The path lets the warning be checked together with
        // the file it names.
        error.replace(u"%1"_s, m_ini);
        if (error.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(error), qPrintable(run.err));
        // The two streams are searched for different words on purpose: "demo" is both login and
        // password, and an error message may rightly name the login, as the row "user, password
        // not asked for" expects.
        QVERIFY(!run.out.contains(QStringLiteral("demo")) &&
                !run.err.contains(QStringLiteral("errada")));
        // The tool never remembers a login, nor touches ERP.INI otherwise.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // --user without --password-stdin on a terminal: the password is asked for and typed
    // there, without echo; the tool reads nothing else.
    void passwordTypedOnTerminal() {
        // -1 marks a descriptor that is not open. The guard below relies on it for the slave end,
        // which the test closes early.
        int master = -1;
        int slave = -1;
        QVERIFY(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
        // Each QVERIFY may return from the function, so the descriptors are closed by a guard and
        // not at the end.
        const auto closeBoth = qScopeGuard([&] {
            ::close(master);
            if (slave >= 0)
                ::close(slave);
        });
        QProcess process;
        process.setProcessEnvironment(environment());
        // Taken before the process is started, so that the child can compare it with its own
        // parent.
        const pid_t test = getpid();
        // As dieWithTest, and the terminal as standard input.
        process.setChildProcessModifier([test, slave] {
            // The parent check closes a gap: had the test died before prctl took effect, the child
            // would wait for a signal that is not coming. Only standard input becomes the
            // terminal; the two outputs stay pipes, so the prompt can be read from run.err. _exit
            // leaves at once without running the exit handlers copied from the test.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test ||
                dup2(slave, STDIN_FILENO) < 0)
                _exit(127);
        });
        process.start(QStringLiteral(KESTROVA_CLI),
                      {u"--ini"_s, m_ini, u"--user"_s, u"demo"_s, u"status"_s});
        // The child has its own copy of the slave end once it has started, so the test can give up
        // its copy. Only then does the terminal count as closed when the tool ends.
        QVERIFY(process.waitForStarted(10000));
        ::close(slave);
        // Tells the guard not to close this number again, since it may by then belong to another
        // file.
        slave = -1;
        // Typed once the tool has turned the echo off, as a person would after the prompt.
        const auto echoOff = [master] {
            // On Linux both ends of a pseudo-terminal share one set of modes, so asking the master
            // end shows what the tool has set on its own side.
            termios mode{};
            return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
        };
        // Writing earlier would let the terminal echo the password before the tool had a chance to
        // prevent it, and the last check would fail for the wrong reason.
        QTRY_VERIFY_WITH_TIMEOUT(echoOff(), 20000);
        // Five bytes, the newline included: a terminal in line mode hands the text to the reader
        // only when the line is complete.
        QCOMPARE(::write(master, "demo\n", 5), 5);
        const Run run = finish(process);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, u"ON LINE\n"_s);
        QVERIFY2(run.err.startsWith(u"Senha de demo: "_s), qPrintable(run.err));
        // If nothing was echoed, a blocking read could wait for ever.
        QVERIFY(::fcntl(master, F_SETFL, O_NONBLOCK) == 0);
        char shown[256];
        // Whatever the terminal echoed comes back on the master end. Nothing at all, or an error
        // because the tool has closed its side, is as good as a text without the password.
        const ssize_t count = ::read(master, shown, sizeof shown);
        QVERIFY(count <= 0 || !QByteArray(shown, int(count)).contains("demo"));
    }

    // The same question put to both simulators, as text and as JSON. The exit code carries the
    // answer as well, 0 for connected and 3 for not, so a script need not read the output.
    void statusOnAndOffLine() {
        Run run = cli({QStringLiteral("status")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("ON LINE\n"));

        writeIni({{QStringLiteral("GATEWAY_URL"), m_offline->url()}});
        run = cli({QStringLiteral("status")});
        QCOMPARE(run.code, 3);
        QCOMPARE(run.out, QStringLiteral("OFF LINE\n"));

        // As JSON, in the style of campaigns --json; the exit code as without it.
        run = cli({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(run.code, 3);
        QJsonObject status = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // QJsonObject returns its keys sorted, so the list is alphabetical. Comparing all of them
        // also catches a key that was added or renamed.
        QCOMPARE(status.keys(), (QStringList{u"cnpj"_s, u"conectado"_s, u"envio_permitido"_s,
                                             u"motivo"_s, u"recomeca_em"_s, u"status"_s}));
        // True although the number is off line: this key speaks of the sending hours and the daily
        // limit only, and `conectado` of the connection.
        QCOMPARE(status.value(u"envio_permitido"_s), QJsonValue(true));
        QCOMPARE(status.value(u"conectado"_s), QJsonValue(false));
        QCOMPARE(status.value(u"status"_s), QJsonValue(u"OFF LINE"_s));
        // Back to the online simulator: without arguments, writeIni sets the default gateway
        // address again.
        writeIni();
        run = cli({QStringLiteral("status"), QStringLiteral("--json")});
        QCOMPARE(run.code, 0);
        status = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(status.value(u"conectado"_s), QJsonValue(true));
        QCOMPARE(status.value(u"status"_s), QJsonValue(u"ON LINE"_s));
        // The punctuation is stripped first, so the test accepts a formatted CNPJ as well as bare
        // digits.
        QCOMPARE(status.value(u"cnpj"_s).toString().remove(QRegularExpression(u"\\D"_s)),
                 ConnectedCnpj);
    }

    // A database link in clear to another computer is said once on standard error, with the
    // output as it was; to 127.0.0.1 nothing is said. (This computer's name is not looked up,
    // so it counts as another computer.)
    void clearDatabaseLinkElsewhereIsWarnedAbout() {
        const QString name = QHostInfo::localHostName();
        if (!QHostInfo::fromName(name).addresses().contains(QHostAddress(QHostAddress::LocalHost)))
            QSKIP("this computer's name does not lead to 127.0.0.1, where the server listens");
        const QString warning = u"a conexão com o banco de dados (servidor %1, porta "_s.arg(name);
        // First with the default HOST: the link is just as unencrypted, but it stays within this
        // computer and must give no warning.
        Run run = cli({QStringLiteral("status")});
        QCOMPARE(run.code, 0);
        QVERIFY2(!run.err.contains(u"não é criptografada"_s), qPrintable(run.err));

        writeIni({{QStringLiteral("HOST"), name}});
        run = cli({QStringLiteral("status")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("ON LINE\n"));
        // Counted, not merely searched for, because the warning must come once for a run and not
        // once for each connection.
        QCOMPARE(run.err.count(u"Aviso: "_s + warning), 1);
        QVERIFY2(run.err.contains(u"não é criptografada (TLS)"_s), qPrintable(run.err));
    }

    // Every message of a failure the user can fix: the exit code, the words that say what
    // failed, where and what to do, and never a secret. `ini` says what stands at --ini:
    // "" the test's ERP.INI with `settings`, or a file that cannot serve as one.
    void messages_data() {
        // The columns say what to put at --ini, what to change in it, the command to run, its exit
        // code and all the words standard error must hold. An empty `ini` with empty `settings`
        // means the normal file.
        QTest::addColumn<QString>("ini");
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("words"); // on stderr; %ini is the ERP.INI's full path

        const QStringList status{u"status"_s};
        const QString wrongToken = u"token-errado-0000"_s;
        // The opening that connection failures share. What follows it must name the server, the
        // keys to look at and the file, so that a user can correct the right line.
        const QString noConnection = u"Não foi possível conectar ao banco de dados"_s;
        // The wrong password is also in the list of secrets that messages() searches for: the
        // failure must name the key and not its value.
        QTest::newRow("database: wrong password")
            << QString() << Settings{{u"PASSWORD"_s, u"senha-secreta-do-banco"_s}} << status << 1
            << QStringList{noConnection, u"servidor 127.0.0.1"_s, u"HOST"_s,
                           u"PORT"_s,    u"DATABASE"_s,           u"USER"_s,
                           u"%ini"_s,    u"Access denied"_s};
        // Nothing is expected to listen on port 1, so the connection is refused at once and the
        // client library's own words are passed on.
        QTest::newRow("database: closed port")
            << QString() << Settings{{u"PORT"_s, u"1"_s}} << status << 1
            << QStringList{noConnection, u"porta 1"_s, u"PORT"_s, u"%ini"_s, u"Can't connect"_s};
        QTest::newRow("database: unknown database")
            << QString() << Settings{{u"DATABASE"_s, u"nao_existe"_s}} << status << 1
            << QStringList{noConnection, u"banco \"nao_existe\""_s, u"DATABASE"_s, u"%ini"_s};
        // A port that is no number is reported as a wrong setting, with the value itself, and not
        // as a failed connection to some default port.
        QTest::newRow("database: port not a number")
            << QString() << Settings{{u"PORT"_s, u"trinta"_s}} << status << 1
            << QStringList{u"Instale o MYSQL SERVER ou configure corretamente. "_s, u"trinta"_s};
        // The message must repeat the refused value and list the accepted ones, of which
        // VERIFY_IDENTITY is looked for.
        QTest::newRow("database: unknown SSL_MODE")
            << QString() << Settings{{u"SSL_MODE"_s, u"obrigatorio"_s}} << status << 1
            << QStringList{u"\"obrigatorio\" da chave SSL_MODE"_s, u"VERIFY_IDENTITY"_s};
        // The server used here offers no TLS. With REQUIRED the tool has to stop, not carry on
        // over an unencrypted link.
        QTest::newRow("database: TLS required, server without it")
            << QString() << Settings{{u"SSL_MODE"_s, u"REQUIRED"_s}} << status << 1
            << QStringList{noConnection, u"não ofereceu conexão criptografada"_s,
                           u"SSL_MODE=REQUIRED"_s, u"%ini"_s};
        QTest::newRow("ERP.INI: missing")
            << u"missing"_s << Settings{} << status << 1 << QStringList{u"%ini"_s, u"não existe"_s};
        QTest::newRow("ERP.INI: a folder")
            << u"folder"_s << Settings{} << status << 1 << QStringList{u"%ini"_s, u"é uma pasta"_s};
        // Opening a pipe without a writer for reading would block, so the tool has to look at the
        // kind of file first.
        QTest::newRow("ERP.INI: a named pipe")
            << u"pipe"_s << Settings{} << status << 1
            << QStringList{u"%ini"_s, u"não é um arquivo comum"_s};
        QTest::newRow("ERP.INI: UTF-16")
            << u"utf16"_s << Settings{} << status << 1 << QStringList{u"%ini"_s, u"UTF-16"_s};
        QTest::newRow("ERP.INI: no permission")
            << u"unreadable"_s << Settings{} << status << 1
            << QStringList{u"%ini"_s, u"não pode ser lido"_s, u"permissões"_s};
        QTest::newRow("gateway: token refused")
            << QString() << Settings{{u"GATEWAY_TOKEN"_s, wrongToken}} << status << 1
            << QStringList{u"recusou o token"_s, u"HTTP 401"_s, u"GATEWAY_TOKEN"_s, u"%ini"_s};
        // The simulator answers 404 when /api is added to its address. The message must turn that
        // into advice, to give the URL without /api, and not show the bare status only.
        QTest::newRow("gateway: URL ending in /api")
            << QString() << Settings{{u"GATEWAY_URL"_s, m_online->url() + u"/api"_s}} << status << 1
            << QStringList{u"HTTP 404"_s, u"GATEWAY_URL"_s, u"sem /api"_s, u"%ini"_s};
        QTest::newRow("gateway: down")
            << QString() << Settings{{u"GATEWAY_URL"_s, u"http://127.0.0.1:1"_s}} << status << 1
            << QStringList{u"O gateway não respondeu (nenhuma resposta de 127.0.0.1:1: "_s,
                           u"REST request failed: "_s, u"http://127.0.0.1:1"_s, u"GATEWAY_URL"_s,
                           u"%ini"_s};
        QTest::newRow("gateway: no URL") << QString() << Settings{{u"GATEWAY_URL"_s, QString()}}
                                         << status << 1 << QStringList{u"GATEWAY_URL"_s};
        // The same refusal as for status and the same code 1: a dispatch that cannot ask the
        // gateway about the connection does not begin.
        QTest::newRow("dispatch: token refused")
            << QString() << Settings{{u"GATEWAY_TOKEN"_s, wrongToken}}
            << QStringList{u"dispatch"_s, u"3"_s} << 1
            << QStringList{u"HTTP 401"_s, u"GATEWAY_TOKEN"_s};
        // Here the gateway answers the message itself with a refusal, and send reports such an
        // answer with 6. The next row gets no answer at all and ends with 1.
        QTest::newRow("send: token refused")
            << QString() << Settings{{u"GATEWAY_TOKEN"_s, wrongToken}}
            << QStringList{u"send"_s, u"5511987650000"_s, u"oi"_s} << 6
            << QStringList{u"HTTP 401"_s, u"GATEWAY_TOKEN"_s};
        QTest::newRow("send: gateway down")
            << QString() << Settings{{u"GATEWAY_URL"_s, u"http://127.0.0.1:1"_s}}
            << QStringList{u"send"_s, u"5511987650000"_s, u"oi"_s} << 1
            << QStringList{u"REST request failed: "_s, u"GATEWAY_URL"_s};
        // Letters are refused, not dropped. Dropping them would leave a different number, or none,
        // and the message might go to a stranger.
        QTest::newRow("send: number with letters")
            << QString() << Settings{} << QStringList{u"send"_s, u"abc"_s, u"oi"_s} << 2
            << QStringList{u"NUMERO deve ter só dígitos"_s, u"\"abc\""_s};
        QTest::newRow("send: empty number")
            << QString() << Settings{} << QStringList{u"send"_s, QString(), u"oi"_s} << 2
            << QStringList{u"NUMERO está vazio"_s};
        // Punctuation is left out of a number, so this one has nothing left and must be reported
        // as empty, like the row above.
        QTest::newRow("send: punctuation only")
            << QString() << Settings{} << QStringList{u"send"_s, u"+ ( ) -"_s, u"oi"_s} << 2
            << QStringList{u"NUMERO está vazio"_s};
        QTest::newRow("send: empty text")
            << QString() << Settings{} << QStringList{u"send"_s, u"5511987650000"_s, QString()} << 2
            << QStringList{u"TEXTO está vazio"_s};
    }

    // Builds the file the row asks for, runs the command on it and checks the code, the words and
    // what must not appear in the output.
    void messages() {
        QFETCH(QString, ini);
        QFETCH(Settings, settings);
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QStringList, words);
        writeIni(settings);
        QTemporaryDir dir;
        QString path = m_ini;
        // Files that cannot serve are made in a folder of their own, so m_ini stays usable and a
        // missing file is simply one that is not created: "missing" matches none of the branches
        // below.
        if (!ini.isEmpty()) {
            path = dir.filePath(u"ERP.INI"_s);
            if (ini == u"folder") {
                QVERIFY(QDir().mkdir(path));
            } else if (ini == u"pipe") {
                // Made readable and writable for the owner, so what stops the tool is the kind of
                // file and not its permissions.
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (ini == u"utf16") {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                const QString text = u"\uFEFF[TORMEZA]\r\nHOST=127.0.0.1\r\n"_s;
                // Writes the text as it lies in memory, two bytes for each UTF-16 unit, beginning
                // with the byte-order mark. Through a text conversion it would come out as UTF-8
                // and the case would be lost.
                file.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            } else if (ini == u"unreadable") {
                // Root is not held back by permission bits, so the tool would read the file and
                // the case could not be shown.
                if (::geteuid() == 0)
                    QSKIP("root reads every file");
                // The content is copied from the good ERP.INI before the permissions go, so only
                // those can be the reason for the failure.
                QVERIFY(QFile::copy(m_ini, path));
                QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            }
        }
        // Taken after the setup and used below for usage errors, which must not reach the gateway
        // with a message.
        const int before = sends(*m_online);
        const Run run = runCli(QStringLiteral(KESTROVA_CLI),
                               QStringList{u"--ini"_s, path} + arguments, environment());
        QCOMPARE(run.code, code);
        for (QString word : words) {
            // `word` is a copy, so the row's list keeps its placeholder. The full path is expected
            // even if the tool was given a shorter one.
            word.replace(u"%ini"_s, QFileInfo(path).absoluteFilePath());
            QVERIFY2(run.err.contains(word), qPrintable(word + u" not in: "_s + run.err));
        }
        // A failure to ask is not an answer: a wrong token or a dead gateway must not be shown as
        // a number that is off line.
        QVERIFY2(!run.out.contains(u"OFF LINE"_s), qPrintable(run.out));
        // With code 6 send prints the gateway's answer on standard output, so only the other rows
        // must leave it empty, where a script would look for a result.
        if (code != 6)
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        // Code 2 means the command line was wrong, and that must be noticed before any message
        // leaves.
        if (code == 2)
            QCOMPARE(sends(*m_online), before);
        // No secret in what the tool prints.
        for (const QString& secret :
             {SimProcess::Token, u"token-errado-0000"_s, u"senha-secreta-do-banco"_s})
            QVERIFY2(!run.err.contains(secret) && !run.out.contains(secret), qPrintable(run.err));
    }

    // A copy of the tool without an ERP.INI beside it takes the user's file, then the
    // system's; with neither the defaults hold and a warning names the three places looked at
    // (the connection failure names the user's file, the one a save would create).
    void iniLookupOrder_data() {
        // Two rows place the file in one of the shared locations and the third places none, so the
        // order and the fallback are both covered.
        QTest::addColumn<QString>("place"); // where the test's ERP.INI is put: user, system or none
        QTest::newRow("user's file") << u"user"_s;
        QTest::newRow("system's file") << u"system"_s;
        QTest::newRow("none") << u"none"_s;
    }
    void iniLookupOrder() {
        // The tool is copied into an empty folder because it looks beside its own executable
        // first, and the folder it was built in might hold an ERP.INI. QFile::copy keeps the
        // permissions, so the copy can be run.
        QFETCH(QString, place);
        QTemporaryDir dir;
        const QString copy = dir.filePath(u"kestrova-cli"_s);
        QVERIFY(QFile::copy(QStringLiteral(KESTROVA_CLI), copy));
        QProcessEnvironment env = environment();
        // Lies under m_home, which all tests share, and next to the key folder's content. Hence
        // only this one file is removed after the run and not the folder.
        const QString userIni =
            QDir(env.value(u"XDG_CONFIG_HOME"_s)).filePath(u"kestrova/ERP.INI"_s);
        const QString systemIni = dir.filePath(u"etc/kestrova/ERP.INI"_s);
        // Moves the system-wide location into the temporary folder, so the test needs no rights on
        // the real one and is not misled by a file installed there.
        env.insert(u"KESTROVA_SYSCONFDIR"_s, dir.filePath(u"etc"_s));
        const QString target = place == u"user"_s ? userIni : systemIni;
        if (place != u"none"_s) {
            // The folders do not exist yet for the system's file, and QFile::copy does not create
            // them.
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            QVERIFY(QFile::copy(m_ini, target));
        }
        // No --ini, since the lookup is what is being tested. The login is given on the command
        // line because the row "none" has no file that could remember one, and the three rows run
        // the same command.
        const Run run = runCli(copy, {u"--user"_s, u"demo"_s, u"--password-stdin"_s, u"status"_s},
                               env, "demo\n");
        // Removed before the checks, because a failing check returns at once. If the file stayed,
        // the rows after this one would find a user's ERP.INI.
        QFile::remove(userIni);
        if (place != u"none"_s) {
            // Found in either place, the file must work without a warning about where it was.
            QCOMPARE(run.code, 0);
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
            return;
        }
        QCOMPARE(run.code, 1);
        // The three paths are expected in the order of the search: beside the program, the user's,
        // the system's.
        const QString beside = QFileInfo(dir.filePath(u"ERP.INI"_s)).absoluteFilePath();
        QVERIFY2(run.err.startsWith(u"Aviso: nenhum arquivo de configuração ERP.INI foi "
                                    u"encontrado (procurado em %1, %2, %3); valem os padrões"_s.arg(
                                        beside, userIni, systemIni)),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(u"%1 (o arquivo não existe: valem os padrões)"_s.arg(userIni)),
                 qPrintable(run.err));
        // Looking for a file, or falling back on the defaults, must not create one: a later run
        // would then take it for the user's own settings.
        for (const QString& path : {beside, userIni})
            QVERIFY(!QFileInfo::exists(path));
    }

    void campaignsAsTableAndJson() {
        // Compared whole, widths and alignment included, so a change to a column shows up here.
        // For campaign 3 the row reads 2 sent, 16 pending and 2 outside the dispatch: 20 contacts
        // in all, counted once although the campaign has two messages.
        Run run = cli({QStringLiteral("campaigns")});
        QCOMPARE(run.code, 0);
        QCOMPARE(
            run.out,
            // Each campaign's counts on its first row; campaign 4 has no active message row,
            // so a dispatch reaches none of its pending contacts.
            QStringLiteral(
                "campanha  status  codigo  data        titulo                  lista              "
                "enviados  sem WhatsApp  inválidos  com erro  em dúvida  pendentes  fora do "
                "disparo\n"
                "       4  U            4  12/12/2026  Aulas de confeitaria    Alunos             "
                "       1             0          0         0          0          0                "
                "2\n"
                "       3  A            3  10/12/2026  Café da manhã especial  Todos os clientes  "
                "       2             0          0         0          0         16                "
                "2\n"
                "       3  A            2  10/12/2026  Promoção de Natal       Todos os clientes\n"
                "       2  E            1  02/11/2026  Feriado de Finados      Clientes fiéis     "
                "       4             0          0         1          0          0                "
                "0\n"));

        m_db->exec(QStringLiteral("update whatsap_disparo set data = null, titulo = "
                                  "'Linha 1\\nLinha 2' where codigo = 4"));
        // Status U is what the filter "pausados" finds. Message 4 now has no date and a title of
        // two lines, the two values that are hard to show in a table.
        run = cli({QStringLiteral("campaigns"), QStringLiteral("--filtro=pausados"),
                   QStringLiteral("--json")});
        QCOMPARE(run.code, 0);
        const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(list.size(), 1);
        const QJsonObject row = list.at(0).toObject();
        // Sorted, as QJsonObject gives them, and complete: a missing or an extra key fails.
        QCOMPARE(row.keys(),
                 (QStringList{u"campanha"_s, u"codigo"_s, u"com_erro"_s, u"data"_s, u"em_duvida"_s,
                              u"enviados"_s, u"fora_do_disparo"_s, u"invalidos"_s, u"lista"_s,
                              u"pendentes"_s, u"sem_whatsapp"_s, u"status"_s, u"titulo"_s}));
        QCOMPARE(row.value(u"fora_do_disparo"_s), QJsonValue(2));
        QCOMPARE(row.value(QStringLiteral("campanha")), QJsonValue(4));
        QCOMPARE(row.value(QStringLiteral("status")), QJsonValue(QStringLiteral("U")));
        // A date that is not set becomes null, not an empty text. The key is still there, as the
        // list of keys above proves.
        QVERIFY(row.value(QStringLiteral("data")).isNull());
        // JSON keeps the line break as data; only the table has to flatten it.
        QCOMPARE(row.value(QStringLiteral("titulo")),
                 QJsonValue(QStringLiteral("Linha 1\nLinha 2")));

        // Each filter, in the table: a line break never splits a row.
        const QList<std::pair<QString, int>> filters{{QStringLiteral("todos"), 4},
                                                     {QStringLiteral("novos"), 2},
                                                     {QStringLiteral("pausados"), 1},
                                                     {QStringLiteral("finalizados"), 1}};
        // The numbers are message rows, not campaigns: 4 in all, of which 2 are at A (both of
        // campaign 3), 1 at U and 1 at E.
        for (const auto& [filtro, rows] : filters) {
            run = cli({QStringLiteral("campaigns"), QStringLiteral("--filtro"), filtro});
            QCOMPARE(run.code, 0);
            QCOMPARE(run.out.count(QLatin1Char('\n')), 1 + rows);
            // The second company has an active campaign of its own, which must not show up under
            // any filter.
            QVERIFY(!run.out.contains(QStringLiteral("Da outra loja")));
        }
    }

    void sendOneMessage() {
        // The "--" ends the options, so a text that starts with a dash is taken as the text and
        // not as an unknown option.
        Run run = cli({QStringLiteral("send"), QStringLiteral("5511987650000"),
                       QStringLiteral("--media"), QStringLiteral("https://cdn.example/p.jpg"),
                       QStringLiteral("--"), QStringLiteral("-10% só hoje")});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("OK\n"));
        // The message is the last thing the tool asks of the gateway, so the last entry of the log
        // is the one to look at.
        const QJsonObject request = m_online->requests().constLast();
        const QJsonObject body = simlog::bodyOf(request);
        // The sender is not given on the command line; it has to come from the record of the
        // company that logged in.
        QCOMPARE(body.value(QStringLiteral("de")).toString(), QStringLiteral("11987654321"));
        QCOMPARE(body.value(QStringLiteral("para")).toString(), QStringLiteral("5511987650000"));
        QCOMPARE(body.value(QStringLiteral("texto")).toString(), QStringLiteral("-10% só hoje"));
        QCOMPARE(body.value(QStringLiteral("midia")).toString(),
                 QStringLiteral("https://cdn.example/p.jpg"));
        QCOMPARE(body.value(QStringLiteral("tipoMidia")).toString(), QStringLiteral("I"));

        // The gateway did answer, but with a refusal: its words go to standard output as the
        // result and the code is 6, not the 1 of a failed request.
        run = cli({QStringLiteral("send"), NoWhatsApp, QStringLiteral("Olá")});
        QCOMPARE(run.code, 6);
        QCOMPARE(run.out, QStringLiteral("NUMERO NAO WHATSAP\n"));

        // The usual punctuation of a phone number is left out.
        run = cli(
            {QStringLiteral("send"), QStringLiteral("+55 (11) 98765-0001"), QStringLiteral("Oi")});
        QCOMPARE(run.code, 0);
        // The digits are kept, the country code included: "+55 (11) 98765-0001" must arrive as
        // 5511987650001.
        const QJsonObject sent = simlog::bodyOf(m_online->requests().constLast());
        QCOMPARE(sent.value(u"para"_s).toString(), u"5511987650001"_s);
    }

    void dispatchChecks_data() {
        // `setup` is SQL run on top of the fresh demo data, or empty. `online` chooses the
        // simulator, and `code` and `error` are what the refused dispatch must give.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("campanha");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");

        // Compared with its blank and line break, as the message stands in the program.
        const QString refused = u"A campanha está pausada ou encerrada! \n"_s;
        // Campaign 2 ends at E in the demo data, so it needs no setup.
        QTest::newRow("finished") << QString() << u"2"_s << true << 8 << refused;
        QTest::newRow("all rows paused with P")
            << u"update whatsap_disparo set status = 'P' where campanha = 3"_s << u"3"_s << true
            << 8 << refused;
        QTest::newRow("none") << QString() << u"99"_s << true << 4
                              << u"A campanha 99 não existe para esta empresa.\n"_s;
        // The campaign exists, but for another company. The answer must be the same as for a
        // number that does not exist, so it tells nothing about other companies.
        QTest::newRow("another company's") << QString() << u"7"_s << true << 4
                                           << u"A campanha 7 não existe para esta empresa.\n"_s;
        // The same code 3 that status gives when the number is not connected.
        QTest::newRow("off line") << QString() << u"3"_s << false << 3
                                  << u"É necessário conectar primeiro!"_s;
        // Campaign 4 stands at U, yet with no contact pending the run ends with 0 and a plain
        // notice, not with the 8 of the rows above: nothing to do is not a failure.
        QTest::newRow("nothing to send")
            << u"update whatsap_disparo_contatos set enviado = 'S' where disparo = 4"_s << u"4"_s
            << true << 0 << u"Nenhum disparo a ser efetuado!"_s;
    }

    void dispatchChecks() {
        QFETCH(QString, setup);
        QFETCH(QString, campanha);
        QFETCH(bool, online);
        QFETCH(int, code);
        QFETCH(QString, error);
        // init has just loaded the demo data again, so the change lasts for this row only.
        if (!setup.isEmpty())
            m_db->exec(setup);
        if (!online)
            writeIni({{QStringLiteral("GATEWAY_URL"), m_offline->url()}});
        const int before = sends(*m_online);
        // Each of these runs must stop before its first message. The counts before and after are
        // compared for that, and the other company's campaign must still be active.
        const Run run = cli({QStringLiteral("dispatch"), campanha});
        QCOMPARE(run.code, code);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QCOMPARE(sends(*m_online), before);
        QCOMPARE(campaignStatus(7), QStringLiteral("A"));
    }

    // "S" recorded today for the demo company, as the daily limit counts them.
    int sentToday() const {
        // The day is the database server's, and the company is fixed to 1. The two contacts the
        // demo data already has as sent in campaign 3 carry other dates, so the result is 0 before
        // a test sends anything and 2 after two sends.
        return m_db
            ->scalar(u"select count(*) from whatsap_disparo d join whatsap_disparo_contatos dc "
                     u"on dc.disparo = d.codigo where d.empresa = 1 and dc.enviado = 'S' and "
                     u"dc.data = current_date()"_s)
            .toInt();
    }

    // Runs a dispatch until its standard output (quiet: its standard error) says `line`, then
    // ends it with SIGTERM.
    Run dispatchUntil(const QStringList& arguments, const QString& line, bool quiet = false) {
        // Keeps the output read while waiting and joins it with what finish() returns, so the
        // caller sees the run as a whole. The code is the tool's own unless the line did not come.
        QProcess process;
        // --quiet belongs to the tool and not to dispatch, so it goes before the command.
        if (quiet)
            startCli(process, QStringList{u"--quiet"_s, u"dispatch"_s, u"3"_s} + arguments);
        else
            startCli(process, QStringList{u"dispatch"_s, u"3"_s} + arguments);
        QByteArray out;
        QByteArray err;
        const bool seen = QTest::qWaitFor(
            [&] {
                // Waits for standard output only, at most a tenth of a second, and also lets the
                // process's pipes be serviced. In quiet mode the wait usually just runs out, and
                // the text then comes from standard error.
                process.waitForReadyRead(100);
                out += process.readAllStandardOutput();
                err += process.readAllStandardError();
                // The bytes collected so far are decoded together, not piece by piece: a read may
                // end in the middle of an accented letter, and its two halves would not decode.
                return QString::fromUtf8(quiet ? err : out).contains(line);
            },
            30000);
        ::kill(pid_t(process.processId()), SIGTERM);
        // Signalled even when the line did not come, so the process does not outlive the test.
        // finish() returns only the rest of the output, hence the two prepends.
        Run run = finish(process, 30000);
        run.out.prepend(QString::fromUtf8(out));
        run.err.prepend(QString::fromUtf8(err));
        // Not a code of the tool: it makes the caller's comparison fail when the line was not
        // seen, even if the signal then ended the run as a normal pause with 5.
        if (!seen)
            run.code = -3;
        return run;
    }

    // Two processes, one after the other, share the day's count through the database: the
    // first stops sending at its limit of 2, the second (limit 3, quiet, as a scheduled job
    // runs) sends one more. Both wait for the next day and say why (quiet: on standard
    // error), and a signal ends the wait as a pause. status says the same.
    void dailyLimitSharedByTwoProcesses() {
        // The limit counts calendar days, so the pause always ends at the coming midnight,
        // whatever the time now.
        const QString resumes = u"recomeça em "_s +
                                QDate::currentDate().addDays(1).toString(u"dd/MM/yyyy"_s) +
                                u" 00:00."_s;
        // The %1 is left open for the two limits used below. The date added after it holds no
        // placeholder, so arg() touches only the number.
        const QString reached = u"Limite diário de %1 mensagens atingido; "_s + resumes;
        Run run = dispatchUntil({u"--limite-diario"_s, u"2"_s}, reached.arg(2));
        QCOMPARE(run.code, 5);
        QCOMPARE(sentToday(), 2);
        // The third message is possible only if this process counts the two of the first one: with
        // a count of its own it would send three more and sentToday() would be 5.
        run = dispatchUntil({u"--limite-diario=3"_s}, reached.arg(3), true);
        QCOMPARE(run.code, 5);
        QCOMPARE(sentToday(), 3);
        // The tool waits for hours in real use, so the reason must be said once and not repeated
        // while it waits.
        QCOMPARE(run.err.count(reached.arg(3)), 1);
        QVERIFY2(!run.out.contains(u"Limite"_s), qPrintable(run.out));

        // Three messages are recorded and the limit is three, so sending is suspended. The code
        // stays 0 because it speaks of the connection only.
        run = cli({u"status"_s, u"--limite-diario"_s, u"3"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, u"ON LINE\nEnvio suspenso: "_s + reached.arg(3) + u'\n');
        // With a limit of 4 one message is left for today, so the same database gives the opposite
        // answer.
        run = cli({u"status"_s, u"--limite-diario"_s, u"4"_s});
        QCOMPARE(run.out, u"ON LINE\nEnvio permitido agora.\n"_s);
        run = cli({u"status"_s, u"--json"_s, u"--limite-diario"_s, u"3"_s});
        const QJsonObject status = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(status.value(u"envio_permitido"_s), QJsonValue(false));
        QCOMPARE(status.value(u"motivo"_s), QJsonValue(u"Limite diário de 3 mensagens atingido"_s));
        // Compared as points in time: the text in the JSON may carry any form of ISO date that
        // means tomorrow's midnight here.
        QCOMPARE(QDateTime::fromString(status.value(u"recomeca_em"_s).toString(), Qt::ISODate),
                 QDate::currentDate().addDays(1).startOfDay());
    }

    // Outside the hours in ERP.INI, status says until when; an option overrides the file.
    void statusOutsideTheHours() {
        const QDateTime now = QDateTime::currentDateTime();
        // A window of one hour that opens at the second full hour from now, so it is closed
        // whenever the test runs. At 14:37 it is 16:00-17:00; at 22:37 it is 00:00-01:00.
        const int opening = (now.time().hour() + 2) % 24;
        QDateTime resumes(now.date(), QTime(opening, 0));
        // When the opening hour has wrapped past midnight, today's 00:00 already lies behind, and
        // sending starts again at tomorrow's.
        if (resumes < now)
            resumes = resumes.addDays(1);
        // Both hours are padded to two digits, the HH:MM form the setting requires. The end wraps
        // too: an opening at 23 closes at 00:00.
        const QString hours = u"%1:00-%2:00"_s.arg(opening, 2, 10, QLatin1Char('0'))
                                  .arg((opening + 1) % 24, 2, 10, QLatin1Char('0'));
        writeIni({{u"HORARIO_ENVIO"_s, hours}});
        Run run = cli({u"status"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, u"ON LINE\nEnvio suspenso: Fora do horário de envio; recomeça em "_s +
                              resumes.toString(u"dd/MM/yyyy HH:mm"_s) + u".\n"_s);
        // An empty --horario lifts the hours set in the file, so sending is allowed again although
        // the file has not changed.
        run = cli({u"status"_s, u"--json"_s, u"--horario="_s});
        const QJsonObject status = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(status.value(u"envio_permitido"_s), QJsonValue(true));
        // Null and not left out: value() of a missing key would give an undefined value, which is
        // not equal to null.
        QCOMPARE(status.value(u"motivo"_s), QJsonValue(QJsonValue::Null));
        QCOMPARE(status.value(u"recomeca_em"_s), QJsonValue(QJsonValue::Null));
        // A value in the file the program does not take is an error that names it.
        writeIni({{u"DIAS_ENVIO"_s, u"todos"_s}});
        run = cli({u"status"_s});
        // A mistake in the file gives 1 and the file's path, while the same mistake on the command
        // line gives 2.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"DIAS_ENVIO inválido"_s) && run.err.contains(m_ini),
                 qPrintable(run.err));
    }

    void dispatchInterruptedThenResumed_data() {
        QTest::addColumn<int>("signalNumber");
        // A service manager or a scheduled job sends SIGTERM, Ctrl+C sends SIGINT. Both must end
        // in the same orderly pause.
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // A signal during the wait after the first contact: the wait ends, nothing more is sent,
    // and a later dispatch sends the rest and finishes the campaign.
    void dispatchInterruptedThenResumed() {
        QFETCH(int, signalNumber);
        // Ten minutes between contacts: the run is certain to be in its wait when the signal
        // comes, and could not end that wait by itself within the test.
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 600 where codigo = 1"));
        const int before = sends(*m_online);
        QProcess process;
        startCli(process, {QStringLiteral("dispatch"), QStringLiteral("3")});
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Two complete lines are the opening one and that of the first contact. Once the
                // second is there, the first message is done and the wait follows.
                process.waitForReadyRead(100);
                out += process.readAllStandardOutput();
                return out.count('\n') >= 2;
            },
            30000));
        QVERIFY2(out.startsWith("Inciando validações/disparos...\n"), out.constData());
        QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
        // Well within the ten minutes the wait would have taken.
        Run run = finish(process, 30000);
        run.out.prepend(QString::fromUtf8(out));
        // Code 5 marks a run that was paused by a signal, apart from both success and failure.
        QCOMPARE(run.code, 5);
        // The click's line, then the run's own: how far it came and its summary, the run's
        // and the campaign's; the command adds no pause line of its own.
        QVERIFY2(QRegularExpression(
                     u"Pausando campanha\\.\\.\\.\\.\\n[^\\n]+ - Disparo pausado: 1 enviados, 15 "
                     u"pendentes\\.\\n[^\\n]+ - Resumo: neste disparo 1 enviados, 0 sem WhatsApp, "
                     u"0 com erro, 0 em dúvida, 15 pendentes; na campanha 3 enviados, 0 sem "
                     u"WhatsApp, 0 com erro, 0 em dúvida, 15 pendentes, 2 fora do disparo\\n$"_s)
                     .match(run.out)
                     .hasMatch(),
                 qPrintable(run.out));
        QVERIFY2(!run.err.contains(u"pausado"_s), qPrintable(run.err));
        // Exactly one message left before the signal. Its link is at S with the two the demo has,
        // and the 17 at N are the 15 still pending plus the 2 outside the dispatch.
        QCOMPARE(sends(*m_online) - before, 1);
        QCOMPARE(linkCounts(3), QStringLiteral("N|17\nS|3"));
        QCOMPARE(campaignStatus(3), QStringLiteral("A"));

        // Without the wait between contacts, so the second run can finish within the test's time.
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0 where codigo = 1"));
        run = cli({QStringLiteral("dispatch"), QStringLiteral("3")});
        QCOMPARE(run.code, 0);
        // Gabriela's "011 ..." and Tiago's "12" cannot be WhatsApp numbers: given up unsent.
        QCOMPARE(sends(*m_online) - before, 14);
        // The 20 contacts add up: C has the two impossible numbers and the one without WhatsApp, N
        // the two outside the dispatch, and S the 2 of the demo data plus 13 sent now. The 14
        // requests above are those 13 and the one the gateway refused.
        QCOMPARE(linkCounts(3), QStringLiteral("C|3\nN|2\nS|15"));
        QCOMPARE(campaignStatus(3), QStringLiteral("E"));
        // Each contact's line as the program's log shows it, and the completion on stderr.
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The opening line, one for each of the 15 contacts the first run left, and the summary.
        // The contact sent before the pause must not appear again.
        QCOMPARE(lines.size(), 1 + 15 + 1); // and the summary
        QVERIFY2(run.out.contains(u"Tiago Barros[12]: o número tem 2 dígitos, menos que os 10 de "
                                  u"DDD e telefone; não enviado.\n"_s),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(u"Gabriela Reis[011 95555-0004]: o número começa com 0 "_s));
        // value(0) gives an empty text when no line matches, so a missing contact fails the check
        // and does not crash the test.
        QVERIFY(QRegularExpression(
                    QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - Eduarda "
                                   "Alves\\[\\(21\\) 3222-4455\\]: NUMERO NAO WHATSAP$"))
                    .match(lines.filter(QStringLiteral("Eduarda")).value(0))
                    .hasMatch());
        QVERIFY(run.err.contains(QStringLiteral("Disparos efetuados com sucesso!")));
    }

    // On a terminal (a pseudo-terminal from script(1)) the progress line is drawn in place on
    // standard error, and the log lines pass above it.
    void dispatchOnATerminalShowsProgress() {
        // script hands its command to a shell, so paths must be quoted. A quote inside the text
        // becomes '\'', which closes the quotes, adds a literal one and opens them again.
        const auto quoted = [](const QString& text) {
            return QLatin1Char('\'') + QString(text).replace(u"'"_s, u"'\\''"_s) +
                   QLatin1Char('\'');
        };
        QProcess process;
        dieWithTest(process);
        process.setProcessEnvironment(environment());
        // -q leaves out script's own messages, -f flushes after each write, -e passes on the
        // tool's exit code and -c gives the command; the transcript goes to /dev/null. Both of the
        // tool's outputs go to one terminal, so all of it is read from run.out.
        process.start(u"script"_s, {u"-qfec"_s,
                                    quoted(QStringLiteral(KESTROVA_CLI)) + u" --ini "_s +
                                        quoted(m_ini) + u" dispatch 3"_s,
                                    u"/dev/null"_s});
        process.closeWriteChannel();
        const Run run = finish(process);
        QCOMPARE(run.code, 0);
        // \r goes back to the start of the line and \x1b[K clears it. The bar is complete at 16 of
        // 16: contacts that are given up unsent count as progress too.
        QVERIFY2(run.out.contains(u"\r\x1b[K[##############################] 16/16 (100%)"_s),
                 qPrintable(run.out));
        // The final message replaces the progress line, so no remains of the bar are left behind
        // it.
        QVERIFY(run.out.contains(u"\r\x1b[KDisparos efetuados com sucesso!"_s));
        // Each contact's log line, and the summary, starts on a cleared line.
        QCOMPARE(run.out.count(QRegularExpression(u"\x1b\\[K\\d\\d/\\d\\d/\\d{4} "_s)), 16 + 1);
        QCOMPARE(campaignStatus(3), u"E"_s);
    }

    void reportCountsAndCsv() {
        // Three links are added and one is changed. Contact 30 tests CSV quoting, 31 repeats a
        // number that already got the message, 32 has an impossible number, and contact 5 goes
        // from pending to C. Contacts 30 and 5 are the two counted as inactive.
        m_db->exec(QStringLiteral(
            "insert into whatsap_contatos (codigo, nome, telefone, ativo) values "
            "(30, 'Silva, \"Zé\"', '11 90000-0030', 'N');"
            "insert into whatsap_disparo_contatos values (3, 30, 'C', '2026-12-13', '18:05:09');"
            "update whatsap_disparo_contatos set enviado = 'C' where disparo = 2 and contato = 5;"
            "update whatsap_contatos set ativo = 'N' where codigo = 5;"
            // Paulo's number again, recorded later without a send; a number that cannot be a
            // WhatsApp number, given up unsent.
            "insert into whatsap_contatos (codigo, nome, telefone, ativo) values "
            "(31, 'Paulo de novo', '11 93000-0013', 'S'), (32, 'Fixo antigo', '0800 123 4567', "
            "'S');"
            "insert into whatsap_disparo_contatos values (3, 31, 'S', '2026-12-12', '09:00:00'), "
            "(3, 32, 'C', '2026-12-13', '18:06:00');"));
        Run run = cli({QStringLiteral("report"), QStringLiteral("3")});
        QCOMPARE(run.code, 0);
        // The parts add up to the 23 contacts: 3 sent (one of them a duplicate), 2 without
        // WhatsApp, 1 invalid, 15 pending and 2 outside the dispatch. Duplicates are a share of
        // the sent ones and must not be added again.
        QCOMPARE(run.out, QStringLiteral("Campanha 3 - Padaria Pão Quente\n"
                                         "Enviados:                         3\n"
                                         "  duplicados (já tinham recebido):1\n"
                                         "Sem WhatsApp:                     2\n"
                                         "Inválidos:                        1 (1 começa com 0)\n"
                                         "Com erro:                         0\n"
                                         "Em dúvida:                        0\n"
                                         "Pendentes:                        15\n"
                                         "Fora do disparo:                  2\n"
                                         "Contatos:                         23\n"
                                         "Resultado aguardando gravação:    0\n"
                                         "Contatos inativados:              2\n"));

        run = cli({QStringLiteral("report"), QStringLiteral("3"), QStringLiteral("--csv")});
        QCOMPARE(run.code, 0);
        // Rows end in \r\n, the last one too, which is why the split leaves an empty text at the
        // end.
        const QStringList rows = run.out.split(QStringLiteral("\r\n"));
        QCOMPARE(rows.size(), 1 + 23 + 1); // header, links, the empty text after the last break
        QCOMPARE(rows.first(), QStringLiteral("disparo,contato,nome,telefone,id_whatsap,enviado,"
                                              "data,hora,resultado"));
        // Rows are ordered by message and then contact, so message 2 with contact 1 comes first.
        // Fields without a value stay empty between their commas.
        QCOMPARE(rows.at(1), QStringLiteral("2,1,Ana Souza,(11) 93456-7890,,N,,,pendente"));
        // The phone is shown as it is stored and id_whatsap as it was sent to, so one column has
        // the punctuation and the other the bare digits.
        QVERIFY(rows.contains(QStringLiteral(
            "3,16,Paulo Mendes,(11) 93000-0013,11930000013,S,2026-12-11,10:00:00,enviado")));
        // The comma makes the quotes necessary, and the quotes within the name are doubled, so a
        // reader gets the name back unchanged.
        QVERIFY(rows.contains(QStringLiteral(
            "3,30,\"Silva, \"\"Zé\"\"\",11 90000-0030,,C,2026-12-13,18:05:09,sem WhatsApp")));
        // Contact 31 has the same number as contact 16, recorded a day later and without a number
        // sent to: it counts as S but got no message of its own.
        QVERIFY(rows.contains(
            QStringLiteral("3,31,Paulo de novo,11 93000-0013,,S,2026-12-12,09:00:00,duplicado")));
        // The database has C for this link as for one without WhatsApp; the outcome is told apart
        // by the number itself, which starts with 0.
        QVERIFY(rows.contains(QStringLiteral(
            "3,32,Fixo antigo,0800 123 4567,,C,2026-12-13,18:06:00,inválido: começa com 0")));
        QVERIFY(rows.last().isEmpty());

        // Another company's campaign is not there for this one.
        run = cli({QStringLiteral("report"), QStringLiteral("7")});
        QCOMPARE(run.code, 4);
        QCOMPARE(run.err, QStringLiteral("A campanha 7 não existe para esta empresa.\n"));
    }

    // What dispatch would send, before it does: the JSON's messages are the requests a
    // dispatch then makes, in order; the text shows the same; nothing is sent or recorded by
    // the preview itself.
    void previewShowsWhatDispatchSends() {
        // A minute between messages, and ten minutes after every fifth one. These are the figures
        // the estimated end is checked against below.
        m_db->exec(u"update cliente set disparos_tempo = 60, disparos_quebra = 5, "
                   u"disparos_tempo_quebra = 10 where codigo = 1"_s);
        const QString links = linkCounts(3);
        // Counts all requests, not only sends: the preview must not ask the gateway anything,
        // since it has to work from the database alone.
        const int before = m_online->requests().size();
        // This and the time taken after the run enclose the moment the tool took as its "now", so
        // the estimate can be checked without knowing that moment.
        const QDateTime started = QDateTime::currentDateTimeUtc();
        Run run = cli({u"preview"_s, u"3"_s, u"--contatos"_s, u"20"_s, u"--json"_s});
        const QDateTime finished = QDateTime::currentDateTimeUtc();
        QCOMPARE(run.code, 0);
        const QJsonObject preview = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // The campaign's counts under the keys of report --json.
        QCOMPARE(
            preview.keys(),
            (QStringList{u"a_enviar"_s, u"campanha"_s, u"contatos"_s, u"duplicados"_s, u"fixos"_s,
                         u"invalidos"_s, u"pendentes"_s, u"situacao"_s, u"termino_estimado"_s}));
        QCOMPARE(preview.value(u"situacao"_s).toObject().value(u"fora_do_disparo"_s),
                 QJsonValue(2));
        QCOMPARE(preview.value(u"campanha"_s), QJsonValue(3));
        // The 16 pending contacts split into 14 to send and 2 invalid. The landline is among the
        // 14, because only the gateway can say whether it has WhatsApp.
        QCOMPARE(preview.value(u"pendentes"_s), QJsonValue(16));
        // Gabriela's "011 ..." and Tiago's "12" are not sent; Eduarda's is a landline.
        QCOMPARE(preview.value(u"a_enviar"_s), QJsonValue(14));
        QCOMPARE(preview.value(u"duplicados"_s), QJsonValue(0));
        QCOMPARE(preview.value(u"fixos"_s), QJsonValue(1));
        const QJsonObject invalidos = preview.value(u"invalidos"_s).toObject();
        QCOMPARE(invalidos.value(u"total"_s), QJsonValue(2));
        QCOMPARE(invalidos.value(u"comeca_com_0"_s), QJsonValue(1));
        QCOMPARE(invalidos.value(u"curto_demais"_s), QJsonValue(1));
        // 14 sends a minute apart, a 10-minute pause after every 5: 34 minutes from now.
        const QString end = preview.value(u"termino_estimado"_s).toString();
        // The offset is required: a time without one would be read in the zone of whoever reads
        // it.
        QVERIFY2(QRegularExpression(u"T\\d\\d:\\d\\d:\\d\\d([+-]\\d\\d:\\d\\d|Z)$"_s)
                     .match(end)
                     .hasMatch(),
                 qPrintable(end));
        const QDateTime termino = QDateTime::fromString(end, Qt::ISODate);
        // 14 messages give 14 waits of a minute, the one after the last included, and the pauses
        // after the 5th and the 10th add 20: 34 minutes. The second of slack on each side is for
        // the fractions that the text leaves out.
        QVERIFY(termino >= started.addSecs(34 * 60 - 1));
        QVERIFY(termino <= finished.addSecs(34 * 60 + 1));
        QJsonArray contatos = preview.value(u"contatos"_s).toArray();
        // --contatos is an upper limit: 20 were asked for and the 16 that exist are given.
        QCOMPARE(contatos.size(), 16);
        QCOMPARE(contatos.at(0).toObject().keys(),
                 (QStringList{u"midia"_s, u"nome"_s, u"situacao"_s, u"telefone"_s, u"texto"_s,
                              u"tipo"_s}));
        QCOMPARE(m_online->requests().size(), before);
        QCOMPARE(linkCounts(3), links);

        // Without --contatos the text shows the first three messages, while the counts above them
        // still cover the whole campaign.
        run = cli({u"preview"_s, u"3"_s});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(u"Campanha 3 - Padaria Pão Quente\n"
                                    u"Situação:           2 enviados, 0 sem WhatsApp, 0 com "
                                    u"erro, 0 em dúvida, 16 pendentes, 2 fora do disparo\n"
                                    u"Contatos pendentes: 16\n"
                                    u"  a enviar:         14 (1 fixos)\n"
                                    u"  duplicados:       0\n"
                                    u"  inválidos:        2 (1 começa com 0, 1 curto demais)\n"
                                    u"Término estimado:   "_s),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(u"\nAs 3 primeiras mensagens, como sairão:\n"_s));
        // The text is shown as it will arrive, with the stored line-break marks already turned
        // into real breaks.
        QVERIFY(!run.out.contains(u"<br>"_s));
        QVERIFY(run.out.contains(
            u"   | *Panetone artesanal com 20% de desconto até o dia 24.Encomende já!*\n"_s));
        // The first three entries of the JSON must appear in the text under the same order, name
        // and number, so the two forms cannot drift apart. The greeting shows that the contact's
        // name has been filled in.
        for (int i = 0; i < 3; ++i) {
            const QJsonObject message = contatos.at(i).toObject();
            const QString nome = message.value(u"nome"_s).toString();
            QVERIFY(run.out.contains(u"\n%1. %2 - "_s.arg(i + 1).arg(nome)));
            QVERIFY(
                run.out.contains(u" -> para %1\n"_s.arg(message.value(u"telefone"_s).toString())));
            QVERIFY(run.out.contains(u"   | *Olá %1!*\n"_s.arg(nome)));
        }
        // The fourth contact must not appear, which shows that the default stops at three.
        QVERIFY(!run.out.contains(contatos.at(3).toObject().value(u"nome"_s).toString()));

        // The waits have served for the estimate; without them the dispatch runs through at once.
        m_db->exec(u"update cliente set disparos_tempo = 0, disparos_quebra = 0"_s);
        QCOMPARE(cli({u"dispatch"_s, u"3"_s}).code, 0);
        // Those the preview says are not sent are not.
        QJsonArray toSend;
        // An empty `situacao` marks a message that will go out. The others carry the reason why
        // not and no number to send to, so they are taken out before the comparison.
        for (const QJsonValue& message : contatos)
            if (message.toObject().value(u"situacao"_s).toString().isEmpty())
                toSend.append(message);
            else
                QVERIFY(message.toObject().value(u"telefone"_s).toString().isEmpty());
        contatos = toSend;
        // `before` was taken ahead of the preview, which added no request, so what follows it in
        // the log belongs to this dispatch alone.
        const QList<QJsonObject> sent = simlog::sendBodies(m_online->requests().mid(before));
        QCOMPARE(sent.size(), contatos.size());
        for (int i = 0; i < sent.size(); ++i) {
            const QJsonObject message = contatos.at(i).toObject();
            // Same position, same number, same text: the comparison is by index, so it proves the
            // order as well.
            QCOMPARE(sent.at(i).value(u"para"_s), message.value(u"telefone"_s));
            QCOMPARE(sent.at(i).value(u"texto"_s), message.value(u"texto"_s));
            // Compared as texts, so that a message without media matches whether the key is null,
            // empty or absent on either side.
            QCOMPARE(sent.at(i).value(u"midia"_s).toString(), message.value(u"midia"_s).toString());
        }
    }

    // Refused as report refuses: another company's campaign; and, like dispatch, a campaign
    // with pending contacts but no active message. The sending options count in the estimate.
    void previewRefusalsAndSendingOptions() {
        const int sendsBefore = sends(*m_online);
        // The wording is the same as for report, and the code is 4 as for a campaign that does not
        // exist.
        Run run = cli({u"preview"_s, u"7"_s});
        QCOMPARE(run.code, 4);
        QCOMPARE(run.err, u"A campanha 7 não existe para esta empresa.\n"_s);
        // Campaign 4 has two contacts not yet sent to, but its message is not active. A preview
        // full of messages that no dispatch would send would mislead, so it is refused, with
        // nothing on standard output even in JSON.
        run = cli({u"preview"_s, u"4"_s, u"--json"_s});
        QCOMPARE(run.code, 4);
        QCOMPARE(run.err, u"A campanha 4 não tem mensagem ativa para enviar.\n"_s);
        QVERIFY(run.out.isEmpty());

        // 14 sends, 4 a day: the last goes out three days on.
        const QDateTime started = QDateTime::currentDateTimeUtc();
        run = cli(
            {u"preview"_s, u"3"_s, u"--limite-diario"_s, u"4"_s, u"--contatos=0"_s, u"--json"_s});
        QCOMPARE(run.code, 0);
        const QJsonObject preview = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // With 0 contacts the list is empty but present, and the estimate is still made for the
        // whole campaign.
        QCOMPARE(preview.value(u"contatos"_s), QJsonValue(QJsonArray()));
        const QDateTime termino =
            QDateTime::fromString(preview.value(u"termino_estimado"_s).toString(), Qt::ISODate);
        // Four a day makes 4, 4, 4 and 2, so the last goes out on the fourth day. Sending starts
        // again at midnight, so the distance depends on the hour: a little over two days for a
        // start late in the evening, nearly three for one just after midnight.
        QVERIFY(termino > started.addDays(2));
        QVERIFY(termino < started.addDays(4));

        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'S' where disparo in (2, 3)"_s);
        // With no contact left to send to there is no end to estimate, so the value is null and
        // the command still succeeds.
        run = cli({u"preview"_s, u"3"_s, u"--json"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value(u"termino_estimado"_s),
                 QJsonValue(QJsonValue::Null));
        QCOMPARE(sends(*m_online), sendsBefore);
    }

    // For a spreadsheet in Portuguese: semicolons, a byte-order mark, and no cell a formula.
    // As JSON: the counts of the plain report.
    void reportForASpreadsheetAndAsJson() {
        // Names that begin with =, @ and - are what a spreadsheet would take for a formula, and
        // the fourth has the separator itself in it. One phone begins with + to show that numbers
        // are treated differently.
        m_db->exec(QStringLiteral(
            "insert into whatsap_contatos (codigo, nome, telefone, ativo) values "
            "(31, '=HYPERLINK(\"http://x.example\";\"abrir\")', '11 90000-0031', 'S'),"
            "(32, '@SOMA(A1)', '+55 11 9000-0032', 'S'), (33, '-2+3', '11 90000-0033', 'S'),"
            "(34, 'Souza; Ana', '11 90000-0034', 'S');"
            "insert into whatsap_disparo_contatos (disparo, contato, enviado) values (3, 31, 'N'),"
            "(3, 32, 'N'), (3, 33, 'N'), (3, 34, 'N');"));
        QProcess process;
        // Started by hand and not through cli(), because the byte-order mark has to be looked for
        // in the raw bytes: decoding may remove it.
        startCli(process, {u"report"_s, u"3"_s, u"--csv"_s, u"--planilha"_s});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray bytes = process.readAllStandardOutput();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        Run run;
        run.out = QString::fromUtf8(bytes);
        // Whether the mark survives the decoding is left open, so it is removed only if it is
        // there. It would otherwise stick to the first header.
        if (run.out.startsWith(QChar(0xFEFF)))
            run.out.remove(0, 1);
        const QStringList rows = run.out.split(u"\r\n"_s);
        // For a person: headers and outcomes in words, dates as dd/mm/aaaa.
        QCOMPARE(rows.first(),
                 u"Mensagem;Contato;Nome;Telefone;Número enviado;Situação;Data;Hora"_s);
        QCOMPARE(rows.at(1), u"2;1;Ana Souza;(11) 93456-7890;;pendente;;"_s);
        // The apostrophe in front makes the cell a text. The semicolon and the quotes in the name
        // still need the usual CSV quoting, and the apostrophe goes inside it.
        QVERIFY(rows.contains(u"3;31;\"'=HYPERLINK(\"\"http://x.example\"\";\"\"abrir\"\")\";11 "
                              u"90000-0031;;pendente;;"_s));
        // The name gets the apostrophe, the phone does not: +55 and the digits must stay usable as
        // a number to call.
        QVERIFY(rows.contains(u"3;32;'@SOMA(A1);'+55 11 9000-0032;;pendente;;"_s));
        QVERIFY(rows.contains(u"3;33;'-2+3;11 90000-0033;;pendente;;"_s));
        QVERIFY(rows.contains(u"3;34;\"Souza; Ana\";11 90000-0034;;pendente;;"_s));
        // The header does not match, since its word stands after "Número" and not between two
        // semicolons. The check that the list is not empty keeps the loop from passing with
        // nothing to look at.
        const QStringList sent = rows.filter(QRegularExpression(u";enviado;"_s));
        QVERIFY(!sent.isEmpty());
        for (const QString& row : sent)
            QVERIFY2(QRegularExpression(u";enviado;\\d\\d/\\d\\d/\\d{4};\\d\\d:\\d\\d:\\d\\d$"_s)
                         .match(row)
                         .hasMatch(),
                     qPrintable(row));

        // Plain CSV stays as it was: commas, no mark, the cells as they are.
        run = cli({u"report"_s, u"3"_s, u"--csv"_s});
        QVERIFY(run.out.startsWith(u"disparo,contato,"_s));
        // Here the cell is left as stored and the state is the database's letter N: this form is
        // meant for programs, which must get the data unchanged.
        QVERIFY(run.out.contains(u"\r\n3,32,@SOMA(A1),+55 11 9000-0032,,N,,,pendente\r\n"_s));

        run = cli({u"report"_s, u"3"_s, u"--json"_s});
        QCOMPARE(run.code, 0);
        const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // Every outcome's count, adding up to the campaign's contacts.
        QCOMPARE(report.keys(),
                 (QStringList{u"aguardando"_s, u"aguardando_gravacao"_s, u"campanha"_s,
                              u"com_erro"_s, u"contatos"_s, u"duplicados"_s, u"duvidosos"_s,
                              u"em_duvida"_s, u"empresa"_s, u"enviados"_s, u"fora_do_disparo"_s,
                              u"inativados"_s, u"invalidos"_s, u"pendentes"_s, u"sem_whatsapp"_s}));
        QCOMPARE(report.value(u"campanha"_s), QJsonValue(3));
        QCOMPARE(report.value(u"empresa"_s), QJsonValue(u"Padaria Pão Quente"_s));
        QCOMPARE(report.value(u"enviados"_s), QJsonValue(2));
        qint64 sum = 0;
        // `invalidos` is missing from this list because it is an object with its own breakdown,
        // and its total is added below. `duplicados` is left out since those contacts are already
        // within `enviados`.
        for (const char* key :
             {"enviados", "sem_whatsapp", "com_erro", "em_duvida", "pendentes", "fora_do_disparo"})
            sum += report.value(QLatin1String(key)).toInteger();
        sum += report.value(u"invalidos"_s).toObject().value(u"total"_s).toInteger();
        // With the four contacts added above: 2 sent, 20 pending and 2 outside the dispatch make
        // 24.
        QCOMPARE(report.value(u"contatos"_s).toInteger(), sum);
        QCOMPARE(report.value(u"duvidosos"_s), QJsonValue(QJsonArray()));

        // The spreadsheet form is a variant of the CSV, so without --csv it is a usage error and
        // is not silently ignored.
        run = cli({u"report"_s, u"3"_s, u"--planilha"_s});
        QCOMPARE(run.code, 2);
        QVERIFY(run.err.contains(u"--planilha só vale com --csv"_s));
    }

    // Line breaks and escape sequences stored in the database never reach the terminal raw.
    void databaseTextIsShownSafely() {
        // The values hold what a terminal would obey: escape (27), bell (7), carriage return (13)
        // and line feed (10). The bytes C2 9B are U+009B, a single character that some terminals
        // take for escape and bracket together.
        m_db->exec(QStringLiteral(
            "update whatsap_contatos set nome = concat('Ana', char(27), ']0;janela', char(7), "
            "char(10), 'Souza', char(27), '[2J') where codigo = 1;"
            "update cliente set fantasia = concat('Padaria', char(13), char(27), '[31m') where "
            "codigo = 1;"
            "update whatsap_disparo set titulo = concat('T', char(27), 'x', _utf8mb4 "
            "x'C29B') where codigo = 4;"));
        // Looks for control characters in both outputs, including the range U+0080 to U+009F, with
        // only the line feed allowed. It does not fit the CSV form, whose rows end in a carriage
        // return as well.
        const auto raw = [](const Run& run) {
            for (const QChar c : run.out + run.err)
                if (c.category() == QChar::Other_Control && c != u'\n')
                    return true;
            return false;
        };
        Run run = cli({u"report"_s, u"3"_s});
        QCOMPARE(run.code, 0);
        QVERIFY2(!raw(run), qPrintable(run.out));
        // The carriage return and the escape become one blank each, hence the two blanks. What is
        // left of the sequence is harmless text.
        QVERIFY(run.out.startsWith(u"Campanha 3 - Padaria  [31m\n"_s));

        run = cli({u"report"_s, u"3"_s, u"--csv"_s});
        // In CSV the line feed stays, within quotes, because it is part of the data; the other
        // control characters become blanks.
        QVERIFY(run.out.contains(u"2,1,\"Ana ]0;janela \nSouza [2J\","_s));
        QVERIFY(!run.out.contains(QChar(27)));

        run = cli({u"campaigns"_s, u"--json"_s});
        QCOMPARE(run.code, 0);
        // JSON itself allows U+009B to stand unescaped, so this asks for more than valid JSON: the
        // output may also be read on a terminal.
        QVERIFY2(!raw(run), qPrintable(run.out));
        // Once parsed, the title is exactly what the database holds: it is escaped for the way and
        // nothing is lost, unlike in the text forms.
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8())
                     .array()
                     .at(0)
                     .toObject()
                     .value(u"titulo"_s)
                     .toString(),
                 u"T\x1bx\u009b"_s);

        run = cli({u"dispatch"_s, u"3"_s});
        QCOMPARE(run.code, 0);
        QVERIFY2(!raw(run), qPrintable(run.out));
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        // In the log the line feed in a name must become a blank too. Otherwise a name could add a
        // line that looks like an entry of its own, and there would be more than these 18.
        QVERIFY2(lines.size() == 1 + 16 + 1, qPrintable(run.out)); // and the summary
        QVERIFY(!lines.filter(u" - Ana ]0;janela  Souza [2J[(11) 93456-7890]: "_s).isEmpty());
    }

    // A full disk or a closed pipe on standard output is an error (exit 1) with a message on
    // standard error, not a success nor a death by SIGPIPE.
    void writeErrorsAreErrors() {
        QProcess process;
        // Writing to /dev/full always fails as on a full disk. The redirection has to be set
        // before the process starts.
        process.setStandardOutputFile(u"/dev/full"_s);
        startCli(process, {u"report"_s, u"3"_s, u"--csv"_s});
        Run run = finish(process);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"Não foi possível escrever na saída padrão (disco cheio)"_s),
                 qPrintable(run.err));

        // A dispatch whose reader goes away after two lines: the contact in hand is recorded,
        // the run pauses, and every send it made is in the database.
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1 where codigo = 1"));
        // One second between contacts keeps the run going long enough to meet the closed pipe well
        // before its last contact.
        const int before = sends(*m_online);
        // An empty name takes back the redirection to /dev/full, since the same QProcess object is
        // used again.
        process.setStandardOutputFile(QString());
        process.setProcessEnvironment(environment());
        // head leaves after two lines and so closes the pipe. PIPESTATUS[0] is the exit code of
        // the tool and not of head, and a death by SIGPIPE would show there as 141. The second
        // "bash" is only $0; the arguments after it become "$@", so paths need no quoting.
        process.start(u"bash"_s,
                      {u"-c"_s, u"\"$@\" | head -n 2 > /dev/null; exit ${PIPESTATUS[0]}"_s,
                       u"bash"_s, QStringLiteral(KESTROVA_CLI), u"--ini"_s, m_ini, u"dispatch"_s,
                       u"3"_s});
        process.closeWriteChannel();
        run = finish(process);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"Não foi possível escrever na saída padrão (pipe fechado)"_s),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(u"O disparo foi pausado"_s), qPrintable(run.err));
        const int sent = sends(*m_online) - before;
        // At least one message went out and the campaign was not finished, so the closed pipe was
        // noticed in the middle of the run.
        QVERIFY2(sent >= 1 && sent < 16, qPrintable(QString::number(sent)));
        // Campaign 3 starts with 2 sent; each send made is recorded.
        const QString counts = linkCounts(3);
        const int recorded = m_db->rows(u"select count(*) from whatsap_disparo_contatos dc join "
                                        u"whatsap_disparo d on d.codigo = dc.disparo where "
                                        u"d.campanha = 3 and dc.enviado <> 'N'"_s)
                                 .toInt();
        // Sent messages that are not recorded would go out again with the next dispatch. With one
        // send, for example, 3 links must differ from N.
        QCOMPARE(recorded, 2 + sent);
        QCOMPARE(campaignStatus(3), u"A"_s);
        QVERIFY(!counts.isEmpty());
    }

    // --quiet: nothing but the outcome; and off a terminal no escape codes at all.
    void quietDispatch() {
        // The expected text is anchored at both ends, so any further line on standard error would
        // fail. The 16 contacts appear as 13 sent, 1 without WhatsApp and 2 invalid, and the
        // campaign's 15 are those 13 and the 2 the demo already had.
        const Run run = cli({u"--quiet"_s, u"dispatch"_s, u"3"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QString());
        // The outcome: the run's summary and the notification's first line.
        QVERIFY2(QRegularExpression(
                     u"^[^\\n]+ - Resumo: neste disparo 13 enviados, 1 sem WhatsApp, 2 "
                     u"inválidos, 0 com erro, 0 em dúvida, 0 pendentes; na campanha 15 "
                     u"enviados, 1 sem WhatsApp, 2 inválidos, 0 com erro, 0 em dúvida, 0 "
                     u"pendentes, 2 fora do disparo\\nDisparos efetuados com sucesso!\\n$"_s)
                     .match(run.err)
                     .hasMatch(),
                 qPrintable(run.err));
        QCOMPARE(campaignStatus(3), u"E"_s);
    }

    // Ended with a contact left pending (the gateway's 503 for Ana): the summary once.
    void quietDispatchEndingWithPending() {
        // Its own simulator, because the reply for a number is set when it starts: the option
        // gives the number, the HTTP status and the body. The body is HTML, as a busy proxy would
        // send it, and not the gateway's JSON.
        SimProcess busy({u"--connected"_s, ConnectedCnpj, u"--no-whatsapp"_s, NoWhatsApp,
                         u"--send-reply"_s, u"1134567890@503=<html>ocupado</html>"_s});
        QVERIFY2(busy.start(), qPrintable(busy.errorString()));
        writeIni({{u"GATEWAY_URL"_s, busy.url()}});
        const Run run = cli({u"--quiet"_s, u"dispatch"_s, u"3"_s});
        // Code 7 tells a job that the run came to its end but contacts are left. A 503 is no
        // verdict on the number, so the contact stays pending and the campaign stays at A for
        // another dispatch.
        QCOMPARE(run.code, 7);
        QCOMPARE(run.out, QString());
        // Quiet, the summary goes to standard error too.
        QVERIFY2(
            QRegularExpression(
                u"^[^\\n]+ - Resumo: neste disparo 12 enviados, 1 sem WhatsApp, 2 inválidos, 0 "
                u"com erro, 0 em dúvida, 1 pendentes; na campanha 14 enviados, 1 sem "
                u"WhatsApp, 2 inválidos, 0 com erro, 0 em dúvida, 1 pendentes, 2 fora do "
                u"disparo\\n"
                u"Disparo terminado com pendências: 12 enviados, 1 sem WhatsApp, 2 inválidos, "
                u"0 com erro, 0 em dúvida, 1 pendentes\\. A campanha não foi encerrada\\.\\n$"_s)
                .match(run.err)
                .hasMatch(),
            qPrintable(run.err));
        QCOMPARE(campaignStatus(3), u"A"_s);
    }

    // The company's number logs out mid-run: the run asks the gateway after three refused
    // sends, pauses at once and says what to do; exit 7, the rest pending.
    void dispatchPausesWhenTheNumberLogsOut() {
        // Accepts two messages and then logs the number out. Without the check during the run, the
        // contacts that follow would all be spent on refusals.
        SimProcess dropping({u"--connected"_s, ConnectedCnpj, u"--disconnect-after"_s, u"2"_s});
        QVERIFY2(dropping.start(), qPrintable(dropping.errorString()));
        writeIni({{u"GATEWAY_URL"_s, dropping.url()}});
        const Run run = cli({u"dispatch"_s, u"3"_s});
        QCOMPARE(run.code, 7);
        QVERIFY2(run.err.contains(u"O número da empresa não está mais conectado ao WhatsApp. "
                                  u"Conecte-o de novo com \"Iniciar serviço\""_s),
                 qPrintable(run.err));
        // Two accepted and three refused: after the third refusal in a row the tool asks for the
        // state of the connection and stops.
        QCOMPARE(sends(dropping), 5);
        // Three refused sends and Gabriela's number, given up unsent among them.
        QCOMPARE(linkCounts(3), u"C|4\nN|12\nS|4"_s);
        // Still active, so the contacts not yet tried can be sent to once the number is connected
        // again.
        QCOMPARE(campaignStatus(3), u"A"_s);
    }

    // A terminal that takes no escape codes (TERM=dumb) gets the progress line redrawn with
    // carriage returns only.
    void dumbTerminalGetsNoEscapes() {
        // script passes its environment on, so the tool finds a terminal that claims no abilities.
        QProcessEnvironment env = environment();
        env.insert(u"TERM"_s, u"dumb"_s);
        QProcess process;
        process.setProcessEnvironment(env);
        // A real pseudo-terminal is needed here: off a terminal there would be no progress line at
        // all, and the absence of escape codes would prove nothing.
        process.start(u"script"_s, {u"-qfec"_s,
                                    u"'"_s + QStringLiteral(KESTROVA_CLI) + u"' --ini '"_s + m_ini +
                                        u"' dispatch 3"_s,
                                    u"/dev/null"_s});
        process.closeWriteChannel();
        const Run run = finish(process);
        QCOMPARE(run.code, 0);
        QVERIFY2(!run.out.contains(QChar(27)), qPrintable(run.out));
        // The same bar as on a full terminal, with \r alone and without the sequence that clears
        // the line.
        QVERIFY2(run.out.contains(u"\r[##############################] 16/16 (100%)"_s),
                 qPrintable(run.out));
        QCOMPARE(campaignStatus(3), u"E"_s);
    }

    // On a terminal the time left counts the batch pauses still ahead, and the wait after
    // the last contact says the run is ending.
    void dispatchProgressIsHonest() {
        // Runs a shell command on a pseudo-terminal and returns all it showed, both outputs
        // together, in run.out.
        const auto onTerminal = [this](const QString& command) {
            QProcess process;
            process.setProcessEnvironment(environment());
            process.start(u"script"_s, {u"-qfec"_s, command, u"/dev/null"_s});
            process.closeWriteChannel();
            return finish(process);
        };
        // Hides the method of the same name: within this test `cli` is the quoted start of a shell
        // command, to which each run adds its own words.
        const QString cli = u"'"_s + QStringLiteral(KESTROVA_CLI) + u"' --ini '"_s + m_ini + u"'"_s;
        // A second between contacts and a minute after every five: after the first contact
        // 15 remain: some 15 s of sending and waiting, and three pauses (after 5, 10 and 15)
        // that the estimate must not leave out.
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1, disparos_quebra = 5, "
                                  "disparos_tempo_quebra = 1 where codigo = 1"));
        // timeout sends SIGINT after six seconds, as Ctrl+C would, because the pauses of a minute
        // would make the whole run too long. --foreground leaves the tool its access to the
        // terminal.
        Run run = onTerminal(u"timeout --foreground -s INT 6 "_s + cli + u" dispatch 3"_s);
        // Three pauses of a minute and some 15 seconds give about 0:03:15. An estimate without the
        // pauses would begin with 0:00 and not match.
        QVERIFY2(
            run.out.contains(QRegularExpression(u"1/16 \\(6%\\) - faltam cerca de 0:0[3-9]:"_s)),
            qPrintable(run.out));
        // The interrupted run leaves the campaign open, so the second one has contacts to work on.
        QCOMPARE(campaignStatus(3), u"A"_s);

        // The last contact a number to send to, so that the run waits after it.
        m_db->exec(QStringLiteral("update cliente set disparos_quebra = 0 where codigo = 1; "
                                  "update whatsap_contatos set telefone = '(12) 99999-0020' "
                                  "where codigo = 20"));
        // The pauses are gone but the second between contacts is left, since the wait after the
        // last contact is what this run is about.
        run = onTerminal(cli + u" dispatch 3"_s);
        QCOMPARE(run.code, 0);
        // The contacts the first run left: n of n, waiting after the last.
        QVERIFY2(run.out.contains(
                     QRegularExpression(u"(\\d+)/\\1 \\(100%\\) - finalizando o disparo em 1 s"_s)),
                 qPrintable(run.out));
        // After the last contact there is no next message, so the line must not announce one while
        // it waits.
        QVERIFY(!run.out.contains(QRegularExpression(u"(\\d+)/\\1 \\(100%\\) - próximo envio"_s)));
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The generated file is included
// after it because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
