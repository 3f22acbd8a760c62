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

using namespace Qt::StringLiterals;

namespace {

const char* const Help = R"(Uso: kestrova-cli [opções] report CAMPANHA [--csv [--planilha] | --json]

Mostra o resultado da campanha gravado no banco: envios feitos (S), cancelados (C) e
pendentes (N), os pendentes em dúvida neste computador (o envio saiu, mas a resposta
do gateway não voltou) e os com resultado aguardando gravação no banco (o próximo
disparo grava), com os nomes, e os contatos inativados por não terem WhatsApp. Só lê:
não grava nada no banco.

  --csv        uma linha por envio (disparo, contato, nome, telefone, id_whatsap,
               enviado, data, hora), em CSV (RFC 4180, UTF-8), para programas: os
               valores vão como o banco os tem; numa planilha um nome pode virar
               fórmula, então para abrir numa planilha use --planilha
  --planilha   com --csv: para abrir numa planilha em português: separador ";",
               marca UTF-8 (BOM) no início, e células que começam com =, +, -, @,
               tabulação ou retorno precedidas de ' para não virarem fórmulas
  --json       as contagens num objeto JSON (campanha, empresa, enviados, cancelados,
               pendentes, pendentes_fora_do_alcance, em_duvida, aguardando_gravacao,
               inativados, duvidosos, aguardando)

Saída: 0 quando mostrou o resultado, 4 quando a campanha não existe na empresa, 1 em
caso de erro.
)";

// The forms of output that go together, before anything is read.
void checkReport(const CliArguments& arguments) {
    if (arguments.has(QStringLiteral("planilha")) && !arguments.has(QStringLiteral("csv")))
        throw UsageError(QStringLiteral("--planilha só vale com --csv"));
    if (arguments.has(QStringLiteral("csv")) && arguments.has(QStringLiteral("json")))
        throw UsageError(QStringLiteral("use --csv ou --json, não os dois"));
}

// What the journal of this computer holds about the campaign that the database does not: sends
// in doubt, and verdicts still to be recorded (the next dispatch records them).
struct JournalView {
    QList<JournalEntry> doubts;
    QList<JournalEntry> waiting;
};

// The lists come from two separate journal queries for the same campaign, and both output forms
// take their figures from their sizes.
JournalView journalView(TBotDAO& dao, qint32 campanha) {
    return {journaloutcomes::doubts(dao, campanha), journaloutcomes::waiting(dao, campanha)};
}

QString verdictText(const JournalEntry& entry) {
    using campaignreport::Outcome;
    if (entry.enviado == contactstatus::Sent)
        return campaignreport::outcomeText(Outcome::Enviado);
    return campaignreport::outcomeText(entry.notOnWhatsApp ? Outcome::SemWhatsApp
                                                           : Outcome::ComErro);
}

