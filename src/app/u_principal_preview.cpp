// Menu → "Prévia da campanha": the chosen campaign's preview, its test sends through the
// window's gateway client, logged in the window's log.
#include "PreviewWindow.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"
#include "u_principal.h"

void TfrmPrincipal::showPreview() {
    openCampaignPreview(
        this, m_dao,
        [this](const QString& fone, const QString& texto, const QString& img, const QString& tipo,
               const QString& chave) {
            return m_gateway->enviar(m_dao.fone, fone, texto, img, tipo, chave);
        },
        [this](const QString& line) { logLineStamped(line); });
}
