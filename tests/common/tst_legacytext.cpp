// Text of unknown encoding (BLOBs of the database, ERP.INI values): UTF-8 where the bytes are
// UTF-8, Windows-1252 for every other byte.
#include "common/LegacyText.h"

#include <QTest>

// QTest calls the test slot once for each row of the slot with the same name plus _data.
class TstLegacyText : public QObject {
    Q_OBJECT
private slots:
    void decodesPieceByPiece_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("Promo\xC3\xA7\xC3\xA3o \xF0\x9F\x91\x85")
                               << QStringLiteral("Promoção 👅");
        QTest::newRow("Windows-1252") << QByteArray("Promo\xE7\xE3o \x80 \x93x\x94")
                                      << QStringLiteral("Promoção € \u201Cx\u201D");
        QTest::newRow("UTF-8 with one Windows-1252 byte")
            << QByteArray("Promo\xC3\xA7\xC3\xA3o \xF0\x9F\x91\x85 \xE9 10\x80")
            << QStringLiteral("Promoção 👅 é 10€");
        // E7 could open a three-byte sequence, but C3 cannot continue one. E7 is therefore decoded
        // alone, and C3 must still be read as the start of the next pair.
        QTest::newRow("Windows-1252 byte right before UTF-8")
            << QByteArray("\xE7\xC3\xA7") << QStringLiteral("çç");
        QTest::newRow("sequence cut short by the end")
            << QByteArray("\xC3\xA7\xE2\x82") << QStringLiteral("çâ\u201A");
        // The fourth byte is missing, so F0, 9F and 91 each become one character, x is kept and
        // UTF-8 is recognised again after it.
        QTest::newRow("sequence cut short by ASCII")
            << QByteArray("\xF0\x9F\x91x\xC3\xA7") << QStringLiteral("ð\u0178\u2018xç");
        QTest::newRow("overlong form") << QByteArray("\xC0\xAF\xC3\xA7") << QStringLiteral("À¯ç");
        // ED A0 80 would be U+D800, which UTF-8 does not allow, so its three bytes are decoded
        // singly.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xA0\x80\xC3\xA7") << QStringLiteral("í\u00A0€ç");
        // These bytes would be U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("ô\u0090€€");
        // Windows-1252 assigns these five bytes no character; each becomes the control character
        // of the same value.
        QTest::newRow("undefined Windows-1252 bytes")
            << QByteArray("\x81\x8D\x8F\x90\x9D\xC3\xA7")
            << QStringLiteral("\u0081\u008D\u008F\u0090\u009Dç");
        QTest::newRow("leading BOM kept with a stray byte")
            << QByteArray("\xEF\xBB\xBF\xE7") << QStringLiteral("\uFEFFç");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decodesPieceByPiece() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeUtf8OrCp1252(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TstLegacyText)
#include "tst_legacytext.moc"
