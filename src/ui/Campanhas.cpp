// The settings window's Campanhas tab: the company's campaigns by status, and the choice of
// the campaign to dispatch.
#include "Configuracao.h"
#include "dispatch/DispatchEngine.h"
#include "storage/CampaignStatus.h"
#include "storage/uBotDAO.h"
#include "ui/CampaignResults.h"
#include "ui/Dialogs.h"

#include <QButtonGroup>

void TForm_configuracao::TabSheet3Show() {
    if (m_dao.codigo_cliente <= 0) {
        // The list keeps whatever it held.
        ShowMessage(this, QStringLiteral("Você precisa logar para poder visualizar as campanhas."));
        return;
    }
    loadCampaigns();
}

// Also with nobody logged in: the query then lists the campaigns of company 0.
void TForm_configuracao::rfiltroClick() {
    loadCampaigns();
}

// A filter chosen while the list was being read (the click was ignored) is read next.
void TForm_configuracao::loadCampaigns() {
    DbQuery& campanhas = m_dao.qcampanhas;
    int filter = 0;
    do {
        filter = rfiltroItems->checkedId();
        campanhas.close();
        campanhas.setParam(QStringLiteral("situacao"), campaignstatus::letterForFilter(filter));
        campanhas.open();
    } while (filter != rfiltroItems->checkedId());
}

// Works on the list's current row; without a row the status is empty and the campaign 0.
void TForm_configuracao::Iniciardisparos1Click() {
    const DbQuery& campanhas = m_dao.qcampanhas;
    const bool hasRow = campanhas.isActive() && campanhas.currentRow() >= 0;
    const QString status = hasRow ? campanhas.asString(QStringLiteral("status")) : QString();
    if (const QString refusal = DispatchEngine::refusalOfRow(status); !refusal.isEmpty()) {
        ShowMessage(this, refusal);
        m_dao.disparo_atual = 0;
        return;
    }
    m_dao.disparo_atual = hasRow ? campanhas.asInteger(QStringLiteral("campanha")) : 0;
    ShowMessage(this, QStringLiteral("Campanha: ") + QString::number(m_dao.disparo_atual));
    close();
}

// The double-click made its row current.
void TForm_configuracao::showRowResults() {
    const DbQuery& campanhas = m_dao.qcampanhas;
    if (campanhas.isActive() && campanhas.currentRow() >= 0)
        (void)openCampaignResults(*this, m_dao, campanhas.asInteger(QStringLiteral("campanha")));
}
