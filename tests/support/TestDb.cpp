// Test support: a database of the test's own on a private MariaDB server, and its users.

#include "TestDb.h"

#include "ChildProcess.h"
#include "TestDirs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <stdexcept>

namespace {
// Gives a test its own database on a private MariaDB server, and users with chosen rights on it.
// SQL text from files, strings or grants goes through run(), which cuts it with statementsOf(),
// executes it on the calling thread's session and turns rows into text with batchText(). The
// constructor creates the database on a separate setup connection, because session() connects
// straight to that database. Failures are thrown as std::runtime_error, except in serverCommand(),
// which returns the message, and in the destructors, which swallow them.
[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

QString readSql(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// What a company's campaigns are made of, the links to contacts first.
constexpr const char* CampaignTables[] = {"whatsap_disparo_contatos", "whatsap_contatos",
                                          "whatsap_disparo", "midia"};

// Table names follow the order of CampaignTables, so link rows go before the contacts and
// campaigns they join. The companies go last, and only when asked for.
QString emptied(bool company) {
    QString sql;
    for (const char* table : CampaignTables)
        sql += QStringLiteral("delete from %1;").arg(QLatin1String(table));
    return company ? sql + QStringLiteral("delete from cliente;") : sql;
}

// The demo data on an emptied database, pacing off.
QString demoSql() {
    // The order matters: old rows go first, then the demo rows come in, and the update last
    // reaches every company they brought.
    return emptied(true) + readSql(testdirs::sourceDir() + QStringLiteral("/db/demo.sql")) +
           QStringLiteral("update cliente set disparos_tempo = 0, disparos_quebra = 0, "
                          "disparos_tempo_quebra = 0;");
}
// Cuts SQL text into its statements at the semicolons outside quotes and comments, as the
// mariadb client does. Comments go (a statement of only a comment would be an empty query);
// /*! … */ stays, since the server runs what it holds.
QStringList statementsOf(const QString& sql) {
    // A single pass over the text, where `quote` holds the quote character that is open, or null
    // outside quotes. For example, "select ';'; select 2" gives two statements, because the first
    // semicolon is read while `quote` is set.
    QStringList statements;
    QString current;
    QChar quote;
    const qsizetype size = sql.size();
    const auto push = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements << statement;
        current.clear();
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = sql.at(i);
        // Past the end this is a null character, which matches none of the characters tested
        // below.
        const QChar next = i + 1 < size ? sql.at(i + 1) : QChar();
        if (!quote.isNull()) {
            current += c;
            // A backslash and the character after it are copied as a pair, so \' does not close
            // the string. Inside backquotes a backslash is an ordinary character.
            if (c == u'\\' && quote != u'`' && i + 1 < size) {
                current += next;
                ++i;
            } else if (c == quote) {
                // A doubled quote stands for the quote itself: 'it''s' stays one string.
                if (next == quote) {
                    current += next;
                    ++i;
                } else {
                    quote = QChar();
                }
            }
            continue;
        }
        // Two dashes start a comment only before white space or at the end of the text, so "5--3"
        // remains an expression.
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            current += c;
        } else if ((c == u'-' && next == u'-' && (i + 2 >= size || sql.at(i + 2).isSpace())) ||
                   c == u'#') {
            // Stops just before the newline, which the next round copies, so the words on either
            // side stay apart.
            while (i + 1 < size && sql.at(i + 1) != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*' && (i + 2 >= size || sql.at(i + 2) != u'!')) {
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? size : close + 1;
            current += u' ';
        } else if (c == u';') {
            push();
        } else {
            current += c;
        }
    }
    // The last statement may lack its semicolon.
    push();
    return statements;
}

// A value as the mariadb client prints it with --batch: NULL for a null, dates and times as
// the server writes them, numbers as sent, and NUL, tab, newline and backslash escaped.
QString batchText(const QSqlQuery& query, int column) {
    // Nulls leave here, so an invalid date further down is a value the server sent that Qt cannot
    // represent, as a zero date is.
    if (query.isNull(column))
        return QStringLiteral("NULL");
    const QVariant value = query.value(column);
    QString text;
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        text = QString::fromUtf8(value.toByteArray());
        break;
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        text = at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            : QStringLiteral("0000-00-00 00:00:00");
        break;
    }
    case QMetaType::QDate: {
        const QDate day = value.toDate();
        text = day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd"))
                             : QStringLiteral("0000-00-00");
        break;
    }
    case QMetaType::QTime:
        text = value.toTime().toString(QStringLiteral("HH:mm:ss"));
        break;
    default:
        text = value.toString();
    }
    // Escaping keeps a value on one line, and doubling the backslash keeps a typed \n (two
    // characters) distinct from a real newline.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if (c == u'\0')
            escaped += QStringLiteral("\\0");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else
            escaped += c;
    }
    return escaped;
}

