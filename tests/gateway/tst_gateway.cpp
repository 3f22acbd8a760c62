// The gateway client against the real simulator (plain, TLS and behind nginx): the connection
// check and the send, their bodies and headers on the wire, redirects, transport failures,
// certificates and the company's authority, and the settings they are read from.

#include "NginxProcess.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestCertificate.h"
#include "common/AppError.h"
#include "gateway/CompanyAuthority.h"
#include "gateway/GatewayClient.h"
#include "gateway/GatewaySettings.h"
#include "gateway/HttpFailure.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"
#include "storage/SecretProtector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The check sends this punctuated form unchanged, as requestsOnTheWire shows, so its expected body
// and the connect page address both contain the dots, slash and dash.
const QString Cnpj = u"12.345.678/0001-99"_s; // as stored for the company
// The same number without punctuation, which is how the simulator's --connected, --check-reply and
// --big-reply arguments name a company.
const QString CnpjDigits = u"12345678000199"_s;
// Sent as "de" with its digits alone: (11) 98765-4321 reaches the gateway as 11987654321.
const QString FoneEmpresa = u"(11) 98765-4321"_s;
// Already digits, so it appears unchanged as "para" and also serves as the key in the simulator's
// send rules.
const QString Para = u"5511912345678"_s;
const QString FailurePrefix = u"REST request failed: "_s;
// Ends in an open parenthesis because the message goes on with what happened and who answered, for
// example "HTTP 502 de " and then host and port.
const QString NoAnswer = u"O gateway não respondeu ("_s;

using Headers = QList<std::pair<QString, QString>>;

// The error text of `operation`, or nothing when it did not throw AppError.
template <typename F> std::optional<QString> errorOf(F&& operation) {
    // Catches AppError and whatever derives from it. Other exceptions pass through, so an
    // unexpected kind of failure is not mistaken for the expected message.
    try {
        (void)operation();
    } catch (const AppError& e) {
        return e.message();
    }
    // Reached when the operation returned normally. An empty optional keeps "no error" apart from
    // an error whose text is empty.
    return std::nullopt;
}

} // namespace

// Each test starts a simulator process, stores its address and token in a fresh ERP.INI with
// configure(), and builds a GatewayClient on that file. It then checks two sides: what the client
// returned or threw, and what the simulator logged as received. Qt Test calls init() before every
// data row, so rows share nothing but the certificate folder, and a slot named with _data supplies
// the rows of the slot without that suffix.
class TestGateway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void check_data();
    void check();
    void checkWithoutTheGatewaysAnswer_data();
    void checkWithoutTheGatewaysAnswer();
    void send_data();
    void send();
    void sendBody_data();
    void sendBody();
    void requestsOnTheWire();
    void redirectIsFollowed_data();
    void redirectIsFollowed();
    void redirectIsRefused_data();
    void redirectIsRefused();
    void transportFailure_data();
    void transportFailure();
    void trustedCertificateIsAccepted();
    void plainHttpRefusal_data();
    void plainHttpRefusal();
    void companyAuthorityFile_data();
    void companyAuthorityFile();
    void vouchedForByCompany_data();
    void vouchedForByCompany();
    void missingSettings_data();
    void missingSettings();
    void settingsAreReadAgainWhenChanged();
    void connectPage();
    void secondRequestWhileOneRunsIsRefused();

private:
    // The default token is the one a simulator started without --token accepts, so a test passes
    // another only to provoke a refusal.
    void configure(const QString& url, const QString& token = SimProcess::Token);
    [[nodiscard]] QStringList tlsArguments() const;
    // Makes the test certificate trusted until the returned guard goes.
    [[nodiscard]] auto trustTestCertificate() const {
        // Copied before anything changes, because the default configuration belongs to the whole
        // process and a leftover change would make the untrusted certificate row of
        // transportFailure succeed.
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = original;
        trusting.addCaCertificates(m_certDir.filePath(u"cert.pem"_s));
        QSslConfiguration::setDefaultConfiguration(trusting);
        // The lambda holds its own copy, since the local is gone when the guard runs. The caller
        // must keep the guard in a named variable: a discarded one would restore the configuration
        // at once.
        return qScopeGuard([original] { QSslConfiguration::setDefaultConfiguration(original); });
    }

    // Filled once by initTestCase() and read by all the TLS tests, as making a certificate means
    // running openssl.
    QTemporaryDir m_certDir;
    std::optional<QTemporaryDir> m_dir; // ERP.INI and the key folder, fresh for every test
    // Declared before m_ini, which is built from it, so that m_ini is destroyed first.
    std::unique_ptr<SecretProtector> m_protector;
    std::unique_ptr<ErpIni> m_ini;
};

// Runs once before the tests. If a check fails here Qt Test skips the test functions, so none of
// them has to cope with a missing certificate.
void TestGateway::initTestCase() {
    QVERIFY(m_certDir.isValid());
    QVERIFY2(makeCertificate(m_certDir.filePath(u"cert.pem"_s), m_certDir.filePath(u"key.pem"_s)),
             "openssl could not make a test certificate");
}

void TestGateway::init() {
    // Goes first: the old settings object must be gone before the folder and the protector it was
    // built on are replaced.
    m_ini.reset();
    // Destroys the previous QTemporaryDir, which deletes its folder, and creates a new one, so no
    // ERP.INI, key or ca.pem carries over from the row before.
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_protector = makeSodiumProtector(m_dir->filePath(u"keys"_s));
    m_ini = std::make_unique<ErpIni>(m_dir->filePath(u"ERP.INI"_s), *m_protector);
}

// May be called again during a test to change the settings under a live client, which
// settingsAreReadAgainWhenChanged depends on.
void TestGateway::configure(const QString& url, const QString& token) {
    m_ini->write(inikey::GatewayUrl, url);
    // Stored through the protector and not as plain text, so the token can be read back only with
    // the keys of this test's folder.
    m_ini->writePassword(inikey::GatewayToken, token);
}

