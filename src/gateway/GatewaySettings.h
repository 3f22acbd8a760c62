#pragma once

#include <QByteArray>
#include <QString>

class ErpIni;

// The gateway settings, keys GATEWAY_URL, GATEWAY_TOKEN and GATEWAY_CA of ERP.INI (section
// TORMEZA). URL and token have no built-in value; GATEWAY_CA is optional. The token is kept
// under the password rule and is a secret: it is never logged, shown or put into an error text.
struct GatewaySettings {
    QString baseUrl; // "https://host", without a trailing slash
    QString token;
    QString caFile;         // GATEWAY_CA as an absolute path; empty when not set
    QByteArray authorities; // the certificates of caFile, PEM; empty when not set

    // Reads the values from the file now. Throws AppError with a Portuguese message when URL
    // or token is missing, the URL is not an http(s) address or is plain http to another
    // computer (plainHttpRefusal), or GATEWAY_CA is set and names no readable file of PEM
    // certificates, so that no request goes out without them.
    [[nodiscard]] static GatewaySettings read(const ErpIni& ini);

    // The certificates in the PEM file `path` (relative to `iniPath`'s folder), as PEM text.
    // Throws AppError naming GATEWAY_CA when the file cannot be read or holds no certificate.
    [[nodiscard]] static QByteArray readAuthorities(const QString& path, const QString& iniPath);
};

// Why a gateway address is not used: plain http to another computer, over which the token and
// the messages would cross the network in clear text. "" for https and for this computer's own
// addresses (isThisComputer). The settings tab shows it while the address is typed.
[[nodiscard]] QString plainHttpRefusal(const QString& gatewayUrl);
