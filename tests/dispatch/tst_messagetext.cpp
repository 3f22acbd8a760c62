// The message a contact receives and the number it goes to.
#include "dispatch/MessageText.h"

#include <QTest>

// Checks two text functions by exact comparison, with no database or gateway involved. Qt Test
// runs each slot ending in _data first, then calls the slot of the same name once per row, which
// fetches its columns by name.
class TstMessageText : public QObject {
    Q_OBJECT
private slots:
    void composesGreetingTitleAndText() {
        QCOMPARE(composeMessage(QStringLiteral("Ana"), QStringLiteral("Promoção"),
                                QStringLiteral("Leve 2")),
                 QStringLiteral("*Olá Ana!*\n*Promoção*\n\n*Leve 2*\n\n"));
        // Null strings drop no part of the frame: the bold markers and line breaks stay around
        // nothing.
        QCOMPARE(composeMessage(QString(), QString(), QString()),
                 QStringLiteral("*Olá !*\n**\n\n**\n\n"));
    }

    void lineBreakTagsRemoved_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("body");
        QTest::newRow("lower") << QStringLiteral("a<br>b") << QStringLiteral("ab");
        QTest::newRow("upper and mixed")
            << QStringLiteral("a<BR>b<Br>c<bR>") << QStringLiteral("abc");
        QTest::newRow("self-closing kept")
            << QStringLiteral("a<br/>b<br />c") << QStringLiteral("a<br/>b<br />c");
        // Removal is a single pass: taking out the inner tag joins "<b" and "r>" into a new
        // "<br>", which stays.
        QTest::newRow("nested pieces") << QStringLiteral("<b<br>r>") << QStringLiteral("<br>");
    }
    void lineBreakTagsRemoved() {
        QFETCH(QString, texto);
        QFETCH(QString, body);
        // Removed from the whole text, the name and the title included.
        QCOMPARE(composeMessage(QStringLiteral("A<br>na"), QStringLiteral("T<BR>"), texto),
                 QStringLiteral("*Olá Ana!*\n*T*\n\n*") + body + QStringLiteral("*\n\n"));
    }

    void recipientNumber_data() {
        QTest::addColumn<QString>("telefone");
        QTest::addColumn<QString>("id");
        // The digits are 12934567890; the third is a 9 and is dropped, leaving 1234567890.
        QTest::newRow("mobile with 9")
            << QStringLiteral("(12) 93456-7890") << QStringLiteral("1234567890");
        // Here the third digit is 1, so the 9 in fifth place stays.
        QTest::newRow("third digit not 9")
            << QStringLiteral("5512934567890") << QStringLiteral("5512934567890");
        QTest::newRow("landline") << QStringLiteral("(21) 3222-4455")
                                  << QStringLiteral("2132224455");
        QTest::newRow("two digits") << QStringLiteral("19") << QStringLiteral("19");
        // Position alone decides, whatever the length: 119 becomes 11.
        QTest::newRow("three digits, 9 third") << QStringLiteral("119") << QStringLiteral("11");
        QTest::newRow("no digits") << QStringLiteral("sem número") << QString();
    }
    void recipientNumber() {
        QFETCH(QString, telefone);
        QFETCH(QString, id);
        // The :: is needed because the slot's own name hides the free function inside the class.
        QCOMPARE(::recipientNumber(telefone), id);
    }
};

QTEST_GUILESS_MAIN(TstMessageText)
#include "tst_messagetext.moc"
