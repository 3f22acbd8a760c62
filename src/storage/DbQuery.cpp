/*
 * Runs one SQL text with named parameters through a DbConnection and keeps the whole result in
 * memory as typed rows, with a cursor and a buffer for editing one row. open leads from Inactive
 * to Browse, edit to Edit, and post or cancel back to Browse; close ends in Inactive from either.
 * Parameters must be set after setSql, which clears them. Values pass through toFieldType both
 * when read and when typed, so post can compare the buffer with the stored row and write only the
 * changed columns.
 */
#include "DbQuery.h"

#include "common/AppError.h"
#include "common/LegacyText.h"

#include <QDate>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>
#include <limits>

namespace {

// Used only when no fields were declared. Types not listed, such as double or QDateTime, are read
// as Text.
DbQuery::FieldType typeOfColumn(const QSqlField& column) {
    switch (column.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return DbQuery::FieldType::Integer;
    case QMetaType::QDate:
        return DbQuery::FieldType::Date;
    case QMetaType::QTime:
        return DbQuery::FieldType::Time;
    case QMetaType::QByteArray:
        return DbQuery::FieldType::Blob;
    default:
        return DbQuery::FieldType::Text;
    }
}

// Brings a value read from the server or typed by the user into the field's type. Throws
// AppError with a Portuguese message when it does not fit; what the server holds is taken as
// it is (a longer text than the field's size is not refused on reading).
QVariant toFieldType(const DbQuery::Field& field, const QVariant& value, bool fromUser) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.type) {
    case DbQuery::FieldType::Integer: {
        // Blank text means no value rather than a bad number, so clearing an integer field stores
        // NULL.
        if (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        bool ok = false;
        const qlonglong n = value.metaType().id() == QMetaType::QString
                                ? value.toString().trimmed().toLongLong(&ok)
                                : value.toLongLong(&ok);
        // Checked in 64 bits before narrowing: 3000000000 parses but exceeds qint32, and the cast
        // below would silently change it.
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            throw AppError(QStringLiteral("\"%1\" não é um valor inteiro válido para o campo %2.")
                               .arg(value.toString(), field.name));
        return QVariant(qint32(n));
    }
    case DbQuery::FieldType::Text: {
        QString text = value.metaType().id() == QMetaType::QByteArray
                           ? decodeUtf8OrCp1252(value.toByteArray())
                           : value.toString();
        // The size counts UTF-16 units, and zero or less means no limit. With size 10, a text of
        // 10 passes and one of 11 throws.
        if (fromUser && field.size > 0 && text.size() > field.size)
            throw AppError(QStringLiteral("O campo %1 aceita no máximo %2 caracteres.")
                               .arg(field.name)
                               .arg(field.size));
        return text;
    }
    case DbQuery::FieldType::Blob:
        return value.metaType().id() == QMetaType::QString ? value.toString().toUtf8()
                                                           : value.toByteArray();
    case DbQuery::FieldType::Date:
        return value.toDate();
    case DbQuery::FieldType::Time:
        return value.toTime();
    }
    return value;
}

} // namespace

