/*
 * Runs the settings form modally, clears the global pointer before freeing it, then passes the
 * DAO's current campaign to the main window.
 */
#include "AbrirConfiguracao.h"

#include "Configuracao.h"
#include "app/u_principal.h"
#include "storage/uBotDAO.h"

#include <memory>

void abrirConfiguracao(TfrmPrincipal& principal, TBotDAO& dao) {
    {
        auto form = std::make_unique<TForm_configuracao>(dao, &principal);
        Form_configuracao = form.get();
        form->exec();
        Form_configuracao = nullptr;
    }
    principal.setCampaignNumber(dao.disparo_atual);
}
