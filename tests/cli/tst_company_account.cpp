// One company's database account of its own (scripts/company-account.sh): the program's whole
// road works with it, and the plain mariadb client with it sees nothing of another company.
#include "CliRunner.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "dispatch/CampaignReopen.h"
#include "dispatch/CampaignReport.h"
#include "storage/ErpIni.h"
#include "storage/SecretProtector.h"
#include "storage/uBotDAO.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString ConnectedCnpj = u"12345678000190"_s; // the demo company's
// Goes three ways: on the script's standard input, joined to -p for the plain client, and as
// PASSWORD in the ini. The spaces in it make each way prove that it carries the value whole.
const QString Password = u"senha da padaria"_s;

} // namespace

// initTestCase builds one fixture for the whole class: a shared database holding two companies, an
// account and schema for company 1 made by the script, a simulated gateway, and an ini that ties
// them together. The tests act through the account and check the result through m_db, which sees
// both companies' rows. They share that state and run in the order declared: the results test
// counts on the dispatch of campaign 3 made by the test before it.
class TstCompanyAccount : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<SimProcess> m_sim;
    // Set just before the script runs, so a script that stops halfway is still cleaned up after;
    // empty means there is nothing to drop.
    QString m_account;
    // The test works this name out for itself and initTestCase compares it with the DATABASE= the
    // script prints, so the naming rule has to stay the same on both sides.
    QString m_schema;
    // Names the company's schema and account, not the shared database; both the tool and the
    // in-process TBotDAO connect through it.
    QString m_ini;

    QString adminSocket() const { return testdirs::mariadbDir() + u"/mysqld.sock"_s; }
    // The MariaDB client takes --no-defaults only as its first option, so it must stay at the head
    // of the list. It keeps the option files of whoever runs the test from changing the login.
    QStringList adminOptions() const {
        return {u"--no-defaults"_s, u"--protocol=socket"_s, u"--socket="_s + adminSocket(),
                u"-uroot"_s};
    }

    // Started through bash, so the script needs no execute permission in the source folder.
    Run script(const QStringList& arguments, const QByteArray& input) const {
        return runCli(u"bash"_s,
                      QStringList{testdirs::sourceDir() + u"/scripts/company-account.sh"_s} +
                          arguments,
                      QProcessEnvironment::systemEnvironment(), input, 30000);
    }

    // The plain client, logged in as the company's account, on its schema.
    Run asAccount(const QString& sql) const {
        // Batch mode without column names prints bare rows, each ended by a newline, so one value
        // 1 comes out as "1\n" and can be compared exactly. The password is joined to -p because
        // the client would take a separate word as the database name.
        return runCli(u"mariadb"_s,
                      {u"--no-defaults"_s, u"--batch"_s, u"--skip-column-names"_s, u"-h"_s,
                       m_db->host(), u"-P"_s, QString::number(m_db->port()), u"-u"_s, m_account,
                       u"-p"_s + Password, m_schema, u"-e"_s, sql},
                      QProcessEnvironment::systemEnvironment(), {}, 30000);
    }

    // The configuration folder lies in m_home and the session bus address is removed, so a run
    // touches neither the user's own key folder nor a desktop's keyring.
    Run cli(const QStringList& arguments, const QByteArray& input = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        return runCli(QStringLiteral(KESTROVA_CLI), QStringList{u"--ini"_s, m_ini} + arguments, env,
                      input);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_db = std::make_unique<TestDb>(u"companyaccount"_s);
        m_db->loadDemo();
        // A second company with a campaign 3 of its own and a contact only it has.
        m_db->exec(
            u"insert into cliente (codigo, fantasia, cnpj, usuario, senha, fone_whatsap) values "
            "(2, 'Outra Loja', '98765432000110', 'outra', md5('outra'), '11911112222');"
            "insert into midia (codigo, url, arquivo) values (9, 'https://outra.example/a.jpg', "
            "'a.jpg');"
            "insert into whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, "
            "empresa) values (90, 3, '9', 'Da outra loja', 'texto', 'A', 2);"
            "insert into whatsap_contatos (codigo, nome, telefone) values (900, 'Cliente da "
            "Outra', '11955550000');"
            "insert into whatsap_disparo_contatos (disparo, contato) values (90, 900)"_s);
        // Accounts belong to the whole server, not to one database; the process id keeps runs side
        // by side from sharing or dropping each other's.
        m_account = u"empresa1_%1"_s.arg(QCoreApplication::applicationPid());
        m_schema = m_db->name() + u"_empresa_1"_s;

        // Runs after the second company is inserted, so the views are tested against rows they
        // must hide. What follows "--" is the administrator's login.
        const Run made = script(QStringList{u"--database"_s, m_db->name(), u"--host"_s,
                                            m_db->host(), u"1"_s, m_account, u"--"_s} +
                                    adminOptions(),
                                Password.toUtf8() + '\n');
        QVERIFY2(made.code == 0, qPrintable(made.err));
        QVERIFY2(made.out.contains(u"DATABASE=%1"_s.arg(m_schema)), qPrintable(made.out));

        // Started before the ini is written, since the ini needs its url().
        m_sim = std::make_unique<SimProcess>(QStringList{u"--connected"_s, ConnectedCnpj});
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        m_ini = m_home.filePath(u"ERP.INI"_s);
        QFile ini(m_ini);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The first two calls fill %1 and %2; the last fills %3 to %7 in a single pass, so a
        // percent sign inside the password or the URL is not taken for another place marker.
        ini.write(u"[TORMEZA]\nHOST=%1\nPORT=%2\nDATABASE=%3\nUSER=%4\nPASSWORD=%5\n"
                  "GATEWAY_URL=%6\nGATEWAY_TOKEN=%7\n"_s.arg(m_db->host())
                      .arg(m_db->port())
                      .arg(m_schema, m_account, Password, m_sim->url(), SimProcess::Token)
                      .toUtf8());
        // Writes out the buffered text before another process opens the file.
        ini.close();
        // The password and the token are in clear here, and the tool warns about such a file when
        // others may read it.
        QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner));
    }

    // Dropping a database leaves its accounts behind, so the account is dropped by name. IF EXISTS
    // covers a script that failed before creating one of the two.
    void cleanupTestCase() {
        if (m_db && !m_account.isEmpty()) {
            QProcess drop;
            drop.start(u"mariadb"_s,
                       adminOptions() +
                           QStringList{u"-e"_s, u"DROP USER IF EXISTS '%1'@'%2'; DROP "
                                                "DATABASE IF EXISTS `%3`"_s.arg(
                                                    m_account, m_db->host(), m_schema)});
            drop.waitForFinished(30000);
        }
    }

    // With the plain client the account sees its schema alone, no shared table, and in its
    // views only its company's rows; it can change neither another company's rows nor a
    // column that decides whose a row is.
    void plainClientSeesOnlyTheCompany_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("out"); // what it prints, or "denied"
        QTest::newRow("databases")
            << u"show databases"_s << u"information_schema\n%1\n"_s.arg(m_schema);
        // The shared table also holds company 2, so a single row shows the view's filter at work.
        QTest::newRow("companies") << u"select codigo from cliente"_s << u"1\n"_s;
        QTest::newRow("campaign rows")
            << u"select count(*) from whatsap_disparo where empresa <> 1"_s << u"0\n"_s;
        QTest::newRow("contacts") << u"select count(*) from whatsap_contatos where codigo = 900"_s
                                  << u"0\n"_s;
        QTest::newRow("links")
            << u"select count(*) from whatsap_disparo_contatos where disparo = 90"_s << u"0\n"_s;
        // Medium 9 is used only by the other company's row 90, so it must not appear.
        QTest::newRow("media") << u"select codigo from midia"_s << u"1\n"_s;
        // Expected to run without error and match nothing, unlike the denied rows below. Both
        // statements go in one call because row_count() speaks of the previous statement of the
        // same connection.
        QTest::newRow("another's contact unchanged")
            << u"update whatsap_contatos set ativo = 'N' where codigo = 900; select row_count()"_s
            << u"0\n"_s;
        // Naming the shared database goes around the views, so the refusal has to come from
        // missing privileges and not from a filter.
        for (const char* table : {"cliente", "whatsap_disparo", "whatsap_disparo_contatos",
                                  "whatsap_contatos", "midia", "catalogo"})
            QTest::newRow(QByteArray("shared ") + table)
                << u"select count(*) from `%1`.%2"_s.arg(m_db->name(), QLatin1String(table))
                << u"denied"_s;
        // Row 2 is the company's own, so what is refused here is the change of the empresa column.
        QTest::newRow("moving a campaign row")
            << u"update whatsap_disparo set empresa = 2 where codigo = 2"_s << u"denied"_s;
        QTest::newRow("inserting a contact")
            << u"insert into whatsap_contatos (nome) values ('x')"_s << u"denied"_s;
    }

    // A refusal needs both a failing exit code and the server's "denied" text, so a client that
    // fails for another reason, such as no connection, does not pass as one.
    void plainClientSeesOnlyTheCompany() {
        QFETCH(QString, sql);
        QFETCH(QString, out);
        const Run run = asAccount(sql);
        if (out == u"denied"_s) {
            QVERIFY2(run.code != 0 && run.err.contains(u"denied"_s), qPrintable(run.out + run.err));
        } else {
            QVERIFY2(run.code == 0, qPrintable(run.err));
            QCOMPARE(run.out, out);
        }
    }

    // Login, the campaign list, the preview, the dispatch and the report, as kestrova-cli
    // runs them with the company's account; another company's login finds nobody.
    void theRoadWithTheAccount() {
        // This user and password are the program's login, looked up in cliente; the database
        // account comes from the ini.
        Run run = cli({u"--user"_s, u"demo"_s, u"--password-stdin"_s, u"campaigns"_s}, "demo\n");
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"Promoção de Natal"_s) && !run.out.contains(u"Da outra loja"_s),
                 qPrintable(run.out));

        // Both companies have a campaign 3, so the number alone does not tell them apart.
        run = cli({u"--user"_s, u"demo"_s, u"--password-stdin"_s, u"preview"_s, u"3"_s}, "demo\n");
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(!run.out.contains(u"Cliente da Outra"_s), qPrintable(run.out));

        run = cli(
            {u"--user"_s, u"demo"_s, u"--password-stdin"_s, u"--quiet"_s, u"dispatch"_s, u"3"_s},
            "demo\n");
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        // Every contact within reach sent and recorded through the views; Gabriela's "011 ..."
        // and Tiago's "12" cannot be WhatsApp numbers and are given up unsent.
        QCOMPARE(m_db->rows(u"select count(*) from whatsap_disparo d join "
                            "whatsap_disparo_contatos dc on dc.disparo = d.codigo where "
                            "d.campanha = 3 and d.empresa = 1 and dc.enviado = 'S'"_s),
                 m_db->rows(u"select count(*) from whatsap_disparo d join "
                            "whatsap_disparo_contatos dc on dc.disparo = d.codigo join "
                            "whatsap_contatos c on c.codigo = dc.contato where d.campanha = 3 "
                            "and d.empresa = 1 and c.whatsapp = 'S' and c.ativo = 'S' and "
                            "c.codigo not in (7, 20)"_s));
        QCOMPARE(m_db->scalar(u"select distinct status from whatsap_disparo where campanha = 3 "
                              "and empresa = 1"_s),
                 u"E"_s);
        // The other company's campaign 3 is untouched.
        QCOMPARE(m_db->rows(u"select d.status, dc.enviado from whatsap_disparo d join "
                            "whatsap_disparo_contatos dc on dc.disparo = d.codigo where "
                            "d.empresa = 2"_s),
                 u"A|N"_s);

        run = cli({u"--user"_s, u"demo"_s, u"--password-stdin"_s, u"report"_s, u"3"_s}, "demo\n");
        QVERIFY2(run.code == 0, qPrintable(run.err));

        // The login is right in the shared table, where company 2 was inserted with this password;
        // it fails because the account's view of cliente lacks that row.
        run = cli({u"--user"_s, u"outra"_s, u"--password-stdin"_s, u"campaigns"_s}, "outra\n");
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"Login ou senha inválidos."_s), qPrintable(run.err));
    }

    // What the window does beyond that with the account: the company's pacing saved from the
    // settings grid, and the results window's summary and reopening of failed contacts.
    void settingsAndResultsWithTheAccount() {
        QTemporaryDir keys;
        const auto protector = makeSodiumProtector(keys.filePath(u"kestrova"_s));
        TBotDAO dao(m_ini, *protector, {});
        QVERIFY(dao.Login(u"demo"_s, u"demo"_s));
        QCOMPARE(dao.codigo_cliente, 1);
        // Saved through the account's view and then read back by m_db from the shared table, which
        // shows that the write got through.
        dao.qconfiguracao.edit();
        dao.qconfiguracao.setValue(u"disparos_tempo"_s, 7);
        dao.qconfiguracao.post();
        QCOMPARE(m_db->scalar(u"select disparos_tempo from cliente where codigo = 1"_s), u"7"_s);

        // Marks one contact of the campaign already dispatched as failed, behind the program's
        // back, so the summary below must count exactly one error.
        m_db->exec(u"update whatsap_disparo_contatos set enviado = 'C' where disparo = 2 and "
                   "contato = 1"_s);
        // Taken before reopening, which changes the very rows it counts; the number reopened is
        // then compared with what it foresaw.
        const campaignreport::Summary summary = campaignreport::summary(dao, 3);
        QCOMPARE(summary.counts.outcomes.comErro, 1);
        // With those given up for their number, once a dispatch has been there.
        QCOMPARE(campaignreopen::reopenErrored(dao, 3), summary.counts.reopenable());
        QCOMPARE(m_db->scalar(u"select enviado from whatsap_disparo_contatos where disparo = 2 "
                              "and contato = 1"_s),
                 u"N"_s);
    }
};

QTEST_GUILESS_MAIN(TstCompanyAccount)
#include "tst_company_account.moc"
