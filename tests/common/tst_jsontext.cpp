// The strict JSON check the gateway's replies go through, and the decoding of JSON strings.
#include "common/JsonText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Pins down which byte sequences the strict check accepts, and how quoted strings and member names
// are turned into text. Two tables feed one-line comparisons, so a new case is normally just a new
// row. Raw literals carry JSON escapes to the code as backslashes; ordinary literals are used
// where exact bytes matter. U+FEFF runs through all the parts: once at the very start of the
// document it is skipped, but inside a string it is content and must survive.
class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    void isStrictJson_data();
    void isStrictJson();
    void deepNestingIsCheckedWithoutRecursion();
    void decodeString_data();
    void decodeString();
    void firstMemberNameMayBeginWithFeff();
};

void TestJsonText::isStrictJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("strict");

    // what the grammar allows
    QTest::newRow("object") << QByteArray(R"({"a":"b","c":[1,{}],"d":{"e":null}})") << true;
    QTest::newRow("whitespace everywhere")
        << QByteArray(" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } }\n") << true;
    // Strictness here is about syntax only: a repeated name is still well-formed, so a caller
    // cannot take an accepted object to have unique names.
    QTest::newRow("duplicate names") << QByteArray(R"({"a":1,"a":2})") << true;
    QTest::newRow("scalar text") << QByteArray(R"("x")") << true;
    QTest::newRow("literals") << QByteArray("[true,false,null]") << true;
    QTest::newRow("numbers") << QByteArray("[0,-0,12,-1.5,1e9,1E+2,2.5e-3]") << true;
    QTest::newRow("every escape") << QByteArray(R"(["\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"])")
                                  << true;
    // The last two characters are U+FFFF and U+10FFFF, the highest values of the 3-byte and 4-byte
    // forms. They guard the upper limits against being set one too low.
    QTest::newRow("UTF-8 of 2, 3 and 4 bytes")
        << QByteArray("[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"]")
        << true;
    // Exactly one mark is tolerated, and only as the first three bytes; the rows with two marks or
    // a space before it are refused.
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBF{}") << true;
    QTest::newRow("U+FEFF inside a string") << QByteArray("[\"\xEF\xBB\xBFx\"]") << true;
    QTest::newRow("DEL is not a control character") << QByteArray("[\"\x7F\"]") << true;

    // what it does not
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("only whitespace") << QByteArray(" \n") << false;
    QTest::newRow("escape \\0") << QByteArray(R"({"status":"2\00"})") << false;
    QTest::newRow("escape \\S") << QByteArray(R"({"conectado":"\S"})") << false;
    QTest::newRow("escape \\x") << QByteArray(R"(["\x41"])") << false;
    QTest::newRow("escape \\u too short") << QByteArray(R"(["\u12"])") << false;
    QTest::newRow("escape \\u not hex") << QByteArray(R"(["\u12g4"])") << false;
    QTest::newRow("backslash at the end") << QByteArray("[\"\\") << false;
    QTest::newRow("raw control character") << QByteArray("[\"a\x01\"]") << false;
    QTest::newRow("raw line break") << QByteArray("[\"a\nb\"]") << false;
    // The explicit length of 7 is needed: without it QByteArray would stop at the NUL and hold
    // only the first three bytes, and the row would pass for being unclosed rather than for the
    // NUL.
    QTest::newRow("raw NUL") << QByteArray("[\"a\0b\"]", 7) << false;
    QTest::newRow("single quotes") << QByteArray("{'a':1}") << false;
    QTest::newRow("unquoted name") << QByteArray("{a:1}") << false;
    QTest::newRow("missing colon") << QByteArray(R"({"a" 1})") << false;
    QTest::newRow("name without value") << QByteArray(R"({"a"})") << false;
    QTest::newRow("trailing comma in object") << QByteArray(R"({"a":1,})") << false;
    QTest::newRow("trailing comma in array") << QByteArray("[1,]") << false;
    QTest::newRow("leading comma") << QByteArray("[,1]") << false;
    QTest::newRow("unclosed object") << QByteArray(R"({"a":1)") << false;
    QTest::newRow("unclosed string") << QByteArray(R"({"a":"1})") << false;
    QTest::newRow("mismatched brackets") << QByteArray(R"({"a":[1}])") << false;
    QTest::newRow("two values") << QByteArray("{} {}") << false;
    QTest::newRow("trailing garbage") << QByteArray(R"({"a":1} x)") << false;
    QTest::newRow("leading zero") << QByteArray("[01]") << false;
    QTest::newRow("plus sign") << QByteArray("[+1]") << false;
    QTest::newRow("bare fraction") << QByteArray("[.5]") << false;
    QTest::newRow("dot without digits") << QByteArray("[1.]") << false;
    QTest::newRow("exponent without digits") << QByteArray("[1e]") << false;
    QTest::newRow("minus alone") << QByteArray("[-]") << false;
    QTest::newRow("hexadecimal") << QByteArray("[0x10]") << false;
    QTest::newRow("NaN") << QByteArray("[NaN]") << false;
    QTest::newRow("capitalised literal") << QByteArray("[True]") << false;
    QTest::newRow("cut literal") << QByteArray("[nul]") << false;
    QTest::newRow("comment") << QByteArray("[1]//x") << false;
    // C's isspace accepts a form feed, but JSON whitespace is only space, tab, line feed and
    // carriage return.
    QTest::newRow("form feed as whitespace") << QByteArray("\f[1]") << false;
    QTest::newRow("byte order mark twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{}") << false;
    QTest::newRow("byte order mark after whitespace") << QByteArray(" \xEF\xBB\xBF{}") << false;
    QTest::newRow("invalid UTF-8 byte") << QByteArray("[\"\xFF\"]") << false;
    QTest::newRow("lone continuation byte") << QByteArray("[\"\x80\"]") << false;
    QTest::newRow("cut UTF-8 sequence") << QByteArray("[\"\xC3\"]") << false;
    // C0 AF spells "/" (U+002F) in two bytes, and E0 80 AF in the next row does so in three. UTF-8
    // allows only the shortest form, so both must fail although their bit layout looks valid.
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xC0\xAF\"]") << false;
    QTest::newRow("overlong 3-byte UTF-8") << QByteArray("[\"\xE0\x80\xAF\"]") << false;
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 may not encode.
    QTest::newRow("UTF-8 surrogate") << QByteArray("[\"\xED\xA0\x80\"]") << false;
    // Would decode to U+110000, one past the last code point; it pairs with the accepted F4 8F BF
    // BF above.
    QTest::newRow("past U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\"]") << false;
    // C2 A0 is a no-break space: valid UTF-8, yet not JSON whitespace.
    QTest::newRow("non-ASCII outside strings") << QByteArray("[1\xC2\xA0]") << false;
}

