// The database link's encryption (SSL_MODE, SSL_CA, SSL_CERT, SSL_KEY) against real servers:
// two TLS servers of the test's own, with certificates made at test time (one for 127.0.0.1
// and localhost, one for another name), and the run's server, which offers no TLS.
#include "ChildProcess.h"
#include "DelayProxy.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "common/AppError.h"
#include "storage/DbConnection.h"
#include "storage/IniKeys.h"
#include "storage/SecretProtector.h"
#include "storage/uBotDAO.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks from both ends how the database link is encrypted: what DbConnection reports and what the
// server says of the session. initTestCase makes the certificates, starts the two TLS servers and
// opens a TestDb on each server. Each test then fills a DbTls, gives it to a fresh DbConnection
// and runs a statement, which is what makes it connect. A link that should open is judged by
// cipherOf, a refused one by the text of its AppError. The tests share the servers, so one that
// changes a server setting has to put it back.
class TstDbTls : public QObject {
    Q_OBJECT

    // Beside the run's server, so that stopping it stops these too after a crashed test.
    const QString m_certs = testdirs::mariadbDir() + u"/dbtls-certs"_s;
    std::unique_ptr<TestDb> m_plain;     // the run's server: no TLS
    std::unique_ptr<TestDb> m_tls;       // certificate for 127.0.0.1 and localhost
    std::unique_ptr<TestDb> m_wrongHost; // certificate for another name, same CA

    // Runs a program to its end, for at most 120 seconds, and fails the test if it crashes or
    // exits with anything but 0. It has to return void, because QVERIFY leaves the function with a
    // plain return; a failure therefore ends only run(), and the caller carries on with its next
    // line.
    static void run(const QString& program, const QStringList& arguments) {
        QProcess p;
        dieWithTest(p);
        p.start(program, arguments);
        QVERIFY(p.waitForFinished(120000));
        // The exit code means something only after a normal exit, so both are checked. The
        // program's error output becomes the failure message.
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 p.readAllStandardError().constData());
    }

    // For "tls" this gives the folder dbtls-tls beside the run's server. The name "certs" is
    // taken, since dbtls-certs holds the certificates.
    static QString serverDir(const QString& name) {
        return testdirs::mariadbDir() + u"/dbtls-"_s + name;
    }

    // Started afresh: one left over from a crashed run holds certificates made before.
    void startTlsServer(const QString& name, const QString& certificate) {
        // The stop goes through run() as well, so the script has to exit with 0 even when no
        // server is running in that folder, as on a first run.
        run(testdirs::mariadbScript(), {u"stop"_s, serverDir(name)});
        // For the certificate "server" the options name server.pem and server.key in the
        // certificate folder. Both servers get the same ca.pem, so a client that trusts it accepts
        // the issuer of either certificate, and only the name inside tells them apart.
        run(testdirs::mariadbScript(),
            {u"start"_s, serverDir(name), u"--ssl-ca=%1/ca.pem"_s.arg(m_certs),
             u"--ssl-cert=%1/%2.pem"_s.arg(m_certs, certificate),
             u"--ssl-key=%1/%2.key"_s.arg(m_certs, certificate)});
    }

    QString cert(const QString& name) const { return m_certs + u'/' + name; }

    // Maps the "server" column of the data tables to a TestDb. Every name other than "tls" and
    // "wronghost" gives the server without TLS, so a further server needs its own case here. The
    // pointers are set in initTestCase and must not be used before it has run.
    TestDb& server(const QString& name) const {
        return name == u"tls"_s ? *m_tls : name == u"wronghost"_s ? *m_wrongHost : *m_plain;
    }

    // The server's own view of the session: its cipher, empty when the link is in clear.
    static QString cipherOf(DbConnection& con) {
        // A failed connect comes back as text instead of an exception. That text is not empty, so
        // a caller expecting encryption must rule out the "(failed)" prefix before it takes a
        // non-empty answer for a cipher.
        try {
            QSqlQuery q = con.execute(u"show session status like 'Ssl_cipher'"_s, {}, true);
            // The row holds the variable's name and then its value, hence column 1. A missing row
            // gives a text of its own, so that it cannot pass for a link in clear, which is an
            // empty string.
            return q.next() ? q.value(1).toString() : u"(no row)"_s;
        } catch (const AppError& e) {
            return u"(failed) "_s + e.message();
        }
    }

