// preview: what a dispatch of a campaign would send, to whom, and when it would end.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "SendingOptions.h"
#include "dispatch/CampaignPreview.h"
#include "dispatch/Clock.h"
#include "dispatch/SendingRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

const char* const Help =
    R"(Uso: kestrova-cli [opções] preview CAMPANHA [--contatos K] [--json] [--horario H]
                                            [--dias D] [--limite-diario N]

Mostra o que um disparo da campanha enviaria, sem enviar nem gravar nada: as primeiras
K mensagens exatamente como sairiam (o texto com as marcas de negrito e sem "<br>", a
mídia e o número para o qual vão, sem o 9 depois do DDD), quantos contatos estão
pendentes e quando o disparo terminaria se começasse agora: com o intervalo e as pausas
entre lotes da empresa, o horário, os dias e o limite diário de envio (do ERP.INI ou das
opções, que funcionam como em dispatch). O término conta cada envio como imediato e o
intervalo sem variação, e inclui a espera depois do último envio.

  --contatos K   quantas mensagens mostrar, de 0 a 1000 (padrão: 3)
  --json         um objeto JSON: {"campanha": 3, "pendentes": 16,
                 "termino_estimado": "2026-12-15T10:48:00-03:00" ou null (nada a
                 enviar), "contatos": [{"nome": ..., "telefone": o número como
                 enviado ("" quando não tem dígitos: o disparo não envia), "texto":
                 ..., "midia": endereço ou "", "tipo": "I" ou ""}]}

Saída: 0 quando mostrou a prévia, 4 quando a campanha não existe na empresa ou tem
contatos pendentes mas nenhuma mensagem ativa, 1 em caso de erro.
)";

// The number of messages to show: --contatos, or campaignpreview::DefaultContacts. Throws
// UsageError when it is not a whole number from 0 to MaxContacts.
constexpr int MaxContacts = 1000;
int previewContacts(const CliArguments& arguments) {
    if (!arguments.has(QStringLiteral("contatos")))
        return campaignpreview::DefaultContacts;
    const QString value = arguments.option(QStringLiteral("contatos"));
    bool ok = false;
    const int count = value.toInt(&ok, 10);
    if (!ok || count < 0 || count > MaxContacts || value.startsWith(QLatin1Char('+')))
        throw UsageError(QStringLiteral("--contatos deve ser um número inteiro de 0 a %1: %2")
                             .arg(MaxContacts)
                             .arg(value));
    return count;
}

void checkPreview(const CliArguments& arguments) {
    sendingoptions::check(arguments);
    if (arguments.has(QStringLiteral("contatos")))
        (void)previewContacts(arguments);
}

QString endText(const QDateTime& end) {
    return end.isValid() ? end.toString(u"dd/MM/yyyy HH:mm"_s) : u"nenhuma mensagem a enviar"_s;
}

// The message's lines behind a bar, so that its blank lines show; the line breaks that end
// every message are left out.
QString quoted(const QString& texto) {
    // "Olá\n\n" splits into "Olá" and two empty strings, and the loop drops both empties. A text
    // of line breaks alone leaves no line, and the result is empty.
    QStringList lines = texto.split(u'\n');
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QString text;
    // oneLine comes after the split because it would turn the line breaks themselves into spaces.
    for (const QString& line : lines)
        text += (line.isEmpty() ? u"   |"_s : u"   | "_s + console::oneLine(line)) + u'\n';
    return text;
}