// The certificate is self-signed, so a client refuses a simulator started with these arguments
// unless the test also trusts cert.pem, by trustTestCertificate() or GATEWAY_CA.
QStringList TestGateway::tlsArguments() const {
    return {u"--tls-cert"_s, m_certDir.filePath(u"cert.pem"_s), u"--tls-key"_s,
            m_certDir.filePath(u"key.pem"_s)};
}

// The connection check is true exactly when the reply's first "conectado" is "S", whatever
// the HTTP status and the reply's layout.
void TestGateway::check_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<bool>("expected");

    // A rule is the company's digits, an optional @status, then = and the raw body:
    // 12345678000199@404={"conectado":"S"} answers HTTP 404 with that JSON. Without @status the
    // reply is HTTP 200.
    const auto reply = [](const QString& rule) {
        return QStringList{u"--check-reply"_s, CnpjDigits + rule};
    };
    QTest::newRow("connected") << QStringList{u"--connected"_s, CnpjDigits} << true;
    QTest::newRow("not connected") << QStringList{} << false;
    // The comparison is exact: a lower-case s, like the JSON true in the next row, does not count
    // as connected.
    QTest::newRow("\"s\"") << reply(uR"(={"conectado":"s"})"_s) << false;
    QTest::newRow("true") << reply(uR"(={"conectado":true})"_s) << false;
    QTest::newRow("{}") << reply(u"={}"_s) << false;
    QTest::newRow("HTTP 404 saying S") << reply(uR"(@404={"conectado":"S"})"_s) << true;
    // A server error that still contains "conectado" is the gateway's own answer, so the result is
    // false. The same kind of status without that member throws, as checkWithoutTheGatewaysAnswer
    // shows.
    QTest::newRow("HTTP 503 saying N") << reply(uR"(@503={"conectado":"N"})"_s) << false;
    // No "conectado" here either, but 429 is not a server error, so the check gives false and does
    // not throw.
    QTest::newRow("HTTP 429 page") << reply(u"@429=<html>Too Many Requests</html>"_s) << false;
    QTest::newRow("empty body") << reply(u"="_s) << false;
    QTest::newRow("laid out") << reply(u"=\n{\n  \"conectado\" : \"S\"\n}\n"_s) << true;
    // This row and the next hold the same two members in opposite order. A reader that kept the
    // last duplicate would swap both results.
    QTest::newRow("duplicate, S first")
        << reply(uR"(={"conectado":"S","conectado":"N"})"_s) << true;
    QTest::newRow("duplicate, N first")
        << reply(uR"(={"conectado":"N","conectado":"S"})"_s) << false;
}

void TestGateway::check() {
    QFETCH(QStringList, simArguments);
    QFETCH(bool, expected);
    SimProcess sim(simArguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());

    GatewayClient client(*m_ini);
    // An exception here would fail the row too, so the false rows also prove that the reply was
    // taken as an answer and not as a missing one.
    QCOMPARE(client.verificaConectado(Cnpj), expected);
    // One check makes one request: an unwelcome reply is not asked for again.
    QCOMPARE(sim.requests().size(), 1);
}

// A check that the gateway itself did not answer (a server error without "conectado", often a
// proxy's page for a gateway that is down; a reply cut off for its size; no reply at all) is
// an error that says so, names who answered and what to check: never "not connected".
void TestGateway::checkWithoutTheGatewaysAnswer_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("what");

    const auto reply = [](const QString& rule) {
        return QStringList{u"--check-reply"_s, CnpjDigits + rule};
    };
    QTest::newRow("502 page") << reply(u"@502=<html><body>Bad Gateway</body></html>"_s)
                              << u"HTTP 502 de "_s;
    // Valid JSON is not enough. The body has a "status" but no "conectado", so a 500 with it still
    // counts as no answer.
    QTest::newRow("500 with a status") << reply(uR"(@500={"status":"500"})"_s) << u"HTTP 500 de "_s;
    QTest::newRow("504 empty") << reply(u"@504="_s) << u"HTTP 504 de "_s;
    // 1 MB is 1024 * 1024 = 1048576 bytes, so 1048577 is the smallest reply over the limit. The
    // status is 200, which shows that size alone makes it an error.
    QTest::newRow("longer than 1 MB") << QStringList{u"--big-reply"_s, CnpjDigits + u"=1048577"_s}
                                      << u"HTTP 200 com mais de 1 MB de "_s;
    QTest::newRow("no reply") << QStringList{} << u"nenhuma resposta de "_s;
}

void TestGateway::checkWithoutTheGatewaysAnswer() {
    QFETCH(QStringList, simArguments);
    QFETCH(QString, what);
    SimProcess sim(simArguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());
    // Host and port together, the form in which the message names who answered.
    const QString host = QUrl(sim.url()).authority();
    // The row is recognised by its expected text. The simulator is killed after it has started, so
    // the address in ERP.INI is a real one where nothing listens any more.
    if (what.startsWith(u"nenhuma"))
        sim.kill();

    GatewayClient client(*m_ini);
    const std::optional<QString> error = errorOf([&] { return client.verificaConectado(Cnpj); });
    QVERIFY(error.has_value());
    QVERIFY2(error->startsWith(NoAnswer + what + host), qPrintable(*error));
    // The reader needs all three to put things right: the address used, the key that holds it and
    // the path of the file to edit.
    for (const QString& hint : {sim.url(), u"GATEWAY_URL"_s, m_ini->path()})
        QVERIFY2(error->contains(hint), qPrintable(*error));
    // Error texts may be shown or logged, so the token must not appear in them.
    QVERIFY(!error->contains(SimProcess::Token));
}

