#pragma once

#include <QString>
#include <sqlite3.h>

// A prepared SQLite statement, run again and again with new values: the journal writes with
// these, since Qt's query layer costs several times the work SQLite itself does for each.
class SqliteStatement {
public:
    // Prepares `sql` on `db`; isValid() says whether that worked, error() why not.
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    [[nodiscard]] bool isValid() const { return m_statement != nullptr; }

    // Values for the parameters, numbered from 1.
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, const QString& value);

    // Runs the statement to its end and makes it ready for the next values. False when it
    // failed; error() then says why.
    [[nodiscard]] bool run();
    [[nodiscard]] QString error() const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};
