/*
 * Runs the openssl command line once and blocks until it ends, leaving a throwaway key and
 * certificate on disk; success means a normal end with exit code 0 within 60 seconds.
 */
#include "TestCertificate.h"

#include "ChildProcess.h"

#include <QProcess>

using namespace Qt::StringLiterals;

bool makeCertificate(const QString& certPath, const QString& keyPath) {
    QProcess openssl;
    dieWithTest(openssl);
    openssl.setProcessChannelMode(QProcess::ForwardedChannels);
    openssl.start(u"openssl"_s,
                  {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                   u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                   u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s,
                   keyPath, u"-out"_s, certPath});
    // An openssl that cannot be started also ends as false here, because waiting on a process that
    // is not running fails.
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}