// The send maps the reply's first "status" to its three results, whatever the HTTP status.
void TestGateway::send_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("expected");

    // Same rule syntax as for the check, but keyed by the recipient:
    // 5511912345678@500={"status":"500"}.
    const auto reply = [](const QString& rule) {
        return QStringList{u"--send-reply"_s, Para + rule};
    };
    // Changes only the "status" value and leaves the rest of the reply to the simulator:
    // 5511912345678=500.
    const auto status = [](const QString& value) {
        return QStringList{u"--status-rule"_s, Para + u'=' + value};
    };
    const QString ok = gatewayresult::Ok;
    const QString noWhatsApp = gatewayresult::NoWhatsApp;
    const QString failed = gatewayresult::Failed;
    QTest::newRow("\"200\"") << QStringList{} << ok;
    QTest::newRow("200 as a number") << reply(uR"(={"status":200})"_s) << ok;
    // Numbers are compared by value, so 200.0 equals 200, while the text rows further down must
    // match exactly.
    QTest::newRow("200.0") << reply(uR"(={"status":200.0})"_s) << ok;
    QTest::newRow("\"204\"") << QStringList{u"--no-whatsapp"_s, Para} << noWhatsApp;
    QTest::newRow("204 as a number") << reply(uR"(={"status":204})"_s) << noWhatsApp;
    QTest::newRow("\"500\"") << status(u"500"_s) << failed;
    // Only 200 means sent. The other 2xx codes are not grouped with it, and 204 has its own
    // meaning: the recipient has no WhatsApp.
    QTest::newRow("\"201\"") << status(u"201"_s) << failed;
    QTest::newRow("\"\"") << status(QString()) << failed;
    // The text is not trimmed before it is compared, so a leading space makes it a failure.
    QTest::newRow("\" 200\"") << status(u" 200"_s) << failed;
    QTest::newRow("{}") << reply(u"={}"_s) << failed;
    QTest::newRow("HTTP 500 with \"500\"") << reply(uR"(@500={"status":"500"})"_s) << failed;
    // The body decides, not the HTTP status: a 500 whose body says 200 is a message sent.
    QTest::newRow("HTTP 500 saying \"200\"") << reply(uR"(@500={"status":"200"})"_s) << ok;
    QTest::newRow("failure rate 1") << QStringList{u"--failure-rate"_s, u"1"_s} << failed;
    // The simulator expects "outro" while configure() stores the usual token. A send turns the 401
    // into the failed result, whereas the connection check throws an error that names
    // GATEWAY_TOKEN.
    QTest::newRow("wrong token (401)") << QStringList{u"--token"_s, u"outro"_s} << failed;
    // The same page makes the connection check throw. For a send, a reply that arrived but cannot
    // be read is a plain failure.
    QTest::newRow("HTML error page")
        << reply(u"@502=<html><body>Bad Gateway</body></html>"_s) << failed;
    QTest::newRow("empty body") << reply(u"="_s) << failed;
    QTest::newRow("not JSON") << reply(u"=abc"_s) << failed;
    QTest::newRow("duplicate, 204 first")
        << reply(uR"(={"status":"204","status":"200"})"_s) << noWhatsApp;
}

void TestGateway::send() {
    QFETCH(QStringList, simArguments);
    QFETCH(QString, expected);
    SimProcess sim(simArguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());

    GatewayClient client(*m_ini);
    QCOMPARE(client.envia(FoneEmpresa, Para, u"Olá"_s, QString(), QString()), expected);
    // A failed result must not trigger a second request, which could deliver the message twice.
    QCOMPARE(sim.requests().size(), 1);
}

// What the gateway receives, byte for byte.
void TestGateway::sendBody_data() {
    QTest::addColumn<QString>("foneEmpresa");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("img");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QByteArray>("expected");

    // Spliced into every expected body, as the token is the last member the gateway receives.
    const QByteArray token = SimProcess::Token.toUtf8();
    // The kind "I" is passed but the image address is empty, so both "midia" and "tipoMidia" are
    // left out.
    QTest::newRow("text only: no media members even with a kind")
        << FoneEmpresa << u"Olá"_s << QString() << u"I"_s
        << R"({"de":"11987654321","para":"5511912345678","texto":"Olá","token":")" + token +
               R"("})";
    // The order of the members is part of the expectation. In the address, the slashes, ? and &
    // stay unescaped.
    QTest::newRow("media with its kind")
        << FoneEmpresa << u"Veja"_s << u"https://midia.example/p.jpg?x=1&y=2"_s << u"I"_s
        << R"({"de":"11987654321","para":"5511912345678","texto":"Veja",)"
           R"("midia":"https://midia.example/p.jpg?x=1&y=2","tipoMidia":"I","token":")" +
               token + R"("})";
    // With an address but no kind, "tipoMidia" is still sent, as an empty string. An empty text
    // likewise keeps its "texto" member.
    QTest::newRow("media without a kind")
        << u"11987654321"_s << QString() << u"https://midia.example/p.jpg"_s << QString()
        << R"({"de":"11987654321","para":"5511912345678","texto":"",)"
           R"("midia":"https://midia.example/p.jpg","tipoMidia":"","token":")" +
               token + R"("})";
    QTest::newRow("escaped: quote, backslash, controls")
        << FoneEmpresa << u"Linha 1\nDiz \"oi\"\r\tC:\\pasta\u0001\u0008\u000c\u001f"_s << QString()
        << QString()
        << R"({"de":"11987654321","para":"5511912345678",)"
           R"("texto":"Linha 1\nDiz \"oi\"\r\tC:\\pasta\u0001\u0008\u000c\u001f","token":")" +
               token + R"("})";
    // JSON allows these characters unescaped, so they travel as plain UTF-8, even U+2028 and the
    // emoji outside the Basic Multilingual Plane.
    QTest::newRow("not escaped: slash, markup, DEL, non-ASCII")
        << FoneEmpresa << u"a/b <i>&'\u007f é ção 😀 \u2028"_s << QString() << QString()
        << R"({"de":"11987654321","para":"5511912345678","texto":")" +
               u"a/b <i>&'\u007f é ção 😀 \u2028"_s.toUtf8() + R"(","token":")" + token + R"("})";
}

