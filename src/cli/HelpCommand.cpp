// help: the tool's help, made of the table's commands, and each command's own.
#include "CliArguments.h"
#include "CliExit.h"
#include "CommandTable.h"
#include "Commands.h"
#include "Console.h"
#include "storage/IniLocation.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The tool's help around the list of commands: what the tool is, then its global options,
// login, database connection and exit codes.
const char* const ToolHelpHead =
    R"(Uso: kestrova-cli [--ini ARQUIVO] [--user NOME [--password-stdin]] [--quiet] COMANDO
                  [ARGUMENTOS]

O Kestrova sem janela: verifica a conexão com o gateway, lista campanhas, envia
mensagens, dispara campanhas e mostra seus resultados, com o mesmo banco, o mesmo
gateway e o mesmo ERP.INI do programa.

)";

const char* const ToolHelpTail = R"(Opções:
  --ini ARQUIVO       o ERP.INI a usar (padrão: o primeiro que existir dos abaixo)
  --user NOME         entra como NOME; a senha é perguntada no terminal
  --password-stdin    lê a senha da primeira linha da entrada padrão (com --user)
  -q, --quiet         só erros, avisos e o resumo final (para tarefas agendadas)
  -h, --help          mostra a ajuda (depois de um comando, a do comando)
  --version           mostra a versão

Sem --user, entra com o login lembrado pelo programa no ERP.INI (LOGIN e
PASSWORDLOGIN). A ferramenta nunca grava o login; só protect grava o ERP.INI.

A conexão com o banco segue as chaves SSL_MODE (DISABLED, PREFERRED - o padrão:
criptografa quando o servidor aceita -, REQUIRED, VERIFY_CA ou VERIFY_IDENTITY),
SSL_CA (a CA do servidor, exigida pelos modos VERIFY), SSL_CERT e SSL_KEY do ERP.INI.

Códigos de saída: 0 sucesso, 1 erro, 2 uso incorreto (ou protect no ERP.INI do
sistema), 3 OFF LINE, 4 campanha recusada, 5 disparo pausado por sinal, 6 envio sem
"OK", 7 disparo pausado por falhas ou terminado com contatos pendentes, 8 campanha
pausada ou encerrada (nada a disparar).
)";

const char* const Help = R"(Uso: kestrova-cli help [COMANDO]

Mostra a ajuda da ferramenta ou de um comando.
)";

// The end of the tool's help: where ERP.INI is looked for and the file this run would use.
QString iniInUse(const CliArguments& arguments) {
    QString text = u"\nArquivo de configuração: o primeiro ERP.INI que existir entre\n"_s;
    for (const QString& place : IniLocation::searchOrder(QCoreApplication::applicationDirPath()))
        text += u"  "_s + place + u'\n';
    const IniLocation location = arguments.iniPath.isEmpty() ? IniLocation::forThisProgram()
                                                             : IniLocation::at(arguments.iniPath);
    text += u"Em uso: "_s + QFileInfo(location.readPath).absoluteFilePath();
    if (!location.found)
        text += u" (não existe: valem os padrões)"_s;
    return text + u'\n';
}

QString toolHelp() {
    QString text = QString::fromUtf8(ToolHelpHead) + u"Comandos:\n"_s;
    for (const Command& command : commandTable())
        text += u"  "_s + command.synopsis.leftJustified(20) + command.summary + u'\n';
    return text + u'\n' + QString::fromUtf8(ToolHelpTail);
}

int runHelp(const CliArguments& arguments) {
    const QString topic = arguments.arguments.value(0);
    if (!topic.isEmpty())
        (void)commandNamed(topic);
    console::out(printedHelp(arguments, topic));
    return exitcode::Ok;
}

} // namespace

QString helpText(const QString& command) {
    if (const Command* known = findCommand(command))
        return known->help;
    return toolHelp();
}

QString printedHelp(const CliArguments& arguments, const QString& command) {
    if (const Command* known = findCommand(command))
        return known->help;
    return toolHelp() + iniInUse(arguments);
}

Command helpCommand() {
    Command command;
    command.name = u"help"_s;
    command.synopsis = u"help [COMANDO]"_s;
    command.summary = u"esta ajuda, ou a de um comando"_s;
    command.maxArguments = 1;
    command.help = QString::fromUtf8(Help);
    command.run = runHelp;
    return command;
}
