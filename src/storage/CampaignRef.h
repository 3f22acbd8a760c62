#pragma once

#include <QtGlobal>

// One company's campaign, what a dispatch runs on. Several companies share the database and
// each numbers its own campaigns, so a number alone names no campaign.
struct CampaignRef {
    qint32 empresa = 0;  // the company's codigo (table cliente); 0: nobody is logged in
    qint32 campanha = 0; // the campaign number (whatsap_disparo.campanha)
};
