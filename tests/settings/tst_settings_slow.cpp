// The settings window with the database behind a delay proxy: the window goes on with its events
// while a login waits for a slow server, takes no second login meanwhile and cannot be closed
// under it; a frozen server ends in a message that says so, and the window stays usable. The
// connection test waits the same way.
#include "DelayProxy.h"
#include "SettingsEnv.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString LoginFailed = u"Login ou senha inválidos."_s;

// What a timer saw of the window while a call waited, ticking every few milliseconds; at the
// first tick of a wait it clicks again and tries to close the window.
struct WaitWatch {
    int waitingTicks = 0;
    bool sawDisabled = false;
    bool sawBusyPointer = false;
    bool visibleAfterClose = false;
};

} // namespace

class TstSettingsSlow : public QObject {
    Q_OBJECT

    SettingsEnv env;

    // Clicks `button` with a timer watching the wait it starts.
    static WaitWatch clickWatched(QWidget& form, QPushButton& button) {
        WaitWatch watch;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, &form, [&] {
            if (!windowcalls::waiting())
                return;
            if (watch.waitingTicks++ == 0) {
                // A second click (as if it came before the button was disabled), and a close.
                emit button.clicked();
                form.close();
                watch.visibleAfterClose = form.isVisible();
            }
            watch.sawDisabled |= !button.isEnabled();
            watch.sawBusyPointer |= QApplication::overrideCursor() != nullptr;
        });
        timer.start();
        button.click();
        return watch;
    }

private slots:
    void initTestCase() {
        QVERIFY(env.dir.isValid());
        env.start(u"settings_slow"_s);
    }
    void init() { env.freshStart(); }

    void loginWhileTheServerIsSlow_data() {
        QTest::addColumn<QString>("senha");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("accepted") << u"senha1"_s << 1 << QStringList();
        QTest::newRow("refused, said once") << u"errada"_s << 0 << QStringList{LoginFailed};
    }
    void loginWhileTheServerIsSlow() {
        QFETCH(QString, senha);
        QFETCH(int, codigo);
        QFETCH(QStringList, messages);
        DelayProxy proxy(quint16(env.db->port()), 300);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        env.dao->con.setPort(proxy.port());

        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        typeLogin(*form, u"um"_s, senha);
        auto* button = child<QPushButton>(form.get(), "Button3");
        const WaitWatch watch = clickWatched(*form, *button);

        QVERIFY(watch.waitingTicks > 0);
        QVERIFY(watch.sawDisabled);
        QVERIFY(watch.sawBusyPointer);
        QVERIFY(watch.visibleAfterClose);
        QCOMPARE(answers.texts(), messages);
        QCOMPARE(env.dao->codigo_cliente, codigo);
        QCOMPARE(currentTab(*form), codigo != 0 ? 2 : 0);
        QVERIFY(form->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    // The server stops answering, before the login connects or with the connection open: the
    // login ends at the time limit with a message that says what happened and what to do, and
    // once the server answers again the same window logs in.
    void frozenServerIsSaidAndTheWindowStaysUsable_data() {
        QTest::addColumn<bool>("connectedBefore");
        QTest::newRow("frozen before connecting") << false;
        QTest::newRow("frozen with the connection open") << true;
    }
    void frozenServerIsSaidAndTheWindowStaysUsable() {
        QFETCH(bool, connectedBefore);
        qputenv("KESTROVA_DB_TIMEOUT", "1");
        const auto unset = qScopeGuard([] { qunsetenv("KESTROVA_DB_TIMEOUT"); });
        DelayProxy proxy(quint16(env.db->port()), 0);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        env.dao->con.setPort(proxy.port());
        if (connectedBefore)
            QVERIFY(!env.dao->Login(u"um"_s, u"errada"_s));

        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        typeLogin(*form, u"um"_s, u"senha1"_s);
        auto* button = child<QPushButton>(form.get(), "Button3");
        proxy.freeze();
        const WaitWatch watch = clickWatched(*form, *button);

        QVERIFY(watch.waitingTicks > 0);
        QCOMPARE(answers.texts().size(), 1);
        const QString said =
            u"Não foi possível conectar ao banco de dados MySQL no servidor 127.0.0.1, porta %1 "
            u"(banco \"%2\", usuário \"%3\"): o servidor não respondeu a tempo ou a conexão com "
            u"ele caiu; confira a conexão de rede e se o servidor está no ar, e tente de novo."_s
                .arg(proxy.port())
                .arg(env.db->name(), TestDb::user());
        QVERIFY2(answers.texts().first().startsWith(said), qPrintable(answers.texts().first()));
        QVERIFY(answers.texts().first().contains(u" Mensagem do MySQL: "_s));
        QCOMPARE(env.dao->codigo_cliente, 0);
        QVERIFY(form->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY(!QApplication::overrideCursor());

        proxy.thaw();
        answers.clear();
        button->click();
        QCOMPARE(answers.texts(), QStringList());
        QCOMPARE(env.dao->codigo_cliente, 1);
        QCOMPARE(currentTab(*form), 2);
    }

    // "Testar conexão" against a frozen server waits beside the window, as a login does.
    void connectionTestOfAFrozenServer() {
        qputenv("KESTROVA_DB_TIMEOUT", "1");
        const auto unset = qScopeGuard([] { qunsetenv("KESTROVA_DB_TIMEOUT"); });
        DelayProxy proxy(quint16(env.db->port()), 0);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        proxy.freeze();

        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(1);
        child<QLineEdit>(form.get(), "port")->setText(QString::number(proxy.port()));
        auto* button = child<QPushButton>(form.get(), "btnTestConnection");
        const WaitWatch watch = clickWatched(*form, *button);

        QVERIFY(watch.waitingTicks > 0);
        QVERIFY(watch.visibleAfterClose);
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts().first().contains(u"o servidor não respondeu a tempo"_s),
                 qPrintable(answers.texts().first()));
        QVERIFY(button->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TstSettingsSlow)
#include "tst_settings_slow.moc"
