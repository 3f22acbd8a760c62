#include "CampaignCsv.h"

#include "CampaignReport.h"

#include <QStringList>
#include <optional>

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

// For programs: the columns and letters as the database has them, dates in ISO form.
QStringList programHeader() {
    return {QStringLiteral("disparo"),  QStringLiteral("contato"),    QStringLiteral("nome"),
            QStringLiteral("telefone"), QStringLiteral("id_whatsap"), QStringLiteral("enviado"),
            QStringLiteral("data"),     QStringLiteral("hora")};
}

QStringList programRow(const Link& link) {
    return {QString::number(link.disparo),
            QString::number(link.contato),
            link.nome,
            link.telefone,
            link.id_whatsap,
            link.enviado,
            link.data.isValid() ? link.data.toString(Qt::ISODate) : QString(),
            link.hora.isValid() ? link.hora.toString(QStringLiteral("HH:mm:ss")) : QString()};
}

// For a person: the same columns in the words of the results window, the outcome in words and
// the dates as dd/mm/aaaa.
QStringList spreadsheetHeader() {
    return {QStringLiteral("Mensagem"),       QStringLiteral("Contato"),
            QStringLiteral("Nome"),           QStringLiteral("Telefone"),
            QStringLiteral("Número enviado"), QStringLiteral("Situação"),
            QStringLiteral("Data"),           QStringLiteral("Hora")};
}

QStringList spreadsheetRow(const Link& link, const LinkOutcomes& outcomes) {
    QStringList row = programRow(link);
    row[5] = outcomeText(outcomes.of(link));
    row[6] = link.data.isValid() ? link.data.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    return row;
}

} // namespace

void writeCsv(TBotDAO& dao, qint32 campanha, const CsvStyle& style,
              const std::function<void(const QString&)>& write) {
    // The byte-order mark tells a spreadsheet that the text is UTF-8.
    QString text = style.spreadsheet ? QString(QChar(0xFEFF)) : QString();
    std::optional<LinkOutcomes> outcomes;
    if (style.spreadsheet)
        outcomes.emplace(dao, campanha, counts(dao, campanha));
    text += csvRow(style.spreadsheet ? spreadsheetHeader() : programHeader(), style);
    forEachLink(dao, campanha, [&text, &style, &outcomes, &write](const Link& link) {
        text += csvRow(outcomes ? spreadsheetRow(link, *outcomes) : programRow(link), style);
        if (text.size() > 64 * 1024) {
            write(text);
            text.clear();
        }
    });
    write(text);
}

} // namespace campaignreport
