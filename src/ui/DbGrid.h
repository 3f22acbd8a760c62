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

    [[nodiscard]] DatasetModel* datasetModel() const { return m_model; }
    // Opens on a right-click (or the menu key); the grid does not own it.
    void setPopupMenu(QMenu* menu) { m_popup = menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyColumnWidths();
    void followDataset(int row);

    DatasetModel* m_model;
    QMenu* m_popup = nullptr;
};
