#include "CliSession.h"

#include "CliExit.h"
#include "Console.h"
#include "storage/ErpIniSecrets.h"
#include "storage/IniKeys.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A protected value that this user cannot open reads as empty, as in the program. A job
// running as another user than the one who saved the settings, or with a key that went
// missing or is unsafe, then fails further on (login, database, gateway), so the tool says
// why first.
void warnAboutUnopenedSecrets(const ErpIni& ini, const QStringList& keys) {
    for (const QString& message : erpsecrets::unopened(ini, keys))
        console::errLine(QStringLiteral("Aviso: ") + message);
}

// A file without the section (another program's file, a typing error in its name) reads as
// all defaults, and every later failure would look like a server problem.
void warnAboutMissingSection(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    static const QRegularExpression section(QStringLiteral("^[ \\t]*\\[[ \\t]*TORMEZA[ \\t]*\\]"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    if (!section.match(QString::fromUtf8(file.read(1024 * 1024))).hasMatch())
        console::errLine(QStringLiteral("Aviso: o arquivo de configuração %1 não tem a seção "
                                        "[TORMEZA]; valem os padrões de todas as chaves.")
                             .arg(QFileInfo(path).absoluteFilePath()));
}

} // namespace

IniLocation iniLocation(const CliArguments& arguments) {
    if (!arguments.iniPath.isEmpty()) {
        if (!QFileInfo::exists(arguments.iniPath))
            throw CliExit(exitcode::Error,
                          QStringLiteral("O arquivo de configuração \"%1\" não existe. Confira o "
                                         "caminho dado em --ini.")
                              .arg(arguments.iniPath));
        return IniLocation::at(arguments.iniPath);
    }
    return IniLocation::forThisProgram();
}

CliSession::CliSession(const CliArguments& arguments) : m_arguments(arguments) {
    // Standard input may hold anything (a pipe into a scheduled job, a here-document), so it
    // is read as a password only when asked to; else the user types it on the terminal.
    if (arguments.hasUser && !arguments.passwordStdin && !console::stdinIsTerminal())
        throw UsageError(QStringLiteral("a senha de %1 só é lida da entrada padrão com "
                                        "--password-stdin, e não há um terminal para "
                                        "perguntá-la: use --user %1 --password-stdin")
                             .arg(arguments.user));
    const IniLocation location = iniLocation(arguments);
    // Like the program: without any ERP.INI every setting has its default; the tool says
    // so, since a scheduled job has nobody to notice it otherwise.
    if (!location.found)
        console::errLine(
            QStringLiteral("Aviso: nenhum arquivo de configuração ERP.INI foi encontrado "
                           "(procurado em %1); valem os padrões (HOST %2, PORT %3, DATABASE "
                           "%4, sem gateway). Crie um deles ou indique outro com --ini "
                           "ARQUIVO.")
                .arg(IniLocation::searchOrder(QCoreApplication::applicationDirPath())
                         .join(QStringLiteral(", ")),
                     inikey::DefaultHost, inikey::DefaultPort, inikey::DefaultDatabase));
    m_protector = makeUserProtector();
    QString settingsError;
    m_dao = std::make_unique<TBotDAO>(location, *m_protector, [&settingsError](const QString& m) {
        if (settingsError.isEmpty())
            settingsError = m;
    });
    if (!settingsError.isEmpty())
        throw CliExit(exitcode::Error, settingsError);
    m_dao->con.setClearLinkNotice(
        [](const QString& warning) { console::errLine(QStringLiteral("Aviso: ") + warning); });
    warnAboutMissingSection(location.readPath);
    if (const QString warning = erpsecrets::untrustedWarning(location.readPath); !warning.isEmpty())
        console::errLine(QStringLiteral("Aviso: ") + warning);
    QStringList secrets{inikey::Password, inikey::GatewayToken};
    if (!arguments.hasUser)
        secrets << inikey::PasswordLogin;
    warnAboutUnopenedSecrets(m_dao->ini(), secrets);
    if (const QString warning = erpsecrets::exposedWarning(m_dao->ini(), secrets);
        !warning.isEmpty())
        console::errLine(QStringLiteral("Aviso: ") + warning);
    m_gateway = std::make_unique<GatewayClient>(m_dao->ini());
}

CliSession::~CliSession() = default;

void CliSession::login() {
    QString user;
    QString password;
    if (m_arguments.hasUser) {
        // With --password-stdin the first line of standard input; without it, the constructor
        // has made sure there is a terminal to type it on. Either way it is asked for on a
        // terminal, without echo.
        user = m_arguments.user;
        password = console::readSecretLine(QStringLiteral("Senha de %1: ").arg(user));
    } else {
        user = m_dao->ini().read(inikey::Login);
        password = m_dao->ini().readPassword(inikey::PasswordLogin);
        if (user.isEmpty())
            throw CliExit(exitcode::Error,
                          QStringLiteral("Nenhum login lembrado em %1 (chave LOGIN): entre uma "
                                         "vez pela janela do programa (Menu → Configuração), que "
                                         "lembra o login, ou use --user NOME --password-stdin.")
                              .arg(m_dao->ini().path()));
    }
    if (!m_dao->Login(user, password))
        throw CliExit(exitcode::Error, QStringLiteral("Login ou senha inválidos."));
}
