#pragma once

#include "storage/CampaignRef.h"

class DbConnection;
class DeliveryJournal;

// A campaign whose every reachable contact has its outcome but whose end was never recorded
// (its run's user could not write it then, or a failover lost it).
namespace unrecordedend {

// For a campaign with no contact pending for a run: marks it finished when some of its links
// have an outcome, it is not finished yet and this computer holds no send of it in doubt (the
// user still decides on those); forgets its applied verdicts then. True when it was marked.
// Database errors propagate.
bool finishIfSettled(DbConnection& connection, DeliveryJournal& journal,
                     const CampaignRef& campaign);

} // namespace unrecordedend
