#pragma once

#include <QtGlobal>

class TBotDAO;

// Gives a campaign of the logged-in company back to the dispatch for the contacts it gave up
// with an error (the gateway failed; the contact is still active): they are pending again and
// a finished campaign is active again. Contacts made inactive stay as they are.
namespace campaignreopen {

// Does it in one transaction, holding the campaign's dispatch lock meanwhile. Returns how many
// links went back to pending (counted before). Throws AppError when a dispatch of the campaign
// runs, here or elsewhere (nothing changes then); database errors propagate.
qint64 reopenErrored(TBotDAO& dao, qint32 campanha);

} // namespace campaignreopen
