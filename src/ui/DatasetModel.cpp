#include "DatasetModel.h"

#include "common/AppError.h"
#include "common/DisplayText.h"
#include "storage/DbQuery.h"

DatasetModel::DatasetModel(DbQuery& dataset, QVector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(std::move(columns)) {
    connect(&m_dataset, &DbQuery::opened, this, &DatasetModel::reload);
    connect(&m_dataset, &DbQuery::closed, this, &DatasetModel::reload);
    connect(&m_dataset, &DbQuery::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    connect(&m_dataset, &DbQuery::currentChanged, this, &DatasetModel::currentRowChanged);
}

// The dataset has already replaced its rows when it signals; the views only need to start
// over.
void DatasetModel::reload() {
    // The reset makes attached views drop their current index, so the dataset's row is announced
    // again afterwards for them to select it.
    beginResetModel();
    endResetModel();
    emit currentRowChanged(m_dataset.currentRow());
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    // A closed dataset counts as zero rows, while columnCount() stays the same, so the titles
    // remain visible.
    if (parent.isValid() || !m_dataset.isActive())
        return 0;
    return m_dataset.recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::valueOf(int row, int fieldColumn) const {
    // The row being edited shows its pending values.
    if (row == m_dataset.currentRow() && m_dataset.state() == DbQuery::State::Edit)
        return m_dataset.value(m_dataset.field(fieldColumn).name);
    return m_dataset.valueAt(row, fieldColumn);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int fieldColumn = m_dataset.fieldIndex(m_columns[index.column()].field);
    if (fieldColumn < 0)
        return QString();
    const QString text =
        DbQuery::textOf(m_dataset.field(fieldColumn), valueOf(index.row(), fieldColumn));
    // Shown on one line, without what could reorder the cells around it; edited as it is.
    return role == Qt::DisplayRole ? displaytext::oneLine(text) : text;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && m_columns[index.column()].editable && !m_locked)
        result |= Qt::ItemIsEditable;
    return result;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The lock is tested here as well as in flags(), because an editor opened before lock() can
    // still commit afterwards.
    if (m_locked || role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    const Column& column = m_columns[index.column()];
    if (!column.editable)
        return false;

    m_dataset.moveTo(index.row());
    try {
        m_dataset.edit();
        m_dataset.setValue(column.field, value);
        if (column.check) {
            // Reading the field back hands the check the value as the dataset holds it, not the
            // editor's raw input.
            const QString problem = column.check(m_dataset.value(column.field));
            if (!problem.isEmpty())
                throw AppError(problem);
        }
    } catch (const std::exception& e) {
        // Cancelling must come before dataChanged: while the dataset is in edit mode, valueOf()
        // would still return the refused value.
        m_dataset.cancel();
        emit dataChanged(index, index);
        emit inputRefused(errorText(e));
        return false;
    }
    // Posting has its own try block so that its failures reach postFailed() instead of
    // inputRefused().
    try {
        m_dataset.post();
    } catch (const std::exception& e) {
        m_dataset.cancel();
        emit dataChanged(index, index);
        emit postFailed(errorText(e));
        return false;
    }
    return true;
}
