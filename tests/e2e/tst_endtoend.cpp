// The whole road on the demo data, with the real database, gateway simulator, browser and
// notification service: start the service with nobody logged in, log in and choose a campaign
// in the settings window, connect the number on the gateway's page in the browser window,
// dispatch, and see the campaign finished.
#include "BrowserTestMain.h"
#include "ModalAnswerer.h"
#include "NotificationServer.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "WindowFixture.h"
#include "app/u_principal.h"
#include "common/DesktopNotifier.h"
#include "gateway/NavegadorChrome.h"
#include "platform/FreedesktopNotifier.h"
#include "settings/Configuracao.h"
#include "storage/uBotDAO.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"

#include <QAction>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEnginePage>
#include <memory>
#include <optional>

namespace {

constexpr int Timeout = 60000; // WebEngine may take seconds to start on a loaded machine

template <typename T> T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// True once `condition`, a script, holds in the browser window's current page.
bool becomes(TForm_NavegadorChrome& form, const QString& condition) {
    return QTest::qWaitFor(
        [&] {
            QWebEngineView* view = form.browser();
            if (!view)
                return false;
            auto result = std::make_shared<std::optional<QVariant>>();
            view->page()->runJavaScript(condition, 0, [result](const QVariant& v) { *result = v; });
            return QTest::qWaitFor([&] { return result->has_value(); }, 5000) &&
                   (*result)->toBool();
        },
        Timeout);
}

// The user in the settings window: log in as demo and choose campaign 3.
void logInAndChooseCampaign(QWidget* window) {
    QTimer::singleShot(0, window, [window] {
        child<QLineEdit>(window, "Edit1")->setText(QStringLiteral("demo"));
        child<QLineEdit>(window, "Edit2")->setText(QStringLiteral("demo"));
        child<QPushButton>(window, "Button3")->click();
        auto* grid = child<QTableView>(window, "DBGrid2");
        QTRY_VERIFY(grid->model()->rowCount() > 0);
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            if (grid->model()->index(row, 0).data().toString() == QStringLiteral("3")) {
                grid->setCurrentIndex(grid->model()->index(row, 0));
                break;
            }
        }
        child<QAction>(window, "Iniciardisparos1")->trigger();
    });
}

// The user on the gateway's connect page: press "Conectar", wait for the answer, close.
void connectOnThePage(QWidget* window) {
    auto* form = qobject_cast<TForm_NavegadorChrome*>(window);
    QVERIFY(form);
    QTimer::singleShot(0, form, [form] {
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QStringLiteral("Conectar..."), Timeout);
        QVERIFY(becomes(*form, QStringLiteral("document.readyState === 'complete' && "
                                              "document.getElementById('conectar') !== null")));
        QVERIFY(
            becomes(*form, QStringLiteral("document.getElementById('conectar').click(), true")));
        QVERIFY(becomes(*form, QStringLiteral("document.getElementById('situacao') !== null && "
                                              "document.getElementById('situacao').textContent === "
                                              "'Número conectado!'")));
        form->close();
    });
}

} // namespace

class TstEndToEnd : public WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { setUpSuite(QStringLiteral("endtoend")); }

    void theWholeRoad() {
        m_db->loadDemo();
        NotificationServer notifications;
        QVERIFY(notifications.start());
        FreedesktopNotifier notifier;
        openWindow({QStringLiteral("--no-whatsapp"), QStringLiteral("2132224455")}, &notifier);
        // The window goes before the notifier it was given.
        const auto close = qScopeGuard([this] { closeWindow(); });
        TfrmPrincipal& window = *m_window;
        const TestDb& db = *m_db;
        const SimProcess& sim = *m_sim;
        const TBotDAO& dao = *m_dao;
        NextAnswers& answers = *m_answers;
        // The settings and browser windows are driven for real; the message boxes answered.
        ModalAnswerer answerer;
        // The browser window waits for WebEngine and the page: its deadline covers those waits.
        answerer.onDialog(logInAndChooseCampaign);
        answerer.onDialog(connectOnThePage, std::chrono::milliseconds(2 * Timeout));

        child<QToolButton>(&window, "SpeedButton1")->click();
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Campanha: 3")});
        QCOMPARE(dao.codigo_cliente, 1);
        QCOMPARE(child<QToolButton>(&window, "numero_campanha")->text(), QStringLiteral("3"));
        QCOMPARE(child<QLabel>(&window, "lblStatus")->text(), QStringLiteral("ON LINE"));
        QVERIFY(window._conectado);
        QVERIFY(!Form_NavegadorChrome);

        // The run goes on beside the window: its end is waited for.
        QSignalSpy finished(&window, &TfrmPrincipal::runFinished);
        child<QToolButton>(&window, "SpeedButton2")->click();
        QVERIFY(finished.wait(2 * Timeout));
        // Every pending contact handled: the one without WhatsApp closed and deactivated, the
        // two numbers that cannot be WhatsApp numbers closed without a send.
        QCOMPARE(db.rows(QStringLiteral(
                     "select dc.enviado, count(*) from whatsap_disparo_contatos dc join "
                     "whatsap_disparo d on d.codigo = dc.disparo where d.campanha = 3 group by "
                     "dc.enviado order by dc.enviado")),
                 QStringLiteral("C|3\nN|2\nS|15"));
        QCOMPARE(db.scalar(QStringLiteral("select ativo from whatsap_contatos where codigo = 5")),
                 QStringLiteral("N"));
        QCOMPARE(db.rows(QStringLiteral("select campanha, status from whatsap_disparo group by "
                                        "campanha, status order by campanha")),
                 QStringLiteral("2|E\n3|E\n4|U"));
        const QList<QJsonObject> sends = simlog::sendBodies(sim.requests());
        for (const QJsonObject& body : sends) {
            QCOMPARE(body.value(QStringLiteral("de")).toString(), QStringLiteral("11987654321"));
            QCOMPARE(body.value(QStringLiteral("token")).toString(), SimProcess::Token);
        }
        QCOMPARE(sends.size(), 14);
        QCOMPARE(child<QToolButton>(&window, "SpeedButton5")->text(), QStringLiteral("16"));

        QTRY_COMPARE(notifications.calls.size(), 1);
        QCOMPARE(notifications.calls.at(0).summary,
                 QStringLiteral("<< DISPARO WHATSAP DISPARO WHATSAP >>"));
        QCOMPARE(notifications.calls.at(0).body,
                 QStringLiteral("Disparos efetuados com sucesso!\nNa campanha: 15 enviados, 1 sem "
                                "WhatsApp, 2 inválidos, 0 com erro, 0 em dúvida, 0 pendentes, 2 "
                                "fora do disparo"));

        // The window refuses to close until the service is paused.
        answers.clear();
        window.close();
        QVERIFY(window.isVisible());
        QCOMPARE(answers.texts(),
                 QStringList{QStringLiteral("Pause a campanha para poder fechar.")});
        child<QToolButton>(&window, "SpeedButton3")->click();
        window.close();
        QVERIFY(!window.isVisible());
    }
};

KESTROVA_BROWSER_TEST_MAIN(TstEndToEnd, [] {})
#include "tst_endtoend.moc"
