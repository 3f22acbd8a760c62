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

QString endText(const QDateTime& termino) {
    return termino.isValid() ? termino.toString(u"dd/MM/yyyy HH:mm"_s)
                             : u"nenhuma mensagem a enviar"_s;
}

// The message's lines behind a bar, so that its blank lines show; the line breaks that end
// every message are left out.
QString quoted(const QString& texto) {
    QStringList lines = texto.split(u'\n');
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString& line : lines)
        text += (line.isEmpty() ? u"   |"_s : u"   | "_s + console::oneLine(line)) + u'\n';
    return text;
}

void printText(const TBotDAO& dao, const CampaignPreview& preview) {
    QString text =
        u"Campanha %1 - %2\n"_s.arg(preview.campanha).arg(console::oneLine(dao.nome)) +
        u"Situação:           %1\n"_s.arg(preview.situacao.sentence()) +
        u"Contatos pendentes: %1\n"_s.arg(preview.pending) +
        u"  a enviar:         %1 (%2 fixos)\n"_s.arg(preview.toSend).arg(preview.landlines) +
        u"  duplicados:       %1\n"_s.arg(preview.duplicates) +
        u"  inválidos:        %1\n"_s.arg(recipientrules::countsText(preview.invalid)) +
        u"Término estimado:   %1\n"_s.arg(endText(preview.estimatedEnd));
    if (!preview.messages.isEmpty())
        text += u"\nAs %1 primeiras mensagens, como sairão:\n"_s.arg(preview.messages.size());
    int n = 0;
    for (const PreviewMessage& message : preview.messages) {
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
    QJsonArray contatos;
    for (const PreviewMessage& message : preview.messages)
        contatos.append(
            QJsonObject{{u"nome"_s, message.nome},
                        {u"telefone"_s, message.situacao.isEmpty() ? message.numero : QString()},
                        {u"situacao"_s, message.situacao},
                        {u"texto"_s, message.texto},
                        {u"midia"_s, message.midia},
                        {u"tipo"_s, message.tipo}});
    const QJsonValue termino = preview.estimatedEnd.isValid()
                                   ? QJsonValue(preview.estimatedEnd.toString(Qt::ISODate))
                                   : QJsonValue(QJsonValue::Null);
    QJsonObject invalidos{{u"total"_s, preview.invalid.total()}};
    for (const recipientrules::Problem problem : recipientrules::Problems)
        invalidos.insert(recipientrules::problemKey(problem), preview.invalid.of(problem));
    // What became of the campaign's contacts so far, under the keys of report --json.
    QJsonObject situacao;
    for (const campaignreport::OutcomeCounts::Entry& entry : preview.situacao.entries())
        situacao.insert(campaignreport::countKey(entry.outcome), entry.value);
    console::out(console::jsonText(QJsonDocument(QJsonObject{{u"campanha"_s, preview.campanha},
                                                             {u"situacao"_s, situacao},
                                                             {u"pendentes"_s, preview.pending},
                                                             {u"a_enviar"_s, preview.toSend},
                                                             {u"duplicados"_s, preview.duplicates},
                                                             {u"invalidos"_s, invalidos},
                                                             {u"fixos"_s, preview.landlines},
                                                             {u"termino_estimado"_s, termino},
                                                             {u"contatos"_s, contatos}})));
}

} // namespace

int runPreview(CliSession& session, const CliArguments& arguments) {
    const qint32 campanha = campaignNumber(arguments.arguments.at(0));
    const int contatos = previewContacts(arguments);
    session.login();
    TBotDAO& dao = session.dao();
    const SendingRules rules = SendingRules::read(dao.ini(), sendingoptions::overrides(arguments));
    CampaignPreview preview;
    try {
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
