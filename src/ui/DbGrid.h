#pragma once

#include <QTableView>

class DatasetModel;
class QMenu;

// A data grid on a DatasetModel: the columns take the model's widths, the dataset's current
// row and the grid's current row follow each other, and a right-click on a row makes it
// current before the grid's pop-up menu opens. Column titles do not sort.
class DbGrid final : public QTableView {
    Q_OBJECT
public:
    DbGrid(DatasetModel* model, QWidget* parent);

    // Opens on a right-click (or the menu key); the grid does not own it.
    void setPopupMenu(QMenu* menu) { m_popup = menu; }

    // The column of `field` takes up the difference between the grid's width and the other
    // columns, so that every column is visible without scrolling: narrower than designed in a
    // small grid (never narrower than its title), wider in a large one.
    void setElasticColumn(const QString& field);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColumnWidths();
    void fitElasticColumn();
    void followDataset(int row);

    DatasetModel* m_model;
    QMenu* m_popup = nullptr;
    int m_elastic = -1;
};
