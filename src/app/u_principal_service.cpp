// Service control: start the service (log in, check the gateway connection, connect page),
// start a dispatch, pause it.
#include "dispatch/DispatchEngine.h"
#include "gateway/ConnectionStatus.h"
#include "gateway/GatewayClient.h"
#include "settings/AbrirConfiguracao.h"
#include "storage/uBotDAO.h"
#include "u_principal.h"
#include "ui/Dialogs.h"

// "Iniciar serviço"
void TfrmPrincipal::SpeedButton1Click() {
    if (m_dao.qdisparo_clientes.isActive()) {
        _pausar = true;
        logLineStamped(QStringLiteral("CAMPANHA PAUSADA....."));
    }
    if (m_dao.codigo_cliente == 0)
        setCampaignNumber(abrirConfiguracao(*this, m_dao));
    // A failed check leaves the flag and the label as they were.
    _conectado = verificaConectado();
    if (_conectado) {
        setStatusText(connectionStatusText(true));
        return;
    }
    setStatusText(connectionStatusText(false));
    AcessarURL(QStringLiteral("Conectar..."), m_gateway->connectPageUrl(m_dao.cnpj));
    _conectado = verificaConectado();
    setStatusText(connectionStatusText(_conectado));
}

// "Iniciar disparo da campanha:" and "Qtde de registros :"
void TfrmPrincipal::SpeedButton2Click() {
    _pausar = false;
    if (!_conectado) {
        ShowMessage(this, QStringLiteral("É necessário conectar primeiro!"));
        return;
    }
    if (m_dao.disparo_atual == 0) {
        ShowMessage(this, QStringLiteral("É necessário definir a campanha para poder continuar!"));
        return;
    }
    m_engine->prepare();
    DisparaMensagens();
}

// "Parar serviço"
void TfrmPrincipal::SpeedButton3Click() {
    _pausar = true;
    ShowMessage(this, QStringLiteral("Pausando campanha...."));
    logLine(QStringLiteral("Pausando campanha...."));
}

void TfrmPrincipal::DisparaMensagens() {
    m_engine->run();
}

bool TfrmPrincipal::verificaConectado() {
    return m_gateway->verificaConectado(m_dao.cnpj);
}

QString TfrmPrincipal::envia(const QString& fone, const QString& texto, const QString& img,
                             const QString& tipo) {
    return m_gateway->envia(m_dao.fone, fone, texto, img, tipo);
}
