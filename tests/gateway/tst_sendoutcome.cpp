// What a send comes to against the simulator: verdict, no verdict, token refused, in doubt or
// not sent; Retry-After; a send written once when the gateway drops it or closed the idle
// connection; a huge reply that is not read whole.

#include "SimLog.h"
#include "SimProcess.h"
#include "TestCertificate.h"
#include "gateway/GatewayClient.h"
#include "gateway/HttpFailure.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"
#include "storage/SecretProtector.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTest>
#include <memory>
#include <optional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QString Cnpj = u"12.345.678/0001-99"_s;
const QString CnpjDigits = u"12345678000199"_s;
const QString FoneEmpresa = u"(11) 98765-4321"_s;
const QString Para = u"5511912345678"_s;

using Kind = SendOutcome::Kind;

// The peak resident size of this process so far, in KiB.
long peakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestSendOutcome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void outcome_data();
    void outcome();
    void retryAfterIsRead_data();
    void retryAfterIsRead();
    void unansweredSendIsWrittenOnce_data();
    void unansweredSendIsWrittenOnce();
    void idleConnectionClosedByGateway_data();
    void idleConnectionClosedByGateway();
    void hugeReplyIsNotReadWhole();

private:
    void configure(const QString& url);
    [[nodiscard]] QStringList tlsArguments() const {
        return {u"--tls-cert"_s, m_certDir.filePath(u"cert.pem"_s), u"--tls-key"_s,
                m_certDir.filePath(u"key.pem"_s)};
    }

    QTemporaryDir m_certDir;
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<SecretProtector> m_protector;
    std::unique_ptr<ErpIni> m_ini;
};

void TestSendOutcome::initTestCase() {
    QVERIFY(m_certDir.isValid());
    QVERIFY2(makeCertificate(m_certDir.filePath(u"cert.pem"_s), m_certDir.filePath(u"key.pem"_s)),
             "openssl could not make a test certificate");
}

void TestSendOutcome::init() {
    m_ini.reset();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_protector = makeSodiumProtector(m_dir->filePath(u"keys"_s));
    m_ini = std::make_unique<ErpIni>(m_dir->filePath(u"ERP.INI"_s), *m_protector);
}

void TestSendOutcome::configure(const QString& url) {
    m_ini->write(inikey::GatewayUrl, url);
    m_ini->writePassword(inikey::GatewayToken, SimProcess::Token);
}

