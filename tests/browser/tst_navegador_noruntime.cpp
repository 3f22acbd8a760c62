// The browser window in a process whose browser runtime has not started: it keeps waiting
// for its browser, retrying every 300 ms, and a close still ends it.
#include "WhileOpen.h"
#include "ui/BrowserRuntime.h"
#include "ui/NavegadorChrome.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TstNavegadorNoRuntime : public QObject {
    Q_OBJECT

private slots:
    void retriesUntilClosed() {
        QVERIFY(!browserruntime::initialized());
        whileOpen(u"Conectar..."_s, u"http://127.0.0.1:9/"_s, [](TForm_NavegadorChrome& form) {
            auto* retry = form.findChild<QTimer*>(u"Timer1"_s);
            QVERIFY(retry);
            QVERIFY(retry->isActive());
            QCOMPARE(retry->interval(), 300);
            QSignalSpy retries(retry, &QTimer::timeout);
            QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 2, 30000);
            QVERIFY(retry->isActive());
            QVERIFY(!form.browser());
            QCOMPARE(form.windowTitle(), TForm_NavegadorChrome::WaitingCaption);

            QVERIFY(!form.close());
            QVERIFY(form.isHidden());
            QVERIFY(!retry->isActive());
        });
    }

    // The window opens centred on the screen, its frame included, on a screen larger than it
    // (this test's screen is 1920 x 1080, its windows have no frame).
    void opensCentredOnTheScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.width() > 1100 && screen.height() > 700,
                 "the test's screen is too small for the window");
        whileOpen(u"Conectar..."_s, u"http://127.0.0.1:9/"_s, [&](TForm_NavegadorChrome& form) {
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const QRect frame = form.frameGeometry();
            QCOMPARE(frame.width(), 1000);
            QVERIFY2((frame.center() - screen.center()).manhattanLength() <= 2,
                     qPrintable(u"frame %1,%2 %3x%4"_s.arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())));
        });
    }
};

QTEST_MAIN(TstNavegadorNoRuntime)
#include "tst_navegador_noruntime.moc"