void TestGateway::sendBody() {
    QFETCH(QString, foneEmpresa);
    QFETCH(QString, texto);
    QFETCH(QString, img);
    QFETCH(QString, tipo);
    QFETCH(QByteArray, expected);
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());

    GatewayClient client(*m_ini);
    QCOMPARE(client.envia(foneEmpresa, Para, texto, img, tipo), gatewayresult::Ok);
    const QList<QJsonObject> requests = sim.requests();
    QCOMPARE(requests.size(), 1);
    // The log holds the body as text. Going back to UTF-8 makes the comparison one of bytes.
    const QByteArray body = requests[0][u"body"_s].toString().toUtf8();
    QCOMPARE(body, expected);
    // Parsing the body again checks the expectation itself: a mistake copied into both the client
    // and the table would still have to be valid JSON that gives back the original text.
    QJsonParseError error{};
    const QJsonObject parsed = QJsonDocument::fromJson(body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(parsed[u"texto"_s].toString(), texto);
}

// Method, path, body and headers of both requests as they arrive, on one reused connection.
void TestGateway::requestsOnTheWire() {
    SimProcess sim({u"--connected"_s, CnpjDigits});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());

    // One client makes both requests. That is what lets the second reuse the first one's
    // connection, checked at the end.
    GatewayClient client(*m_ini);
    QVERIFY(client.verificaConectado(Cnpj));
    QCOMPARE(client.envia(FoneEmpresa, Para, u"Oi"_s, QString(), QString()), gatewayresult::Ok);

    const QList<QJsonObject> requests = sim.requests();
    QCOMPARE(requests.size(), 2);
    const QJsonObject& check = requests[0];
    const QJsonObject& send = requests[1];
    QCOMPARE(check[u"method"_s].toString(), u"GET"_s);
    QCOMPARE(check[u"path"_s].toString(), u"/api/verifica_conectado"_s);
    QCOMPARE(check[u"query"_s].toString(), QString());
    // The body goes with a GET, which is unusual: code that drops bodies from GET requests would
    // lose both the company and the token.
    QCOMPARE(check[u"body"_s].toString(),
             uR"({"cnpj":"12.345.678/0001-99","token":")"_s + SimProcess::Token + u"\"}"_s);
    QCOMPARE(send[u"method"_s].toString(), u"POST"_s);
    QCOMPARE(send[u"path"_s].toString(), u"/api/whatsapp_envio"_s);
    QCOMPARE(send[u"query"_s].toString(), QString());

    // headersNamed finds a header whatever its case but returns the name as it was sent. The check
    // writes Content-type and the send Content-Type, and both spellings are pinned.
    QCOMPARE(headersNamed(check, u"content-type"_s),
             (Headers{{u"Content-type"_s, u"application/json"_s}}));
    QCOMPARE(headersNamed(send, u"content-type"_s),
             (Headers{{u"Content-Type"_s, u"application/json"_s}}));
    for (const QJsonObject& request : requests) {
        // The comma at the end belongs to the expected value.
        QCOMPARE(
            headersNamed(request, u"accept"_s),
            (Headers{{u"Accept"_s, u"application/json, text/plain; q=0.9, text/html;q=0.8,"_s}}));
        QCOMPARE(headersNamed(request, u"accept-charset"_s),
                 (Headers{{u"Accept-Charset"_s, u"utf-8, *;q=0.8"_s}}));
        // Exactly one, as a repeated Content-Length could make a server or proxy reject the
        // request.
        QCOMPARE(headersNamed(request, u"content-length"_s).size(), 1);
    }
    // The log numbers connections, so equal numbers mean that both requests came over the same
    // one.
    QCOMPARE(send[u"connection"_s].toInt(), check[u"connection"_s].toInt());
}

// A gateway that has moved to another path of its address answers with a redirect; the
// requests go on to the new path as they were, method, headers and body, whatever the
// redirect's code (a POST turned into a bare GET would be no send).
void TestGateway::redirectIsFollowed_data() {
    QTest::addColumn<int>("status");
    // By common practice 301, 302 and 303 turn a POST into a GET without a body, while 307 and 308
    // keep it. The client must behave the same for all five.
    for (const int status : {301, 302, 303, 307, 308})
        QTest::addRow("%d", status) << status;
}

void TestGateway::redirectIsFollowed() {
    QFETCH(int, status);
    SimProcess target({u"--connected"_s, CnpjDigits});
    QVERIFY2(target.start(), qPrintable(target.errorString()));
    // nginx strips the prefix in its redirect: /antigo/api/whatsapp_envio is sent on to
    // /api/whatsapp_envio, which the second location passes to the simulator. arg() fills in %1
    // with the status and leaves nginx's own $1 alone.
    NginxProcess moved(u"location ~ ^/antigo(/.*)$ { return %1 $1; }\n"_s.arg(status) +
                       NginxProcess::proxyTo(target.url()));
    QVERIFY2(moved.start(), qPrintable(moved.errorString()));
    configure(moved.url() + u"/antigo"_s);

    GatewayClient client(*m_ini);
    QVERIFY(client.verificaConectado(Cnpj));
    QCOMPARE(client.envia(FoneEmpresa, Para, u"Oi"_s, QString(), QString()), gatewayresult::Ok);

    const QList<QJsonObject> arrived = target.requests();
    // nginx answers the first hop itself, so the simulator sees only the followed requests, one
    // for each operation.
    QCOMPARE(arrived.size(), 2);
    // In this list and the three after it, index 0 is the check and index 1 the send, in the order
    // they were made.
    const QStringList methods{u"GET"_s, u"POST"_s};
    const QStringList paths{u"/api/verifica_conectado"_s, u"/api/whatsapp_envio"_s};
    const QStringList typeNames{u"Content-type"_s, u"Content-Type"_s};
    const QStringList bodyKeys{u"cnpj"_s, u"texto"_s};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(arrived[i][u"method"_s].toString(), methods[i]);
        QCOMPARE(arrived[i][u"path"_s].toString(), paths[i]);
        const QJsonObject body = simlog::bodyOf(arrived[i]);
        QCOMPARE(body[u"token"_s].toString(), SimProcess::Token);
        QVERIFY(body.contains(bodyKeys[i]));
        QCOMPARE(headersNamed(arrived[i], u"content-type"_s),
                 (Headers{{typeNames[i], u"application/json"_s}}));
    }
}

