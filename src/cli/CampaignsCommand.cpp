// campaigns: the company's campaign rows, through the same query and order as the program's
// campaign list, with what became of each campaign's contacts (the results window's counts).
#include "CliArguments.h"
#include "CliExit.h"
#include "CliSession.h"
#include "Commands.h"
#include "Console.h"
#include "dispatch/CampaignReport.h"
#include "storage/CampaignStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

using namespace Qt::StringLiterals;

namespace {

const char* const Help =
    R"(Uso: kestrova-cli [opções] campaigns [--filtro todos|novos|pausados|finalizados]
                                     [--json]

Lista as campanhas da empresa como a aba Campanhas: campanha, status, codigo, data,
titulo e lista, da campanha mais recente para a mais antiga.

  --filtro FILTRO   todos (padrão), novos (status A), pausados (U) ou finalizados (E)
  --json            um vetor JSON de objetos em vez da tabela
)";

// These names serve three ends: they are asked of the query, they head the table and they are the
// keys of each JSON object. A name added here must therefore exist in the query's result, and it
// changes both outputs.
const QStringList Columns{QStringLiteral("campanha"), QStringLiteral("status"),
                          QStringLiteral("codigo"),   QStringLiteral("data"),
                          QStringLiteral("titulo"),   QStringLiteral("lista")};

int filterItem(const CliArguments& arguments) {
    if (!arguments.has(QStringLiteral("filtro")))
        return 0;
    static const QStringList names{QStringLiteral("todos"), QStringLiteral("novos"),
                                   QStringLiteral("pausados"), QStringLiteral("finalizados")};
    const QString name = arguments.option(QStringLiteral("filtro")).toLower();
    const auto item = names.indexOf(name);
    if (item < 0)
        throw UsageError(QStringLiteral("filtro desconhecido: %1 (use todos, novos, pausados ou "
                                        "finalizados)")
                             .arg(arguments.option(QStringLiteral("filtro"))));
    return int(item);
}

// Keeps JSON types apart: integers become numbers, dates become text such as "2026-12-15", and
// other columns go through asString.
QJsonValue jsonValue(const DbQuery& q, const QString& column) {
    const QVariant value = q.value(column);
    // Tested before the type, because converting a null integer would give 0 and a null date an
    // empty string.
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    const DbQuery::Field& field = q.field(q.fieldIndex(column));
    switch (field.type) {
    case DbQuery::FieldType::Integer:
        return value.toLongLong();
    case DbQuery::FieldType::Date:
        return value.toDate().toString(Qt::ISODate);
    default:
        return q.asString(column);
    }
}

// A cell on one line: line breaks and tabs in a title would break the table, escape codes
// would reach the terminal.
QString cellText(const DbQuery& q, const QString& column) {
    return console::oneLine(q.asString(column));
}

// The counts of each campaign, read once for all its rows.
class CampaignCounts {
public:
    explicit CampaignCounts(TBotDAO& dao) : m_dao(dao) {}
    const campaignreport::OutcomeCounts& of(qint32 campanha) {
        auto it = m_counts.find(campanha);
        if (it == m_counts.end())
            it = m_counts.insert(campanha, campaignreport::counts(m_dao, campanha).outcomes);
        return *it;
    }

private:
    TBotDAO& m_dao;
    QMap<qint32, campaignreport::OutcomeCounts> m_counts;
};

void printTable(DbQuery& q, CampaignCounts& counts) {
    QStringList header = Columns;
    const QList<campaignreport::OutcomeCounts::Entry> none =
        campaignreport::OutcomeCounts().entries();
    for (const auto& entry : none)
        header << campaignreport::countWord(entry.outcome);
    QList<QStringList> rows{header};
    qint32 previous = 0;
    for (q.first(); !q.eof(); q.next()) {
        QStringList row;
        for (const QString& column : Columns)
            row << cellText(q, column);
        // A campaign's counts on its first row only: they are the campaign's, not the row's.
        const qint32 campanha = q.asInteger(QStringLiteral("campanha"));
        for (const auto& entry : counts.of(campanha).entries())
            row << (campanha == previous ? QString() : QString::number(entry.value));
        previous = campanha;
        rows << row;
    }
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = qMax(widths[i], row[i].size());
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // The numbers to the right, the texts to the left.
            const bool number = i >= Columns.size() || Columns[i] == QLatin1String("campanha") ||
                                Columns[i] == QLatin1String("codigo");
            line += number ? row[i].rightJustified(widths[i]) : row[i].leftJustified(widths[i]);
            line += QStringLiteral("  ");
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    console::out(text);
}

void printJson(DbQuery& q, CampaignCounts& counts) {
    QJsonArray list;
    for (q.first(); !q.eof(); q.next()) {
        QJsonObject row;
        for (const QString& column : Columns)
            row.insert(column, jsonValue(q, column));
        // The campaign's counts, under the keys of report --json.
        for (const auto& entry : counts.of(q.asInteger(QStringLiteral("campanha"))).entries())
            row.insert(campaignreport::countKey(entry.outcome), entry.value);
        list.append(row);
    }
    console::out(console::jsonText(QJsonDocument(list)));
}

} // namespace

int runCampaigns(CliSession& session, const CliArguments& arguments) {
    const int item = filterItem(arguments);
    session.login();
    DbQuery& campaigns = session.dao().qcampanhas;
    CampaignCounts counts(session.dao());
    campaigns.close();
    campaigns.setParam(QStringLiteral("situacao"), campaignstatus::letterForFilter(item));
    campaigns.open();
    if (arguments.has(QStringLiteral("json")))
        printJson(campaigns, counts);
    else
        printTable(campaigns, counts);
    campaigns.close();
    return exitcode::Ok;
}

Command campaignsCommand() {
    Command command;
    command.name = u"campaigns"_s;
    command.synopsis = command.name;
    command.summary = u"lista as campanhas da empresa"_s;
    command.options = {{u"filtro"_s, true}, {u"json"_s, false}};
    command.help = QString::fromUtf8(Help);
    command.runInSession = runCampaigns;
    return command;
}