void TestJsonText::isStrictJson() {
    QFETCH(QByteArray, json);
    QFETCH(bool, strict);
    QCOMPARE(jsontext::isStrictJson(json), strict);
}

// With a million open arrays, a checker that called itself once per level would risk exhausting
// the stack. The second check drops one closing bracket, so the depth must still be tracked
// exactly: 999,999 closings for 1,000,000 openings is refused.
void TestJsonText::deepNestingIsCheckedWithoutRecursion() {
    constexpr int Depth = 1'000'000;
    const QByteArray open(Depth, '[');
    const QByteArray close(Depth, ']');
    QVERIFY(jsontext::isStrictJson(open + close));
    QVERIFY(!jsontext::isStrictJson(open + close.chopped(1)));
}

void TestJsonText::decodeString_data() {
    QTest::addColumn<QByteArray>("quoted");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray(R"("abc")") << u"abc"_s;
    // QString compares null and empty as equal, so this row does not tell which of the two is
    // returned.
    QTest::newRow("empty") << QByteArray(R"("")") << QString();
    QTest::newRow("escapes") << QByteArray(R"("\"\\\/\b\f\n\r\t")") << u"\"\\/\b\f\n\r\t"_s;
    // The pair D83D DE00 must join into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    QTest::newRow("unicode escapes")
        << QByteArray(R"("\u00e9\u00C9\uD83D\uDE00")") << u"éÉ\U0001F600"_s;
    QTest::newRow("UTF-8 around escapes") << QByteArray("\"\xC3\xA9\\n\xC3\xA9\"") << u"é\né"_s;
    // QString::fromUtf8 drops a leading U+FEFF as a byte order mark, so handing it the string's
    // bytes directly would lose a character here. The next row covers the same loss when the text
    // after an escape is decoded as a separate piece.
    QTest::newRow("U+FEFF first") << QByteArray("\"\xEF\xBB\xBFx\"") << u"\uFEFFx"_s;
    QTest::newRow("U+FEFF after an escape") << QByteArray("\"\\n\xEF\xBB\xBFx\"") << u"\n\uFEFFx"_s;
    QTest::newRow("escaped U+FEFF") << QByteArray(R"("\ufeffx")") << u"\uFEFFx"_s;
}

void TestJsonText::decodeString() {
    QFETCH(QByteArray, quoted);
    QFETCH(QString, text);
    QCOMPARE(jsontext::decodeString(quoted), text);
}

void TestJsonText::firstMemberNameMayBeginWithFeff() {
    // Only the first mark belongs to the document; the second is part of a name, which makes it
    // differ from plain "status". The results are compared as the raw bytes of the values, 1 and
    // 2.
    const QByteArray json = "\xEF\xBB\xBF{\"status\":1,\"\xEF\xBB\xBFstatus\":2}";
    QCOMPARE(jsontext::firstMember(json, u"status"), QByteArrayView("1"));
    QCOMPARE(jsontext::firstMember(json, u"\uFEFFstatus"), QByteArrayView("2"));
}

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
