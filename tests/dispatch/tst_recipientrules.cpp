// Which number a contact's message goes to, and which numbers are not sent at all.
#include "dispatch/DuplicateCheck.h"
#include "dispatch/NumberHealth.h"
#include "dispatch/RecipientRules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using recipientrules::Problem;

Q_DECLARE_METATYPE(recipientrules::Problem)

class TstRecipientRules : public QObject {
    Q_OBJECT
private slots:
    void brazilianNumbers_data() {
        QTest::addColumn<QString>("telefone");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<bool>("landline");
        const auto row = [](const char* name, const QString& telefone, const QString& numero,
                            Problem problem = Problem::None, bool landline = false) {
            QTest::newRow(name) << telefone << numero << problem << landline;
        };
        // Mobiles: the ninth digit goes, as the gateway expects; with 55 in front they go as
        // written, whatever their area code.
        row("mobile with the 9", u"(12) 93456-7890"_s, u"1234567890"_s);
        row("mobile without the 9", u"11 8765-4321"_s, u"1187654321"_s);
        row("mobile 55, area 11", u"+55 (11) 98765-4321"_s, u"5511987654321"_s);
        row("mobile 55, area 91 kept", u"55 91 98765-4321"_s, u"5591987654321"_s);
        row("mobile 55, area 99 kept", u"5599987654321"_s, u"5599987654321"_s);
        row("mobile 55 without the 9", u"55 91 8765-4321"_s, u"559187654321"_s);
        row("area 55 itself", u"(55) 99876-5432"_s, u"5598765432"_s);
        row("area 55 with 55", u"55 55 99876-5432"_s, u"5555998765432"_s);
        // Landlines: sent, and told apart.
        row("landline", u"(21) 3222-4455"_s, u"2132224455"_s, Problem::None, true);
        row("landline 55", u"55 11 2345-6789"_s, u"551123456789"_s, Problem::None, true);
        row("landline starting 5", u"(31) 5123-4567"_s, u"3151234567"_s, Problem::None, true);
        row("8 digits starting 6 is no landline", u"(31) 6123-4567"_s, u"3161234567"_s);
        // Not sent.
        row("no digits", u"sem número"_s, QString(), Problem::NoDigits);
        row("trunk prefix", u"0 11 98765-4321"_s, u"011987654321"_s, Problem::TrunkPrefix);
        row("operator code", u"0 15 11 3222-4455"_s, u"015113222 4455"_s.remove(u' '),
            Problem::TrunkPrefix);
        row("zero alone", u"0"_s, u"0"_s, Problem::TrunkPrefix);
        row("two digits", u"12"_s, u"12"_s, Problem::TooShort);
        row("local number only", u"3222-4455"_s, u"32224455"_s, Problem::TooShort);
        row("old mobile loses its 9", u"11 9876-5432"_s, u"118765432"_s, Problem::TooShort);
        row("twenty digits", u"12345678901234567890"_s, u"12345678901234567890"_s,
            Problem::TooLong);
        row("14 digits", u"+55 11 98765-43210"_s, u"55119876543210"_s, Problem::TooLong);
        row("area 20", u"(20) 3222-4455"_s, u"2032224455"_s, Problem::AreaCode);
        row("area 10", u"(10) 3222-4455"_s, u"1032224455"_s, Problem::AreaCode);
        row("area 23 after 55", u"55 23 98765-4321"_s, u"5523987654321"_s, Problem::AreaCode);
        row("area 90 after 55", u"55 90 3222-4455"_s, u"559032224455"_s, Problem::AreaCode);
    }
    void brazilianNumbers() {
        QFETCH(QString, telefone);
        QFETCH(QString, numero);
        QFETCH(Problem, problem);
        QFETCH(bool, landline);
        const recipientrules::Recipient r = recipientrules::of(telefone);
        QCOMPARE(r.numero, numero);
        QCOMPARE(recipientrules::recipientNumber(telefone), numero);
        QCOMPARE(r.problem, problem);
        QCOMPARE(r.landline, landline);
        QCOMPARE(recipientrules::reasonText(r).isEmpty(), problem == Problem::None);
    }

    void everyAreaCode() {
        // Brazil's 67 area codes, and no other two-digit number.
        const QList<int> codes{11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24, 27, 28, 31, 32, 33,
                               34, 35, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48, 49, 51, 53, 54, 55,
                               61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 73, 74, 75, 77, 79, 81, 82,
                               83, 84, 85, 86, 87, 88, 89, 91, 92, 93, 94, 95, 96, 97, 98, 99};
        for (int ddd = 0; ddd < 100; ++ddd)
            QVERIFY2(recipientrules::isBrazilianAreaCode(ddd) == codes.contains(ddd),
                     qPrintable(QString::number(ddd)));
    }

    void reasonsInPortuguese() {
        QCOMPARE(recipientrules::reasonText(recipientrules::of(u"(20) 3222-4455"_s)),
                 u"o DDD 20 não existe no Brasil"_s);
        QVERIFY(recipientrules::reasonText(recipientrules::of(u"12"_s)).contains(u"2 dígitos"_s));
        QCOMPARE(recipientrules::duplicateText({u"Ana"_s, 17}),
                 u"mesmo número de Ana (contato 17): não enviado de novo"_s);
        recipientrules::ProblemCounts counts;
        QCOMPARE(recipientrules::countsText(counts), u"0"_s);
        counts.add(Problem::AreaCode);
        counts.add(Problem::TooShort);
        counts.add(Problem::AreaCode);
        QCOMPARE(recipientrules::countsText(counts), u"3 (1 curto demais, 2 DDD inexistente)"_s);
    }

