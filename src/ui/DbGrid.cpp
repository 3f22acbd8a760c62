/*
 * Keeps a table view and its dataset on the same current row and sizes the columns. A row selected
 * in the grid moves the dataset, whose own moves come back through the model to followDataset().
 * Widths are applied at construction and after each model reset, with the elastic column fitted
 * last because it takes what the others leave.
 */
#include "DbGrid.h"

#include "DatasetModel.h"
#include "storage/DbQuery.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <algorithm>

DbGrid::DbGrid(DatasetModel* model, QWidget* parent) : QTableView(parent), m_model(model) {
    setModel(model);
    setSortingEnabled(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    applyColumnWidths();

    // A model reset gives the header its default section sizes again.
    connect(model, &QAbstractItemModel::modelReset, this, &DbGrid::applyColumnWidths);
    connect(model, &DatasetModel::currentRowChanged, this, &DbGrid::followDataset);
    // Connected after setModel(), which creates the selection model used here.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    m_model->dataset().moveTo(current.row());
            });
}

void DbGrid::applyColumnWidths() {
    const auto& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
    }
    fitElasticColumn();
}

void DbGrid::setElasticColumn(const QString& field) {
    const auto& columns = m_model->columns();
    // An unknown field leaves -1, which turns the fitting off.
    m_elastic = -1;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].field == field)
            m_elastic = i;
    }
    // The viewport's width changes also when the vertical scroll bar comes or goes.
    viewport()->installEventFilter(this);
    fitElasticColumn();
}

void DbGrid::fitElasticColumn() {
    QHeaderView* header = horizontalHeader();
    if (m_elastic < 0 || m_elastic >= header->count())
        return;
    int others = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (i != m_elastic && !header->isSectionHidden(i))
            others += header->sectionSize(i);
    }
    const int least = header->sectionSizeHint(m_elastic);
    // With a viewport of 600 and other columns totalling 420, the elastic one gets 180; at 480 the
    // remainder is 60, so a title needing 90 wins and the grid scrolls.
    setColumnWidth(m_elastic, std::max(least, viewport()->width() - others));
}

bool DbGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::Resize)
        fitElasticColumn();
    return QTableView::eventFilter(watched, event);
}

void DbGrid::followDataset(int row) {
    // The equal-row test ends the cycle: a grid selection moves the dataset, which signals back
    // the row already current here.
    if (row < 0 || row >= m_model->rowCount() || currentIndex().row() == row)
        return;
    // Keeps the user's column; with no current cell the column is -1, so the first is used.
    setCurrentIndex(m_model->index(row, qMax(currentIndex().column(), 0)));
}

void DbGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_popup)
        return;
    // The menu key points at no particular row, so the current one stays. A click on empty space
    // also leaves it unchanged.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex clicked = indexAt(event->pos());
        if (clicked.isValid())
            setCurrentIndex(clicked);
    }
    // popup() rather than exec(): the menu's action runs from the event loop, not from inside
    // this event.
    m_popup->popup(event->globalPos());
    event->accept();
}
