// The window's run against a server that drops idle sessions after 5 seconds (wait_timeout=5,
// as shared hosting often sets it), started by the test: the run, beside the window, keeps its
// session, and with it the campaign's lock, through waits longer than that.
#include "SimProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "common/DesktopNotifier.h"
#include "dispatch/CampaignLock.h"
#include "storage/uBotDAO.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"
#include "ui/u_principal.h"

#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

class TstWindowSession : public QObject {
    Q_OBJECT

    const QString m_serverDir = testdirs::mariadbDir() + u"/windowsession"_s;
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;

    void server(const QString& command, const QStringList& options = {}) {
        const QString failed = TestDb::serverCommand(command, m_serverDir, options);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private slots:
    void initTestCase() {
        server(u"start"_s, {u"--wait-timeout=5"_s});
        m_db = std::make_unique<TestDb>(u"windowsession"_s, m_serverDir);
    }
    void cleanupTestCase() {
        m_db.reset();
        server(u"stop"_s);
    }

    // Three contacts, seven seconds after each: who holds the campaign's lock, looked at every
    // half second from another session, is the run's one session from start to end.
    void theRunKeepsItsSessionThroughTheWaits() {
        m_db->loadDemoCompany();
        m_db->loadFile(testdirs::sourceDir() + u"/tests/app/service_fixture.sql"_s);
        m_db->exec(u"update cliente set disparos_tempo = 7"_s);
        const QString ini = m_dir.filePath(u"ERP.INI"_s);
        m_db->writeIni(ini);
        SimProcess sim({u"--connected"_s, u"12345678000190"_s});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        NoDesktopNotifier notifier;
        const auto protector = makeSodiumProtector(m_dir.filePath(u"keys"_s));
        TBotDAO dao(ini, *protector, TBotDAO::MessageFn{});
        windowcalls::runBeside(dao.con);
        dao.ini().write(u"GATEWAY_URL"_s, sim.url());
        dao.ini().write(u"GATEWAY_TOKEN"_s, SimProcess::Token);
        TfrmPrincipal window(dao, notifier);
        window.show();
        NextAnswers answers;
        QVERIFY(dao.Login(u"demo"_s, u"demo"_s));
        window.findChild<QToolButton*>(u"SpeedButton1"_s)->click();
        QCOMPARE(window.findChild<QLabel*>(u"lblStatus"_s)->text(), u"ON LINE"_s);
        dao.disparo_atual = 5;

        QSqlDatabase observer = QSqlDatabase::addDatabase(u"QMYSQL"_s, u"observer"_s);
        observer.setHostName(m_db->host());
        observer.setPort(m_db->port());
        observer.setDatabaseName(m_db->name());
        observer.setUserName(TestDb::user());
        observer.setPassword(TestDb::password());
        QVERIFY(observer.open());
        QStringList holders;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QSqlQuery q(observer);
            if (q.exec(u"SELECT IS_USED_LOCK('%1')"_s.arg(
                    CampaignLock::nameFor(m_db->name(), 1, 5))) &&
                q.next())
                holders << (q.value(0).isNull() ? u"free"_s : q.value(0).toString());
        });
        QSignalSpy finished(&window, &TfrmPrincipal::runFinished);
        look.start(500);
        window.findChild<QToolButton*>(u"SpeedButton2"_s)->click();
        QVERIFY(finished.wait(60000));
        look.stop();
        // From the first look that found the run to the last before it let go.
        while (!holders.isEmpty() && holders.first() == u"free")
            holders.removeFirst();
        while (!holders.isEmpty() && holders.last() == u"free")
            holders.removeLast();
        QVERIFY(holders.size() > 30);
        QCOMPARE(QSet<QString>(holders.cbegin(), holders.cend()).size(), 1);
        QVERIFY(holders.first() != u"free");
        QCOMPARE(m_db->scalar(u"select status from whatsap_disparo where codigo = 100"_s), u"E"_s);

        window._pausar = true;
        observer.close();
        observer = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"observer"_s);
    }
};

QTEST_MAIN(TstWindowSession)
#include "tst_windowsession.moc"
