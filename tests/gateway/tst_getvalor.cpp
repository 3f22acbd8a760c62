// getValor, which reads one member of a gateway reply as text: strings, numbers, literals,
// containers, and replies that are not a JSON object or not strict JSON.

#include "common/funcoes.h"

#include <QTest>

using namespace Qt::StringLiterals;

// getValor reads one member of a JSON object as text and never throws.
class TestGetValor : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with getValor by the _data suffix and runs getValor once for each
    // row added here, so renaming one means renaming both.
    void getValor_data();
    void getValor();
};

// Each row streams its values in column order: member name, reply text, expected text.
void TestGetValor::getValor_data() {
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");

    const QString s = u"status"_s;
    // strings
    QTest::newRow("string") << s << uR"({"status":"200"})"_s << u"200"_s;
    // The input is a raw literal, so its backslashes reach getValor untouched. The expected text
    // is an ordinary literal, whose escapes the compiler resolves.
    QTest::newRow("escapes resolved")
        << s << uR"({"status":"a\"b\\c\nd\u00e9\/"})"_s << u"a\"b\\c\nd\u00e9/"_s;
    // QCOMPARE treats a null QString and an empty one as equal, so these rows do not tell an empty
    // value from a missing member.
    QTest::newRow("empty string") << s << uR"({"status":""})"_s << QString();
    QTest::newRow("layout does not matter")
        << s << u"\n{ \"outro\" : [ 1 , 2 ] ,\r\n\t\"status\" :  \"204\" }\n"_s << u"204"_s;
    // numbers as decimal text
    QTest::newRow("integer") << s << uR"({"status":200})"_s << u"200"_s;
    QTest::newRow("integral fraction") << s << uR"({"status":200.0})"_s << u"200"_s;
    QTest::newRow("exponent") << s << uR"({"status":2e2})"_s << u"200"_s;
    QTest::newRow("negative") << s << uR"({"status":-3})"_s << u"-3"_s;
    QTest::newRow("fraction") << s << uR"({"status":1.5})"_s << u"1.5"_s;
    // A double ends near 1.8e308. The expected result is empty text, not "inf".
    QTest::newRow("beyond a double's range") << s << uR"({"status":1e400})"_s << QString();
    // literals
    QTest::newRow("true") << s << uR"({"status":true})"_s << u"true"_s;
    QTest::newRow("false") << s << uR"({"status":false})"_s << u"false"_s;
    // A null member gives the word null, while a missing one gives empty text.
    QTest::newRow("null") << s << uR"({"status":null})"_s << u"null"_s;
    // containers
    QTest::newRow("object") << s << uR"({"status":{"status":"200"}})"_s << QString();
    QTest::newRow("array") << s << uR"({"status":["200"]})"_s << QString();
    // which member
    QTest::newRow("missing") << s << uR"({"outro":"200"})"_s << QString();
    QTest::newRow("name is case-sensitive") << s << uR"({"Status":"200"})"_s << QString();
    QTest::newRow("name with escapes") << s << uR"({"st\u0061tus":"200"})"_s << u"200"_s;
    QTest::newRow("non-ASCII name") << u"situação"_s << uR"({"situação":"ok"})"_s << u"ok"_s;
    QTest::newRow("duplicate: first counts")
        << s << uR"({"status":"204","status":"200"})"_s << u"204"_s;
    QTest::newRow("duplicate of another type")
        << s << uR"({"status":200,"x":1,"status":"500"})"_s << u"200"_s;
    // The first match decides even when it has no text form: the later "200" must not be used as a
    // fallback.
    QTest::newRow("first is an object") << s << uR"({"status":{},"status":"200"})"_s << QString();
    QTest::newRow("nested member of that name is not it")
        << s << uR"({"a":{"status":"500","b":[{"status":"1"}]},"status":"200"})"_s << u"200"_s;
    // A plain text search for the name would stop inside the value of "a" and find 500.
    QTest::newRow("name inside a string value is not it")
        << s << uR"({"a":"\"status\":\"500\",","status":"200"})"_s << u"200"_s;
    QTest::newRow("value with braces in a string")
        << s << uR"({"a":"}{][","status":"ok"})"_s << u"ok"_s;
    // not a JSON object
    QTest::newRow("empty text") << s << QString() << QString();
    // The member itself is complete, but the closing brace is missing, so nothing may be returned
    // before the whole text has parsed.
    QTest::newRow("malformed") << s << uR"({"status":"200")"_s << QString();
    QTest::newRow("trailing garbage") << s << uR"({"status":"200"} x)"_s << QString();
    QTest::newRow("single quotes") << s << u"{'status':'200'}"_s << QString();
    QTest::newRow("array at top") << s << uR"([{"status":"200"}])"_s << QString();
    QTest::newRow("bare string") << s << uR"("200")"_s << QString();
    QTest::newRow("html page") << s << u"<html><body>502 Bad Gateway</body></html>"_s << QString();
    // not strict JSON: the whole reply is unreadable, whatever member is asked for
    QTest::newRow("invalid escape \\0") << s << uR"({"status":"2\00"})"_s << QString();
    QTest::newRow("invalid escape \\S")
        << u"conectado"_s << uR"({"conectado":"\S"})"_s << QString();
    QTest::newRow("invalid escape elsewhere")
        << s << uR"({"x":"\a","status":"200"})"_s << QString();
    QTest::newRow("short \\u escape") << s << uR"({"status":"\u20"})"_s << QString();
    QTest::newRow("raw control character") << s << u"{\"status\":\"2\u00010\"}"_s << QString();
    QTest::newRow("leading zero") << s << uR"({"status":0200})"_s << QString();
    QTest::newRow("trailing comma") << s << uR"({"status":"200",})"_s << QString();
    // U+FEFF: a byte order mark before the text, a character inside it
    QTest::newRow("byte order mark first") << s << u"\uFEFF{\"status\":\"200\"}"_s << u"200"_s;
    QTest::newRow("U+FEFF begins the value")
        << s << u"{\"status\":\"\uFEFF200\"}"_s << u"\uFEFF200"_s;
    // Dropping U+FEFF from names would make both members "status" and return "1".
    QTest::newRow("U+FEFF begins the name")
        << u"\uFEFFstatus"_s << u"{\"status\":\"1\",\"\uFEFFstatus\":\"2\"}"_s << u"2"_s;
    QTest::newRow("escaped U+FEFF begins the value")
        << s << uR"({"status":"\ufeff200"})"_s << u"\uFEFF200"_s;
    // The two escapes are the UTF-16 halves of one character, U+1F600.
    QTest::newRow("surrogate pair escape")
        << s << uR"({"status":"\ud83d\ude00!"})"_s << u"\U0001F600!"_s;
}

void TestGetValor::getValor() {
    QFETCH(QString, campo);
    QFETCH(QString, json);
    QFETCH(QString, expected);
    // The leading :: is needed: inside this class the bare name finds the slot, which takes no
    // arguments.
    QCOMPARE(::getValor(campo, json), expected);
}

QTEST_GUILESS_MAIN(TestGetValor)
#include "tst_getvalor.moc"
