// Small shared helpers: digits only, version text, the log's time stamp, and the wait that
// keeps the window alive.
#include "common/Delay.h"
#include "common/LogStamp.h"
#include "common/funcoes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// Checks the shared helpers by what a caller can observe. SoNumero is compared against a table of
// exact results, while the version text and the log stamp are matched by shape. The three Delay
// tests arm a timer first and then block in Delay, so a callback can only run if Delay itself
// processes events.
class TstFuncoes : public QObject {
    Q_OBJECT
private slots:
    void soNumero_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        QTest::newRow("punctuated phone")
            << QStringLiteral("(11) 98765-4321") << QStringLiteral("11987654321");
        QTest::newRow("cnpj") << QStringLiteral("12.345.678/0001-90")
                              << QStringLiteral("12345678000190");
        QTest::newRow("no digits") << QStringLiteral("abc -") << QString();
        // One digit each from the Arabic-Indic, extended Arabic and Devanagari sets.
        // QChar::isDigit accepts all three, so this row fails if the filter is widened from 0-9 to
        // Unicode digits.
        QTest::newRow("other scripts") << QStringLiteral("٣۴५1") << QStringLiteral("1");
        QTest::newRow("fullwidth") << QStringLiteral("１２3") << QStringLiteral("3");
        QTest::newRow("empty") << QString() << QString();
    }
    void soNumero() {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QCOMPARE(SoNumero(text), digits);
    }

    void versionAndStamp() {
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(VersaoExe())
                    .hasMatch());
        QVERIFY(VersaoExe().startsWith(QStringLiteral("1.0.0.")));
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - x$"))
                .match(stampedLine(QStringLiteral("x")))
                .hasMatch());
    }

    void delayProcessesEventsEvenForZero() {
        bool ran = false;
        // A zero timer fires only when events are processed, so ran stays false if Delay(0)
        // returns at once.
        QTimer::singleShot(0, this, [&] { ran = true; });
        Delay(0);
        QVERIFY(ran);
    }

    void delayLastsItsTimeAndKeepsEventsFlowing() {
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);
        QElapsedTimer clock;
        clock.start();
        Delay(120);
        QVERIFY(clock.elapsed() >= 120);
        // A 10 ms ticker could fire about 12 times in 120 ms; asking for 3 tolerates a loaded
        // machine.
        QVERIFY(ticks >= 3);
    }

    void delayEndsWhenTheProgramQuits() {
        QTimer::singleShot(20, this, [] { QCoreApplication::exit(0); });
        QElapsedTimer clock;
        clock.start();
        // Asks for one hour, so only the exit at about 20 ms can end the wait in reasonable time.
        Delay(60 * 60 * 1000);
        QVERIFY(clock.elapsed() < 60 * 60 * 1000);
    }
};

QTEST_GUILESS_MAIN(TstFuncoes)
#include "tst_funcoes.moc"
