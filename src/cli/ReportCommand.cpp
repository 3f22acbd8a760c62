// report: a campaign's outcome as the database holds it, as counts or as CSV.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "dispatch/CampaignCsv.h"
#include "dispatch/CampaignReport.h"
#include "dispatch/JournalOutcomes.h"
#include "storage/CampaignStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// What the journal of this computer holds about the campaign that the database does not: sends
// in doubt, and verdicts still to be recorded (the next dispatch records them).
struct JournalView {
    QList<JournalEntry> doubts;
    QList<JournalEntry> waiting;
};

JournalView journalView(TBotDAO& dao, qint32 campanha) {
    return {journaloutcomes::doubts(dao, campanha), journaloutcomes::waiting(dao, campanha)};
}

QString verdictText(const JournalEntry& entry) {
    if (entry.enviado == contactstatus::Sent)
        return QStringLiteral("enviado");
    return entry.desativar ? QStringLiteral("sem WhatsApp") : QStringLiteral("cancelado");
}

void printCounts(const TBotDAO& dao, qint32 campanha, const campaignreport::Counts& counts,
                 const JournalView& journal) {
    const QList<JournalEntry>& doubts = journal.doubts;
    const auto line = [](const QString& label, qint64 value) {
        return label.leftJustified(34, QLatin1Char(' ')) + QString::number(value) +
               QLatin1Char('\n');
    };
    console::out(
        QStringLiteral("Campanha %1 - %2\n").arg(campanha).arg(console::oneLine(dao.nome)) +
        line(QStringLiteral("Enviados (S):"), counts.enviados) +
        line(QStringLiteral("  duplicados (já tinham recebido):"), counts.duplicados) +
        line(QStringLiteral("Cancelados (C):"), counts.cancelados) +
        line(QStringLiteral("  sem WhatsApp:"), counts.semWhatsApp) +
        QStringLiteral("  inválidos:").leftJustified(34, QLatin1Char(' ')) +
        recipientrules::countsText(counts.invalidos) + QLatin1Char('\n') +
        line(QStringLiteral("  com erro:"), counts.comErro) +
        line(QStringLiteral("Pendentes (N):"), counts.pendentes) +
        line(QStringLiteral("  que o disparo não alcança:"), counts.pendentesForaDoAlcance) +
        line(QStringLiteral("  em dúvida:"), doubts.size()) +
        line(QStringLiteral("  resultado aguardando gravação:"), journal.waiting.size()) +
        line(QStringLiteral("Contatos inativados:"), counts.inativados));
    // Sends whose answer never came back: the next dispatch leaves them out until told.
    if (!doubts.isEmpty()) {
        console::out(QStringLiteral("\nEm dúvida (o envio saiu, mas a resposta do gateway não "
                                    "voltou):\n"));
        for (const JournalEntry& entry : doubts)
            console::out(QStringLiteral("  %1[%2] em %3\n")
                             .arg(console::oneLine(entry.nome), console::oneLine(entry.telefone),
                                  entry.momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
    }
    if (!journal.waiting.isEmpty()) {
        console::out(QStringLiteral("\nResultado aguardando gravação no banco de dados (o "
                                    "próximo disparo grava):\n"));
        for (const JournalEntry& entry : journal.waiting)
            console::out(QStringLiteral("  %1[%2] %3 em %4\n")
                             .arg(console::oneLine(entry.nome), console::oneLine(entry.telefone),
                                  verdictText(entry),
                                  entry.momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
    }
}

// The counts as one JSON object, its keys in the style of campaigns --json.
void printJson(const TBotDAO& dao, qint32 campanha, const campaignreport::Counts& counts,
               const JournalView& journal) {
    QJsonArray duvidosos;
    for (const JournalEntry& entry : journal.doubts)
        duvidosos.append(QJsonObject{
            {QStringLiteral("nome"), entry.nome},
            {QStringLiteral("telefone"), entry.telefone},
            {QStringLiteral("momento"), entry.momento.toString(Qt::ISODate)},
        });
    QJsonArray aguardando;
    for (const JournalEntry& entry : journal.waiting)
        aguardando.append(QJsonObject{
            {QStringLiteral("nome"), entry.nome},
            {QStringLiteral("telefone"), entry.telefone},
            {QStringLiteral("enviado"), entry.enviado},
            {QStringLiteral("momento"), entry.momento.toString(Qt::ISODate)},
        });
    QJsonObject invalidos{{QStringLiteral("total"), counts.invalidos.total()}};
    for (const recipientrules::Problem problem : recipientrules::Problems)
        invalidos.insert(recipientrules::problemKey(problem), counts.invalidos.of(problem));
    const QJsonObject report{
        {QStringLiteral("campanha"), campanha},
        {QStringLiteral("empresa"), dao.nome},
        {QStringLiteral("enviados"), qint64(counts.enviados)},
        {QStringLiteral("duplicados"), qint64(counts.duplicados)},
        {QStringLiteral("cancelados"), qint64(counts.cancelados)},
        {QStringLiteral("sem_whatsapp"), qint64(counts.semWhatsApp)},
        {QStringLiteral("invalidos"), invalidos},
        {QStringLiteral("com_erro"), qint64(counts.comErro)},
        {QStringLiteral("pendentes"), qint64(counts.pendentes)},
        {QStringLiteral("pendentes_fora_do_alcance"), qint64(counts.pendentesForaDoAlcance)},
        {QStringLiteral("em_duvida"), qint64(journal.doubts.size())},
        {QStringLiteral("aguardando_gravacao"), qint64(journal.waiting.size())},
        {QStringLiteral("inativados"), qint64(counts.inativados)},
        {QStringLiteral("duvidosos"), duvidosos},
        {QStringLiteral("aguardando"), aguardando},
    };
    console::out(console::jsonText(QJsonDocument(report)));
}

} // namespace

int runReport(CliSession& session, const CliArguments& arguments) {
    const qint32 campanha = campaignNumber(arguments.arguments.at(0));
    session.login();
    TBotDAO& dao = session.dao();
    if (campaignreport::statuses(dao, {dao.codigo_cliente, campanha}).isEmpty())
        throw CliExit(exitcode::CampaignRefused, campaignreport::notOwned(campanha));
    // A report only reads: verdicts this computer's journal still holds are shown as waiting
    // (a user who may only read still gets the report).
    if (arguments.has(QStringLiteral("csv"))) {
        const campaignreport::CsvStyle style = arguments.has(QStringLiteral("planilha"))
                                                   ? campaignreport::CsvStyle::forSpreadsheet()
                                                   : campaignreport::CsvStyle();
        campaignreport::writeCsv(dao, campanha, style, console::out);
    } else if (arguments.has(QStringLiteral("json"))) {
        printJson(dao, campanha, campaignreport::counts(dao, campanha), journalView(dao, campanha));
    } else
        printCounts(dao, campanha, campaignreport::counts(dao, campanha),
                    journalView(dao, campanha));
    return exitcode::Ok;
}
