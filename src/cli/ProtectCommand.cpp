// protect: the secrets of ERP.INI rewritten as values protected for the user who runs it.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "platform/PrivateFiles.h"
#include "storage/ErpIni.h"
#include "storage/ErpIniSecrets.h"
#include "storage/IniKeys.h"
#include "storage/IniLocation.h"
#include "storage/SecretProtector.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const char* const Help = R"(Uso: kestrova-cli [opções] protect

Protege as senhas e o token guardados em claro no ERP.INI em uso (o mesmo dos outros
comandos, ou o de --ini): PASSWORD, PASSWORDLOGIN e GATEWAY_TOKEN passam a ser valores
protegidos (marca KSB2:) para o usuário que roda o comando, cada um preso ao nome da
sua chave, com a chave de proteção desse usuário: no chaveiro da sessão (Secret
Service: GNOME Keyring, KWallet) quando a sessão tem um aberto, senão em
$XDG_CONFIG_HOME/kestrova/secret.key (criada se faltar). Diz que chaves protegeu e
para qual usuário; valores já protegidos ficam como estão (os da forma antiga, KSB1:,
são protegidos de novo na forma atual), chaves vazias são puladas.
As outras linhas do arquivo ficam como estão, byte a byte; o arquivo é gravado de uma
vez, com permissão 600 (só o dono lê e grava).

Só esse usuário, neste computador, consegue abrir os valores protegidos: rode o
comando como o usuário que roda o Kestrova (num serviço do systemd, o de User=).

O ERP.INI do sistema (/etc/kestrova/ERP.INI), lido por todos os usuários, não é
alterado: copie-o para o ERP.INI do usuário ($XDG_CONFIG_HOME/kestrova/ERP.INI) e
proteja esse.

Saída: 0 quando protegeu ou não havia o que proteger, 2 quando o arquivo é o do
sistema (nada é alterado), 1 em caso de erro (arquivo ou chave com problema: a
mensagem diz qual e o que fazer).
)";

// Protected values open only for the user who protected them, so the file every user reads
// is left alone and the user's own file is suggested.
QString systemFileRefusal(const QString& path) {
    return u"Nada foi alterado: %1 é o ERP.INI do sistema, lido por todos os usuários deste "
           "computador, e um valor protegido só pode ser aberto pelo usuário que o protegeu. "
           "Proteja as senhas no ERP.INI próprio de cada usuário que roda o Kestrova "
           "($XDG_CONFIG_HOME/kestrova/ERP.INI; para %2, %3): como esse usuário, copie o "
           "arquivo para lá e rode \"kestrova-cli protect\" nele; depois, apague as senhas de "
           "%1."_s.arg(path, userName(), IniLocation::userPath());
}

} // namespace

int runProtect(const CliArguments& arguments) {
    const IniLocation location = iniLocation(arguments);
    const QString path = QFileInfo(location.readPath).absoluteFilePath();
    if (!location.found)
        throw CliExit(
            exitcode::Error,
            u"Nenhum arquivo de configuração ERP.INI foi encontrado (procurado em %1): "
            "não há senhas a proteger. Indique o arquivo com --ini ARQUIVO."_s.arg(
                IniLocation::searchOrder(QCoreApplication::applicationDirPath()).join(u", "_s)));
    if (const QString problem = ErpIni::fileProblem(path); !problem.isEmpty())
        throw CliExit(exitcode::Error, problem);
    if (location.readPath != location.writePath || erpsecrets::isSystemFile(path))
        throw CliExit(exitcode::Usage, systemFileRefusal(path));
    // Before anything changes: the chmod below would follow a link to its target.
    if (const QString why = erpsecrets::untrusted(location.readPath); !why.isEmpty())
        throw CliExit(exitcode::Error,
                      u"Nada foi alterado: %1 %2. Ponha no lugar dele um arquivo comum só do "
                      "seu usuário (chmod 600), confira o conteúdo e rode \"kestrova-cli "
                      "protect\" de novo."_s.arg(path, why));

    const auto protector = makeUserProtector();
    ErpIni ini(location, *protector);
    QList<std::pair<QString, QString>> protectedValues; // sealed before anything changes
    QStringList report;
    for (const QString& key : inikey::SecretKeys) {
        const ErpIni::Secret secret = ini.readSecret(key);
        if (secret.isProtected && secret.older && secret.opened) {
            // The older form is bound to no key name: written again in the current one.
            protectedValues.append({key, ini.sealed(key, secret.value)});
            report << u"%1: já estava protegida, na forma antiga; protegida de novo na forma "
                      "atual."_s.arg(key);
        } else if (secret.isProtected) {
            report << u"%1: já estava protegida; ficou como estava."_s.arg(key);
        } else if (secret.value.isEmpty()) {
            report << u"%1: vazia ou ausente; nada a proteger."_s.arg(key);
        } else {
            protectedValues.append({key, ini.sealed(key, secret.value)});
            report << u"%1: protegida."_s.arg(key);
        }
    }
    if (!protectedValues.isEmpty()) {
        // Private before the write too, so that the new file takes the mode at once (the write
        // keeps the mode of the file it replaces).
        (void)privatefiles::restrict(path);
        ini.write(protectedValues);
        if (const QString why = privatefiles::restrict(path); !why.isEmpty())
            throw CliExit(exitcode::Error,
                          u"As senhas de %1 foram protegidas, mas não foi possível restringir o "
                          "acesso ao arquivo (%2). Faça-o você: chmod 600 \"%1\""_s.arg(path, why));
    }

    for (const QString& line : std::as_const(report))
        console::outLine(line);
    if (protectedValues.isEmpty())
        console::outLine(u"Nada a proteger; %1 não foi alterado."_s.arg(path));
    else
        console::outLine(u"Os valores foram protegidos para o usuário %1 deste computador (chave: "
                         "%2): só ele consegue abri-los. %3 foi gravado com permissão 600."_s.arg(
                             userName(), protector->keyLocation(), path));
    // Values protected before, but not for this user (or with a key that is not usable).
    for (const QString& message : erpsecrets::unopened(ini, inikey::SecretKeys))
        console::errLine(u"Aviso: "_s + message);
    return exitcode::Ok;
}

Command protectCommand() {
    Command command;
    command.name = u"protect"_s;
    command.synopsis = command.name;
    command.summary = u"protege as senhas e o token guardados em claro no ERP.INI"_s;
    command.help = QString::fromUtf8(Help);
    command.run = runProtect;
    return command;
}
