// kestrova-cli behind a real nginx in front of the gateway simulator, as a company behind its
// proxy runs it: a send the gateway read and never answered comes back as the proxy's 502 or
// 504 page, and must stay in doubt, never sent twice; a gateway that is down is the proxy's
// 502 to the connection check, and must be said so, not "OFF LINE".
#include "ChildProcess.h"
#include "HaproxyProcess.h"
#include "NginxProcess.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestCertificate.h"
#include "TestDb.h"
#include "storage/ErpIni.h"
#include "storage/SecretProtector.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString ConnectedCnpj = u"12345678000190"_s; // the demo company
const QString Daniel = u"Daniel Rocha[11977770002]"_s;
const QString DanielPara = u"1177770002"_s;
const QString PendingInCampaign3 =
    u"select count(*) from whatsap_disparo_contatos dc join whatsap_disparo d on d.codigo = "
    u"dc.disparo where d.campanha = 3 and dc.enviado = 'N'"_s;

} // namespace

class TstProxy : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<SecretProtector> m_protector;
    QString m_ini;

    Run cli(const QStringList& arguments) const {
        QProcess process;
        dieWithTest(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its own key folder and journal, and no desktop.
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KESTROVA_CLI), QStringList{u"--ini"_s, m_ini} + arguments);
        process.closeWriteChannel();
        return finishRun(process, 60000);
    }

    // ERP.INI for the test database and the gateway at `url`, with the demo login.
    void writeIni(const QString& url) const {
        m_db->writeIni(m_ini);
        // Private, as an administrator keeps it: a readable file with a clear password warns.
        QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner));
        ErpIni ini(m_ini, *m_protector);
        ini.write(u"GATEWAY_URL"_s, url);
        ini.writePassword(u"GATEWAY_TOKEN"_s, SimProcess::Token);
        ini.write(u"LOGIN"_s, u"demo"_s);
        ini.writePassword(u"PASSWORDLOGIN"_s, u"demo"_s);
    }

    // The Idempotency-Key of each send request the simulator received, per recipient number.
    static QHash<QString, QStringList> keysPerNumber(const SimProcess& sim) {
        QHash<QString, QStringList> keys;
        for (const QJsonObject& request : simlog::sends(sim.requests()))
            keys[simlog::bodyOf(request).value(u"para"_s).toString()]
                << request.value(u"idempotencyKey"_s).toString();
        return keys;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_db = std::make_unique<TestDb>(u"proxy"_s);
        m_protector = makeSodiumProtector(m_home.filePath(u"config/kestrova"_s));
        m_ini = m_home.filePath(u"ERP.INI"_s);
    }

    // The demo company, campaign 3 with its 16 pending contacts, no pacing; no journal.
    void init() {
        QVERIFY(QDir(m_home.filePath(u"data"_s)).removeRecursively());
        m_db->loadDemo();
    }

    void unansweredSendIsInDoubt_data() {
        QTest::addColumn<QStringList>("gateway");
        QTest::addColumn<int>("readTimeoutMs");
        QTest::addColumn<QString>("page");
        QTest::newRow("read and hung up: 502")
            << QStringList{u"--drop-send"_s, DanielPara} << 60000 << u"HTTP 502"_s;
        QTest::newRow("slower than the proxy: 504")
            << QStringList{u"--delay-send"_s, DanielPara + u"=10000"_s} << 500 << u"HTTP 504"_s;
    }

    // The gateway got Daniel's send and never answered; the proxy answered for it with its
    // error page. Daniel is in doubt, left out of the next run, and gets one request in all:
    // nobody gets two.
    void unansweredSendIsInDoubt() {
        QFETCH(QStringList, gateway);
        QFETCH(int, readTimeoutMs);
        QFETCH(QString, page);
        SimProcess sim(QStringList{u"--connected"_s, ConnectedCnpj} + gateway);
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        NginxProcess nginx(
            NginxProcess::proxyTo(sim.url(), std::chrono::milliseconds(readTimeoutMs)));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        writeIni(nginx.url());

        Run run = cli({u"dispatch"_s, u"3"_s});
        QCOMPARE(run.code, 7);
        // The page may be the proxy's, and the sentence ends before the next begins.
        QVERIFY2(run.out.contains(Daniel + u": o gateway respondeu "_s + page +
                                  u" sem um resultado (corpo não é JSON); um "_s + page +
                                  u" pode vir de um proxy na frente do gateway, que já pode ter "
                                  u"repassado a requisição a ele. O envio pode ter chegado"_s),
                 qPrintable(run.out));
        QVERIFY2(run.err.contains(u"0 com erro, 1 em dúvida, 0 pendentes. A campanha"_s),
                 qPrintable(run.err));

        run = cli({u"dispatch"_s, u"3"_s});
        QCOMPARE(run.code, 7);
        QVERIFY2(run.err.contains(Daniel), qPrintable(run.err));
        const QHash<QString, int> sends = simlog::sendsPerNumber(sim.requests());
        QCOMPARE(sends.size(), 14); // two numbers cannot be WhatsApp numbers
        for (auto it = sends.cbegin(); it != sends.cend(); ++it)
            QVERIFY2(it.value() == 1,
                     qPrintable(u"%1 got %2 requests"_s.arg(it.key()).arg(it.value())));
        QCOMPARE(m_db->scalar(u"select dc.enviado from whatsap_disparo_contatos dc join "
                              u"whatsap_disparo d on d.codigo = dc.disparo where d.campanha = 3 "
                              u"and dc.contato = 4"_s),
                 u"N"_s);
    }

    void haproxyRepeatsAPost_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("repeats");
        QTest::newRow("retry-on all-retryable-errors")
            << u"    retry-on all-retryable-errors"_s << true;
        QTest::newRow("and disable-l7-retry for POST")
            << u"    retry-on all-retryable-errors\n"
               u"    http-request disable-l7-retry if METH_POST"_s
            << false;
    }

    // HAProxy set to retry on any error sends a POST the gateway read and left unanswered
    // again, by itself: every copy carries the same Idempotency-Key, which no other contact's
    // send carries, so the gateway can tell the repeat. The line the README gives stops the
    // repeats. Either way no answer comes back: Daniel stays in doubt.
    void haproxyRepeatsAPost() {
        QFETCH(QString, backend);
        QFETCH(bool, repeats);
        SimProcess sim({u"--connected"_s, ConnectedCnpj, u"--drop-send"_s, DanielPara});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        HaproxyProcess haproxy(sim.url(), backend);
        QVERIFY2(haproxy.start(), qPrintable(haproxy.errorString()));
        writeIni(haproxy.url());

        const Run run = cli({u"dispatch"_s, u"3"_s});
        QCOMPARE(run.code, 7);
        QVERIFY2(run.err.contains(u"0 com erro, 1 em dúvida, 0 pendentes. A campanha"_s),
                 qPrintable(run.err));
        const QHash<QString, QStringList> keys = keysPerNumber(sim);
        QCOMPARE(keys.size(), 14); // two numbers cannot be WhatsApp numbers
        QSet<QString> distinct;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            const QStringList& ofNumber = it.value();
            QVERIFY2(ofNumber.first().startsWith(u"kestrova-"_s), qPrintable(ofNumber.first()));
            QCOMPARE(QSet<QString>(ofNumber.cbegin(), ofNumber.cend()).size(), 1);
            distinct.insert(ofNumber.first());
            if (it.key() != DanielPara)
                QCOMPARE(ofNumber.size(), 1);
        }
        QCOMPARE(distinct.size(), 14);
        QVERIFY2(repeats ? keys.value(DanielPara).size() > 1 : keys.value(DanielPara).size() == 1,
                 qPrintable(u"Daniel got %1 requests"_s.arg(keys.value(DanielPara).size())));
    }

    // Through the proxy, the check reads the gateway's answer; with the gateway down the
    // proxy's 502 is an error that says so, for status and for a dispatch.
    void checkWithTheGatewayDown() {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        NginxProcess nginx(NginxProcess::proxyTo(sim.url()));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        writeIni(nginx.url());

        Run run = cli({u"status"_s});
        QCOMPARE(run.code, 3);
        QCOMPARE(run.out, u"OFF LINE\n"_s);

        sim.kill();
        const QString said =
            u"O gateway não respondeu (HTTP 502 de 127.0.0.1:%1). "_s.arg(nginx.port());
        for (const QStringList& command :
             {QStringList{u"status"_s}, QStringList{u"dispatch"_s, u"3"_s}}) {
            run = cli(command);
            QCOMPARE(run.code, 1);
            QVERIFY2(run.err.startsWith(said), qPrintable(run.err));
            QVERIFY2(run.err.contains(u"GATEWAY_URL"_s), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
    }

    // The usual "force https" proxy in front of a gateway whose certificate a company
    // authority signed (GATEWAY_CA): the plain address answers 301 to https on another port,
    // which is not followed (the origin changes); nothing reaches the gateway and the message
    // says to name the https address. With it in GATEWAY_URL every send goes out once.
    void upgradeToTlsWithTheCompanyAuthority() {
        const TestAuthority company = makeAuthority(m_home.path(), u"empresa"_s);
        QVERIFY(!company.ca.isEmpty());
        SimProcess sim({u"--connected"_s, ConnectedCnpj});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        NginxProcess tls(NginxProcess::proxyTo(sim.url()));
        tls.setTls(company.cert, company.key);
        QVERIFY2(tls.start(), qPrintable(tls.errorString()));
        NginxProcess plain(u"return 301 https://$host:%1$request_uri;"_s.arg(tls.port()));
        QVERIFY2(plain.start(), qPrintable(plain.errorString()));
        writeIni(plain.url());
        ErpIni(m_ini, *m_protector).write(u"GATEWAY_CA"_s, company.ca);

        Run run = cli({u"status"_s});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"(de http para https)"_s), qPrintable(run.err));
        QVERIFY2(run.err.contains(u"GATEWAY_URL"_s), qPrintable(run.err));
        QCOMPARE(sim.requests().size(), 0);

        ErpIni(m_ini, *m_protector).write(u"GATEWAY_URL"_s, tls.url());
        run = cli({u"status"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, u"ON LINE\n"_s);

        const int pending = m_db->scalar(PendingInCampaign3).toInt();
        run = cli({u"dispatch"_s, u"3"_s});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        const QHash<QString, int> sends = simlog::sendsPerNumber(sim.requests());
        QCOMPARE(sends.size(), 14); // two numbers cannot be WhatsApp numbers
        for (auto it = sends.cbegin(); it != sends.cend(); ++it)
            QVERIFY2(it.value() == 1,
                     qPrintable(u"%1 got %2 requests"_s.arg(it.key()).arg(it.value())));
        for (const QJsonObject& request : simlog::sends(sim.requests()))
            QCOMPARE(request.value(u"method"_s).toString(), u"POST"_s);
        QCOMPARE(m_db->scalar(PendingInCampaign3).toInt(), pending - 16);
    }

    // A certificate that neither the system nor GATEWAY_CA vouches for is refused: the
    // company authority is trusted, not any certificate.
    void certificateOfAnotherAuthorityIsRefused() {
        const TestAuthority company = makeAuthority(m_home.path(), u"empresa"_s);
        const TestAuthority other = makeAuthority(m_home.path(), u"outra"_s);
        QVERIFY(!company.ca.isEmpty() && !other.ca.isEmpty());
        SimProcess sim({u"--connected"_s, ConnectedCnpj});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        NginxProcess tls(NginxProcess::proxyTo(sim.url()));
        tls.setTls(other.cert, other.key);
        QVERIFY2(tls.start(), qPrintable(tls.errorString()));
        writeIni(tls.url());
        ErpIni(m_ini, *m_protector).write(u"GATEWAY_CA"_s, company.ca);

        const Run run = cli({u"status"_s});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(u"SSL certificate problem"_s) &&
                     run.err.contains(u"autoridade certificadora da empresa"_s) &&
                     run.err.contains(u"GATEWAY_CA"_s),
                 qPrintable(run.err));
        QCOMPARE(sim.requests().size(), 0);
    }

    // The proxy sends the sends (only) to another host with a 307: nothing goes there, every
    // contact sent to stays pending, and the log says where the redirect pointed and which key to
    // fix.
    void redirectToAnotherHostSendsNothing() {
        SimProcess sim({u"--connected"_s, ConnectedCnpj});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        SimProcess elsewhere;
        QVERIFY2(elsewhere.start(), qPrintable(elsewhere.errorString()));
        const QString target = u"http://localhost:%1"_s.arg(QUrl(elsewhere.url()).port());
        NginxProcess nginx(
            u"location /api/whatsapp_envio { return 307 %1$request_uri; }\n"_s.arg(target) +
            NginxProcess::proxyTo(sim.url()));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        writeIni(nginx.url());

        const QString pending = m_db->scalar(PendingInCampaign3);
        const Run run = cli({u"dispatch"_s, u"3"_s});
        QVERIFY2(run.code != 0, qPrintable(run.out + run.err));
        QVERIFY2(
            run.out.contains(u"redirecionamento para %1/api/whatsapp_envio recusado"_s.arg(target)),
            qPrintable(run.out));
        QVERIFY2(run.out.contains(u"GATEWAY_URL"_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"O contato continua pendente."_s), qPrintable(run.out));
        QVERIFY2(!run.err.contains(u"sucesso"_s), qPrintable(run.err));
        QCOMPARE(elsewhere.requests().size(), 0);
        QCOMPARE(simlog::sendsPerNumber(sim.requests()).size(), 0);
        // Only Gabriela's "011 ..." number, which no run sends to, was given up before the
        // run stopped.
        QCOMPARE(m_db->scalar(PendingInCampaign3).toInt(), pending.toInt() - 1);
    }

    // Plain http to another computer would carry the token and the messages in clear: every
    // command that talks to the gateway refuses it before anything goes out, naming
    // GATEWAY_URL, and a dispatch leaves every contact pending.
    void plainHttpElsewhereIsRefused() {
        writeIni(u"http://gateway.invalid:8080"_s);
        const QString pending = m_db->scalar(PendingInCampaign3);
        for (const QStringList& command :
             {QStringList{u"status"_s}, QStringList{u"send"_s, u"5511977770002"_s, u"Oi"_s},
              QStringList{u"dispatch"_s, u"3"_s}}) {
            const Run run = cli(command);
            QVERIFY2(run.code == 1, qPrintable(command.join(u' ') + u": "_s + run.err));
            QVERIFY2(run.err.contains(u"O gateway de mensagens em http://gateway.invalid:8080 usa "
                                      u"http sem TLS"_s),
                     qPrintable(run.err));
            QVERIFY2(run.err.contains(u"GATEWAY_URL"_s), qPrintable(run.err));
            QVERIFY2(!run.out.contains(u"Resumo"_s), qPrintable(run.out));
        }
        QCOMPARE(m_db->scalar(PendingInCampaign3), pending);
    }
};

QTEST_GUILESS_MAIN(TstProxy)
#include "tst_proxy.moc"
