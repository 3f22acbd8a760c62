/*
 * Keeps one SQLite statement prepared for repeated use: values are bound, a run steps it to the
 * end, and the run leaves it reset with no values bound.
 */
#include "SqliteStatement.h"

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) !=
        SQLITE_OK)
        m_statement = nullptr;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) {
    // UTF-16 as QString holds it; SQLite copies the text.
    sqlite3_bind_text16(m_statement, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
    return *this;
}

bool SqliteStatement::run() {
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW)
        result = sqlite3_step(m_statement);
    // Resetting keeps the bindings, so they are cleared separately; a parameter not bound before
    // the next run is then NULL, not the old value.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return result == SQLITE_DONE;
}

QString SqliteStatement::error() const {
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}
