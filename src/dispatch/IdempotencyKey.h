#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class DbConnection;

// The Idempotency-Key of a campaign's sends: the same for every request of one link (message
// row and contact) of the campaign on that database, so a gateway or a proxy can tell a
// repeated request (a proxy's retry, the user's deliberate resend of a contact in doubt) from
// a new one; different for any other link, campaign or database.
class IdempotencyKey {
public:
    // For the campaign `campanha` of company `empresa` on the server, port and database `con`
    // is set up for now.
    IdempotencyKey(const DbConnection& con, qint32 empresa, qint32 campanha);

    // "kestrova-" and 32 hexadecimal digits.
    [[nodiscard]] QString forLink(qint32 disparo, qint32 contato) const;

private:
    QByteArray m_campaign; // what the keys of the campaign's links share
};
