#include "CliArguments.h"

#include "CliExit.h"
#include "SendingOptions.h"
#include "dispatch/CampaignPreview.h"

#include <array>

namespace {

struct OptionInfo {
    const char* name;
    bool takesValue;
};

struct CommandInfo {
    const char* name;
    int minArguments;
    int maxArguments;
    std::initializer_list<OptionInfo> options;
    const char* help;
};

const std::array<CommandInfo, 8> Commands{{
    {"status",
     0,
     0,
     {{"json", false}, {"horario", true}, {"dias", true}, {"limite-diario", true}},
     "Uso: kestrova-cli [opções] status [--json] [--horario H] [--dias D]\n"
     "                                   [--limite-diario N]\n"
     "\n"
     "Verifica no gateway se o número da empresa está conectado e escreve \"ON LINE\" ou\n"
     "\"OFF LINE\". Quando há horário, dias ou limite diário de envio (no ERP.INI, ou nas\n"
     "opções, que funcionam como em dispatch), diz também, numa segunda linha, se o envio é\n"
     "permitido agora e, se não, quando volta a ser: \"Envio permitido agora.\" ou \"Envio\n"
     "suspenso: Fora do horário de envio; recomeça em 15/12/2026 08:00.\"\n"
     "\n"
     "  --json   um objeto JSON: {\"cnpj\": ..., \"conectado\": true|false, \"status\":\n"
     "           \"ON LINE\"|\"OFF LINE\", \"envio_permitido\": true|false, \"motivo\":\n"
     "           null|\"...\", \"recomeca_em\": null|\"2026-12-15T08:00:00-03:00\"}\n"
     "\n"
     "Saída: 0 quando ON LINE, 3 quando OFF LINE, 1 em caso de erro (token recusado,\n"
     "endereço errado ou gateway fora do ar: a mensagem diz qual chave do ERP.INI conferir).\n"},
    {"campaigns",
     0,
     0,
     {{"filtro", true}, {"json", false}},
     "Uso: kestrova-cli [opções] campaigns [--filtro todos|novos|pausados|finalizados] "
     "[--json]\n"
     "\n"
     "Lista as campanhas da empresa como a aba Campanhas: campanha, status, codigo, data,\n"
     "titulo e lista, da campanha mais recente para a mais antiga.\n"
     "\n"
     "  --filtro FILTRO   todos (padrão), novos (status A), pausados (U) ou finalizados (E)\n"
     "  --json            um vetor JSON de objetos em vez da tabela\n"},
    {"send",
     2,
     2,
     {{"media", true}},
     "Uso: kestrova-cli [opções] send NUMERO TEXTO [--media URL]\n"
     "\n"
     "Envia uma mensagem do número da empresa para NUMERO e escreve o resultado do gateway:\n"
     "\"OK\", \"NUMERO NAO WHATSAP\" ou \"ERRO NA CONEXAO\". NUMERO são dígitos, com DDI e\n"
     "DDD; \"+\", espaços, parênteses e hífens são retirados. TEXTO não pode ser vazio.\n"
     "\n"
     "  --media URL   envia também a imagem deste endereço\n"
     "\n"
     "Um TEXTO que começa com \"-\" vem depois de \"--\": send 5511999990000 -- \"-10% hoje\".\n"
     "Saída: 0 com \"OK\", 6 com outro resultado, 1 em caso de erro.\n"},
    {"dispatch",
     1,
     1,
     {{"reenviar-duvidosos", false},
      {"marcar-duvidosos-enviados", false},
      {"horario", true},
      {"dias", true},
      {"limite-diario", true},
      {"variacao", true}},
     "Uso: kestrova-cli [opções] dispatch CAMPANHA [--reenviar-duvidosos |\n"
     "                                              --marcar-duvidosos-enviados]\n"
     "                                             [--horario H] [--dias D]\n"
     "                                             [--limite-diario N] [--variacao P]\n"
     "\n"
     "Dispara a campanha para os contatos pendentes, com o intervalo e as pausas da empresa,\n"
     "como o botão \"Iniciar disparo da campanha:\" do programa. Cada linha do log vai para a\n"
     "saída padrão; num terminal, a barra de progresso e o tempo restante vão para a saída de\n"
     "erros. Ctrl+C (SIGINT) ou SIGTERM pausa o disparo: o contato em andamento termina, a\n"
     "espera é interrompida e os demais continuam pendentes para o próximo disparo.\n"
     "\n"
     "Um contato fica em dúvida quando o envio saiu mas a resposta do gateway não voltou\n"
     "(conexão caída, tempo esgotado, uma página de erro HTTP 500, 502 ou 504 de um proxy,\n"
     "processo encerrado no meio do envio). Ele nunca é\n"
     "reenviado sem que você diga: o disparo lista os contatos em dúvida na saída de erros e\n"
     "os deixa de fora, a menos que receba uma destas opções:\n"
     "\n"
     "  --reenviar-duvidosos          envia de novo a mensagem aos contatos em dúvida\n"
     "  --marcar-duvidosos-enviados   registra os contatos em dúvida como enviados (S)\n"
     "\n"
     "Horário, dias, limite e variação de envio: valem só para este disparo, no lugar de\n"
     "HORARIO_ENVIO, DIAS_ENVIO, LIMITE_DIARIO e VARIACAO_ENVIO do ERP.INI (\"\" desliga):\n"
     "\n"
     "  --horario HH:MM-HH:MM   envia só nesse horário, na hora local (08:00-20:00;\n"
     "                          22:00-06:00 passa da meia-noite e conta no dia em que começa)\n"
     "  --dias DIAS             envia só nesses dias: seg, ter, qua, qui, sex, sab, dom, em\n"
     "                          faixas ou listas (seg-sex, seg,qua,sex; sex-seg dá a volta)\n"
     "  --limite-diario N       no máximo N mensagens enviadas (S) por dia pela empresa,\n"
     "                          contadas no banco com as do programa e de outros computadores\n"
     "                          (0: sem limite)\n"
     "  --variacao P            cada intervalo após uma mensagem é sorteado entre P % a menos\n"
     "                          e P % a mais que o da empresa (0 a 50; a pausa entre lotes\n"
     "                          fica como está)\n"
     "\n"
     "Fora do horário ou dos dias, ou com o limite do dia atingido, o disparo espera até\n"
     "poder enviar e diz no log por que e até quando (\"Fora do horário de envio; recomeça\n"
     "em 15/12/2026 08:00.\"); Ctrl+C ou SIGTERM encerra essa espera como uma pausa.\n"
     "\n"
     "O disparo se pausa sozinho quando o gateway falha em 5 envios seguidos, recusa o token\n"
     "ou o banco de dados para de responder; os contatos pendentes continuam pendentes. A\n"
     "campanha só é encerrada (E) quando nenhum contato ficou pendente por erro.\n"
     "\n"
     "Saída: 0 quando terminou ou não havia o que enviar, 3 quando o número está OFF LINE,\n"
     "4 quando a campanha não existe na empresa, já está sendo disparada em outro processo\n"
     "ou não tem mensagem ativa, 5 quando foi pausado por sinal, 7 quando se pausou por\n"
     "falhas ou terminou com contatos pendentes por erro, 8 quando a campanha está pausada\n"
     "ou encerrada (nada a fazer), 1 em caso de erro.\n"},
    {"report",
     1,
     1,
     {{"csv", false}, {"planilha", false}, {"json", false}},
     "Uso: kestrova-cli [opções] report CAMPANHA [--csv [--planilha] | --json]\n"
     "\n"
     "Mostra o resultado da campanha gravado no banco: envios feitos (S), cancelados (C) e\n"
     "pendentes (N), os pendentes em dúvida neste computador (o envio saiu, mas a resposta\n"
     "do gateway não voltou) e os com resultado aguardando gravação no banco (o próximo\n"
     "disparo grava), com os nomes, e os contatos inativados por não terem WhatsApp. Só lê:\n"
     "não grava nada no banco.\n"
     "\n"
     "  --csv        uma linha por envio (disparo, contato, nome, telefone, id_whatsap,\n"
     "               enviado, data, hora), em CSV (RFC 4180, UTF-8), para programas: os\n"
     "               valores vão como o banco os tem; numa planilha um nome pode virar\n"
     "               fórmula, então para abrir numa planilha use --planilha\n"
     "  --planilha   com --csv: para abrir numa planilha em português: separador \";\",\n"
     "               marca UTF-8 (BOM) no início, e células que começam com =, +, -, @,\n"
     "               tabulação ou retorno precedidas de ' para não virarem fórmulas\n"
     "  --json       as contagens num objeto JSON (campanha, empresa, enviados, cancelados,\n"
     "               pendentes, pendentes_fora_do_alcance, em_duvida, aguardando_gravacao,\n"
     "               inativados, duvidosos, aguardando)\n"
     "\n"
     "Saída: 0 quando mostrou o resultado, 4 quando a campanha não existe na empresa, 1 em\n"
     "caso de erro.\n"},
    {"preview",
     1,
     1,
     {{"contatos", true},
      {"json", false},
      {"horario", true},
      {"dias", true},
      {"limite-diario", true}},
     "Uso: kestrova-cli [opções] preview CAMPANHA [--contatos K] [--json] [--horario H]\n"
     "                                            [--dias D] [--limite-diario N]\n"
     "\n"
     "Mostra o que um disparo da campanha enviaria, sem enviar nem gravar nada: as primeiras\n"
     "K mensagens exatamente como sairiam (o texto com as marcas de negrito e sem \"<br>\", a\n"
     "mídia e o número para o qual vão, sem o 9 depois do DDD), quantos contatos estão\n"
     "pendentes e quando o disparo terminaria se começasse agora: com o intervalo e as pausas\n"
     "entre lotes da empresa, o horário, os dias e o limite diário de envio (do ERP.INI ou das\n"
     "opções, que funcionam como em dispatch). O término conta cada envio como imediato e o\n"
     "intervalo sem variação, e inclui a espera depois do último envio.\n"
     "\n"
     "  --contatos K   quantas mensagens mostrar, de 0 a 1000 (padrão: 3)\n"
     "  --json         um objeto JSON: {\"campanha\": 3, \"pendentes\": 16,\n"
     "                 \"termino_estimado\": \"2026-12-15T10:48:00-03:00\" ou null (nada a\n"
     "                 enviar), \"contatos\": [{\"nome\": ..., \"telefone\": o número como\n"
     "                 enviado (\"\" quando não tem dígitos: o disparo não envia), \"texto\":\n"
     "                 ..., \"midia\": endereço ou \"\", \"tipo\": \"I\" ou \"\"}]}\n"
     "\n"
     "Saída: 0 quando mostrou a prévia, 4 quando a campanha não existe na empresa ou tem\n"
     "contatos pendentes mas nenhuma mensagem ativa, 1 em caso de erro.\n"},
    {"protect",
     0,
     0,
     {},
     "Uso: kestrova-cli [opções] protect\n"
     "\n"
     "Protege as senhas e o token guardados em claro no ERP.INI em uso (o mesmo dos outros\n"
     "comandos, ou o de --ini): PASSWORD, PASSWORDLOGIN e GATEWAY_TOKEN passam a ser valores\n"
     "protegidos (marca KSB2:) para o usuário que roda o comando, cada um preso ao nome da\n"
     "sua chave, com a chave de proteção desse usuário: no chaveiro da sessão (Secret\n"
     "Service: GNOME Keyring, KWallet) quando a sessão tem um aberto, senão em\n"
     "$XDG_CONFIG_HOME/kestrova/secret.key (criada se faltar). Diz que chaves protegeu e\n"
     "para qual usuário; valores já protegidos ficam como estão (os da forma antiga, KSB1:,\n"
     "são protegidos de novo na forma atual), chaves vazias são puladas.\n"
     "As outras linhas do arquivo ficam como estão, byte a byte; o arquivo é gravado de uma\n"
     "vez, com permissão 600 (só o dono lê e grava).\n"
     "\n"
     "Só esse usuário, neste computador, consegue abrir os valores protegidos: rode o\n"
     "comando como o usuário que roda o Kestrova (num serviço do systemd, o de User=).\n"
     "\n"
     "O ERP.INI do sistema (/etc/kestrova/ERP.INI), lido por todos os usuários, não é\n"
     "alterado: copie-o para o ERP.INI do usuário ($XDG_CONFIG_HOME/kestrova/ERP.INI) e\n"
     "proteja esse.\n"
     "\n"
     "Saída: 0 quando protegeu ou não havia o que proteger, 2 quando o arquivo é o do\n"
     "sistema (nada é alterado), 1 em caso de erro (arquivo ou chave com problema: a\n"
     "mensagem diz qual e o que fazer).\n"},
    {"help",
     0,
     1,
     {},
     "Uso: kestrova-cli help [COMANDO]\n"
     "\n"
     "Mostra a ajuda da ferramenta ou de um comando.\n"},
}};

const char* const MainHelp =
    "Uso: kestrova-cli [--ini ARQUIVO] [--user NOME [--password-stdin]] [--quiet] COMANDO\n"
    "                  [ARGUMENTOS]\n"
    "\n"
    "O Kestrova sem janela: verifica a conexão com o gateway, lista campanhas, envia\n"
    "mensagens, dispara campanhas e mostra seus resultados, com o mesmo banco, o mesmo\n"
    "gateway e o mesmo ERP.INI do programa.\n"
    "\n"
    "Comandos:\n"
    "  status              o número da empresa está conectado ao gateway?\n"
    "  campaigns           lista as campanhas da empresa\n"
    "  send NUMERO TEXTO   envia uma mensagem\n"
    "  dispatch CAMPANHA   dispara uma campanha\n"
    "  report CAMPANHA     mostra o resultado de uma campanha\n"
    "  preview CAMPANHA    mostra o que um disparo enviaria e quando terminaria\n"
    "  protect             protege as senhas e o token guardados em claro no ERP.INI\n"
    "  help [COMANDO]      esta ajuda, ou a de um comando\n"
    "\n"
    "Opções:\n"
    "  --ini ARQUIVO       o ERP.INI a usar (padrão: o primeiro que existir dos abaixo)\n"
    "  --user NOME         entra como NOME; a senha é a primeira linha da entrada padrão\n"
    "  --password-stdin    lê a senha da primeira linha da entrada padrão (com --user)\n"
    "  -q, --quiet         só erros, avisos e o resumo final (para tarefas agendadas)\n"
    "  -h, --help          mostra a ajuda (depois de um comando, a do comando)\n"
    "  --version           mostra a versão\n"
    "\n"
    "Sem --user, entra com o login lembrado pelo programa no ERP.INI (LOGIN e\n"
    "PASSWORDLOGIN). A ferramenta nunca grava o login; só protect grava o ERP.INI.\n"
    "\n"
    "A conexão com o banco segue as chaves SSL_MODE (DISABLED, PREFERRED - o padrão:\n"
    "criptografa quando o servidor aceita -, REQUIRED, VERIFY_CA ou VERIFY_IDENTITY),\n"
    "SSL_CA (a CA do servidor, exigida pelos modos VERIFY), SSL_CERT e SSL_KEY do ERP.INI.\n"
    "\n"
    "Códigos de saída: 0 sucesso, 1 erro, 2 uso incorreto (ou protect no ERP.INI do\n"
    "sistema), 3 OFF LINE, 4 campanha recusada, 5 disparo pausado por sinal, 6 envio sem\n"
    "\"OK\", 7 disparo pausado por falhas ou terminado com contatos pendentes, 8 campanha\n"
    "pausada ou encerrada (nada a disparar).\n";

const CommandInfo* findCommand(const QString& name) {
    for (const CommandInfo& known : Commands)
        if (name == QLatin1String(known.name))
            return &known;
    return nullptr;
}

const OptionInfo* findOption(const CommandInfo* command, const QString& name) {
    static const std::initializer_list<OptionInfo> global{
        {"ini", true},   {"user", true},   {"password-stdin", false},
        {"help", false}, {"quiet", false}, {"version", false}};
    for (const OptionInfo& known : global)
        if (name == QLatin1String(known.name))
            return &known;
    if (command)
        for (const OptionInfo& known : command->options)
            if (name == QLatin1String(known.name))
                return &known;
    return nullptr;
}

bool isOption(const QString& arg) {
    return arg.size() > 1 && arg.startsWith(QLatin1Char('-'));
}

} // namespace

