// The database settings of "Login / Configurações" against the test's MariaDB: saved settings
// take effect at the next statement, a dispatch's session keeps its own until it ends, and
// "Testar conexão" tries the values typed without saving them.
#include "SettingsEnv.h"
#include "dispatch/CampaignLock.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace {

// A port of this computer on which nothing listens.
int closedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("no free port");
    return server.serverPort();
}

// What the connect of these values fails with, as the program's connection words it.
QString connectRefusal(int port, const QString& database, const QString& user) {
    return u"Não foi possível conectar ao banco de dados MySQL no servidor 127.0.0.1, porta %1 "
           u"(banco \"%2\", usuário \"%3\")"_s.arg(port)
               .arg(database, user);
}

} // namespace

class TstSettingsConnection : public QObject {
    Q_OBJECT

    SettingsEnv env;
    std::unique_ptr<TestDb> other;        // a second database on the same server, another company's
    std::unique_ptr<TestUser> secondUser; // another user with every right on the first

    std::unique_ptr<TForm_configuracao> openOnSettingsTab() {
        auto form = env.makeForm();
        form->show();
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(1);
        return form;
    }

    static void type(const QWidget* form, const char* box, const QString& text) {
        child<QLineEdit>(form, box)->setText(text);
    }

    QString statement(const QString& sql) { return env.dao->RetornaValor(sql, u"S"_s); }

private slots:
    void initTestCase() {
        QVERIFY(env.dir.isValid());
        env.start(u"settings_connection"_s);
        other = std::make_unique<TestDb>(u"settings_connection_other"_s);
        other->exec(u"INSERT INTO cliente (codigo, fantasia, cnpj, usuario, senha) VALUES "
                    u"(1, 'Outra Loja', '11.111.111/0001-11', 'um', md5('senha1'))"_s);
        secondUser = std::make_unique<TestUser>(*env.db, u"segundo"_s,
                                                QStringList{u"GRANT ALL ON %2.* TO %1"_s});
    }
    void init() { env.freshStart(); }
    void cleanupTestCase() {
        secondUser.reset();
        other.reset();
    }

    // "Gravar" closes the open connection when a connection setting changed: the next
    // statement connects with the saved values. Another database (or server) logs the company
    // out, since its code and campaign number belong to the old one; the same database
    // reached otherwise keeps the login; unchanged settings leave the connection alone.
    void gravarTakesEffectAtOnce_data() {
        QTest::addColumn<QStringList>("typed"); // box, value, box, value …
        QTest::addColumn<QString>("database");  // where the next statement runs
        QTest::addColumn<bool>("sameSession");
        QTest::addColumn<bool>("loggedIn");

        QTest::newRow("another database")
            << QStringList{u"database"_s, u"other"_s} << u"other"_s << false << false;
        QTest::newRow("another host name, the same server: logged out all the same")
            << QStringList{u"host"_s, u"localhost"_s} << u"first"_s << false << false;
        QTest::newRow("another user of the same database")
            << QStringList{u"user"_s, u"second"_s, u"senha"_s, u"second"_s} << u"first"_s << false
            << true;
        QTest::newRow("nothing changed")
            << QStringList{u"user"_s, TestDb::user()} << u"first"_s << true << true;
    }
    void gravarTakesEffectAtOnce() {
        QFETCH(QStringList, typed);
        QFETCH(QString, database);
        QFETCH(bool, sameSession);
        QFETCH(bool, loggedIn);
        QVERIFY(env.dao->Login(u"um"_s, u"senha1"_s));
        env.dao->disparo_atual = 7;
        const QString session = statement(u"select connection_id()"_s);
        QCOMPARE(statement(u"select database()"_s), env.db->name());

        NextAnswers answerer;
        auto form = openOnSettingsTab();
        for (qsizetype i = 0; i + 1 < typed.size(); i += 2) {
            const QString& value = typed[i + 1];
            type(form.get(), typed[i].toLatin1().constData(),
                 value == u"other"_s    ? other->name()
                 : value == u"second"_s ? secondUser->name()
                                        : value);
        }
        child<QPushButton>(form.get(), "Button1")->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(answerer.texts(), QStringList());

        QCOMPARE(statement(u"select database()"_s),
                 database == u"other"_s ? other->name() : env.db->name());
        QCOMPARE(statement(u"select connection_id()"_s) == session, sameSession);
        QCOMPARE(env.dao->codigo_cliente, loggedIn ? 1 : 0);
        QCOMPARE(env.dao->disparo_atual, loggedIn ? 7 : 0);
        QCOMPARE(env.dao->qconfiguracao.isActive(), loggedIn);
        QCOMPARE(env.dao->cnpj.isEmpty(), !loggedIn);
        if (typed.contains(u"second"_s))
            QVERIFY(statement(u"select current_user()"_s).startsWith(secondUser->name() + u'@'));
    }

