#pragma once

#include <QtGlobal>

class QWidget;
class TBotDAO;

// Opens "Login / Configurações": a new window owned by `parent`, kept in Form_configuracao
// while it is shown modally, freed when it closes. Returns the campaign chosen for dispatch
// when it closes (dao.disparo_atual), for the caller to show.
[[nodiscard]] qint32 abrirConfiguracao(QWidget& parent, TBotDAO& dao);
