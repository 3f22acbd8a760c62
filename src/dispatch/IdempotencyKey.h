#pragma once

#include <QString>
#include <QtGlobal>

class DbConnection;

// The Idempotency-Key of a campaign's send to one contact: the same for every request of that
// link (message row and contact) of the campaign on that database, so a gateway or a proxy
// can tell a repeated request (a proxy's retry, the user's deliberate resend of a contact in
// doubt) from a new one; different for any other link, campaign or database.
namespace idempotencykey {

// "kestrova-" and 32 hexadecimal digits, from the server, port and database `con` is set up
// for, the company, the campaign, the message row and the contact.
[[nodiscard]] QString forLink(const DbConnection& con, qint32 empresa, qint32 campanha,
                              qint32 disparo, qint32 contato);

} // namespace idempotencykey
