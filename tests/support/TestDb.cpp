// Test support: a database of the test's own on a private MariaDB server, and its users.

#include "TestDb.h"

#include "ChildProcess.h"
#include "TestDirs.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <stdexcept>

namespace {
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

QString emptied(bool company) {
    QString sql;
    for (const char* table : CampaignTables)
        sql += QStringLiteral("delete from %1;").arg(QLatin1String(table));
    return company ? sql + QStringLiteral("delete from cliente;") : sql;
}

// The demo data on an emptied database, pacing off: one run of the client.
QString demoSql() {
    return emptied(true) + readSql(testdirs::sourceDir() + QStringLiteral("/db/demo.sql")) +
           QStringLiteral("update cliente set disparos_tempo = 0, disparos_quebra = 0, "
                          "disparos_tempo_quebra = 0;");
}
} // namespace

QString TestDb::serverCommand(const QString& command, const QString& serverDir,
                              const QStringList& options) {
    QProcess p;
    dieWithTest(p);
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
    return QString::fromLatin1(f.readAll()).trimmed().toInt();
}

TestDb::TestDb(const QString& suite, QString serverDir)
    : m_serverDir(serverDir.isEmpty() ? testdirs::mariadbDir() : std::move(serverDir)) {
    m_port = serverPort(m_serverDir);
    QString clean = suite.toLower();
    clean.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    m_name = QStringLiteral("t_%1_%2").arg(clean.left(40)).arg(QCoreApplication::applicationPid());
    client(QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1` CHARACTER SET "
                          "utf8mb4;")
               .arg(m_name),
           false);
    loadFile(testdirs::sourceDir() + QStringLiteral("/db/schema.sql"));
}

TestDb::~TestDb() {
    try {
        QProcess p;
        dieWithTest(p);
        p.start(QStringLiteral("mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"),
                 QStringLiteral("-P%1").arg(m_port), QStringLiteral("-u") + user(),
                 QStringLiteral("-p") + password(), QStringLiteral("-e"),
                 QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name)});
        p.waitForFinished(30000);
    } catch (...) {
    }
}

QString TestDb::client(const QString& sql, bool batch) const {
    QProcess p;
    QStringList args{
        QStringLiteral("--no-defaults"),    QStringLiteral("-h127.0.0.1"),
        QStringLiteral("-P%1").arg(m_port), QStringLiteral("-u") + user(),
        QStringLiteral("-p") + password(),  QStringLiteral("--default-character-set=utf8mb4")};
    if (batch)
        args << QStringLiteral("--batch") << QStringLiteral("--skip-column-names");
    if (!m_name.isEmpty() && !sql.startsWith(QStringLiteral("DROP DATABASE")))
        args << m_name;
    dieWithTest(p);
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted(10000))
        fail(QStringLiteral("cannot run the mariadb client"));
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (p.exitCode() != 0)
        fail(QStringLiteral("SQL failed: %1\n%2")
                 .arg(sql.left(500), QString::fromUtf8(p.readAllStandardError())));
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestDb::exec(const QString& sql) const {
    client(sql, false);
}

void TestDb::loadFile(const QString& path) const {
    exec(readSql(path));
}

void TestDb::loadDemo() const {
    exec(demoSql());
}

void TestDb::loadDemoCompany() const {
    exec(demoSql() + emptied(false));
}

QString TestDb::rows(const QString& sql) const {
    QString out = client(sql, true);
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out.replace(u'\t', u'|');
}

QString TestDb::scalar(const QString& sql) const {
    return rows(sql).section(u'\n', 0, 0).section(u'|', 0, 0);
}

void TestDb::writeIni(const QString& iniPath, const QString& asUser, const QString& withPassword,
                      const QString& host) const {
    QFile f(iniPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1").arg(iniPath));
    f.write(QStringLiteral("[TORMEZA]\nHOST=%1\nPORT=%2\nDATABASE=%3\nUSER=%4\nPASSWORD=%5\n")
                .arg(host)
                .arg(m_port)
                .arg(m_name, asUser, withPassword)
                .toUtf8());
}

TestUser::TestUser(const TestDb& db, const QString& name, const QStringList& grants)
    : m_db(db), m_name(QStringLiteral("%1_%2").arg(name).arg(QCoreApplication::applicationPid())) {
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
    for (const QString& each : db.rows(QStringLiteral("show tables")).split(u'\n'))
        grants << (tables.contains(each) ? QStringLiteral("GRANT SELECT ON %2.`%3` TO %1")
                                         : QStringLiteral("GRANT ALL ON %2.`%3` TO %1"))
                      .replace(QStringLiteral("%3"), each);
    return grants;
}