// Client errors that mean the session is gone (the server restarted, or dropped it after
// wait_timeout): the statement did not run, and runs again on a new session.
bool sessionLost(const QSqlError& error) {
    static const QStringList codes{QStringLiteral("2006"), QStringLiteral("2013"),
                                   QStringLiteral("2055"), QStringLiteral("4031")};
    return codes.contains(error.nativeErrorCode());
}
} // namespace

QString TestDb::serverCommand(const QString& command, const QString& serverDir,
                              const QStringList& options) {
    QProcess p;
    dieWithTest(p);
    // The exit status and code decide success; what the script wrote to standard error is used
    // only in the failure message.
    p.start(testdirs::mariadbScript(), QStringList{command, serverDir} + options);
    if (!p.waitForFinished(120000))
        return QStringLiteral("%1 %2: no answer within 120 s").arg(command, serverDir);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return QStringLiteral("%1 %2 failed: %3").arg(command, serverDir, said);
}

int TestDb::serverPort(const QString& serverDir) {
    QFile f(serverDir + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no private MariaDB server in %1 (is the mariadb fixture running?)")
                 .arg(serverDir));
    // Text that is not a number gives port 0.
    return QString::fromLatin1(f.readAll()).trimmed().toInt();
}

TestDb::TestDb(const QString& suite, QString serverDir)
    : m_serverDir(serverDir.isEmpty() ? testdirs::mariadbDir() : std::move(serverDir)) {
    // Needed before the first open(), which connects to m_port.
    m_port = serverPort(m_serverDir);
    QString clean = suite.toLower();
    // "Send-Test" in process 1234 becomes t_send_test_1234. The cut at 40 characters keeps the
    // name under the server's limit of 64, and the process id keeps test programs running side by
    // side apart.
    clean.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    m_name = QStringLiteral("t_%1_%2").arg(clean.left(40)).arg(QCoreApplication::applicationPid());
    // Made on a session without a database, the only one that has none.
    const QString setup =
        QStringLiteral("testdb-%1-setup").arg(reinterpret_cast<quintptr>(this), 0, 16);
    {
        // The inner scope ends the connection handle and the query before removeDatabase(), which
        // needs them gone.
        QSqlDatabase db = open(setup, QString());
        QSqlQuery query(db);
        for (const QString& statement : statementsOf(
                 QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1` CHARACTER SET "
                                "utf8mb4;")
                     .arg(m_name)))
            if (!query.exec(statement))
                fail(QStringLiteral("SQL failed: %1\n%2").arg(statement, query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(setup);
    // This goes through session(), so the database has to exist by now.
    loadFile(testdirs::sourceDir() + QStringLiteral("/db/schema.sql"));
}

TestDb::~TestDb() {
    // A destructor must not throw, and the server may already be stopped. The drop comes before
    // the connections are removed, because it runs on one of them.
    try {
        exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
    } catch (...) {
    }
    const QMutexLocker lock(&m_connectionsMutex);
    for (const QString& name : std::as_const(m_connections))
        QSqlDatabase::removeDatabase(name);
}

QSqlDatabase TestDb::open(const QString& connectionName, const QString& database) const {
    // An existing connection is fetched with `false` so that Qt does not open it before the
    // settings below are in place.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    if (!db.isValid())
        fail(QStringLiteral("the Qt MySQL driver (QMYSQL) is not installed"));
    db.setHostName(host());
    db.setPort(m_port);
    db.setUserName(user());
    db.setPassword(password());
    db.setDatabaseName(database);
    // Connect options take effect only when set before open(). The limits, in seconds, turn a
    // silent server into an error instead of an endless wait.
    db.setConnectOptions(QStringLiteral(
        "MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=120;MYSQL_OPT_WRITE_TIMEOUT=120"));
    if (!db.open())
        fail(QStringLiteral("cannot connect to the private MariaDB server on port %1: %2")
                 .arg(m_port)
                 .arg(db.lastError().text()));
    // The session waits between a suite's statements as long as the suite likes: a server that
    // ends idle sessions early (a suite's wait_timeout=5) counts only the program's.
    QSqlQuery setup(db);
    for (const QString& statement :
         {QStringLiteral("SET NAMES utf8mb4"), QStringLiteral("SET SESSION wait_timeout = 28800")})
        if (!setup.exec(statement))
            fail(QStringLiteral("%1 failed: %2").arg(statement, setup.lastError().text()));
    return db;
}

// Reuses the thread's connection while Qt holds it open. isOpen() knows only the client's side, so
// a session the server dropped still passes here; run() notices it from the error and asks again
// with `fresh`.
QSqlDatabase TestDb::session(bool fresh) const {
    // One session per thread: a Qt database connection is used on the thread that made it.
    // The object is in the name: suites on several servers give their databases one name.
    const QString name = QStringLiteral("testdb-%1-%2")
                             .arg(reinterpret_cast<quintptr>(this), 0, 16)
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
    {
        // Threads share this list, hence the lock. It remembers the names for closeSessions() and
        // the destructor.
        const QMutexLocker lock(&m_connectionsMutex);
        if (!m_connections.contains(name))
            m_connections << name;
    }
    if (!fresh && QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    if (QSqlDatabase::contains(name))
        QSqlDatabase::database(name, false).close();
    return open(name, m_name);
}

QString TestDb::run(const QString& sql, bool wantRows) const {
    QStringList rows;
    for (const QString& statement : statementsOf(sql)) {
        // The first round uses the current session. If that turns out to be lost, `continue` sets
        // `retried`, and the second round runs the same statement on a new one; a second failure
        // throws. Earlier statements are not repeated, so session variables or temporary tables
        // they made are gone after a reconnect.
        for (bool retried = false;; retried = true) {
            QSqlQuery query(session(retried));
            query.setForwardOnly(true);
            // Keeps decimals as the text the server sent instead of rounding them through a
            // double.
            query.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (query.exec(statement)) {
                // True for any statement that returns rows, such as "show tables", not just
                // SELECT. Rows of several such statements follow one another in the result.
                if (wantRows && query.isSelect()) {
                    const int columns = query.record().count();
                    while (query.next()) {
                        QStringList values;
                        for (int column = 0; column < columns; ++column)
                            values << batchText(query, column);
                        rows << values.join(u'|');
                    }
                }
                break;
            }
            if (!retried && sessionLost(query.lastError()))
                continue;
            fail(QStringLiteral("SQL failed: %1\n%2")
                     .arg(statement.left(500), query.lastError().text()));
        }
    }
    return rows.join(u'\n');
}

void TestDb::closeSessions() const {
    const QMutexLocker lock(&m_connectionsMutex);
    // A name is listed before its connection is made, so it may not exist yet. Names stay listed,
    // and session() reopens them when needed.
    for (const QString& name : std::as_const(m_connections))
        if (QSqlDatabase::contains(name))
            QSqlDatabase::database(name, false).close();
}

void TestDb::exec(const QString& sql) const {
    (void)run(sql, false);
}

void TestDb::loadFile(const QString& path) const {
    exec(readSql(path));
}

void TestDb::loadDemo() const {
    exec(demoSql());
}

void TestDb::loadDemoCompany() const {
    // Loads everything, then empties the campaign tables again without touching the company rows.
    exec(demoSql() + emptied(false));
}

QString TestDb::rows(const QString& sql) const {
    return run(sql, true);
}

QString TestDb::scalar(const QString& sql) const {
    // From "7|a\n8|b" this takes the line "7|a", then "7".
    return rows(sql).section(u'\n', 0, 0).section(u'|', 0, 0);
}

void TestDb::writeIni(const QString& iniPath, const QString& asUser, const QString& withPassword,
                      const QString& host) const {
    QFile f(iniPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1").arg(iniPath));
    // The last three values go in with one arg() call, so a "%5" inside a user name is not taken
    // for a placeholder.
    f.write(QStringLiteral("[TORMEZA]\nHOST=%1\nPORT=%2\nDATABASE=%3\nUSER=%4\nPASSWORD=%5\n")
                .arg(host)
                .arg(m_port)
                .arg(m_name, asUser, withPassword)
                .toUtf8());
}

TestUser::TestUser(const TestDb& db, const QString& name, const QStringList& grants)
    : m_db(db), m_name(QStringLiteral("%1_%2").arg(name).arg(QCoreApplication::applicationPid())) {
    // Dropping first clears a user of the same name left by an earlier process with the same id.
    QString sql = QStringLiteral("DROP USER IF EXISTS %1; CREATE USER %1 IDENTIFIED BY '%2';")
                      .arg(account(), m_name);
    for (const QString& grant : grants)
        sql += QString(grant)
                   .replace(QStringLiteral("%1"), account())
                   .replace(QStringLiteral("%2"), QLatin1Char('`') + db.name() + QLatin1Char('`')) +
               u';';
    m_db.exec(sql);
}

TestUser::~TestUser() {
    try {
        m_db.exec(QStringLiteral("DROP USER IF EXISTS %1").arg(account()));
    } catch (...) {
    }
}

QString TestUser::account() const {
    return QStringLiteral("'%1'@'127.0.0.1'").arg(m_name);
}

QStringList TestUser::readOnlyOn(const TestDb& db, const QString& table) {
    return readOnlyOn(db, QStringList{table});
}

QStringList TestUser::readOnlyOn(const TestDb& db, const QStringList& tables) {
    QStringList grants;
    // Covers the tables that exist at the time of the call; one created later gets no grant. Only
    // %3 is filled in here, leaving %1 and %2 to the constructor. It uses replace() because arg()
    // would fill the lowest number, %1, first.
    for (const QString& each : db.rows(QStringLiteral("show tables")).split(u'\n'))
        grants << (tables.contains(each) ? QStringLiteral("GRANT SELECT ON %2.`%3` TO %1")
                                         : QStringLiteral("GRANT ALL ON %2.`%3` TO %1"))
                      .replace(QStringLiteral("%3"), each);
    return grants;
}
