// Test support: certificates and a company's authority made at test time.

#include "TestCertificate.h"

#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// Makes certificates by running the openssl tool, each run counting as a success only when it ends
// normally with code 0 within 60 s. makeCertificate() needs one run. makeAuthority() needs three
// in a fixed order, each reading files the earlier ones wrote: the authority, the server's key
// with its request, and the signing.
bool openssl(const QStringList& arguments) {
    QProcess openssl;
    dieWithTest(openssl);
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(u"openssl"_s, arguments);
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// Asks for a new P-256 key; -nodes leaves it unencrypted, so openssl does not stop to ask for a
// passphrase.
const QStringList EcKey{u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                        u"-nodes"_s};

} // namespace

bool makeCertificate(const QString& certPath, const QString& keyPath) {
    // The address is also given as subjectAltName, since TLS clients match an IP address there
    // rather than in the CN.
    return openssl(QStringList{u"req"_s, u"-x509"_s} + EcKey +
                   QStringList{u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                               u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, keyPath, u"-out"_s,
                               certPath});
}

TestAuthority makeAuthority(const QString& dir, const QString& name) {
    // With the name "a", the files are a-ca.pem, a-cert.pem, a-key.pem and so on, so authorities
    // of different names can share a folder.
    const auto file = [&](const QString& suffix) { return QDir(dir).filePath(name + suffix); };
    TestAuthority made{file(u"-ca.pem"_s), file(u"-cert.pem"_s), file(u"-key.pem"_s)};
    const QString caKey = file(u"-ca-key.pem"_s);
    const QString request = file(u"-req.pem"_s);
    const QString extensions = file(u"-ext.cnf"_s);
    // The server's extensions go into a file because the signing step takes them through -extfile;
    // those of a request are not copied by default.
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                                     "basicConstraints=critical,CA:FALSE\n"
                                                     "extendedKeyUsage=serverAuth\n") < 0)
        return {};
    // Closing flushes the text to disk before openssl reads it.
    ext.close();
    // The && chain stops at the first failure, so no step runs on files that an earlier one failed
    // to make.
    const bool ok =
        openssl(QStringList{u"req"_s, u"-x509"_s} + EcKey +
                QStringList{u"-days"_s, u"2"_s, u"-subj"_s, u"/O=Empresa/CN=Autoridade "_s + name,
                            u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                            u"keyUsage=critical,keyCertSign,cRLSign"_s, u"-keyout"_s, caKey,
                            u"-out"_s, made.ca}) &&
        openssl(QStringList{u"req"_s} + EcKey +
                QStringList{u"-subj"_s, u"/CN=127.0.0.1"_s, u"-keyout"_s, made.key, u"-out"_s,
                            request}) &&
        openssl({u"x509"_s, u"-req"_s, u"-in"_s, request, u"-CA"_s, made.ca, u"-CAkey"_s, caKey,
                 u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s, extensions, u"-out"_s,
                 made.cert});
    return ok ? made : TestAuthority{};
}