// A redirect out of the gateway's origin is not followed: to another host name or another
// port of the same host (the token would go to a server nobody configured), from https down
// to http or from http up to https on another port. Nor is one redirect too many. The
// check says so, and a send is not sent (the contact stays pending), both naming GATEWAY_URL
// and where the redirect pointed; nothing reaches the other address.
void TestGateway::redirectIsRefused_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("targetHost"); // empty: the gateway redirects to itself, forever
    QTest::addColumn<QString>("why");
    QTest::newRow("another host name") << false << u"localhost"_s << u"(outro servidor)"_s;
    QTest::newRow("https to http") << true << u"127.0.0.1"_s << u"(endereço sem TLS)"_s;
    QTest::newRow("another port") << false << u"127.0.0.1"_s << u"(outra porta)"_s;
    // Five redirects are followed and the sixth is refused, although each one stays within the
    // gateway's own origin.
    QTest::newRow("a sixth redirect") << false << QString() << u"(mais de 5 redirecionamentos)"_s;
}

void TestGateway::redirectIsRefused() {
    QFETCH(bool, tls);
    QFETCH(QString, targetHost);
    QFETCH(QString, why);
    // Needed by the row whose gateway uses TLS: without trust the request would fail on the
    // certificate before any redirect arrived. Held until the test ends.
    const auto restore = trustTestCertificate();
    SimProcess target({u"--connected"_s, CnpjDigits});
    QVERIFY2(target.start(), qPrintable(target.errorString()));
    QUrl targetUrl(target.url());
    std::optional<SimProcess> moved;
    std::optional<NginxProcess> loop;
    if (targetHost.isEmpty()) {
        // Points back to the address just requested, so the chain ends only when the client gives
        // up.
        loop.emplace(u"return 307 $scheme://$host:$server_port$request_uri;"_s);
        QVERIFY2(loop->start(), qPrintable(loop->errorString()));
        configure(loop->url());
        targetUrl = QUrl(loop->url());
    } else {
        targetUrl.setHost(targetHost);
        moved.emplace(
            (tls ? tlsArguments() : QStringList{}) +
            QStringList{u"--moved-to"_s, targetUrl.toString(), u"--moved-status"_s, u"307"_s});
        QVERIFY2(moved->start(), qPrintable(moved->errorString()));
        configure(moved->url());
    }
    // Both operations have paths under /api/, so this common beginning fits the check's message as
    // well as the send's.
    const QString pointedTo = targetUrl.toString() + u"/api/"_s;

    GatewayClient client(*m_ini);
    const std::optional<QString> error = errorOf([&] { return client.verificaConectado(Cnpj); });
    // send() reports the refusal in its outcome, where verificaConectado throws, so the two texts
    // are collected differently and then checked together.
    const SendOutcome outcome = client.send(FoneEmpresa, Para, u"Oi"_s, QString(), QString());
    // The redirecting server did not take the message and nothing went further, so there is no
    // doubt about delivery.
    QCOMPARE(outcome.kind, SendOutcome::Kind::NotSent);
    QCOMPARE(outcome.httpStatus, 307); // answered, by the redirect
    QVERIFY(!outcome.detail.endsWith(u'.'));
    QVERIFY(error.has_value());
    QVERIFY2(error->startsWith(NoAnswer + u"redirecionamento recusado"_s), qPrintable(*error));
    for (const QString& text : {*error, outcome.detail}) {
        QVERIFY2(text.contains(u"redirecionamento para "_s + pointedTo), qPrintable(text));
        QVERIFY2(text.contains(why), qPrintable(text));
        QVERIFY2(text.contains(u"GATEWAY_URL"_s), qPrintable(text));
        QVERIFY(!text.contains(SimProcess::Token));
    }
    // One check and one send, each answered once with a redirect. The looping nginx keeps no such
    // log, so this is checked only for the simulator.
    if (moved)
        QCOMPARE(moved->requests().size(), 2);
    // The point of the test: neither the token nor the message reached the other address.
    QCOMPARE(target.requests().size(), 0);
}

// No reply at all: both operations carry "REST request failed: ..." within their limits,
// and the text carries neither the token nor a query. Whether the request may have reached
// the gateway follows the point where it failed; a send that may have is not sent again.
void TestGateway::transportFailure_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("mayHaveReached");
    QTest::newRow("connection refused") << u"refused"_s << u"Connection refused"_s << false;
    QTest::newRow("reply never comes") << u"silent reply"_s << u"aguardando a resposta"_s << true;
    QTest::newRow("connection never completes") << u"stalled TLS"_s << u"ao conectar"_s << false;
    QTest::newRow("untrusted certificate") << u"untrusted"_s << u"SSL"_s << false;
}

