#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

// Whether the server certificate chain `chain` (the server's own first, as a TLS peer sends
// it) is vouched for by one of the company's authorities `authoritiesPem` (GATEWAY_CA): every
// signature up to that authority checks out, each certificate is valid now and may serve its
// part, and the server's certificate names `host` (a name or an IP address). Only the
// company's authorities are trusted here, never the system's, and nothing is accepted on
// trust: with no authority every chain is refused.
[[nodiscard]] bool vouchedForByCompany(const QList<QSslCertificate>& chain,
                                       const QByteArray& authoritiesPem, const QString& host);