void printText(const TBotDAO& dao, const CampaignPreview& preview) {
    QString text =
        u"Campanha %1 - %2\n"_s.arg(preview.campanha).arg(console::oneLine(dao.nome)) +
        u"Situação:           %1\n"_s.arg(preview.situacao.sentence()) +
        u"Contatos pendentes: %1\n"_s.arg(preview.pendentes) +
        u"  a enviar:         %1 (%2 fixos)\n"_s.arg(preview.aEnviar).arg(preview.fixos) +
        u"  duplicados:       %1\n"_s.arg(preview.duplicados) +
        u"  inválidos:        %1\n"_s.arg(recipientrules::countsText(preview.invalidos)) +
        u"Término estimado:   %1\n"_s.arg(endText(preview.termino));
    if (!preview.contatos.isEmpty())
        text += u"\nAs %1 primeiras mensagens, como sairão:\n"_s.arg(preview.contatos.size());
    int n = 0;
    for (const PreviewMessage& message : preview.contatos) {
        text += u"\n%1. %2 - %3"_s.arg(++n).arg(console::oneLine(message.nome),
                                                console::oneLine(message.telefone));
        text += message.situacao.isEmpty() ? u" -> para %1\n"_s.arg(message.numero)
                                           : u": %1.\n"_s.arg(console::oneLine(message.situacao));
        if (!message.midia.isEmpty())
            text += u"   Mídia (%1): %2\n"_s.arg(message.tipo, console::oneLine(message.midia));
        text += quoted(message.texto);
    }
    console::out(text);
}

void printJson(const CampaignPreview& preview) {
    QJsonArray messages;
    for (const PreviewMessage& message : preview.contatos)
        messages.append(
            QJsonObject{{u"nome"_s, message.nome},
                        {u"telefone"_s, message.situacao.isEmpty() ? message.numero : QString()},
                        {u"situacao"_s, message.situacao},
                        {u"texto"_s, message.texto},
                        {u"midia"_s, message.midia},
                        {u"tipo"_s, message.tipo}});
    const QJsonValue end = preview.termino.isValid()
                               ? QJsonValue(preview.termino.toString(Qt::ISODate))
                               : QJsonValue(QJsonValue::Null);
    QJsonObject invalid{{u"total"_s, preview.invalidos.total()}};
    for (const recipientrules::Problem problem : recipientrules::Problems)
        invalid.insert(recipientrules::problemKey(problem), preview.invalidos.of(problem));
    // What became of the campaign's contacts so far, under the keys of report --json.
    QJsonObject outcomes;
    for (const campaignreport::OutcomeCounts::Entry& entry : preview.situacao.entries())
        outcomes.insert(campaignreport::countKey(entry.outcome), entry.value);
    console::out(console::jsonText(QJsonDocument(QJsonObject{{u"campanha"_s, preview.campanha},
                                                             {u"situacao"_s, outcomes},
                                                             {u"pendentes"_s, preview.pendentes},
                                                             {u"a_enviar"_s, preview.aEnviar},
                                                             {u"duplicados"_s, preview.duplicados},
                                                             {u"invalidos"_s, invalid},
                                                             {u"fixos"_s, preview.fixos},
                                                             {u"termino_estimado"_s, end},
                                                             {u"contatos"_s, messages}})));
}

} // namespace

int runPreview(CliSession& session, const CliArguments& arguments) {
    const qint32 campanha = campaignNumber(arguments.arguments.at(0));
    const int contatos = previewContacts(arguments);
    session.login();
    TBotDAO& dao = session.dao();
    // Built from ERP.INI and the same command-line overrides as a dispatch, so the estimated end
    // follows the rules given for this run.
    const SendingRules rules = SendingRules::read(dao.ini(), sendingoptions::overrides(arguments));
    CampaignPreview preview;
    try {
        // Just a PreviewRefused becomes the campaign's exit code; other exceptions pass through to
        // the caller.
        preview = campaignpreview::read(dao, campanha, contatos, rules, SystemClock());
    } catch (const PreviewRefused& refused) {
        throw CliExit(exitcode::CampaignRefused, refused.message());
    }
    if (arguments.has(u"json"_s))
        printJson(preview);
    else
        printText(dao, preview);
    return exitcode::Ok;
}

Command previewCommand() {
    Command command;
    command.name = u"preview"_s;
    command.synopsis = u"preview CAMPANHA"_s;
    command.summary = u"mostra o que um disparo enviaria e quando terminaria"_s;
    command.minArguments = 1;
    command.maxArguments = 1;
    command.options = {{u"contatos"_s, true},
                       {u"json"_s, false},
                       {u"horario"_s, true},
                       {u"dias"_s, true},
                       {u"limite-diario"_s, true}};
    command.help = QString::fromUtf8(Help);
    command.check = checkPreview;
    command.runInSession = runPreview;
    return command;
}