void TestGateway::transportFailure() {
    QFETCH(QString, kind);
    QFETCH(QString, phrase);
    QFETCH(bool, mayHaveReached);

    HttpLimits limits; // 30 s each unless the row shortens one
    std::optional<SimProcess> sim;
    QTcpServer silent;
    // Listening for a moment gets a free port from the system. Once closed, nothing answers there
    // and a connection is refused at once.
    if (kind == u"refused") {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const quint16 port = silent.serverPort();
        silent.close();
        configure(u"http://127.0.0.1:%1"_s.arg(port));
    } else if (kind == u"silent reply") {
        // The simulator would answer after 120 s, so the 1 s limit is what ends the wait, after
        // the request has already been received.
        limits.reply = 1s;
        sim.emplace(QStringList{u"--delay-ms"_s, u"120000"_s});
        QVERIFY(sim->start());
        configure(sim->url());
    } else if (kind == u"stalled TLS") {
        // The system completes the TCP connection for a listening socket even though the test
        // never accepts it, so the client is left waiting in the TLS handshake.
        limits.connect = 1s; // accepts TCP but never answers the TLS handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        configure(u"https://127.0.0.1:%1"_s.arg(silent.serverPort()));
    } else {
        // No trust is set up here, so the handshake fails before any HTTP request is written.
        sim.emplace(tlsArguments());
        QVERIFY(sim->start());
        QVERIFY(sim->url().startsWith(u"https://"_s));
        configure(sim->url());
    }

    GatewayClient client(*m_ini, limits);
    QElapsedTimer clock;
    clock.start();
    const std::optional<QString> checkError =
        errorOf([&] { return client.verificaConectado(Cnpj); });
    // Stays empty if envia returns or throws something else, so the comparison below also proves
    // that a HttpFailure was thrown.
    std::optional<bool> reached;
    try {
        (void)client.envia(FoneEmpresa, Para, u"Oi"_s, QString(), QString());
    } catch (const HttpFailure& failure) {
        reached = failure.mayHaveReached();
    }
    const SendOutcome outcome = client.send(FoneEmpresa, Para, u"Oi"_s, QString(), QString());
    // Three requests at 1 s each take about 3 s. A single one left at the default 30 s would
    // already pass 25 s.
    QVERIFY2(clock.elapsed() < 25000, "a shortened limit was not applied");

    QCOMPARE(reached, std::optional<bool>(mayHaveReached));
    // A request that may have arrived leaves the send in doubt, because repeating it could deliver
    // the message twice. One that certainly did not arrive counts as not sent.
    QCOMPARE(outcome.kind,
             mayHaveReached ? SendOutcome::Kind::InDoubt : SendOutcome::Kind::NotSent);
    QVERIFY(checkError.has_value());
    QVERIFY2(checkError->startsWith(NoAnswer + u"nenhuma resposta de "_s +
                                    QUrl(m_ini->read(inikey::GatewayUrl)).authority() + u": "_s +
                                    FailurePrefix),
             qPrintable(*checkError));
    for (const std::optional<QString>& error : {checkError, std::optional(outcome.detail)}) {
        QVERIFY(error.has_value());
        QVERIFY2(error->contains(FailurePrefix), qPrintable(*error));
        QVERIFY2(error->contains(phrase), qPrintable(*error));
        QVERIFY(!error->contains(SimProcess::Token));
        // A question mark would mean that the failure text quotes an address with its query.
        QVERIFY(!error->contains(u'?'));
    }
    // With the silent reply, the check, envia and send each reached the simulator, which makes 3.
    // With the untrusted certificate it runs but receives no HTTP request. The other two rows have
    // no simulator.
    if (sim)
        QCOMPARE(sim->requests().size(), mayHaveReached ? 3 : 0);
}

// The same TLS simulator works once its certificate is trusted: the failure above is the
// verification, not TLS itself.
void TestGateway::trustedCertificateIsAccepted() {
    const auto restore = trustTestCertificate();
    SimProcess sim(tlsArguments() + QStringList{u"--connected"_s, CnpjDigits});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());
    GatewayClient client(*m_ini);
    QVERIFY(client.verificaConectado(Cnpj));
    QCOMPARE(sim.requests().size(), 1);
}

// Plain http to another computer would carry the token in clear text: the settings refuse
// it, so no request goes out; this computer's own addresses and https are used.
void TestGateway::plainHttpRefusal_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refused");
    QTest::newRow("office address") << u"http://192.168.0.10:8080"_s << true;
    QTest::newRow("office name") << u"http://gateway.empresa.local"_s << true;
    // The brackets and the IPv6 form do not hide that fd00::5 is another computer's address.
    QTest::newRow("IPv6 on the network") << u"http://[fd00::5]/"_s << true;
    QTest::newRow("upper-case scheme") << u"HTTP://10.0.0.2"_s << true;
    // Only the whole name localhost, or a name ending in .localhost, is this computer. Looking for
    // the word anywhere in the name would let this one through.
    QTest::newRow("a name with localhost in it") << u"http://localhost.example.com"_s << true;
    QTest::newRow("127.0.0.1") << u"http://127.0.0.1:8080"_s << false;
    QTest::newRow("elsewhere in 127/8") << u"http://127.10.0.3"_s << false;
    QTest::newRow("::1") << u"http://[::1]:8080"_s << false;
    // The IPv4 loopback address written as IPv6 must be recognised as well.
    QTest::newRow("IPv4-mapped loopback") << u"http://[::ffff:127.0.0.1]:8080"_s << false;
    QTest::newRow("localhost") << u"http://LocalHost:8080"_s << false;
    QTest::newRow("a localhost subdomain") << u"http://gw.localhost"_s << false;
    QTest::newRow("https elsewhere") << u"https://192.168.0.10"_s << false;
}

void TestGateway::plainHttpRefusal() {
    QFETCH(QString, url);
    QFETCH(bool, refused);
    configure(url);
    // The leading :: is required: inside the class the bare name means this test slot, which hides
    // the free function.
    const QString refusal = ::plainHttpRefusal(url);
    QCOMPARE(!refusal.isEmpty(), refused);
    try {
        (void)GatewaySettings::read(*m_ini);
        // Reading succeeded, so the row must be one that is allowed. For a refused URL this line
        // fails the test.
        QVERIFY(!refused);
    } catch (const AppError& error) {
        QVERIFY2(refused, qPrintable(error.message()));
        // Settings and free function must give the same text, so that a user sees one wording
        // wherever the URL is checked.
        QCOMPARE(error.message(), refusal);
        QVERIFY2(refusal.contains(u"sem criptografia"_s), qPrintable(refusal));
        QVERIFY2(refusal.contains(u"GATEWAY_URL"_s), qPrintable(refusal));
    }
}

