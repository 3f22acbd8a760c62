#pragma once

#include <QByteArray>
#include <QString>

// The gateway's connect page for one company: its state and a "Conectar" button that posts
// back to the same address (cnpj and token stay in the query).
[[nodiscard]] QByteArray connectPage(const QString& cnpj, bool connected);
