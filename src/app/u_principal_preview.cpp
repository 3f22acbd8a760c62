// Menu → "Prévia da campanha": the chosen campaign's preview, its test sends through the
// window's gateway client, logged in the window's log.
#include "PreviewWindow.h"
#include "dispatch/GatewaySender.h"
#include "u_principal.h"

void TfrmPrincipal::showPreview() {
    openCampaignPreview(this, m_dao, gatewaysender::of(*m_gateway),
                        [this](const QString& line) { logLineStamped(line); });
}