// A reply is a verdict exactly when its body is JSON with a "status", whatever the HTTP
// status; 401 and 403 are the token refused, whatever the body. Anything else is no verdict,
// its text naming the HTTP status: in doubt when the status says the request may have been
// passed on (2xx, 500, 502, 504), simply not sent when it says it was not taken up (other 4xx,
// 501, 503, a redirect that goes nowhere). A reply longer than 1 MB is cut off: in doubt,
// even if it would have been a verdict.
void TestSendOutcome::outcome_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("retorno");
    QTest::addColumn<int>("httpStatus");

    const auto reply = [](const QString& rule) {
        return QStringList{u"--send-reply"_s, Para + rule};
    };
    const QString ok = gatewayresult::Ok;
    const QString noWhatsApp = gatewayresult::NoWhatsApp;
    const QString failed = gatewayresult::Failed;
    QTest::newRow("200") << QStringList{} << Kind::Verdict << ok << 200;
    QTest::newRow("204") << QStringList{u"--no-whatsapp"_s, Para} << Kind::Verdict << noWhatsApp
                         << 200;
    QTest::newRow("other status") << QStringList{u"--status-rule"_s, Para + u"=503"_s}
                                  << Kind::Verdict << failed << 200;
    QTest::newRow("null status") << reply(uR"(={"status":null})"_s) << Kind::Verdict << failed
                                 << 200;
    for (const int http : {400, 407, 418, 500}) {
        const QByteArray at = QByteArray::number(http);
        QTest::newRow("HTTP " + at + " saying 200")
            << reply(u"@%1={\"status\":\"200\"}"_s.arg(http)) << Kind::Verdict << ok << http;
        QTest::newRow("HTTP " + at + " saying 204")
            << reply(u"@%1={\"status\":204}"_s.arg(http)) << Kind::Verdict << noWhatsApp << http;
        QTest::newRow("HTTP " + at + " saying the same")
            << reply(u"@%1={\"status\":\"%1\"}"_s.arg(http)) << Kind::Verdict << failed << http;
    }
    // May have been passed on.
    for (const int http : {500, 502, 504})
        QTest::addRow("HTML %d", http) << reply(u"@%1=<html><body>erro</body></html>"_s.arg(http))
                                       << Kind::InDoubt << QString() << http;
    QTest::newRow("empty 200") << reply(u"="_s) << Kind::InDoubt << QString() << 200;
    QTest::newRow("empty 202") << reply(u"@202="_s) << Kind::InDoubt << QString() << 202;
    QTest::newRow("plain text") << reply(u"=OK"_s) << Kind::InDoubt << QString() << 200;
    QTest::newRow("JSON without status")
        << reply(uR"(={"erro":"fila cheia"})"_s) << Kind::InDoubt << QString() << 200;
    QTest::newRow("JSON array") << reply(uR"(=[{"status":"200"}])"_s) << Kind::InDoubt << QString()
                                << 200;
    QTest::newRow("status nested")
        << reply(uR"(={"r":{"status":"200"}})"_s) << Kind::InDoubt << QString() << 200;
    QTest::newRow("invalid escape")
        << reply(uR"(={"status":"2\00"})"_s) << Kind::InDoubt << QString() << 200;
    QTest::newRow("1 MB verdict") << QStringList{u"--big-reply"_s, Para + u"=1048576"_s}
                                  << Kind::Verdict << ok << 200;
    QTest::newRow("verdict 1 byte over 1 MB")
        << QStringList{u"--big-reply"_s, Para + u"=1048577"_s} << Kind::InDoubt << QString() << 200;
    // Not taken up.
    for (const int http : {400, 404, 405, 408, 413, 429, 501, 503})
        QTest::addRow("HTML %d", http) << reply(u"@%1=<html><body>erro</body></html>"_s.arg(http))
                                       << Kind::NoVerdict << QString() << http;
    QTest::newRow("empty 503") << reply(u"@503="_s) << Kind::NoVerdict << QString() << 503;
    QTest::newRow("JSON without status, 429")
        << reply(uR"(@429={"erro":"devagar"})"_s) << Kind::NoVerdict << QString() << 429;
    QTest::newRow("300 without an address")
        << reply(u"@300=escolha"_s) << Kind::NoVerdict << QString() << 300;
    QTest::newRow("401 from the gateway")
        << QStringList{u"--token"_s, u"outro"_s} << Kind::Refused << QString() << 401;
    QTest::newRow("401 saying 200")
        << reply(uR"(@401={"status":"200"})"_s) << Kind::Refused << QString() << 401;
    QTest::newRow("403 HTML") << reply(u"@403=<html>Forbidden</html>"_s) << Kind::Refused
                              << QString() << 403;
}

void TestSendOutcome::outcome() {
    QFETCH(QStringList, simArguments);
    QFETCH(Kind, kind);
    QFETCH(QString, retorno);
    QFETCH(int, httpStatus);
    SimProcess sim(simArguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());

    GatewayClient client(*m_ini);
    const SendOutcome outcome =
        client.send(FoneEmpresa, Para, u"Olá"_s, QString(), QString(), u"kestrova-chave"_s);
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.retorno(), retorno);
    QCOMPARE(outcome.httpStatus, httpStatus);
    if (kind != Kind::Verdict) {
        QVERIFY2(outcome.detail.contains(QString::number(httpStatus)), qPrintable(outcome.detail));
        QVERIFY(!outcome.detail.contains(SimProcess::Token));
        // The gateway's own errors do not name a proxy; a proxy's usual ones do.
        QCOMPARE(outcome.detail.contains(u"pode vir de um proxy na frente do gateway"_s),
                 httpStatus == 502 || httpStatus == 504);
    }
    QCOMPARE(sim.requests().size(), 1);
    // The key goes as given.
    QVERIFY(sim.requests()
                .constFirst()
                .value(u"headers"_s)
                .toArray()
                .contains(QJsonArray{u"Idempotency-Key"_s, u"kestrova-chave"_s}));

    // The older call gives the verdict, and "ERRO NA CONEXAO" for anything else.
    QCOMPARE(client.envia(FoneEmpresa, Para, u"Olá"_s, QString(), QString()),
             kind == Kind::Verdict ? retorno : gatewayresult::Failed);
    QCOMPARE(sim.requests().size(), 2);
}