void printCounts(const TBotDAO& dao, qint32 campanha, const campaignreport::Counts& counts,
                 const JournalView& journal) {
    const auto line = [](const QString& label, qint64 value) {
        return label.leftJustified(34, QLatin1Char(' ')) + QString::number(value) +
               QLatin1Char('\n');
    };
    QString text =
        QStringLiteral("Campanha %1 - %2\n").arg(campanha).arg(console::oneLine(dao.nome));
    for (const campaignreport::OutcomeCounts::Entry& entry : counts.outcomes.entries()) {
        const QString label = campaignreport::countLabel(entry.outcome) + QLatin1Char(':');
        // The inválidos with their problems; the duplicados are inside the enviados.
        if (entry.outcome == campaignreport::Outcome::Invalido)
            text += label.leftJustified(34, QLatin1Char(' ')) +
                    recipientrules::countsText(counts.invalidos) + QLatin1Char('\n');
        else
            text += line(label, entry.value);
        if (entry.outcome == campaignreport::Outcome::Enviado)
            text += line(QStringLiteral("  duplicados (já tinham recebido):"),
                         counts.outcomes.duplicados);
    }
    text += line(QStringLiteral("Contatos:"), counts.outcomes.contatos()) +
            line(QStringLiteral("Resultado aguardando gravação:"), journal.waiting.size()) +
            line(QStringLiteral("Contatos inativados:"), counts.inativados);
    console::out(text);
    // Sends whose answer never came back: the next dispatch leaves them out until told.
    if (!journal.doubts.isEmpty()) {
        console::out(QStringLiteral("\nEm dúvida (o envio saiu, mas a resposta do gateway não "
                                    "voltou):\n"));
        for (const JournalEntry& entry : journal.doubts)
            console::out(QStringLiteral("  %1[%2] em %3\n")
                             .arg(console::oneLine(entry.nome), console::oneLine(entry.telefone),
                                  entry.writtenAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
    }
    if (!journal.waiting.isEmpty()) {
        console::out(QStringLiteral("\nResultado aguardando gravação no banco de dados (o "
                                    "próximo disparo grava):\n"));
        for (const JournalEntry& entry : journal.waiting)
            console::out(QStringLiteral("  %1[%2] %3 em %4\n")
                             .arg(console::oneLine(entry.nome), console::oneLine(entry.telefone),
                                  verdictText(entry),
                                  entry.writtenAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
    }
}

// The counts as one JSON object, its keys in the style of campaigns --json: every outcome's
// count, the contacts they add up to, and what the journal holds.
void printJson(const TBotDAO& dao, qint32 campanha, const campaignreport::Counts& counts,
               const JournalView& journal) {
    QJsonArray doubts;
    for (const JournalEntry& entry : journal.doubts)
        doubts.append(QJsonObject{
            {QStringLiteral("nome"), entry.nome},
            {QStringLiteral("telefone"), entry.telefone},
            {QStringLiteral("momento"), entry.writtenAt.toString(Qt::ISODate)},
        });
    QJsonArray waiting;
    for (const JournalEntry& entry : journal.waiting)
        waiting.append(QJsonObject{
            {QStringLiteral("nome"), entry.nome},
            {QStringLiteral("telefone"), entry.telefone},
            {QStringLiteral("enviado"), entry.enviado},
            {QStringLiteral("momento"), entry.writtenAt.toString(Qt::ISODate)},
        });
    QJsonObject invalid{{QStringLiteral("total"), counts.invalidos.total()}};
    for (const recipientrules::Problem problem : recipientrules::Problems)
        invalid.insert(recipientrules::problemKey(problem), counts.invalidos.of(problem));
    QJsonObject report{
        {QStringLiteral("campanha"), campanha},
        {QStringLiteral("empresa"), dao.nome},
        {QStringLiteral("contatos"), counts.outcomes.contatos()},
        {QStringLiteral("duplicados"), counts.outcomes.duplicados},
        {QStringLiteral("aguardando_gravacao"), qint64(journal.waiting.size())},
        {QStringLiteral("inativados"), qint64(counts.inativados)},
        {QStringLiteral("duvidosos"), doubts},
        {QStringLiteral("aguardando"), waiting},
    };
    for (const campaignreport::OutcomeCounts::Entry& entry : counts.outcomes.entries())
        report.insert(campaignreport::countKey(entry.outcome), entry.value);
    // The inválidos by problem, with their total.
    report.insert(campaignreport::countKey(campaignreport::Outcome::Invalido), invalid);
    console::out(console::jsonText(QJsonDocument(report)));
}

} // namespace

int runReport(CliSession& session, const CliArguments& arguments) {
    const qint32 campanha = campaignNumber(arguments.arguments.at(0));
    session.login();
    TBotDAO& dao = session.dao();
    // Looked up with the logged-in company's code, so another company's campaign ends like one
    // that does not exist. It has to precede the reads below, which are given just the campaign
    // number and the dao.
    if (campaignreport::statuses(dao, {dao.codigo_cliente, campanha}).isEmpty())
        throw CliExit(exitcode::CampaignRefused, campaignreport::notOwned(campanha));
    // A report only reads: verdicts this computer's journal still holds are shown as waiting
    // (a user who may only read still gets the report).
    if (arguments.has(QStringLiteral("csv"))) {
        // Tested before json, so csv decides when both are set; planilha has an effect in this
        // branch alone.
        const campaignreport::CsvStyle style = arguments.has(QStringLiteral("planilha"))
                                                   ? campaignreport::CsvStyle::forSpreadsheet()
                                                   : campaignreport::CsvStyle();
        // console::out receives the CSV text as it is, without oneLine's replacements, and its
        // CliExit on a failed write comes from inside writeCsv.
        campaignreport::writeCsv(dao, campanha, style, console::out);
    } else if (arguments.has(QStringLiteral("json"))) {
        // C++ leaves open which of the two arguments is read first, so neither may rely on the
        // other having run.
        printJson(dao, campanha, campaignreport::counts(dao, campanha), journalView(dao, campanha));
    } else
        printCounts(dao, campanha, campaignreport::counts(dao, campanha),
                    journalView(dao, campanha));
    // Contacts pending or in doubt do not change the exit code: a report that could be written
    // counts as success.
    return exitcode::Ok;
}

Command reportCommand() {
    Command command;
    command.name = u"report"_s;
    command.synopsis = u"report CAMPANHA"_s;
    command.summary = u"mostra o resultado de uma campanha"_s;
    command.minArguments = 1;
    command.maxArguments = 1;
    command.options = {{u"csv"_s, false}, {u"planilha"_s, false}, {u"json"_s, false}};
    command.help = QString::fromUtf8(Help);
    command.check = checkReport;
    command.runInSession = runReport;
    return command;
}
