#pragma once

#include <QString>

class ErpIni;

// The two gateway settings, keys GATEWAY_URL and GATEWAY_TOKEN of ERP.INI (section TORMEZA).
// Neither has a built-in value. The token is kept under the password rule and is a secret:
// it is never logged, shown or put into an error text.
struct GatewaySettings {
    QString baseUrl; // "https://host", without a trailing slash
    QString token;

    // Reads both values from the file now. Throws AppError with a Portuguese message when
    // either is missing or the URL is not an http(s) address, so that no request goes out
    // without them.
    [[nodiscard]] static GatewaySettings read(const ErpIni& ini);
};
