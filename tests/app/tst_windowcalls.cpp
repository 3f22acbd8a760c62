// The main window while one of its database calls waits for a slow server (behind the delay
// proxy): a second click that would reach the database is ignored, "Parar serviço" is taken.
#include "DelayProxy.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "common/DesktopNotifier.h"
#include "storage/uBotDAO.h"
#include "ui/CampaignResults.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"
#include "ui/u_principal.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Runs the real window against a test database and clicks from inside a call that has not yet
// returned. One menu action starts the slow call on the test's own stack; a timer, firing while
// that call waits, triggers the same action again and then presses a tool button. What is left
// afterwards, the result windows and the message texts, shows which of the two clicks took effect.
class TstWindowCalls : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<SecretProtector> m_protector;

    static QAction* menuAction(const TfrmPrincipal& window, const QString& text) {
        for (QAction* action : window.findChild<QMenu*>(u"Menu1"_s)->actions())
            if (action->text() == text)
                return action;
        // qFatal ends the process, so no return is needed after the loop and callers never get a
        // null action.
        qFatal("no menu item %s", qPrintable(text));
    }

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(u"windowcalls"_s);
        m_db->loadDemoCompany();
        m_db->loadFile(testdirs::sourceDir() + u"/tests/app/service_fixture.sql"_s);
        m_protector = makeSodiumProtector(m_dir.filePath(u"keys"_s));
    }

    void clicksWhileTheResultsLoad() {
        const QString ini = m_dir.filePath(u"ERP.INI"_s);
        m_db->writeIni(ini);
        TBotDAO dao(ini, *m_protector, TBotDAO::MessageFn{});
        windowcalls::runBeside(dao.con);
        DelayProxy proxy(quint16(m_db->port()), 300);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        // The proxy needs the server's real port and the connection needs the proxy's, so the swap
        // comes after start() and before Login.
        dao.con.setPort(proxy.port());
        QVERIFY(dao.Login(u"demo"_s, u"demo"_s));
        dao.disparo_atual = 5;
        NoDesktopNotifier notifier;
        TfrmPrincipal window(dao, notifier);
        window.show();
        NextAnswers answers;
        QAction* results = menuAction(window, u"Resultados da campanha"_s);

        bool clicked = false;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, &window, [&] {
            // Ticks before or after the wait do nothing, so the clicks land only while a call is
            // pending.
            if (clicked || !windowcalls::waiting())
                return;
            // Set before the clicks: if one of them turned the event loop, the next tick would
            // otherwise click again.
            clicked = true;
            results->trigger();
            window.findChild<QToolButton*>(u"SpeedButton3"_s)->click();
        });
        timer.start();
        results->trigger();

        // Stays false if the call above returned without letting the timer fire during its wait;
        // the checks below would then prove nothing.
        QVERIFY(clicked);
        // A second trigger that was taken would leave 2 windows here.
        QCOMPARE(window.findChildren<CampaignResultsWindow*>().size(), 1);
        QCOMPARE(answers.texts(), QStringList{u"Pausando campanha...."_s});
    }
};

QTEST_MAIN(TstWindowCalls)
#include "tst_windowcalls.moc"
