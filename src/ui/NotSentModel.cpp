#include "NotSentModel.h"

#include "common/AppError.h"
#include "common/DisplayText.h"

#include <QScopeGuard>

namespace {

QString whenText(const QDateTime& when) {
    return when.isValid() ? when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

} // namespace

NotSentModel::NotSentModel(QObject* parent) : QAbstractTableModel(parent) {}

NotSentModel::~NotSentModel() = default;

void NotSentModel::restart(TBotDAO& dao, qint32 campanha, campaignreport::LinkOutcomes outcomes) {
    beginResetModel();
    m_rows = {};
    m_pages.reset();
    m_outcomes = std::move(outcomes);
    endResetModel();
    m_pages = std::make_unique<campaignreport::LinkPages>(dao, campanha, true);
    readPage();
}

void NotSentModel::readPage() {
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    const QList<campaignreport::Link> page = m_pages->next(PageSize);
    if (page.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size()) - 1);
    for (const campaignreport::Link& link : page)
        m_rows << campaignreport::notSent(link, m_outcomes);
    endInsertRows();
}

int NotSentModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int NotSentModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant NotSentModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const campaignreport::NotSent& row = m_rows.at(index.row());
    // Names and numbers come from outside: shown as one line of plain text.
    switch (index.column()) {
    case 0:
        return displaytext::oneLine(row.link.nome);
    case 1:
        return displaytext::oneLine(row.link.telefone);
    case 2:
        return row.outcome == campaignreport::Outcome::Invalid
                   ? campaignreport::outcomeText(row.outcome) + QStringLiteral(": ") +
                         recipientrules::problemLabel(row.problem)
                   : campaignreport::outcomeText(row.outcome);
    case 3:
        return whenText(row.happenedAt);
    default:
        return {};
    }
}

QVariant NotSentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QStringList Titles{QStringLiteral("Nome"), QStringLiteral("Telefone"),
                                    QStringLiteral("Situação"), QStringLiteral("Data e hora")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < Titles.size())
        return Titles.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The view asks again while a page is read (the window goes on handling events meanwhile): no
// second page then.
bool NotSentModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_pages && !m_pages->atEnd() && !m_reading;
}

void NotSentModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    try {
        readPage();
    } catch (const std::exception& e) {
        // Called by the view, which cannot take an error: the list ends here.
        m_pages.reset();
        emit fetchFailed(errorText(e));
    }
}
