#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class DbQuery;

// The rows of a DbQuery as a table, one column per listed field, for a data grid (DbGrid).
// The rows are the dataset's own: the model reloads whenever the dataset opens or closes and
// keeps no copy of its own.
//
// Editing: a cell of an editable column is posted to the dataset when the user commits it
// (Enter, Tab, or leaving the cell for another cell or control): the model moves the dataset
// to that row, puts it into edit mode, sets the field and posts it, so the value reaches the
// database at once (a dataset without cached updates). A value the field refuses (text in an
// integer field, a text too long) or that fails the column's check is not posted: the edit is
// cancelled, the row keeps its stored value and inputRefused() carries the reason. A failing
// post is cancelled the same way and reported through postFailed(). Once lock() has been
// called the model refuses every edit: a window that closes with a cell editor still open
// discards it instead of posting it.
class DatasetModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // Checks a value already converted to the field's type (a null for an empty cell);
    // returns the message for the user, or an empty text when the value is fine.
    using Check = std::function<QString(const QVariant&)>;

    struct Column {
        QString field;
        QString title;
        int width = 0; // pixels; 0 leaves the grid's default
        bool editable = false;
        Check check;
    };

    DatasetModel(DbQuery& dataset, QVector<Column> columns, QObject* parent = nullptr);

    [[nodiscard]] DbQuery& dataset() const { return m_dataset; }
    [[nodiscard]] const QVector<Column>& columns() const { return m_columns; }

    // From now on every edit is refused without a message.
    void lock() { m_locked = true; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // An edited value was refused; `message` says why, in the user's language.
    void inputRefused(const QString& message);
    // Posting an edit failed (a database error); `message` is the error's text.
    void postFailed(const QString& message);
    // The dataset's current row moved (-1: no row).
    void currentRowChanged(int row);

private:
    void reload();
    [[nodiscard]] QVariant valueOf(int row, int fieldColumn) const;

    DbQuery& m_dataset;
    QVector<Column> m_columns;
    bool m_locked = false;
};