    void takersKeepTheFirst() {
        recipientrules::Takers takers;
        QVERIFY(!takers.takenBy(u"1187654321"_s));
        takers.take(u"1187654321"_s, u"Ana"_s, 17);
        takers.take(u"1187654321"_s, u"Bia"_s, 18);
        QCOMPARE(takers.takenBy(u"1187654321"_s)->nome, u"Ana"_s);
        QCOMPARE(takers.takenBy(u"1187654321"_s)->contato, 17);
    }

    // Recipients as integers: equal exactly when the numbers are; nothing for what cannot be
    // a recipient.
    void numberKeys() {
        QCOMPARE(recipientrules::numberKey(u"1187654321"_s), std::optional<quint64>(1187654321));
        QCOMPARE(recipientrules::numberKey(u"5591987654321"_s),
                 std::optional<quint64>(5591987654321ULL));
        for (const QString& no : {u""_s, u"0187654321"_s, u"55919876543210"_s, u"11 8765"_s})
            QVERIFY2(!recipientrules::numberKey(no), qPrintable(no));
    }

    // The links a pass saw, dense (a bit each) or sparse (listed); the filter of numbers never
    // says "no" of one it holds.
    void seenLinks_data() {
        QTest::addColumn<QList<qint32>>("seen");
        QTest::addColumn<QList<qint32>>("unseen");
        QTest::newRow("dense") << QList<qint32>{5, 6, 7, 9, 70, 71, 133}
                               << QList<qint32>{4, 8, 10, 69, 72, 132, 134, 1000};
        QTest::newRow("sparse") << QList<qint32>{1, 1000000, 2000000, 2147483647}
                                << QList<qint32>{0, 2, 999999, 2000001, -5};
        QTest::newRow("negative and one") << QList<qint32>{-3} << QList<qint32>{-4, -2, 0};
    }
    void seenLinks() {
        QFETCH(QList<qint32>, seen);
        QFETCH(QList<qint32>, unseen);
        SeenLinks links;
        links.addRow(100, std::vector<qint32>(seen.cbegin(), seen.cend()));
        links.addRow(101, {});
        for (const qint32 contato : seen) {
            QVERIFY2(links.contains(100, contato), qPrintable(QString::number(contato)));
            QVERIFY(!links.contains(101, contato));
            QVERIFY(!links.contains(102, contato));
        }
        for (const qint32 contato : unseen)
            QVERIFY2(!links.contains(100, contato), qPrintable(QString::number(contato)));
    }
    void numberFilter() {
        NumberFilter filter;
        int maybe = 0;
        for (quint64 n = 1100000000; n < 1100020000; ++n)
            filter.add(n);
        for (quint64 n = 1100000000; n < 1100020000; ++n)
            QVERIFY(filter.mayHave(n));
        for (quint64 n = 2100000000; n < 2100020000; ++n)
            maybe += filter.mayHave(n) ? 1 : 0;
        QVERIFY2(maybe < 20, qPrintable(QString::number(maybe))); // a few per million expected
    }

    // The health watcher: 'o' OK, 'w' no WhatsApp, 'f' a refused send, 'n' not sent (the
    // request never left), 'v' an answer without a verdict.
    void health_data() {
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<bool>("checkDue");
        QTest::addColumn<bool>("tooManyWithoutWhatsApp");
        QTest::newRow("two errors") << u"off"_s << false << false;
        QTest::newRow("three errors") << u"offf"_s << true << false;
        QTest::newRow("errors of any kind") << u"fvf"_s << true << false;
        QTest::newRow("an OK breaks the row") << u"ffoff"_s << false << false;
        QTest::newRow("not sent neither counts nor breaks") << u"fnfnf"_s << true << false;
        QTest::newRow("four of ten without WhatsApp") << u"wwwwoooooo"_s << false << false;
        QTest::newRow("five of ten") << u"wowowowowo"_s << false << true;
        QTest::newRow("five, but not in the last ten") << u"wwwwwoooooooooo"_s << false << false;
        QTest::newRow("no WhatsApp breaks an error row") << u"ffwf"_s << false << false;
    }
    void health() {
        QFETCH(QString, outcomes);
        QFETCH(bool, checkDue);
        QFETCH(bool, tooManyWithoutWhatsApp);
        NumberHealth health;
        for (const QChar c : outcomes) {
            SendOutcome outcome;
            outcome.kind = SendOutcome::Kind::Verdict;
            if (c == u'o')
                outcome.verdict = Verdict::Ok;
            else if (c == u'w')
                outcome.verdict = Verdict::NoWhatsApp;
            else if (c == u'f')
                outcome.verdict = Verdict::Failed;
            else if (c == u'n')
                outcome.kind = SendOutcome::Kind::NotSent;
            else
                outcome.kind = SendOutcome::Kind::NoVerdict;
            health.record(outcome);
        }
        QCOMPARE(health.checkDue(), checkDue);
        QCOMPARE(health.tooManyWithoutWhatsApp(), tooManyWithoutWhatsApp);
        if (checkDue) {
            health.checked();
            QVERIFY(!health.checkDue());
        }
    }
};

QTEST_GUILESS_MAIN(TstRecipientRules)
#include "tst_recipientrules.moc"