// A 429 with Retry-After says how long to wait, in seconds or as an HTTP date; a value that is
// neither asks for nothing.
void TestSendOutcome::retryAfterIsRead_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("seconds");
    const QString inFiveMinutes = QLocale::c().toString(
        QDateTime::currentDateTimeUtc().addSecs(300), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    QTest::newRow("seconds") << u"120"_s << qint64(120);
    QTest::newRow("date to come") << inFiveMinutes << qint64(300);
    QTest::newRow("date gone by") << u"Sun, 06 Nov 1994 08:49:37 GMT"_s << qint64(0);
    QTest::newRow("neither") << u"logo"_s << qint64(-1);
    QTest::newRow("negative") << u"-5"_s << qint64(-1);
}

void TestSendOutcome::retryAfterIsRead() {
    QFETCH(QString, value);
    QFETCH(qint64, seconds);
    SimProcess sim({u"--retry-after"_s, Para + u'=' + value});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());
    GatewayClient client(*m_ini);
    const SendOutcome outcome = client.send(FoneEmpresa, Para, u"Olá"_s, QString(), QString());
    QCOMPARE(outcome.kind, Kind::NoVerdict);
    QCOMPARE(outcome.httpStatus, 429);
    // A date is read against this computer's clock, a second or two on.
    QVERIFY2(outcome.retryAfterSeconds <= seconds && outcome.retryAfterSeconds >= seconds - 3,
             qPrintable(QString::number(outcome.retryAfterSeconds)));
    // Answered as usual once the 429s are over.
    QCOMPARE(client.send(FoneEmpresa, Para, u"Olá"_s, QString(), QString()).retorno(),
             gatewayresult::Ok);
}

// The gateway reads the send and then closes the connection, silently or after bytes that
// are not HTTP. The send may have arrived, so it is in doubt, and it went out exactly once:
// also when it went on a kept connection, where curl itself would write it again.
void TestSendOutcome::unansweredSendIsWrittenOnce_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("keptConnection");
    for (const QString& mode : {u"--drop-send"_s, u"--garbage-send"_s}) {
        QTest::addRow("%s, fresh connection", qPrintable(mode)) << mode << false;
        QTest::addRow("%s, kept connection", qPrintable(mode)) << mode << true;
    }
}

void TestSendOutcome::unansweredSendIsWrittenOnce() {
    QFETCH(QString, mode);
    QFETCH(bool, keptConnection);
    SimProcess sim({mode, Para, u"--connected"_s, CnpjDigits});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());

    GatewayClient client(*m_ini);
    if (keptConnection)
        QVERIFY(client.verificaConectado(Cnpj));
    const SendOutcome outcome = client.send(FoneEmpresa, Para, u"Oi"_s, QString(), QString());
    QCOMPARE(outcome.kind, Kind::InDoubt);
    QVERIFY2(outcome.detail.startsWith(BlockingHttp::FailurePrefix), qPrintable(outcome.detail));
    QVERIFY(!outcome.detail.contains(SimProcess::Token));
    QCOMPARE(simlog::sends(sim.requests()).size(), 1);

    // The older call throws the same failure; the request still goes out once.
    std::optional<bool> reached;
    try {
        (void)client.envia(FoneEmpresa, Para, u"Oi"_s, QString(), QString());
    } catch (const HttpFailure& failure) {
        reached = failure.mayHaveReached();
    }
    QCOMPARE(reached, std::optional<bool>(true));
    const QList<QJsonObject> sends = simlog::sends(sim.requests());
    QCOMPARE(sends.size(), 2);
    QCOMPARE(sends[1][u"answer"_s].toString(), mode.mid(2, mode.indexOf(u'-', 2) - 2));

    // The connection is not poisoned: the next send to another number gets its verdict.
    QCOMPARE(client.send(FoneEmpresa, u"5511900000000"_s, u"Oi"_s, QString(), QString()).kind,
             Kind::Verdict);
    QCOMPARE(simlog::sends(sim.requests()).size(), 3);
}

