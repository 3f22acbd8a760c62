#pragma once

#include "DbConnection.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

// A named query with the meanings the rest of the program relies on: SQL text with named
// parameters, typed result fields bound by column name (a listed field missing from the
// result fails the open, naming the field), a before-open hook, row navigation, and edit /
// post of the current row. Opening fetches the whole result into memory, so several queries
// stay open side by side on the one connection.
class DbQuery : public QObject {
    Q_OBJECT
public:
    enum class FieldType { Integer, Text, Blob, Date, Time };
    struct Field {
        QString name;
        FieldType type = FieldType::Text;
        int size = 0;          // characters, for text fields
        bool required = false; // the column must hold a value
    };
    enum class State { Inactive, Browse, Edit };

    DbQuery(QString name, DbConnection& connection, QObject* parent = nullptr);

    // SQL text; lines are joined with line breaks.
    void setSql(const QStringList& lines);
    void setSql(const QString& text);
    const QString& sql() const { return m_sql; }

    // The typed fields a result must carry. Without a list every column of the result is a
    // field of its own type.
    void setFields(QVector<Field> fields);
    [[nodiscard]] const QVector<Field>& fieldDefs() const { return m_fieldDefs; }

    void setParam(const QString& name, const QVariant& value);
    [[nodiscard]] QVariant param(const QString& name) const;

    // Runs before every open (bindings that depend on the login state).
    void setBeforeOpen(std::function<void(DbQuery&)> hook) { m_beforeOpen = std::move(hook); }

    // Cached updates: posted edits stay in memory and never reach the database.
    void setCachedUpdates(bool on) { m_cachedUpdates = on; }
    // Where a posted edit goes when cached updates are off: UPDATE `table` ... WHERE
    // `keyField` = the row's key.
    void setUpdateTarget(const QString& table, const QString& keyField);

    void open();
    // Opens with `bindings` bound over what the before-open hook binds.
    void open(const SqlParams& bindings);
    void close();
    // Runs a statement that returns no rows. `retrySafe`: it may run twice (an idempotent
    // UPDATE), so it is repeated also when the connection broke while it ran.
    void execSql(bool retrySafe = false);
    [[nodiscard]] bool isActive() const { return m_state != State::Inactive; }
    [[nodiscard]] State state() const { return m_state; }

    // Navigation.
    void first();
    void next();
    void moveTo(int row);
    [[nodiscard]] bool eof() const;
    [[nodiscard]] bool isEmpty() const { return m_rows.isEmpty(); }
    [[nodiscard]] int recordCount() const { return int(m_rows.size()); }
    [[nodiscard]] int currentRow() const { return m_current; }

    // Fields of the current row (an empty value when there is no current row).
    [[nodiscard]] const Field& field(int column) const { return m_columns.at(column); }
    [[nodiscard]] int fieldIndex(const QString& name) const; // -1 when absent
    [[nodiscard]] QVariant value(const QString& name) const;
    [[nodiscard]] QString asString(const QString& name) const;
    [[nodiscard]] QString asStringAt(int column) const;
    [[nodiscard]] qint32 asInteger(const QString& name) const;
    [[nodiscard]] QVariant valueAt(int row, int column) const;
    // A field's value as text: dates dd/MM/yyyy, times HH:mm:ss, BLOBs decoded as UTF-8 with
    // Windows-1252 for the bytes that are not (decodeUtf8OrCp1252), null as the empty text.
    [[nodiscard]] static QString textOf(const Field& field, const QVariant& value);

    // Editing the current row.
    void edit();
    void setValue(const QString& name, const QVariant& value);
    void post();
    void cancel();

signals:
    void opened();
    void closed();
    void rowChanged(int row);
    void currentChanged(int row);

private:
    [[nodiscard]] int requireField(const QString& name) const;
    void bindColumns(const QSqlRecord& record);

    QString m_name;
    DbConnection& m_connection;
    QString m_sql;
    QVector<Field> m_fieldDefs;
    SqlParams m_params;
    std::function<void(DbQuery&)> m_beforeOpen;
    bool m_cachedUpdates = false;
    QString m_updateTable;
    QString m_updateKey;

    State m_state = State::Inactive;
    QVector<Field> m_columns;          // fields of the open result, in the listed order
    QVector<int> m_sourceColumn;       // column of the result each field reads from
    QVector<QVector<QVariant>> m_rows; // the fetched rows, one value per field
    int m_current = -1;
    bool m_eof = true;
    QVector<QVariant> m_editBuffer;
};