DbQuery::DbQuery(QString name, DbConnection& connection, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_connection(connection) {}

void DbQuery::setSql(const QStringList& lines) {
    setSql(lines.join(QLatin1Char('\n')));
}

void DbQuery::setSql(const QString& text) {
    m_sql = text;
    m_params.clear();
}

void DbQuery::setFields(QVector<Field> fields) {
    m_fieldDefs = std::move(fields);
}

void DbQuery::setParam(const QString& name, const QVariant& value) {
    QVariant bound = value;
    // Text is never bound as NULL: an empty text stays an empty text.
    if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
        bound = QVariant(QStringLiteral(""));
    // Names match exactly, case included, and a repeated name overwrites its entry, so m_params
    // holds each name once.
    for (auto& [existing, v] : m_params) {
        if (existing == name) {
            v = bound;
            return;
        }
    }
    m_params.emplace_back(name, bound);
}

QVariant DbQuery::param(const QString& name) const {
    for (const auto& [existing, v] : m_params) {
        if (existing == name)
            return v;
    }
    return {};
}

void DbQuery::setUpdateTarget(const QString& table, const QString& keyField) {
    m_updateTable = table;
    m_updateKey = keyField;
}

void DbQuery::bindColumns(const QSqlRecord& record) {
    // Cleared here as well as in close, which returns early on an inactive query: an open that
    // failed halfway may have left columns behind.
    m_columns.clear();
    m_sourceColumn.clear();
    if (m_fieldDefs.isEmpty()) {
        for (int i = 0; i < record.count(); ++i) {
            m_columns.push_back({record.fieldName(i), typeOfColumn(record.field(i))});
            m_sourceColumn.push_back(i);
        }
        return;
    }
    // Declared fields fix the order, and result columns not declared are dropped. For a result id,
    // nome, preco and fields preco, id, m_sourceColumn becomes 2, 0.
    for (const Field& def : std::as_const(m_fieldDefs)) {
        const int source = record.indexOf(def.name);
        if (source < 0)
            throw AppError(
                QStringLiteral("Campo \"%1\" não encontrado no resultado da consulta %2.")
                    .arg(def.name, m_name));
        m_columns.push_back(def);
        m_sourceColumn.push_back(source);
    }
}

void DbQuery::open() {
    open({});
}

void DbQuery::open(const SqlParams& bindings) {
    close();
    if (m_beforeOpen)
        m_beforeOpen(*this);
    // Set after the hook, so these win over values it gave the same names. They stay in m_params
    // for later opens until replaced or until setSql.
    for (const auto& [name, value] : bindings)
        setParam(name, value);
    QSqlQuery query = m_connection.execute(m_sql, m_params, true);
    // Known only once the statement has run, so one without a result set has already been executed
    // when this throws; such statements go through execSql.
    if (!query.isSelect())
        throw AppError(
            QStringLiteral("A instrução SQL da consulta %1 não retornou registros.").arg(m_name));
    bindColumns(query.record());
    // Gathered aside and moved in at the end: if a value fails conversion, the query stays
    // inactive with no partial rows.
    QVector<QVector<QVariant>> rows;
    while (query.next()) {
        QVector<QVariant> row;
        row.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            row.push_back(toFieldType(m_columns[i], query.value(m_sourceColumn[i]), false));
        rows.push_back(std::move(row));
    }
    m_rows = std::move(rows);
    m_state = State::Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emit opened();
}

void DbQuery::close() {
    // A second close does nothing, and closed is emitted only when something was open. An edit not
    // yet posted is dropped.
    if (m_state == State::Inactive)
        return;
    m_state = State::Inactive;
    m_rows.clear();
    m_columns.clear();
    m_sourceColumn.clear();
    m_editBuffer.clear();
    m_current = -1;
    m_eof = true;
    emit closed();
}

// Pass retrySafe as true only for statements that may run twice: a plain insert repeated after a
// lost connection could add its row again.
void DbQuery::execSql(bool retrySafe) {
    close();
    m_connection.run(m_sql, m_params, retrySafe);
}

void DbQuery::first() {
    cancel();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emit currentChanged(m_current);
}

void DbQuery::next() {
    cancel();
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        emit currentChanged(m_current);
    } else {
        // The cursor stays on the last row and no signal goes out; only the flag changes. With 3
        // rows, successive calls from row 0 give rows 1 and 2, then eof.
        m_eof = true;
    }
}

void DbQuery::moveTo(int row) {
    // A row out of range or already current returns before cancel, so an edit in progress
    // survives.
    if (row < 0 || row >= m_rows.size() || row == m_current)
        return;
    cancel();
    m_current = row;
    m_eof = false;
    emit currentChanged(m_current);
}

bool DbQuery::eof() const {
    return m_state == State::Inactive || m_eof;
}

int DbQuery::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int DbQuery::requireField(const QString& name) const {
    if (m_state == State::Inactive)
        throw AppError(QStringLiteral("A consulta %1 não está aberta.").arg(m_name));
    const int index = fieldIndex(name);
    if (index < 0)
        throw AppError(
            QStringLiteral("Campo \"%1\" não encontrado na consulta %2.").arg(name, m_name));
    return index;
}

