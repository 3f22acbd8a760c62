#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct st_mysql;

// How the database connection is encrypted (ERP.INI SSL_MODE, SSL_CA, SSL_CERT, SSL_KEY),
// with the mode names MySQL clients use.
//
// The Qt MySQL driver only passes the certificate files and a cipher list to the client
// library, which then tries TLS whenever the server offers it and checks the server's chain
// against SSL_CA when one is given. What the library cannot be told is checked on the open
// session before any statement runs: that it is encrypted at all (REQUIRED and the VERIFY
// modes, and PREFERRED with SSL_CA or SSL_CERT given, since someone between could take the
// server's offer of TLS out of its greeting) and that the server's certificate names the host
// (VERIFY_IDENTITY).
struct DbTls {
    enum class Mode { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

    Mode mode = Mode::Preferred;
    QString ca;   // PEM file of the CA that signed the server's certificate
    QString cert; // client certificate (PEM), for servers that ask for one
    QString key;  // its private key (PEM)
    // The SSL_MODE text when it names no mode: the connection is refused while it stays.
    QString invalidMode;

    [[nodiscard]] static std::optional<Mode> modeFromName(const QString& name);
    [[nodiscard]] static QString nameOf(Mode mode);
    [[nodiscard]] static QStringList modeNames();
    // The refusal of an SSL_MODE value that names no mode.
    [[nodiscard]] static QString invalidModeMessage(const QString& value);

    // Sets the mode from SSL_MODE's text (empty: the default); an unknown text is kept in
    // invalidMode.
    void setMode(const QString& text);

    // Why these settings cannot be used to connect (an unknown mode, a VERIFY mode without
    // SSL_CA, a file that cannot be read); empty when they can.
    [[nodiscard]] QString problem() const;
    // The driver's connect options for these settings ("" for DISABLED).
    [[nodiscard]] QString connectOptions() const;
    // What the open session lacks for the mode (not encrypted; a certificate that names none
    // of `hosts`, the host as set and as reached); empty when it is as the mode asks.
    [[nodiscard]] QString sessionProblem(st_mysql* mysql, const QStringList& hosts) const;
    // What a failed connect means for these settings when TLS may be its cause (the TLS
    // negotiation failed or the server's certificate did not verify; a refused user over a
    // link left unencrypted), naming the keys to check; empty otherwise. `code` is the
    // client's or server's error number.
    [[nodiscard]] QString failureExplanation(int code) const;
    // The warning for a link in clear to `server` ("servidor H, porta P") on another computer.
    [[nodiscard]] static QString clearLinkWarning(const QString& server);
    // Whether the session runs over TLS.
    [[nodiscard]] static bool encrypted(st_mysql* mysql);
};