// GATEWAY_CA must name a readable PEM file of certificates, taken from ERP.INI's folder when
// relative: anything else stops before a request goes out, naming the key and the file.
void TestGateway::companyAuthorityFile_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file
    QTest::addColumn<bool>("accepted");
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("not PEM") << QByteArray("not a certificate\n") << false;
    // The word "cert" is only a marker: the test copies the real certificate in its place.
    QTest::newRow("a certificate") << QByteArray("cert") << true;
}

void TestGateway::companyAuthorityFile() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, accepted);
    // The certificate is not added to the process's trusted ones here, so the accepted row can
    // succeed only through GATEWAY_CA.
    SimProcess sim(tlsArguments() + QStringList{u"--connected"_s, CnpjDigits});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());
    if (contents == "cert") {
        // The simulator's certificate is self-signed, so the same file can serve as its authority.
        QVERIFY(QFile::copy(m_certDir.filePath(u"cert.pem"_s), m_dir->filePath(u"ca.pem"_s)));
    } else if (!contents.isEmpty()) {
        QFile file(m_dir->filePath(u"ca.pem"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A bare file name, so it is found only if it is resolved against the folder of ERP.INI and
    // not the working directory.
    m_ini->write(inikey::GatewayCa, u"ca.pem"_s);

    GatewayClient client(*m_ini);
    const std::optional<QString> error = errorOf([&] { return client.verificaConectado(Cnpj); });
    if (accepted) {
        QCOMPARE(error, std::nullopt);
        QCOMPARE(sim.requests().size(), 1);
        return;
    }
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(u"GATEWAY_CA"_s), qPrintable(*error));
    // The full path, not just ca.pem as configured, tells the user where the file was looked for.
    QVERIFY2(error->contains(m_dir->filePath(u"ca.pem"_s)), qPrintable(*error));
    QCOMPARE(sim.requests().size(), 0);
}

// The browser window accepts a certificate it does not trust only when the company's
// authority signed it for the host asked for.
void TestGateway::vouchedForByCompany_data() {
    QTest::addColumn<QString>("server");    // whose certificate the server shows
    QTest::addColumn<QString>("authority"); // GATEWAY_CA: "empresa", "outra" or none
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("vouched");
    QTest::newRow("company's, by IP") << u"empresa"_s << u"empresa"_s << u"127.0.0.1"_s << true;
    QTest::newRow("company's, by name") << u"empresa"_s << u"empresa"_s << u"localhost"_s << true;
    // The right authority is not enough: the certificate must also cover the host asked for.
    QTest::newRow("another host") << u"empresa"_s << u"empresa"_s << u"gateway.example"_s << false;
    QTest::newRow("another authority") << u"outra"_s << u"empresa"_s << u"127.0.0.1"_s << false;
    QTest::newRow("no authority") << u"empresa"_s << QString() << u"127.0.0.1"_s << false;
    // A certificate that signed itself has no signature from the company, so it is refused even
    // with an authority configured.
    QTest::newRow("self-signed") << u"self"_s << u"empresa"_s << u"127.0.0.1"_s << false;
}

void TestGateway::vouchedForByCompany() {
    QFETCH(QString, server);
    QFETCH(QString, authority);
    QFETCH(QString, host);
    QFETCH(bool, vouched);
    QHash<QString, TestAuthority> made;
    // Both authorities are made for every row, so the "another authority" row differs from the
    // good ones only in who signed the certificate.
    for (const QString& name : {u"empresa"_s, u"outra"_s}) {
        made[name] = makeAuthority(m_dir->path(), name);
        QVERIFY(!made[name].ca.isEmpty());
    }
    const QString certificate =
        server == u"self" ? m_certDir.filePath(u"cert.pem"_s) : made[server].cert;
    // Only the server's own certificate is in the chain, so the authority can come from nowhere
    // but the PEM text.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificate);
    QCOMPARE(chain.size(), 1);
    // Stays empty when no authority is configured, and then nothing may be vouched for.
    QByteArray pem;
    if (!authority.isEmpty()) {
        QFile file(made[authority].ca);
        QVERIFY(file.open(QIODevice::ReadOnly));
        pem = file.readAll();
    }
    // As with plainHttpRefusal, :: selects the free function that the slot of the same name hides.
    QCOMPARE(::vouchedForByCompany(chain, pem, host), vouched);
}

// Without a usable URL or a readable token nothing is sent and a Portuguese message says
// which key of ERP.INI to fix.
void TestGateway::missingSettings_data() {
    QTest::addColumn<QString>("url"); // "sim" for the simulator's
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("key");
    QTest::newRow("no URL") << QString() << SimProcess::Token << u"GATEWAY_URL"_s;
    QTest::newRow("URL without a scheme")
        << u"127.0.0.1:8080"_s << SimProcess::Token << u"GATEWAY_URL"_s;
    QTest::newRow("no token") << u"sim"_s << QString() << u"GATEWAY_TOKEN"_s;
    QTest::newRow("token protected by another user")
        << u"sim"_s << u"another"_s << u"GATEWAY_TOKEN"_s;
}

void TestGateway::missingSettings() {
    QFETCH(QString, url);
    QFETCH(QString, token);
    QFETCH(QString, key);
    SimProcess sim({u"--connected"_s, CnpjDigits});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(url == u"sim" ? sim.url() : url, token);
    // configure() has stored a good URL, and the valid token now replaces the marker, protected
    // with keys from another folder. The token is thus right but unreadable with this test's keys,
    // and that is the only thing wrong.
    if (token == u"another") {
        QTemporaryDir otherKeys;
        const auto other = makeSodiumProtector(otherKeys.path());
        ErpIni(m_ini->path(), *other).writePassword(inikey::GatewayToken, SimProcess::Token);
    }

    GatewayClient client(*m_ini);
    // Every way into the client is tried, since each depends on the settings and must report the
    // same missing key.
    const std::optional<QString> errors[] = {
        errorOf([&] { return client.verificaConectado(Cnpj); }),
        errorOf([&] { return client.envia(FoneEmpresa, Para, u"Oi"_s, QString(), QString()); }),
        errorOf([&] { return client.connectPageUrl(Cnpj); }),
    };
    for (const std::optional<QString>& error : errors) {
        QVERIFY(error.has_value());
        QVERIFY2(error->contains(key), qPrintable(*error));
        QVERIFY2(error->contains(u"ERP.INI"_s), qPrintable(*error));
    }
    // The simulator would have answered, so zero requests proves that the client stopped by
    // itself.
    QCOMPARE(sim.requests().size(), 0);
}

// ERP.INI is read again whenever it has changed (not for every request): a changed URL or
// token counts at the next call.
void TestGateway::settingsAreReadAgainWhenChanged() {
    SimProcess first;
    // Only the second simulator reports the company as connected, so the result of the check tells
    // which of the two was asked.
    SimProcess second({u"--connected"_s, CnpjDigits});
    QVERIFY(first.start());
    QVERIFY(second.start());
    configure(first.url());
    // The same client is used throughout: a new one would read the file anyway and prove nothing.
    GatewayClient client(*m_ini);
    QVERIFY(!client.verificaConectado(Cnpj));

    configure(second.url());
    QVERIFY(client.verificaConectado(Cnpj));
    // Only the token changes this time, to one the simulator does not accept.
    configure(second.url(), u"0123456789abcdef0123456789abcdef"_s);
    // Refused with 401: a setting to fix, named, never the token itself.
    const std::optional<QString> refused = errorOf([&] { return client.verificaConectado(Cnpj); });
    QVERIFY(refused.has_value());
    QVERIFY2(refused->contains(u"GATEWAY_TOKEN"_s) && refused->contains(u"HTTP 401"_s),
             qPrintable(*refused));
    QVERIFY(!refused->contains(u"0123456789abcdef0123456789abcdef"_s));

    QCOMPARE(first.requests().size(), 1);
    const QList<QJsonObject> arrived = second.requests();
    // The accepted check and the refused one. The first simulator got a single request, so nothing
    // went to the old address after the change.
    QCOMPARE(arrived.size(), 2);
    QVERIFY(arrived[1][u"body"_s].toString().contains(u"0123456789abcdef0123456789abcdef"_s));
}

// The connect page address, and the simulator's page behind it connecting the number.
void TestGateway::connectPage() {
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url() + u'/'); // a trailing slash is forgiven
    GatewayClient client(*m_ini);
    const QString address = client.connectPageUrl(Cnpj);
    // The slash is not doubled and the CNPJ keeps its own slash unescaped in the query.
    QCOMPARE(address,
             sim.url() + u"/conectar?cnpj=12.345.678/0001-99&token="_s + SimProcess::Token);
    // The starting state: without this, the last check of the test could pass without the page
    // having done anything.
    QVERIFY(!client.verificaConectado(Cnpj));

    QNetworkAccessManager browser;
    const auto fetch = [&](bool post) {
        const QNetworkRequest request{QUrl(address)};
        std::unique_ptr<QNetworkReply> reply(post ? browser.post(request, QByteArray())
                                                  : browser.get(request));
        // The spy exists before the event loop runs again, so the finished signal cannot be
        // missed. After 10 s without it fetch gives an empty string, which fails the contains
        // check that follows.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(10000))
            return QString();
        return QString::fromUtf8(reply->readAll());
    };
    // The order matters: the GET only shows the button and must leave the number unconnected, and
    // the POST then acts as the button's press.
    const QString page = fetch(false);
    QVERIFY2(page.contains(u"Conectar</button>"_s), qPrintable(page));
    QVERIFY(!page.contains(u"Número conectado!"_s));
    QVERIFY(fetch(true).contains(u"Número conectado!"_s));
    QVERIFY(client.verificaConectado(Cnpj));
}

