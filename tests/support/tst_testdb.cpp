// TestDb's statements on its own session: values read back exactly as the mariadb client prints
// them with --batch (which the suites' expected texts were written against), SQL text cut into
// statements as that client cuts it, and a session the server dropped opened again.

#include "ChildProcess.h"
#include "TestDb.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTestDb : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;

    // What the mariadb client prints for `sql` in batch mode, as TestDb::rows gives it.
    QString client(const QString& sql) const {
        QProcess process;
        dieWithTest(process);
        process.start(u"mariadb"_s,
                      {u"--no-defaults"_s, u"-h127.0.0.1"_s, u"-P%1"_s.arg(m_db->port()),
                       u"-u"_s + TestDb::user(), u"-p"_s + TestDb::password(),
                       u"--default-character-set=utf8mb4"_s, u"--batch"_s, u"--skip-column-names"_s,
                       m_db->name()});
        process.write(sql.toUtf8());
        process.closeWriteChannel();
        const Run run = finishRun(process, 30000);
        [&] { QVERIFY2(run.code == 0, qPrintable(run.err)); }();
        QString out = run.out;
        if (out.endsWith(u'\n'))
            out.chop(1);
        return out.replace(u'\t', u'|');
    }

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(u"testdb"_s);
        m_db->loadDemo();
    }

    void valuesAsTheClientPrintsThem_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("null, empty, text") << u"select null, '', 'Olá; \"mundo\"'"_s;
        QTest::newRow("tab, newline, backslash, NUL")
            << u"select 'a\tb', 'linha\\num', 'c:\\\\x', concat('x', char(0), 'y')"_s;
        QTest::newRow("numbers") << u"select 1, -2, 18446744073709551615, 1.50, 2.5e0, "
                                    "sum(codigo) / 3, cast(1 as decimal(10,4))"
                                    " from whatsap_contatos"_s;
        QTest::newRow("dates and times")
            << u"select date '2026-12-01', time '07:05:00', timestamp '2026-01-02 03:04:05', "
               "cast('2026-01-02 03:04:05' as datetime)"_s;
        QTest::newRow("blob columns")
            << u"select texto, hora from whatsap_disparo order by codigo"_s;
        QTest::newRow("several rows and results")
            << u"select codigo from whatsap_contatos order by codigo limit 3; select 'fim'"_s;
        QTest::newRow("no rows") << u"select codigo from whatsap_contatos where codigo < 0"_s;
        QTest::newRow("comments and quoted semicolons")
            << u"-- a comment; with a semicolon\nselect 'a;b' /* c; d */, \"e;f\", `codigo` "
               "from whatsap_contatos # g; h\n where codigo = 1; /*! select 2 */;"_s;
    }
    void valuesAsTheClientPrintsThem() {
        QFETCH(QString, sql);
        const QString expected = client(sql);
        QCOMPARE(m_db->rows(sql), expected);
    }

    // A failing statement throws with the server's message; those before it have run.
    void failingStatementThrows() {
        m_db->exec(u"create table scratch (n int)"_s);
        try {
            m_db->exec(u"insert into scratch values (1); insert into nowhere values (2)"_s);
            QFAIL("no exception");
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(u"nowhere"_s), error.what());
        }
        QCOMPARE(m_db->scalar(u"select count(*) from scratch"_s), u"1"_s);
        m_db->exec(u"drop table scratch"_s);
    }

    // A session the server ended (as wait_timeout or a restart does) is opened again.
    void droppedSessionIsOpenedAgain() {
        const QString id = m_db->scalar(u"select connection_id()"_s);
        QProcess process;
        dieWithTest(process);
        process.start(u"mariadb"_s, {u"--no-defaults"_s, u"-h127.0.0.1"_s,
                                     u"-P%1"_s.arg(m_db->port()), u"-u"_s + TestDb::user(),
                                     u"-p"_s + TestDb::password(), u"-e"_s, u"KILL "_s + id});
        QCOMPARE(finishRun(process, 30000).code, 0);
        QCOMPARE(m_db->scalar(u"select count(*) from whatsap_contatos where codigo = 1"_s), u"1"_s);
        QVERIFY(m_db->scalar(u"select connection_id()"_s) != id);
    }
};

QTEST_GUILESS_MAIN(TestTestDb)
#include "tst_testdb.moc"
