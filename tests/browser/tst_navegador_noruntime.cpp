// The browser window in a process whose browser runtime has not started: it keeps waiting
// for its browser, retrying every 300 ms, and a close still ends it.
#include "WhileOpen.h"
#include "gateway/BrowserRuntime.h"
#include "gateway/NavegadorChrome.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TstNavegadorNoRuntime : public QObject {
    Q_OBJECT

private slots:
    void retriesUntilClosed() {
        QVERIFY(!BrowserRuntime::Initialized());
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
};

QTEST_MAIN(TstNavegadorNoRuntime)
#include "tst_navegador_noruntime.moc"
