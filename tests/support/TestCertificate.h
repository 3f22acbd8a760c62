// Test support: certificates and a company's authority made at test time.
#pragma once

#include <QString>

// Runs `openssl` to make a self-signed certificate (and its key) for 127.0.0.1.
[[nodiscard]] bool makeCertificate(const QString& certPath, const QString& keyPath);

// A company's certificate authority made at test time, and a server certificate it signed.
struct TestAuthority {
    QString ca;   // the authority's certificate (PEM)
    QString cert; // the server's certificate for 127.0.0.1 and localhost, signed by `ca`
    QString key;  // the server's key
};

// Makes an authority named `name` and its server certificate in the folder `dir`, files
// prefixed with `name`; nothing (empty paths) when openssl fails.
[[nodiscard]] TestAuthority makeAuthority(const QString& dir, const QString& name);