// A kept connection that the gateway closed while idle is not reused: the next send goes out
// once, on a fresh connection, and gets its verdict. Over TLS the gateway says goodbye with an
// alert before it closes, which a mere check for the end of the stream does not see.
void TestSendOutcome::idleConnectionClosedByGateway_data() {
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

void TestSendOutcome::idleConnectionClosedByGateway() {
    QFETCH(bool, tls);
    QStringList arguments{u"--idle-close-ms"_s, u"50"_s};
    if (tls)
        arguments += tlsArguments();
    SimProcess sim(arguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    const auto restore =
        qScopeGuard([original] { QSslConfiguration::setDefaultConfiguration(original); });
    if (tls) {
        QSslConfiguration trusting = original;
        trusting.addCaCertificates(m_certDir.filePath(u"cert.pem"_s));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    GatewayClient client(*m_ini);
    for (int i = 0; i < 3; ++i) {
        const SendOutcome outcome = client.send(FoneEmpresa, Para, u"Oi"_s, QString(), QString());
        QCOMPARE(outcome.kind, Kind::Verdict);
        QCOMPARE(outcome.retorno(), gatewayresult::Ok);
        QTest::qWait(500); // the gateway closes the connection meanwhile
    }
    const QList<QJsonObject> sends = sim.requests();
    QCOMPARE(sends.size(), 3);
    QCOMPARE(sends[1][u"connection"_s].toInt(), 2);
    QCOMPARE(sends[2][u"connection"_s].toInt(), 3);
}

// A gateway answering 100 MB (here a verdict, padded) is not read whole: receiving ends after
// the first 1 MB, the send is in doubt and the check an error naming the gateway, and the
// process's peak memory barely moves (reading the reply would add at least 100 MB).
void TestSendOutcome::hugeReplyIsNotReadWhole() {
    const QString huge = QString::number(100 << 20);
    SimProcess sim(
        {u"--big-reply"_s, Para + u'=' + huge, u"--big-reply"_s, CnpjDigits + u'=' + huge});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    configure(sim.url());

    GatewayClient client(*m_ini);
    QCOMPARE(client.send(FoneEmpresa, u"5511900000000"_s, u"Oi"_s, QString(), QString()).kind,
             Kind::Verdict);
    const long before = peakKib();
    const SendOutcome outcome = client.send(FoneEmpresa, Para, u"Oi"_s, QString(), QString());
    QString checkError;
    try {
        (void)client.verificaConectado(Cnpj);
    } catch (const AppError& error) {
        checkError = error.message();
    }
    const long grownKib = peakKib() - before;

    QCOMPARE(outcome.kind, Kind::InDoubt);
    QCOMPARE(outcome.httpStatus, 200);
    QVERIFY2(outcome.detail.contains(u"mais de 1 MB"_s), qPrintable(outcome.detail));
    QVERIFY2(checkError.startsWith(u"O gateway não respondeu (HTTP 200 com mais de 1 MB de "_s),
             qPrintable(checkError));
    QVERIFY2(grownKib < 16 * 1024, qPrintable(u"peak memory grew by %1 KiB"_s.arg(grownKib)));
}

QTEST_GUILESS_MAIN(TestSendOutcome)
#include "tst_sendoutcome.moc"