CliArguments parseArguments(const QStringList& arguments) {
    CliArguments result;
    // Options are taken wherever they stand, before or after the command's name; whether an
    // option belongs to the command is checked once the command is known.
    struct Pending {
        QString name;
        QString value;
    };
    QList<Pending> options;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (optionsEnded || !isOption(arg)) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h")) {
            options.append({QStringLiteral("help"), {}});
            continue;
        }
        if (arg == QLatin1String("-q")) {
            options.append({QStringLiteral("quiet"), {}});
            continue;
        }
        if (!arg.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("opção desconhecida: %1").arg(arg));
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionInfo* known = findOption(nullptr, name);
        for (const CommandInfo& command : Commands)
            if (!known)
                known = findOption(&command, name);
        if (!known)
            throw UsageError(QStringLiteral("opção desconhecida: --%1").arg(name));
        if (!known->takesValue) {
            if (equals >= 0)
                throw UsageError(QStringLiteral("a opção --%1 não leva valor").arg(name));
            options.append({name, {}});
        } else if (equals >= 0) {
            options.append({name, arg.mid(equals + 1)});
        } else if (i + 1 < arguments.size()) {
            options.append({name, arguments[++i]});
        } else {
            throw UsageError(QStringLiteral("falta o valor da opção --%1").arg(name));
        }
    }

    if (!positional.isEmpty())
        result.command = positional.takeFirst();
    result.arguments = positional;
    const CommandInfo* command = nullptr;
    if (!result.command.isEmpty()) {
        command = findCommand(result.command);
        if (!command)
            throw UsageError(QStringLiteral("comando desconhecido: %1").arg(result.command));
    }
    for (const Pending& option : options) {
        if (option.name == QLatin1String("ini")) {
            result.iniPath = option.value;
        } else if (option.name == QLatin1String("user")) {
            result.user = option.value;
            result.hasUser = true;
        } else if (option.name == QLatin1String("password-stdin")) {
            result.passwordStdin = true;
        } else if (option.name == QLatin1String("help")) {
            result.help = true;
        } else if (option.name == QLatin1String("version")) {
            result.version = true;
        } else if (option.name == QLatin1String("quiet")) {
            result.quiet = true;
        } else if (!command) {
            continue; // the missing command is the error to report
        } else if (!findOption(command, option.name)) {
            throw UsageError(QStringLiteral("a opção --%1 não é do comando %2")
                                 .arg(option.name, result.command));
        } else {
            result.options.insert(option.name, option.value);
        }
    }
    if (result.help || result.version)
        return result;
    if (!command)
        throw UsageError(QStringLiteral("falta o comando"));
    if (result.passwordStdin && !result.hasUser)
        throw UsageError(QStringLiteral("--password-stdin só vale com --user"));
    if (result.hasUser && result.user.isEmpty())
        throw UsageError(QStringLiteral("--user precisa de um nome"));
    const auto count = result.arguments.size();
    if (count < command->minArguments || count > command->maxArguments)
        throw UsageError(QStringLiteral("número errado de argumentos para %1").arg(result.command));
    if (result.command == QLatin1String("send")) {
        // Checked before anything is read or sent.
        (void)phoneNumber(result.arguments.at(0));
        if (result.arguments.at(1).trimmed().isEmpty())
            throw UsageError(QStringLiteral("TEXTO está vazio: informe a mensagem a enviar"));
    }
    if (result.has(QStringLiteral("planilha")) && !result.has(QStringLiteral("csv")))
        throw UsageError(QStringLiteral("--planilha só vale com --csv"));
    if (result.has(QStringLiteral("csv")) && result.has(QStringLiteral("json")))
        throw UsageError(QStringLiteral("use --csv ou --json, não os dois"));
    sendingoptions::check(result);
    if (result.has(QStringLiteral("contatos")))
        (void)previewContacts(result);
    return result;
}

