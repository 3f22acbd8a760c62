// A modal window that its test's handler leaves open is closed, and the test fails, instead
// of waiting for ctest's time-out.
#include "ModalAnswerer.h"

#include <QDialog>
#include <QTest>
#include <stdexcept>

class TstModalAnswerer : public QObject {
    Q_OBJECT
private slots:
    void windowLeftOpenIsClosed_data() {
        QTest::addColumn<bool>("throws");
        QTest::newRow("handler does nothing") << false;
        QTest::newRow("handler throws") << true;
    }
    void windowLeftOpenIsClosed() {
        QFETCH(bool, throws);
        QDialog dialog;
        ModalAnswerer answerer;
        bool handled = false;
        answerer.onDialog(
            [&](QWidget*) {
                handled = true;
                if (throws)
                    throw std::runtime_error("no answer");
            },
            std::chrono::milliseconds(200));
        dialog.setModal(true);

        // The expectation must be in place before exec(), because the failure it absorbs is raised
        // while the modal loop runs. Continue lets the checks below run afterwards.
        QEXPECT_FAIL("", "the answerer fails the test that left its window open", Continue);
        const int result = dialog.exec();
        QVERIFY(handled);
        // The answerer closes the window without accepting it, so exec() returns 0, the value of
        // QDialog::Rejected. In the throwing row this also shows that the exception did not escape
        // from exec().
        QCOMPARE(result, 0);
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TstModalAnswerer)
#include "tst_modalanswerer.moc"
