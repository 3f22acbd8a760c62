#pragma once

class TBotDAO;
class TfrmPrincipal;

// Opens "Login / Configurações" from the main window: a new window owned by `principal`,
// kept in Form_configuracao while it is shown modally, freed when it closes; then the main
// window shows the campaign chosen meanwhile (numero_campanha).
void abrirConfiguracao(TfrmPrincipal& principal, TBotDAO& dao);