QString helpText(const QString& command) {
    if (const CommandInfo* known = findCommand(command))
        return QString::fromUtf8(known->help);
    return QString::fromUtf8(MainHelp);
}

QString usageReminder() {
    return QStringLiteral("Uso: kestrova-cli [--ini ARQUIVO] [--user NOME [--password-stdin]] "
                          "[--quiet] COMANDO [ARGUMENTOS]\n"
                          "Veja \"kestrova-cli --help\".");
}

QString phoneNumber(const QString& argument) {
    QString digits;
    for (const QChar c : argument) {
        if (c == QLatin1Char('+') || c == QLatin1Char(' ') || c == QLatin1Char('(') ||
            c == QLatin1Char(')') || c == QLatin1Char('-'))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw UsageError(
                QStringLiteral("NUMERO deve ter só dígitos (com DDI e DDD, por exemplo "
                               "5511987654321): \"%1\"")
                    .arg(argument));
        digits += c;
    }
    if (digits.isEmpty())
        throw UsageError(QStringLiteral("NUMERO está vazio: informe o telefone com DDI e DDD, por "
                                        "exemplo 5511987654321"));
    return digits;
}

int previewContacts(const CliArguments& arguments) {
    if (!arguments.has(QStringLiteral("contatos")))
        return campaignpreview::DefaultContacts;
    const QString value = arguments.option(QStringLiteral("contatos"));
    bool ok = false;
    const int contatos = value.toInt(&ok, 10);
    if (!ok || contatos < 0 || contatos > MaxPreviewContacts || value.startsWith(QLatin1Char('+')))
        throw UsageError(QStringLiteral("--contatos deve ser um número inteiro de 0 a %1: %2")
                             .arg(MaxPreviewContacts)
                             .arg(value));
    return contatos;
}

qint32 campaignNumber(const QString& argument) {
    bool ok = false;
    const qint32 number = argument.toInt(&ok, 10);
    if (!ok)
        throw UsageError(QStringLiteral("CAMPANHA deve ser um número inteiro: %1").arg(argument));
    return number;
}