QVariant DbQuery::value(const QString& name) const {
    const int column = requireField(name);
    // While editing, the typed value is returned before it is posted; valueAt sees the stored rows
    // only.
    if (m_state == State::Edit)
        return m_editBuffer.at(column);
    return valueAt(m_current, column);
}

QVariant DbQuery::valueAt(int row, int column) const {
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows[row][column];
}

QString DbQuery::textOf(const Field& field, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.type) {
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Blob:
        // Text columns convert through the connection; a BLOB holds bytes as they were
        // stored: UTF-8, or Windows-1252 as the company's Windows programs write it.
        return decodeUtf8OrCp1252(value.toByteArray());
    case FieldType::Integer:
    case FieldType::Text:
        break;
    }
    return value.toString();
}

QString DbQuery::asString(const QString& name) const {
    const int column = requireField(name);
    return textOf(m_columns[column], value(name));
}

QString DbQuery::asStringAt(int column) const {
    if (column < 0 || column >= m_columns.size())
        return {};
    return textOf(m_columns[column],
                  m_state == State::Edit ? m_editBuffer.at(column) : valueAt(m_current, column));
}

qint32 DbQuery::asInteger(const QString& name) const {
    const QVariant v = value(name);
    // NULL reads as 0 here; use value to tell them apart. Text that is no number throws, an empty
    // text included.
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const qint32 n = v.toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("\"%1\" não é um valor inteiro válido para o campo %2.")
                           .arg(v.toString(), name));
    return n;
}

void DbQuery::edit() {
    if (m_state == State::Edit)
        return;
    if (m_state != State::Browse || m_current < 0)
        throw AppError(QStringLiteral("A consulta %1 não tem registro para editar.").arg(m_name));
    // A copy: the stored row stays as read until post, which compares against it, and cancel needs
    // only to drop the buffer.
    m_editBuffer = m_rows[m_current];
    m_state = State::Edit;
}

void DbQuery::setValue(const QString& name, const QVariant& value) {
    const int column = requireField(name);
    if (m_state != State::Edit)
        throw AppError(QStringLiteral("A consulta %1 não está em edição.").arg(m_name));
    m_editBuffer[column] = toFieldType(m_columns[column], value, true);
}

void DbQuery::post() {
    if (m_state != State::Edit)
        return;
    const QVector<QVariant>& stored = m_rows[m_current];
    // With cached updates on, or no update table set, nothing is sent and the new values go into
    // the in-memory row only.
    if (!m_cachedUpdates && !m_updateTable.isEmpty()) {
        QStringList assignments;
        SqlParams params;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_editBuffer[i] == stored[i] && m_editBuffer[i].isNull() == stored[i].isNull())
                continue;
            // Placeholders go by column position, so no column name has to be valid as one. A
            // change to column 2, preco, gives update `itens` set `preco` = :v2 where `id` = :key.
            const QString param = QStringLiteral("v%1").arg(i);
            assignments << QStringLiteral("`%1` = :%2").arg(m_columns[i].name, param);
            params.emplace_back(param, m_editBuffer[i]);
        }
        if (!assignments.isEmpty()) {
            const int key = requireField(m_updateKey);
            // The stored key, not the edited one: if id goes from 7 to 9, the row is still looked
            // up by 7.
            params.emplace_back(QStringLiteral("key"), stored[key]);
            const QString sql =
                QStringLiteral("update `%1` set %2 where `%3` = :key")
                    .arg(m_updateTable, assignments.join(QStringLiteral(", ")), m_updateKey);
            // Setting columns to fixed values: safe to run again after a lost connection.
            (void)m_connection.execute(sql, params, true);
        }
    }
    // Reached only when the update did not throw; after a throw the query is still in Edit with
    // its buffer, so post can be tried again or cancel called.
    m_rows[m_current] = m_editBuffer;
    m_editBuffer.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
}

// first, next and moveTo call this, so moving the cursor discards an edit rather than posting it.
void DbQuery::cancel() {
    if (m_state != State::Edit)
        return;
    m_editBuffer.clear();
    m_state = State::Browse;
}
