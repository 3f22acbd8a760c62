#pragma once

#include "DbConnection.h"

#include <QByteArray>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <memory>
#include <mysql.h>

// A server-side prepared statement kept on the connection's client handle and run again and
// again, for statements that return no rows. One round trip a run: Qt's driver resets its
// prepared statements on the server before each run, a second round trip for nothing.
class KeptStatement {
public:
    // Prepares `sql` (parameters written ":name") on `mysql`; nullptr, with `error` set, when
    // the server refuses it or the connection is gone.
    [[nodiscard]] static std::unique_ptr<KeptStatement> prepare(MYSQL* mysql, const QString& sql,
                                                                QSqlError& error);
    ~KeptStatement();
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;

    // Runs the statement with `params` bound by name (a name not given binds NULL). False, with
    // `error` set as Qt's driver would set it (the server's error number as its code), when
    // the run failed.
    [[nodiscard]] bool run(const SqlParams& params, QSqlError& error);

    // The statement's text with ":name" parameters turned into "?", and the names in their
    // order. Quoted text and identifiers are left as they are.
    [[nodiscard]] static QByteArray positional(const QString& sql, QStringList& names);

private:
    explicit KeptStatement(MYSQL_STMT* statement) : m_statement(statement) {}
    [[nodiscard]] QSqlError lastError(const QString& what) const;

    MYSQL_STMT* m_statement;
    QStringList m_names;
};
