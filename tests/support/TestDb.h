// Test support: a database of the test's own on a private MariaDB server, and its users.
#pragma once

#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// A fresh database of its own on the test run's private MariaDB server, made from
// db/schema.sql and dropped again when the object goes. `serverDir` names another private
// server (a test that restarts its server starts one of its own). Statements run on a session
// of its own (QMYSQL, one per thread), opened again when the server dropped it.
class TestDb {
public:
    explicit TestDb(const QString& suite, QString serverDir = {});
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString name() const { return m_name; }
    static QString user() { return QStringLiteral("kestrova"); }
    static QString password() { return QStringLiteral("kestrova"); }

    // Runs SQL statements (several, separated by ";", as in a file for the mariadb client).
    void exec(const QString& sql) const;
    // Closes its sessions, for a test that fills the server's connections; the next statement
    // opens one again.
    void closeSessions() const;
    void loadFile(const QString& path) const;
    // The company data, for suites that start each test from known rows. Each empties every
    // company's rows first (companies, campaigns, contacts, links, pictures) and turns the
    // pacing off (no wait between sends or batches):
    // - loadDemo(): the demo data of db/demo.sql;
    // - loadDemoCompany(): only the demo company of db/demo.sql (company 1, user "demo",
    //   password "demo"), without campaigns, contacts or pictures, for a suite's own.
    void loadDemo() const;
    void loadDemoCompany() const;

    // The first column of the first row, as text ("" without rows; "NULL" for a null).
    QString scalar(const QString& sql) const;
    // Every row, columns joined by "|", rows by "\n", each value as `mariadb --batch` prints
    // it (tab, newline and backslash escaped).
    QString rows(const QString& sql) const;

    // Writes an ERP.INI that points at this database (password in clear text), as `user`.
    void writeIni(const QString& iniPath) const { writeIni(iniPath, user(), password()); }
    void writeIni(const QString& iniPath, const QString& asUser, const QString& withPassword,
                  const QString& host = QStringLiteral("127.0.0.1")) const;

    static int serverPort(const QString& serverDir);
    // Runs `command` (start, stop, restart …) of the private-server script on `serverDir`,
    // with the server's `options` (start: kept for its restarts); gives "" when it succeeded,
    // otherwise what the script said.
    static QString serverCommand(const QString& command, const QString& serverDir,
                                 const QStringList& options = {});

private:
    QSqlDatabase open(const QString& connectionName, const QString& database) const;
    // This thread's session, opened anew when `fresh`.
    QSqlDatabase session(bool fresh) const;
    // Runs each statement of `sql`; with `wantRows`, the rows of those that give some.
    QString run(const QString& sql, bool wantRows) const;

    QString m_serverDir;
    int m_port = 0;
    QString m_name;
    mutable QMutex m_connectionsMutex;
    mutable QStringList m_connections;
};

// A database user of the test's own on `db`'s server, 'NAME_PID'@'127.0.0.1' with its name
// as its password, dropped when the object goes. Each of `grants` is run with %1 standing for
// the account and %2 for the database (backquoted).
class TestUser {
public:
    TestUser(const TestDb& db, const QString& name, const QStringList& grants);
    ~TestUser();
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    // Grants for a user who may do everything on `db` but change `table`, which it may only
    // read (one grant per table: a right on the whole database would cover that table too).
    static QStringList readOnlyOn(const TestDb& db, const QString& table);
    // The same with several tables it may only read.
    static QStringList readOnlyOn(const TestDb& db, const QStringList& tables);

    QString name() const { return m_name; }
    QString password() const { return m_name; }
    // As the server writes it: 'name'@'127.0.0.1'.
    QString account() const;

private:
    const TestDb& m_db;
    QString m_name;
};
