/*
 * Prepares a MySQL statement once through the C client API and runs it repeatedly. Preparation
 * rewrites named parameters as "?" and keeps their names in order; each run looks up a value for
 * each name, copies it into buffers that live for that run, executes, and discards any rows.
 * Failures are read from the client handle at once and handed back as a QSqlError.
 */
#include "KeptStatement.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// An invalid date or time leaves its part zero, which lets one function serve DATE, TIME and
// DATETIME values.
MYSQL_TIME timeOf(const QDate& date, const QTime& time, enum_mysql_timestamp_type type) {
    MYSQL_TIME t;
    std::memset(&t, 0, sizeof t);
    if (date.isValid()) {
        t.year = unsigned(date.year());
        t.month = unsigned(date.month());
        t.day = unsigned(date.day());
    }
    if (time.isValid()) {
        t.hour = unsigned(time.hour());
        t.minute = unsigned(time.minute());
        t.second = unsigned(time.second());
        // second_part counts microseconds: 250 ms becomes 250000.
        t.second_part = static_cast<unsigned long>(time.msec()) * 1000;
    }
    t.time_type = type;
    return t;
}

// The buffers of one run's parameters; they must stay put until the run is over.
struct Bound {
    std::vector<MYSQL_BIND> binds;
    std::vector<long long> integers;
    std::vector<double> reals;
    std::vector<QByteArray> bytes;
    std::vector<MYSQL_TIME> times;
    std::vector<unsigned long> lengths;

    explicit Bound(qsizetype count) {
        binds.resize(size_t(count));
        // The client library reads fields that bind() leaves alone, such as is_null and
        // is_unsigned, so they must start as zero.
        std::memset(binds.data(), 0, binds.size() * sizeof(MYSQL_BIND));
        // Reserved in full so that the pointers into them stay valid.
        integers.reserve(size_t(count));
        reals.reserve(size_t(count));
        bytes.reserve(size_t(count));
        times.reserve(size_t(count));
        lengths.reserve(size_t(count));
    }

    // Copies the value into the vector of its kind and points `b` at the copy. A call adds at most
    // one element to a vector, so one call per parameter stays within the reserved count and no
    // earlier pointer moves.
    void bind(MYSQL_BIND& b, const QVariant& value) {
        // An invalid QVariant, which run() passes for a name it was not given, becomes NULL here
        // as well.
        if (!value.isValid() || value.isNull()) {
            b.buffer_type = MYSQL_TYPE_NULL;
            return;
        }
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
            integers.push_back(value.toLongLong());
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers.back();
            return;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
        case QMetaType::ULong:
        case QMetaType::UChar:
            // The cast keeps the bits and is_unsigned restores their meaning: 18446744073709551615
            // is held as -1 but still reaches the server as the large number.
            integers.push_back(static_cast<long long>(value.toULongLong()));
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.is_unsigned = 1;
            b.buffer = &integers.back();
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            reals.push_back(value.toDouble());
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &reals.back();
            return;
        case QMetaType::QDate:
            times.push_back(timeOf(value.toDate(), {}, MYSQL_TIMESTAMP_DATE));
            b.buffer_type = MYSQL_TYPE_DATE;
            b.buffer = &times.back();
            return;
        case QMetaType::QTime:
            times.push_back(timeOf({}, value.toTime(), MYSQL_TIMESTAMP_TIME));
            b.buffer_type = MYSQL_TYPE_TIME;
            b.buffer = &times.back();
            return;
        case QMetaType::QDateTime: {
            // The date and clock time go out as the value itself shows them, with no conversion
            // between time zones.
            const QDateTime dt = value.toDateTime();
            times.push_back(timeOf(dt.date(), dt.time(), MYSQL_TIMESTAMP_DATETIME));
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &times.back();
            return;
        }
        case QMetaType::QByteArray:
            bytes.push_back(value.toByteArray());
            b.buffer_type = MYSQL_TYPE_BLOB;
            break;
        default:
            // Text, and whatever else as its text: the connection speaks UTF-8.
            bytes.push_back(value.toString().toUtf8());
            b.buffer_type = MYSQL_TYPE_STRING;
            break;
        }
        // Only bytes and text get here, the other cases having returned. Their length is passed
        // explicitly, so a zero byte inside the data does not cut it short.
        lengths.push_back(static_cast<unsigned long>(bytes.back().size()));
        b.buffer = bytes.back().data();
        b.buffer_length = lengths.back();
        b.length = &lengths.back();
    }
};

} // namespace