    // A port saved that nothing listens on is the one the next statement tries.
    void gravarAnotherPort() {
        const int port = closedPort();
        NextAnswers answerer;
        auto form = openOnSettingsTab();
        type(form.get(), "port", QString::number(port));
        child<QPushButton>(form.get(), "Button1")->click();
        QCOMPARE(answerer.texts(), QStringList());
        try {
            (void)statement(u"select 1"_s);
            QFAIL("the statement reached a server");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(connectRefusal(port, env.db->name(), TestDb::user())),
                     qPrintable(error.message()));
        }
    }

    // A port that is not a number is refused before anything is saved; the window stays open.
    void gravarRefusesABadPort_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("letters") << u"33o6"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("too large") << u"65536"_s;
    }
    void gravarRefusesABadPort() {
        QFETCH(QString, port);
        const QByteArray before = env.iniBytes();
        NextAnswers answerer;
        auto form = openOnSettingsTab();
        type(form.get(), "port", port);
        child<QPushButton>(form.get(), "Button1")->click();
        QCOMPARE(answerer.texts(),
                 QStringList{u"'%1' não é um número de porta válido: use um número de 0 a 65535 "
                             u"(o MySQL usa 3306 se não foi mudado)"_s.arg(port)});
        QVERIFY(form->isVisible());
        QCOMPARE(env.iniBytes(), before);
    }

    // While a dispatch holds its campaign's lock, saved settings wait for its end: the run's
    // statements stay on its session (the lock with them), and the user is told. Once the
    // run lets go, the next statement connects with them.
    void gravarDuringADispatchWaitsForItsEnd() {
        QVERIFY(env.dao->Login(u"um"_s, u"senha1"_s));
        NextAnswers answerer;
        {
            CampaignLock lock(env.dao->con, 1, 7);
            QVERIFY(lock.acquire());
            const QString session = statement(u"select connection_id()"_s);
            // Saving the settings in use has nothing to wait for.
            openOnSettingsTab()->findChild<QPushButton*>(u"Button1"_s)->click();
            QCOMPARE(answerer.texts(), QStringList());
            auto form = openOnSettingsTab();
            type(form.get(), "database", other->name());
            child<QPushButton>(form.get(), "Button1")->click();
            QVERIFY(!form->isVisible());
            QCOMPARE(answerer.texts(),
                     QStringList{u"As novas configurações do banco de dados foram gravadas e "
                                 u"passam a valer quando o disparo em andamento terminar ou for "
                                 u"pausado."_s});
            QCOMPARE(env.dao->ini().read(u"DATABASE"_s), other->name());
            QCOMPARE(statement(u"select connection_id()"_s), session);
            QCOMPARE(statement(u"select database()"_s), env.db->name());
            QVERIFY(lock.stillHeld());
            QCOMPARE(env.dao->codigo_cliente, 1);
        }
        QCOMPARE(statement(u"select database()"_s), other->name());
        QCOMPARE(env.dao->codigo_cliente, 0);
    }

    // "Testar conexão" connects with the values typed, on a connection of its own: it says
    // whether that worked or exactly why not, saves nothing and leaves the program's
    // connection as it was.
    void testarConexao_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said"); // the start of the message; "%1": the value

        QTest::newRow("the values saved")
            << u"host"_s << u"127.0.0.1"_s << u"Conexão bem-sucedida"_s;
        QTest::newRow("another database, typed")
            << u"database"_s << u"other"_s << u"Conexão bem-sucedida"_s;
        QTest::newRow("wrong password")
            << u"senha"_s << u"errada"_s
            << u"%1. Mensagem do MySQL: Access denied for user 'kestrova'@"_s;
        QTest::newRow("closed port")
            << u"port"_s << u"closed"_s << u"%1. Mensagem do MySQL: Can't connect to "_s;
        QTest::newRow("port not a number")
            << u"port"_s << u"x"_s << u"'x' não é um número de porta válido"_s;
    }
    void testarConexao() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, said);
        if (value == u"other"_s)
            value = other->name();
        const int port = value == u"closed"_s ? closedPort() : env.db->port();
        if (value == u"closed"_s)
            value = QString::number(port);
        const QString session = statement(u"select connection_id()"_s);
        const QByteArray before = env.iniBytes();

        NextAnswers answerer;
        auto form = openOnSettingsTab();
        type(form.get(), box.toLatin1().constData(), value);
        auto* button = child<QPushButton>(form.get(), "btnTestConnection");
        QCOMPARE(button->text(), u"Testar conexão"_s);
        button->click();

        QCOMPARE(answerer.texts().size(), 1);
        const QString expected =
            said.contains(u"%1"_s) ? said.arg(connectRefusal(port, env.db->name(), TestDb::user()))
                                   : said;
        QVERIFY2(answerer.texts().first().startsWith(expected),
                 qPrintable(answerer.texts().first()));
        QVERIFY(form->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(env.iniBytes(), before);
        QCOMPARE(statement(u"select connection_id()"_s), session);
    }
};

QTEST_MAIN(TstSettingsConnection)
#include "tst_settings_connection.moc"