private slots:
    void initTestCase() {
        // The certificates come first, because the servers are started with the paths of these
        // files.
        run(testdirs::sourceDir() + u"/scripts/test-certs.sh"_s, {m_certs});
        startTlsServer(u"tls"_s, u"server"_s);
        startTlsServer(u"wronghost"_s, u"wronghost"_s);
        // The TestDb objects are made once both TLS servers have been started. All three use the
        // same label and differ only in the server they belong to.
        m_plain = std::make_unique<TestDb>(u"dbtls"_s);
        m_tls = std::make_unique<TestDb>(u"dbtls"_s, serverDir(u"tls"_s));
        m_wrongHost = std::make_unique<TestDb>(u"dbtls"_s, serverDir(u"wronghost"_s));
    }
    void cleanupTestCase() {
        // The TestDb objects go before their servers are stopped, so that their destructors still
        // find a server running. m_plain is left to the end of the test object, as its server
        // belongs to the whole run and is not stopped here.
        m_tls.reset();
        m_wrongHost.reset();
        run(testdirs::mariadbScript(), {u"stop"_s, serverDir(u"tls"_s)});
        run(testdirs::mariadbScript(), {u"stop"_s, serverDir(u"wronghost"_s)});
    }

    // Each mode against each kind of server. "encrypted"/"clear": the session opens and the
    // server sees it so; any other text: connecting fails, the message holds that text and
    // names no generic HOST/PORT advice, and no connection is left open.
    void modesAgainstServers_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("user"); // "", "requiressl" or "x509"
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        const QString ip = u"127.0.0.1"_s;
        // Ends in "SSL_MODE=" so that each row can add its own mode: the message must name the
        // mode that was asked for, for instance "SSL_MODE=VERIFY_CA".
        const QString notOffered = u"não ofereceu conexão criptografada (TLS), e SSL_MODE="_s;
        const QString badCa = u"não foi confirmado pela CA do arquivo"_s;
        const QString clear = u"clear"_s;
        const QString enc = u"encrypted"_s;

        QTest::newRow("no TLS, DISABLED") << "plain"
                                          << "DISABLED"
                                          << ""
                                          << "" << ip << clear;
        QTest::newRow("no TLS, PREFERRED") << "plain"
                                           << "PREFERRED"
                                           << ""
                                           << "" << ip << clear;
        // An empty mode stands for a file without SSL_MODE. It must behave as PREFERRED does: in
        // clear here, and encrypted in the matching row for the TLS server.
        QTest::newRow("no TLS, default") << "plain"
                                         << ""
                                         << ""
                                         << "" << ip << clear;
        QTest::newRow("no TLS, REQUIRED") << "plain"
                                          << "REQUIRED"
                                          << ""
                                          << "" << ip << notOffered + u"REQUIRED"_s;
        // The CA file is the right one, so the refusal can come only from the server's lack of
        // TLS.
        QTest::newRow("no TLS, VERIFY_CA") << "plain"
                                           << "VERIFY_CA"
                                           << "ca.pem"
                                           << "" << ip << notOffered + u"VERIFY_CA"_s;
        QTest::newRow("no TLS, VERIFY_IDENTITY") << "plain"
                                                 << "VERIFY_IDENTITY"
                                                 << "ca.pem"
                                                 << "" << ip << notOffered + u"VERIFY_IDENTITY"_s;

        QTest::newRow("TLS, DISABLED") << "tls"
                                       << "DISABLED"
                                       << ""
                                       << "" << ip << clear;
        QTest::newRow("TLS, PREFERRED") << "tls"
                                        << "PREFERRED"
                                        << ""
                                        << "" << ip << enc;
        QTest::newRow("TLS, default") << "tls"
                                      << ""
                                      << ""
                                      << "" << ip << enc;
        // No CA is given, and the server's certificate comes from a CA made for the test. REQUIRED
        // therefore has to encrypt without checking who issued it.
        QTest::newRow("TLS, REQUIRED") << "tls"
                                       << "REQUIRED"
                                       << ""
                                       << "" << ip << enc;
        QTest::newRow("TLS, VERIFY_CA") << "tls"
                                        << "VERIFY_CA"
                                        << "ca.pem"
                                        << "" << ip << enc;
        QTest::newRow("TLS, VERIFY_IDENTITY, IP") << "tls"
                                                  << "VERIFY_IDENTITY"
                                                  << "ca.pem"
                                                  << "" << ip << enc;
        // The mode is in lower case on purpose: setMode must take it as VERIFY_IDENTITY. The host
        // is the second name the certificate is valid for, so together with the row above both
        // names are covered.
        QTest::newRow("TLS, VERIFY_IDENTITY, localhost") << "tls"
                                                         << "verify_identity"
                                                         << "ca.pem"
                                                         << ""
                                                         << "localhost" << enc;
        // The server would be accepted if ca.pem were given, as in the VERIFY_CA row above. What
        // is refused is the setting itself: a mode that checks the certificate with nothing to
        // check it against.
        QTest::newRow("TLS, VERIFY_CA without SSL_CA")
            << "tls"
            << "VERIFY_CA"
            << ""
            << "" << ip
            << u"SSL_MODE=VERIFY_CA confere o certificado do servidor e precisa do arquivo PEM "
               u"da CA"_s;

        // A CA given is checked in every mode.
        QTest::newRow("TLS, wrong CA, VERIFY_CA") << "tls"
                                                  << "VERIFY_CA"
                                                  << "other-ca.pem"
                                                  << "" << ip << badCa;
        QTest::newRow("TLS, wrong CA, VERIFY_IDENTITY") << "tls"
                                                        << "VERIFY_IDENTITY"
                                                        << "other-ca.pem"
                                                        << "" << ip << badCa;
        // The same server and mode are accepted above without a CA, so it is the CA file given
        // here that turns the connect into a refusal.
        QTest::newRow("TLS, wrong CA, REQUIRED") << "tls"
                                                 << "REQUIRED"
                                                 << "other-ca.pem"
                                                 << "" << ip << badCa;
        QTest::newRow("TLS, wrong CA, PREFERRED") << "tls"
                                                  << "PREFERRED"
                                                  << "other-ca.pem"
                                                  << "" << ip << badCa;

        QTest::newRow("wrong host name, REQUIRED") << "wronghost"
                                                   << "REQUIRED"
                                                   << ""
                                                   << "" << ip << enc;
        // The certificate comes from the right CA and carries another name. VERIFY_CA looks only
        // at the issuer, so the link opens; the next row changes nothing but the mode and must
        // fail on the name.
        QTest::newRow("wrong host name, VERIFY_CA") << "wronghost"
                                                    << "VERIFY_CA"
                                                    << "ca.pem"
                                                    << "" << ip << enc;
        QTest::newRow("wrong host name, VERIFY_IDENTITY")
            << "wronghost"
            << "VERIFY_IDENTITY"
            << "ca.pem"
            << "" << ip
            << u"o certificado do servidor não vale para o nome \"127.0.0.1\", e "
               u"SSL_MODE=VERIFY_IDENTITY"_s;

        // The server turns this account away on a link in clear. The expected text shows that the
        // program explains the refusal by SSL_MODE and REQUIRE SSL rather than leaving a bare
        // login error.
        QTest::newRow("REQUIRE SSL user, DISABLED")
            << "tls"
            << "DISABLED"
            << ""
            << "requiressl" << ip
            << u"Com SSL_MODE=DISABLED a conexão vai sem criptografia: se o usuário foi criado "
               u"com REQUIRE SSL"_s;
        QTest::newRow("REQUIRE SSL user, default") << "tls"
                                                   << ""
                                                   << ""
                                                   << "requiressl" << ip << enc;
        // The user "x509" is the one value for which the test also sets a client certificate and
        // key, which an account with REQUIRE X509 cannot log in without.
        QTest::newRow("REQUIRE X509 user, client certificate") << "tls"
                                                               << "VERIFY_IDENTITY"
                                                               << "ca.pem"
                                                               << "x509" << ip << enc;
    }
    void modesAgainstServers() {
        QFETCH(QString, server);
        QFETCH(QString, mode);
        QFETCH(QString, ca);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        // The local variable "server" hides the method of the same name, hence the "this->".
        const TestDb& db = this->server(server);
        DbTls tls;
        tls.setMode(mode);
        if (!ca.isEmpty())
            tls.ca = cert(ca);
        // Declared before the connection, so that it is destroyed after it: the account outlives
        // the session that uses it on every way out of this function.
        std::unique_ptr<TestUser> account;
        if (!user.isEmpty()) {
            account =
                std::make_unique<TestUser>(db, user, QStringList{u"GRANT ALL ON %2.* TO %1"_s});
            // The requirement is added once the account exists: "x509" becomes REQUIRE X509, and
            // any other user name REQUIRE SSL. It must be in place before the connection below
            // logs in.
            db.exec(u"ALTER USER %1 REQUIRE %2"_s.arg(account->account(),
                                                      user == u"x509"_s ? u"X509"_s : u"SSL"_s));
            if (user == u"x509"_s) {
                tls.cert = cert(u"client.pem"_s);
                tls.key = cert(u"client.key"_s);
            }
        }
        DbConnection con;
        con.setHostName(host);
        con.setPort(db.port());
        con.setDatabase(db.name());
        con.setUser(account ? account->name() : TestDb::user());
        con.setPassword(account ? account->password() : TestDb::password());
        con.setTls(tls);
        if (expected == u"encrypted"_s || expected == u"clear"_s) {
            const QString cipher = cipherOf(con);
            // Checked before the cipher, because the text of a failure is not empty and would
            // count as encrypted in the next check.
            QVERIFY2(!cipher.startsWith(u"(failed)"_s), qPrintable(cipher));
            // Both sides must agree. Expecting "clear" with an empty cipher compares false with
            // false and passes; expecting "encrypted" with an empty cipher compares true with
            // false and fails.
            QVERIFY2((expected == u"encrypted"_s) == !cipher.isEmpty(), qPrintable(cipher));
            return;
        }
        try {
            (void)con.execute(u"select 1"_s, {}, true);
            // Reached only if the statement went through. QFAIL returns from the function and
            // throws nothing, so the catch below sees only errors of the connection.
            QFAIL("connecting should have failed");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
            // A TLS problem must not send the user off to check HOST and PORT, which are right in
            // each of these rows.
            QVERIFY2(!e.message().contains(u"HOST, PORT"_s), qPrintable(e.message()));
        }
        QVERIFY(!con.isConnected());
    }

    // A server that takes no link in clear (require_secure_transport) is reached by default;
    // with TLS turned off the message points at SSL_MODE.
    void serverRequiringTls() {
        // The setting is global and would reach every later test on this server, so the guard
        // below turns it off again however the function ends, also when a QVERIFY returns early.
        m_tls->exec(u"SET GLOBAL require_secure_transport = ON"_s);
        const auto off =
            qScopeGuard([this] { m_tls->exec(u"SET GLOBAL require_secure_transport = OFF"_s); });
        for (const QString& mode : {u"PREFERRED"_s, u"DISABLED"_s}) {
            DbConnection con;
            con.setHostName(m_tls->host());
            con.setPort(m_tls->port());
            con.setDatabase(m_tls->name());
            con.setUser(TestDb::user());
            con.setPassword(TestDb::password());
            DbTls tls;
            tls.setMode(mode);
            con.setTls(tls);
            if (mode == u"PREFERRED"_s) {
                const QString cipher = cipherOf(con);
                QVERIFY2(!cipher.isEmpty() && !cipher.startsWith(u"(failed)"_s),
                         qPrintable(cipher));
                // Only PREFERRED ends here. DISABLED goes on to the part below, where connecting
                // has to fail.
                continue;
            }
            try {
                (void)con.execute(u"select 1"_s, {}, true);
                QFAIL("connecting in clear should have failed");
            } catch (const AppError& e) {
                // The text starts in the middle of the sentence, so that one check covers both the
                // server setting named as the cause and the SSL_MODE advised as the remedy.
                QVERIFY2(
                    e.message().contains(u"require_secure_transport), use SSL_MODE=PREFERRED"_s),
                    qPrintable(e.message()));
            }
        }
    }

    // The dispatch's connection first waits for the server's greeting on a TCP connection of
    // its own (so that a pause can cut a connect short); its link is encrypted all the same.
    void interruptibleConnectsKeepTls() {
        DbConnection con;
        con.setHostName(m_tls->host());
        con.setPort(m_tls->port());
        con.setDatabase(m_tls->name());
        con.setUser(TestDb::user());
        con.setPassword(TestDb::password());
        DbTls tls;
        tls.setMode(u"REQUIRED"_s);
        con.setTls(tls);
        // Must be set before cipherOf runs the first statement, since that is when the connection
        // is made.
        con.setInterruptibleConnects(true);
        const QString cipher = cipherOf(con);
        QVERIFY2(!cipher.isEmpty() && !cipher.startsWith(u"(failed)"_s), qPrintable(cipher));
    }

    // Someone between the program and the TLS server takes TLS out of the server's greeting.
    // With SSL_CA or SSL_CERT given the server is known to have TLS, so the link in clear is
    // refused in every mode before any statement; without them, PREFERRED goes on in clear
    // (which shows the relay works).
    void strippingRelay_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("clientCertificate");
        QTest::addColumn<QString>("expected"); // "clear", or the refusal
        // %1 takes the name of the key that shows the server is known to have TLS: SSL_CA or
        // SSL_CERT.
        const QString stripped = u"a conexão chegou sem criptografia (TLS), mas %1 está "
                                 u"configurada"_s;
        const QString notOffered = u"não ofereceu conexão criptografada (TLS), e SSL_MODE="_s;
        QTest::newRow("PREFERRED, no CA") << u"PREFERRED"_s << QString() << false << u"clear"_s;
        QTest::newRow("PREFERRED, CA")
            << u"PREFERRED"_s << u"ca.pem"_s << false << stripped.arg(u"SSL_CA"_s);
        QTest::newRow("default, CA")
            << QString() << u"ca.pem"_s << false << stripped.arg(u"SSL_CA"_s);
        QTest::newRow("PREFERRED, client certificate")
            << u"PREFERRED"_s << QString() << true << stripped.arg(u"SSL_CERT"_s);
        // Here the mode alone forbids a link in clear, so the refusal is the one a server without
        // TLS gets. The next row has a CA as well and still expects that message: the mode's
        // refusal comes before the one about SSL_CA.
        QTest::newRow("REQUIRED") << u"REQUIRED"_s << QString() << false
                                  << notOffered + u"REQUIRED"_s;
        QTest::newRow("VERIFY_IDENTITY")
            << u"VERIFY_IDENTITY"_s << u"ca.pem"_s << false << notOffered + u"VERIFY_IDENTITY"_s;
    }
    void strippingRelay() {
        QFETCH(QString, mode);
        QFETCH(QString, ca);
        QFETCH(bool, clientCertificate);
        QFETCH(QString, expected);
        DelayProxy relay(m_tls->port(), 0);
        // Turned on before the relay starts, so that the very first greeting already passes
        // without TLS.
        relay.stripTls();
        QVERIFY2(relay.start(), qPrintable(relay.errorString()));
        DbTls tls;
        tls.setMode(mode);
        if (!ca.isEmpty())
            tls.ca = cert(ca);
        if (clientCertificate) {
            tls.cert = cert(u"client.pem"_s);
            tls.key = cert(u"client.key"_s);
        }
        DbConnection con;
        con.setHostName(u"127.0.0.1"_s);
        // The relay's port, not the server's: the link has to pass through the relay. Database and
        // user are still those of the TLS server behind it.
        con.setPort(relay.port());
        con.setDatabase(m_tls->name());
        con.setUser(TestDb::user());
        con.setPassword(TestDb::password());
        con.setTls(tls);
        if (expected == u"clear"_s) {
            // Compared with an empty string, so that a failed connect or a missing row, which both
            // give text, fails here too.
            QCOMPARE(cipherOf(con), QString());
            return;
        }
        try {
            (void)con.execute(u"select 1"_s, {}, true);
            QFAIL("connecting in clear should have been refused");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        // Besides the error, no session in clear may stay open for a later statement to use.
        QVERIFY(!con.isConnected());
    }

    // A link in clear to a server on another computer is said once per connection, however
    // often it reconnects; to this computer, or encrypted, it is not. The server here is
    // this computer, reached by its name, which is not looked up and so counts as another.
    void clearLinkElsewhereWarnsOnce_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<int>("warnings");
        QTest::newRow("clear, by name") << u"plain"_s << true << 1;
        QTest::newRow("clear, 127.0.0.1") << u"plain"_s << false << 0;
        QTest::newRow("encrypted, by name") << u"tls"_s << true << 0;
    }
    void clearLinkElsewhereWarnsOnce() {
        QFETCH(QString, server);
        QFETCH(bool, byName);
        QFETCH(int, warnings);
        const QString name = QHostInfo::localHostName();
        if (byName &&
            !QHostInfo::fromName(name).addresses().contains(QHostAddress(QHostAddress::LocalHost)))
            QSKIP("this computer's name does not lead to 127.0.0.1, where the servers listen");
        const TestDb& db = this->server(server);
        DbConnection con;
        con.setHostName(byName ? name : u"127.0.0.1"_s);
        con.setPort(db.port());
        con.setDatabase(db.name());
        con.setUser(TestDb::user());
        con.setPassword(TestDb::password());
        QStringList said;
        con.setClearLinkNotice([&said](const QString& warning) { said << warning; });
        // Two rounds on the same object: disconnect drops the link and the next statement opens a
        // new one. With a notice for each link the first row would count 2 instead of 1.
        for (int i = 0; i < 2; ++i) {
            (void)con.execute(u"select 1"_s, {}, true);
            con.disconnect();
        }
        QCOMPARE(said.size(), warnings);
        if (warnings > 0) {
            QVERIFY2(said.at(0).contains(u"não é criptografada (TLS)"_s), qPrintable(said.at(0)));
            // The notice must name the server as it was configured, with its port, so that the
            // user can tell which link is meant.
            QVERIFY2(said.at(0).contains(u"servidor %1, porta %2"_s.arg(name).arg(db.port())),
                     qPrintable(said.at(0)));
            QVERIFY2(said.at(0).contains(u"SSL_CA"_s), qPrintable(said.at(0)));
        }
    }

    // The keys are read from ERP.INI by the data module (the program's and kestrova-cli's).
    // An SSL_MODE that names no mode is said at once, naming the accepted values, and every
    // connect is refused with it: the link is never left weaker than the file asked.
    void keysAreReadFromErpIni_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("expected"); // "encrypted", or the refusal
        QTest::newRow("VERIFY_IDENTITY with its CA")
            << u"SSL_MODE=VERIFY_IDENTITY\nSSL_CA=%1/ca.pem\n"_s.arg(m_certs) << u"encrypted"_s;
        QTest::newRow("client certificate")
            << u"SSL_MODE=REQUIRED\nSSL_CERT=%1/client.pem\nSSL_KEY=%1/client.key\n"_s.arg(m_certs)
            << u"encrypted"_s;
        // The whole message is given, not just its start, because the test compares it for
        // equality with what is shown while the data module is being built.
        QTest::newRow("unknown mode")
            << u"SSL_MODE=VERIFY\n"_s
            << u"O valor \"VERIFY\" da chave SSL_MODE (seção [TORMEZA] do ERP.INI) não é um modo "
               u"de conexão válido. Use um destes: DISABLED, PREFERRED, REQUIRED, VERIFY_CA ou "
               u"VERIFY_IDENTITY."_s;
        QTest::newRow("DISABLED beside a CA")
            << u"SSL_MODE=DISABLED\nSSL_CA=%1/ca.pem\n"_s.arg(m_certs)
            << u"SSL_MODE=DISABLED desliga a criptografia (TLS), mas a chave SSL_CA"_s;
        QTest::newRow("CA file missing")
            << u"SSL_MODE=VERIFY_CA\nSSL_CA=%1/nao-existe.pem\n"_s.arg(m_certs)
            << u"O arquivo \"%1/nao-existe.pem\" da chave SSL_CA"_s.arg(m_certs);
    }
    void keysAreReadFromErpIni() {
        QFETCH(QString, lines);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"ERP.INI"_s);
        // writeIni puts down the settings for reaching the TLS server, and the row's lines are
        // then added at the end. They fall into the last section of the file, which therefore has
        // to be the one the SSL keys are read from.
        m_tls->writeIni(ini);
        QFile file(ini);
        QVERIFY(file.open(QIODevice::Append));
        file.write(lines.toUtf8());
        // Closing writes out what is still buffered; the data module below reads the file by its
        // path.
        file.close();
        // Declared before the data module, which is given a reference to it, so that it is
        // destroyed after it.
        const std::unique_ptr<SecretProtector> protector =
            makeSodiumProtector(dir.filePath(u"keys"_s));
        QStringList shown;
        TBotDAO dao(ini, *protector, [&shown](const QString& m) { shown << m; });
        if (expected == u"encrypted"_s) {
            // Valid settings must be taken without a message to the user.
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
            const QString cipher = cipherOf(dao.con);
            QVERIFY2(!cipher.isEmpty() && !cipher.startsWith(u"(failed)"_s), qPrintable(cipher));
            return;
        }
        // Only the unknown mode has to be reported while the data module is built, exactly once
        // and before any connect. For the other rows only the refusal on connecting is checked.
        if (expected.startsWith(u"O valor"_s))
            QCOMPARE(shown, QStringList{expected});
        try {
            (void)dao.con.execute(u"select 1"_s, {}, true);
            QFAIL("connecting should have been refused");
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
        QVERIFY(!dao.con.isConnected());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TstDbTls)
#include "tst_dbtls.moc"
