#include "CliSession.h"

#include "CliExit.h"
#include "Console.h"
#include "storage/IniKeys.h"

#include <QFileInfo>

namespace {

// A protected value that this user cannot open reads as empty, as in the program. A job
// running as another user than the one who saved the settings then fails further on (login,
// database, gateway), so the tool says why first.
void warnAboutForeignSecrets(const ErpIni& ini, const QStringList& keys) {
    for (const QString& key : keys) {
        if (ini.read(key).startsWith(ErpIni::ProtectedMarker) && ini.readPassword(key).isEmpty())
            console::errLine(QStringLiteral("Aviso: %1 no %2 foi protegido por outro usuário ou "
                                            "outro computador e vale vazio aqui.")
                                 .arg(key, ini.path()));
    }
}

} // namespace

CliSession::CliSession(const CliArguments& arguments) : m_arguments(arguments) {
    QString iniPath = arguments.iniPath;
    if (iniPath.isEmpty()) {
        // Like the program: a missing ERP.INI beside it means every setting has its default.
        iniPath = ErpIni::defaultPath();
    } else if (!QFileInfo(iniPath).isFile()) {
        throw CliExit(exitcode::Error,
                      QStringLiteral("O arquivo de configuração \"%1\" não existe.").arg(iniPath));
    }
    m_protector = makeSodiumProtector(defaultKeyFolder());
    QString settingsError;
    m_dao = std::make_unique<TBotDAO>(iniPath, *m_protector,
                                      [&settingsError](const QString& m) { settingsError = m; });
    if (!settingsError.isEmpty())
        throw CliExit(exitcode::Error, settingsError);
    QStringList secrets{inikey::Password, inikey::GatewayToken};
    if (!arguments.hasUser)
        secrets << inikey::PasswordLogin;
    warnAboutForeignSecrets(m_dao->ini(), secrets);
    m_gateway = std::make_unique<GatewayClient>(m_dao->ini());
}

CliSession::~CliSession() = default;

void CliSession::login() {
    QString usuario;
    QString senha;
    if (m_arguments.hasUser) {
        usuario = m_arguments.user;
        senha = console::readSecretLine(QStringLiteral("Senha de %1: ").arg(usuario));
    } else {
        usuario = m_dao->ini().read(inikey::Login);
        senha = m_dao->ini().readPassword(inikey::PasswordLogin);
        if (usuario.isEmpty())
            throw CliExit(exitcode::Error,
                          QStringLiteral("Nenhum login lembrado em %1: use --user NOME "
                                         "--password-stdin.")
                              .arg(m_dao->ini().path()));
    }
    if (!m_dao->Login(usuario, senha))
        throw CliExit(exitcode::Error, QStringLiteral("Login ou senha inválidos."));
}
