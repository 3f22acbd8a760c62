// The connection against the test run's MariaDB: how the host is reached, and what a refusal
// or a failed connect tells the user (the right that is missing and what to ask for).
#include "TestDb.h"
#include "storage/DbConnection.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstDbConnection : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;

    void connectTo(DbConnection& con, const QString& user, const QString& password,
                   const QString& database) const {
        con.setHostName(m_db->host());
        con.setPort(m_db->port());
        con.setDatabase(database);
        con.setUser(user);
        con.setPassword(password);
    }

    // The error `sql` fails with, as the connection throws it.
    static DbError failureOf(DbConnection& con, const QString& sql) {
        try {
            (void)con.execute(sql, {}, true);
        } catch (const DbError& error) {
            return error;
        }
        return DbError(DbError::Kind::Other, u"(no error)"_s, {});
    }

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(u"dbconnection"_s);
        m_db->exec(u"insert into cliente (codigo, fantasia) values (1, 'Loja')"_s);
    }

    // "localhost" in any spelling reaches the server at the port over TCP, as the default
    // "LOCALHOST" does; the client library would take the lower-case one for its socket.
    void localhostInAnySpellingGoesToThePort_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("lower case") << u"localhost"_s;
        QTest::newRow("mixed case") << u"LocalHost"_s;
        QTest::newRow("the default") << u"LOCALHOST"_s;
    }
    void localhostInAnySpellingGoesToThePort() {
        QFETCH(QString, host);
        DbConnection con;
        connectTo(con, TestDb::user(), TestDb::password(), m_db->name());
        con.setHostName(host);
        QSqlQuery q = con.execute(u"select fantasia from cliente where codigo = 1"_s, {}, true);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"Loja"_s);
        QCOMPARE(con.hostName().value_or(QString()), host); // as set, for messages and journal
    }

    // A statement the server refuses for lack of rights names the table (or column), the
    // right and the GRANT to ask the administrator for; it is no silence of the server.
    void refusalsNameTheRightAndTheGrant_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("grant");
        QTest::newRow("table") << u"update whatsap_disparo_contatos set enviado = 'S' where "
                                  u"disparo = 0"_s
                               << u"o direito UPDATE na tabela whatsap_disparo_contatos"_s
                               << u"GRANT UPDATE ON `%1`.`whatsap_disparo_contatos` TO %2"_s;
        QTest::newRow("column") << u"select nome from whatsap_contatos"_s
                                << u"o direito SELECT na coluna nome da tabela whatsap_contatos"_s
                                << u"GRANT SELECT (`nome`) ON `%1`.`whatsap_contatos` TO %2"_s;
        QTest::newRow("privilege") << u"set global max_connections = 200"_s
                                   << u"o direito CONNECTION ADMIN para esta operação"_s
                                   << u"GRANT CONNECTION ADMIN ON *.* TO %2"_s;
    }
    void refusalsNameTheRightAndTheGrant() {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        QFETCH(QString, grant);
        const TestUser reader(*m_db, u"leitor"_s,
                              {u"GRANT SELECT ON %2.whatsap_disparo_contatos TO %1"_s,
                               u"GRANT SELECT (codigo) ON %2.whatsap_contatos TO %1"_s});
        DbConnection con;
        connectTo(con, reader.name(), reader.password(), m_db->name());
        const DbError error = failureOf(con, sql);
        QCOMPARE(error.kind(), DbError::Kind::Refused);
        const QString text = error.message();
        QVERIFY2(text.startsWith(u"O banco de dados recusou o acesso: falta ao usuário "_s +
                                 reader.account() + u' ' + named),
                 qPrintable(text));
        QVERIFY2(
            text.contains(
                u"peça ao administrador do banco: "_s +
                QString(grant).replace(u"%1"_s, m_db->name()).replace(u"%2"_s, reader.account()) +
                u'.'),
            qPrintable(text));
        // The server's own words close it.
        QVERIFY2(text.endsWith(u" Mensagem do MySQL: "_s + error.serverText()), qPrintable(text));
        QVERIFY(error.serverText().contains(u"denied"_s));
        // What the user may do still works on the same connection.
        QVERIFY(con.execute(u"select count(*) from whatsap_disparo_contatos"_s, {}, true).next());
    }

    // A connect the server refuses says why in Portuguese before the server's text.
    void connectRefusalsSayWhatToDo_data() {
        QTest::addColumn<QStringList>("grants"); // %1 the account, %2 the test's database
        QTest::addColumn<QString>("database");   // empty: the test's database
        QTest::addColumn<QString>("why");
        QTest::addColumn<DbError::Kind>("kind");
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString user = u"usuario_"_s + pid;
        const QString account = u"'%1'@'127.0.0.1'"_s.arg(user);
        const QString missing = u"nao_existe_"_s + pid;
        QTest::newRow("expired password")
            << QStringList{u"GRANT ALL ON %2.* TO %1"_s, u"ALTER USER %1 PASSWORD EXPIRE"_s}
            << QString()
            << u"a senha do usuário \"%1\" expirou no servidor; peça ao administrador do banco "
               u"uma senha nova (ALTER USER … IDENTIFIED BY …) e grave-a na chave PASSWORD."_s.arg(
                   user)
            << DbError::Kind::Refused;
        QTest::newRow("unknown database")
            << QStringList{u"GRANT ALL ON `%1`.* TO %2"_s.arg(missing, u"%1"_s)} << missing
            << u"o banco \"%1\" não existe nesse servidor; confira a chave DATABASE."_s.arg(missing)
            << DbError::Kind::Other;
        QTest::newRow("database without rights")
            << QStringList{u"GRANT ALL ON %2.* TO %1"_s} << u"mysql"_s
            << u"o usuário %1 não tem acesso ao banco mysql; peça ao administrador do banco: "
               u"GRANT SELECT, INSERT, UPDATE, DELETE ON `mysql`.* TO %1."_s.arg(account)
            << DbError::Kind::Refused;
    }
    void connectRefusalsSayWhatToDo() {
        QFETCH(QStringList, grants);
        QFETCH(QString, database);
        QFETCH(QString, why);
        QFETCH(DbError::Kind, kind);
        const TestUser user(*m_db, u"usuario"_s, grants);
        DbConnection con;
        connectTo(con, user.name(), user.password(), database.isEmpty() ? m_db->name() : database);
        const DbError error = failureOf(con, u"select 1"_s);
        QCOMPARE(error.kind(), kind);
        QVERIFY2(error.message().startsWith(
                     u"Não foi possível conectar ao banco de dados MySQL no "
                     u"servidor 127.0.0.1, porta %1 (banco \""_s.arg(m_db->port())),
                 qPrintable(error.message()));
        QVERIFY2(error.message().endsWith(u"): "_s + why + u" Mensagem do MySQL: "_s +
                                          error.serverText()),
                 qPrintable(error.message()));
        QVERIFY(!con.isConnected());
    }
};

QTEST_GUILESS_MAIN(TstDbConnection)
#include "tst_dbconnection.moc"
