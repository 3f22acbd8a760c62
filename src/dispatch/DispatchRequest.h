#pragma once

#include "Pacing.h"
#include "storage/CampaignRef.h"

#include <QString>

// What one run is about, fixed from its start to its end whatever is logged in or chosen
// meanwhile: the front end takes it from its login and the company's row when the user starts
// the run.
struct DispatchRequest {
    CampaignRef campaign;
    QString senderNumber; // the company's WhatsApp number, which the messages go out from
    QString cnpj;         // the company's CNPJ, by which the gateway says whether it is connected
    Pacing pacing;
};
