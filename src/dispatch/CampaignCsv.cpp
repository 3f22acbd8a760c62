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
QString resultOf(const Link& link, const RecipientTally& tally) {
    if (link.enviado == contactstatus::Sent)
        return tally.duplicates.contains({link.disparo, link.contato})
                   ? QStringLiteral("duplicado")
                   : outcomeText(Outcome::Enviado);
    if (link.enviado != contactstatus::Closed)
        return outcomeText(Outcome::Pendente);
    if (const auto problem = invalidProblem(link))
        return outcomeText(Outcome::Invalido) + QStringLiteral(": ") +
               recipientrules::problemLabel(*problem);
    return outcomeText(link.ativo == QLatin1String("N")   ? Outcome::SemWhatsApp
                       : link.ativo == QLatin1String("S") ? Outcome::ComErro
                                                          : Outcome::Cancelado);
}

} // namespace

void writeCsv(TBotDAO& dao, qint32 campanha, const CsvStyle& style,
              const std::function<void(const QString&)>& write, int pageSize) {
    // The byte-order mark tells a spreadsheet that the text is UTF-8.
    QString text = style.spreadsheet ? QString(QChar(0xFEFF)) : QString();
    text +=
        csvRow({QStringLiteral("disparo"), QStringLiteral("contato"), QStringLiteral("nome"),
                QStringLiteral("telefone"), QStringLiteral("id_whatsap"), QStringLiteral("enviado"),
                QStringLiteral("data"), QStringLiteral("hora"), QStringLiteral("resultado")},
               style);
    const RecipientTally tally = recipientTally(dao, campanha);
    const auto writeLink = [&text, &style, &write, &tally](const Link& link) {
        text += csvRow(
            {QString::number(link.disparo), QString::number(link.contato), link.nome, link.telefone,
             link.id_whatsap, link.enviado,
             link.data.isValid() ? link.data.toString(Qt::ISODate) : QString(),
             link.hora.isValid() ? link.hora.toString(QStringLiteral("HH:mm:ss")) : QString(),
             resultOf(link, tally)},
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
