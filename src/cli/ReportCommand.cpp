// report: a campaign's outcome as the database holds it, as counts or as CSV.
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "dispatch/CampaignReport.h"
#include "dispatch/JournalOutcomes.h"

namespace {

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
QString csvField(const QString& value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvRow(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted << csvField(field);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

void printCsv(TBotDAO& dao, qint32 campanha) {
    QString text =
        csvRow({QStringLiteral("disparo"), QStringLiteral("contato"), QStringLiteral("nome"),
                QStringLiteral("telefone"), QStringLiteral("id_whatsap"), QStringLiteral("enviado"),
                QStringLiteral("data"), QStringLiteral("hora")});
    campaignreport::forEachLink(dao, campanha, [&text](const campaignreport::Link& link) {
        text += csvRow(
            {QString::number(link.disparo), QString::number(link.contato), link.nome, link.telefone,
             link.id_whatsap, link.enviado,
             link.data.isValid() ? link.data.toString(Qt::ISODate) : QString(),
             link.hora.isValid() ? link.hora.toString(QStringLiteral("HH:mm:ss")) : QString()});
        // Written in pieces, so that a large campaign does not pile up in memory.
        if (text.size() > 64 * 1024) {
            console::out(text);
            text.clear();
        }
    });
    console::out(text);
}

void printCounts(const TBotDAO& dao, qint32 campanha, const campaignreport::Counts& counts,
                 const QList<JournalEntry>& doubts) {
    const auto line = [](const QString& label, qint64 value) {
        return label.leftJustified(34, QLatin1Char(' ')) + QString::number(value) +
               QLatin1Char('\n');
    };
    console::out(
        QStringLiteral("Campanha %1 - %2\n").arg(campanha).arg(dao.nome) +
        line(QStringLiteral("Enviados (S):"), counts.enviados) +
        line(QStringLiteral("Cancelados (C):"), counts.cancelados) +
        line(QStringLiteral("Pendentes (N):"), counts.pendentes) +
        line(QStringLiteral("  que o disparo não alcança:"), counts.pendentesForaDoAlcance) +
        line(QStringLiteral("  em dúvida:"), doubts.size()) +
        line(QStringLiteral("Contatos inativados:"), counts.inativados));
    if (doubts.isEmpty())
        return;
    // Sends whose answer never came back: the next dispatch leaves them out until told.
    console::out(QStringLiteral("\nEm dúvida (o envio saiu, mas a resposta do gateway não "
                                "voltou):\n"));
    for (const JournalEntry& entry : doubts)
        console::out(QStringLiteral("  %1[%2] em %3\n")
                         .arg(entry.nome, entry.telefone,
                              entry.momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
}

} // namespace

int runReport(CliSession& session, const CliArguments& arguments) {
    const qint32 campanha = campaignNumber(arguments.arguments.at(0));
    session.login();
    TBotDAO& dao = session.dao();
    if (campaignreport::statuses(dao, campanha).isEmpty())
        throw CliExit(
            exitcode::Error,
            QStringLiteral("A campanha %1 não existe na empresa %2.").arg(campanha).arg(dao.nome));
    // Verdicts this computer's journal still holds belong in the figures.
    (void)journaloutcomes::applyAtStart(dao);
    if (arguments.has(QStringLiteral("csv")))
        printCsv(dao, campanha);
    else
        printCounts(dao, campanha, campaignreport::counts(dao, campanha),
                    journaloutcomes::doubts(dao, campanha));
    return exitcode::Ok;
}
