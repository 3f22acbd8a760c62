#include "CampaignCsv.h"

#include "CampaignRecipients.h"
#include "CampaignReport.h"
#include "storage/CampaignStatus.h"

#include <QStringList>

namespace campaignreport {

namespace {

// One CSV field (RFC 4180): quoted when it holds the separator, a quote or a line break.
// Control characters other than line breaks and tabs (escape codes) become spaces. For a
// spreadsheet, a field that a spreadsheet would take for a formula (=, +, -, @, tab, carriage
// return at its start) gets a leading apostrophe, as spreadsheet-injection guidance recommends.
QString csvField(QString value, const CsvStyle& style) {
    for (QChar& c : value)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r') && c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    static const QString FormulaStarts = QStringLiteral("=+-@\t\r");
    if (style.spreadsheet && !value.isEmpty() && FormulaStarts.contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (!value.contains(style.separator) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')) &&
        !value.contains(QLatin1Char('\t')))
        return value;
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString csvRow(const QStringList& fields, const CsvStyle& style) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted << csvField(field, style);
    return quoted.join(style.separator) + QStringLiteral("\r\n");
}

// What became of a link, in the words of the results window; a duplicate and an invalid number
// told apart from a send and an error.
QString resultOf(const Link& link, const LinkOutcomes& outcomes, const RecipientTally& tally) {
    const Outcome outcome = outcomes.of(link);
    if (outcome == Outcome::Sent && tally.duplicates.contains({link.disparo, link.contato}))
        return QStringLiteral("duplicado");
    if (outcome == Outcome::Invalid)
        if (const auto problem = invalidProblem(link))
            return outcomeText(outcome) + QStringLiteral(": ") +
                   recipientrules::problemLabel(*problem);
    return outcomeText(outcome);
}

// For programs: the columns and letters as the database has them, dates in ISO form, and the
// result in words.
QStringList programHeader() {
    return {QStringLiteral("disparo"),  QStringLiteral("contato"),    QStringLiteral("nome"),
            QStringLiteral("telefone"), QStringLiteral("id_whatsap"), QStringLiteral("enviado"),
            QStringLiteral("data"),     QStringLiteral("hora"),       QStringLiteral("resultado")};
}

QStringList programRow(const Link& link, const QString& result) {
    return {QString::number(link.disparo),
            QString::number(link.contato),
            link.nome,
            link.telefone,
            link.id_whatsap,
            link.enviado,
            link.data.isValid() ? link.data.toString(Qt::ISODate) : QString(),
            link.hora.isValid() ? link.hora.toString(QStringLiteral("HH:mm:ss")) : QString(),
            result};
}

// For a person: the same columns in the words of the results window, the outcome in words in
// place of the letter, and the dates as dd/mm/aaaa.
QStringList spreadsheetHeader() {
    return {QStringLiteral("Mensagem"),       QStringLiteral("Contato"),
            QStringLiteral("Nome"),           QStringLiteral("Telefone"),
            QStringLiteral("Número enviado"), QStringLiteral("Situação"),
            QStringLiteral("Data"),           QStringLiteral("Hora")};
}

QStringList spreadsheetRow(const Link& link, const QString& result) {
    QStringList row = programRow(link, result);
    row[5] = row.takeLast();
    row[6] = link.data.isValid() ? link.data.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    return row;
}

} // namespace

void writeCsv(TBotDAO& dao, qint32 campanha, const CsvStyle& style,
              const std::function<void(const QString&)>& write, int pageSize) {
    // The byte-order mark tells a spreadsheet that the text is UTF-8.
    QString text = style.spreadsheet ? QString(QChar(0xFEFF)) : QString();
    const LinkOutcomes outcomes(dao, campanha, counts(dao, campanha));
    const RecipientTally tally = recipientTally(dao, campanha);
    text += csvRow(style.spreadsheet ? spreadsheetHeader() : programHeader(), style);
    const auto writeLink = [&](const Link& link) {
        const QString result = resultOf(link, outcomes, tally);
        text += csvRow(style.spreadsheet ? spreadsheetRow(link, result) : programRow(link, result),
                       style);
        if (text.size() > 64 * 1024) {
            write(text);
            text.clear();
        }
    };
    forEachLink(dao, campanha, writeLink, pageSize);
    write(text);
}

} // namespace campaignreport