// While a request waits, events still run (timers here), but a second request is refused.
void TestGateway::secondRequestWhileOneRunsIsRefused() {
    SimProcess sim({u"--delay-ms"_s, u"500"_s});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());
    GatewayClient client(*m_ini);

    std::optional<QString> nested;
    std::optional<SendOutcome::Kind> nestedKind;
    QObject context;
    // Fires 100 ms into a reply that takes 500 ms, so it runs inside the outer envia, in the event
    // loop that the client keeps turning while it waits.
    QTimer::singleShot(100, &context, [&] {
        nested =
            errorOf([&] { return client.envia(FoneEmpresa, Para, u"2"_s, QString(), QString()); });
        // send() refuses in its outcome where envia throws. Not sent, and not in doubt, because
        // the refused request never left the client.
        nestedKind = client.send(FoneEmpresa, Para, u"2"_s, QString(), QString()).kind;
    });
    // Blocks until its reply comes. The variables the timer writes outlive this call, so the
    // lambda can hold them by reference.
    QCOMPARE(client.envia(FoneEmpresa, Para, u"1"_s, QString(), QString()), gatewayresult::Ok);
    QVERIFY2(nested.has_value(),
             "the timer did not run during the request, or the second request was sent");
    QVERIFY2(nested->contains(u"em andamento"_s), qPrintable(*nested));
    QCOMPARE(nestedKind, std::optional(SendOutcome::Kind::NotSent));
    // Only the outer message arrived, and its own result was not disturbed by the two refused
    // attempts.
    QCOMPARE(sim.requests().size(), 1);

    // The refusal leaves no trace: the next request goes out.
    QCOMPARE(client.envia(FoneEmpresa, Para, u"3"_s, QString(), QString()), gatewayresult::Ok);
    QCOMPARE(sim.requests().size(), 2);
}

// Runs the tests under a QCoreApplication: timers, processes and network need its event loop, but
// no display is required.
QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
