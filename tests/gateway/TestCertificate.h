#pragma once

#include <QString>

// Runs `openssl` to make a self-signed certificate (and its key) for 127.0.0.1.
[[nodiscard]] bool makeCertificate(const QString& certPath, const QString& keyPath);