// Copies the text in one pass, remembering which quote, if any, is open. "a = :id OR b = ':x' OR c
// = :id" becomes "a = ? OR b = ':x' OR c = ?" with the names id, id: a repeated name is listed
// once per place, matching the count of "?".
QByteArray KeptStatement::positional(const QString& sql, QStringList& names) {
    names.clear();
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            // A backslash carries the next character along, so the middle quote in 'it\'s' does
            // not end the text; backquoted identifiers have no such escape. A doubled quote needs
            // no case of its own: it closes and at once reopens.
            if (c == u'\\' && quote != u'`' && i + 1 < sql.size())
                out += sql[++i];
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            out += c;
            continue;
        }
        // A colon with no name character after it, as in ":=", is copied unchanged.
        if (c == u':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            names << sql.mid(i + 1, end - i - 1);
            out += u'?';
            // The loop's own increment then lands on the first character after the name.
            i = end - 1;
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

std::unique_ptr<KeptStatement> KeptStatement::prepare(MYSQL* mysql, const QString& sql,
                                                      QSqlError& error) {
    MYSQL_STMT* statement = mysql_stmt_init(mysql);
    if (!statement) {
        // There is no statement to ask yet, so the error comes from the connection.
        error = QSqlError(u"Unable to prepare statement"_s, QString::fromUtf8(mysql_error(mysql)),
                          QSqlError::StatementError, QString::number(mysql_errno(mysql)));
        return nullptr;
    }
    // Owned from here on, so the early return below closes the statement through the destructor.
    std::unique_ptr<KeptStatement> kept(new KeptStatement(statement));
    const QByteArray text = positional(sql, kept->m_names);
    if (mysql_stmt_prepare(statement, text.constData(), static_cast<unsigned long>(text.size())) !=
        0) {
        // Must be read before `kept` is destroyed, since the message lives in the statement.
        error = kept->lastError(u"Unable to prepare statement"_s);
        return nullptr;
    }
    return kept;
}

KeptStatement::~KeptStatement() {
    mysql_stmt_close(m_statement);
}

// Reports the statement's latest failure, so call it before anything else is done with the
// statement.
QSqlError KeptStatement::lastError(const QString& what) const {
    return QSqlError(what, QString::fromUtf8(mysql_stmt_error(m_statement)),
                     QSqlError::StatementError, QString::number(mysql_stmt_errno(m_statement)));
}

bool KeptStatement::run(const SqlParams& params, QSqlError& error) {
    // Declared outside the loop because the binds point into it until execution has finished.
    Bound bound(m_names.size());
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        QVariant value;
        for (const auto& [name, given] : params) {
            // The first entry with the name wins, and entries the statement does not mention are
            // ignored.
            if (name == m_names[i]) {
                value = given;
                break;
            }
        }
        bound.bind(bound.binds[size_t(i)], value);
    }
    // Binding is skipped when there are no parameters. It is repeated on each run because the
    // buffers are new each time.
    if ((!bound.binds.empty() && mysql_stmt_bind_param(m_statement, bound.binds.data()) != 0) ||
        mysql_stmt_execute(m_statement) != 0) {
        error = lastError(u"Unable to execute statement"_s);
        return false;
    }
    // A statement that did return rows would leave them on the connection: read and dropped.
    if (mysql_stmt_field_count(m_statement) > 0) {
        (void)mysql_stmt_store_result(m_statement);
        // Drops the client's copy of the rows, leaving no result pending for the next run.
        mysql_stmt_free_result(m_statement);
    }
    return true;
}
