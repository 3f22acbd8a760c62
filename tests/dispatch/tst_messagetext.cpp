// The message a contact receives.
#include "dispatch/MessageText.h"

#include <QTest>

// Compares the exact text composeMessage returns, first its fixed layout, then the removal of br
// tags, run once for each row of a data table.
class TstMessageText : public QObject {
    Q_OBJECT
private slots:
    void composesGreetingTitleAndText() {
        QCOMPARE(composeMessage(QStringLiteral("Ana"), QStringLiteral("Promoção"),
                                QStringLiteral("Leve 2")),
                 QStringLiteral("*Olá Ana!*\n*Promoção*\n\n*Leve 2*\n\n"));
        // Empty parts leave the layout whole: the space before the exclamation mark and the
        // asterisk pairs stay.
        QCOMPARE(composeMessage(QString(), QString(), QString()),
                 QStringLiteral("*Olá !*\n**\n\n**\n\n"));
    }

    void lineBreakTagsRemoved_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("body");
        QTest::newRow("lower") << QStringLiteral("a<br>b") << QStringLiteral("ab");
        QTest::newRow("upper and mixed")
            << QStringLiteral("a<BR>b<Br>c<bR>") << QStringLiteral("abc");
        // A slash or space inside the tag is enough for it to stay in the text.
        QTest::newRow("self-closing kept")
            << QStringLiteral("a<br/>b<br />c") << QStringLiteral("a<br/>b<br />c");
        // One pass only: cutting the inner tag joins "<b" and "r>" into a new "<br>", which stays.
        QTest::newRow("nested pieces") << QStringLiteral("<b<br>r>") << QStringLiteral("<br>");
    }
    void lineBreakTagsRemoved() {
        QFETCH(QString, texto);
        QFETCH(QString, body);
        // Removed from the whole text, the name and the title included.
        QCOMPARE(composeMessage(QStringLiteral("A<br>na"), QStringLiteral("T<BR>"), texto),
                 QStringLiteral("*Olá Ana!*\n*T*\n\n*") + body + QStringLiteral("*\n\n"));
    }
};

QTEST_GUILESS_MAIN(TstMessageText)
#include "tst_messagetext.moc"
