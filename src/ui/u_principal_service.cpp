// Service control: start the service (log in, check the gateway connection, the connect page in
// the browser window), start a dispatch, pause it.
#include "ActiveRun.h"
#include "RunDisplay.h"
#include "common/AppError.h"
#include "dispatch/DispatchEngine.h"
#include "dispatch/JournalOutcomes.h"
#include "gateway/ConnectionStatus.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"
#include "u_principal.h"
#include "ui/Configuracao.h"
#include "ui/Dialogs.h"
#include "ui/DispatchThread.h"
#include "ui/NavegadorChrome.h"

#include <QTimer>

// "Iniciar serviço"
void TfrmPrincipal::SpeedButton1Click() {
    if (dispatching()) {
        _pausar = true;
        stopRunning();
        m_display->pauseRequested();
        logLineStamped(QStringLiteral("CAMPANHA PAUSADA....."));
    }
    if (m_dao.codigo_cliente == 0)
        setCampaignNumber(openSettings(*this, m_dao));
    checkConnection();
    if (_conectado)
        return;
    AcessarURL(QStringLiteral("Conectar..."), m_gateway->connectPageUrl(m_dao.cnpj));
    checkConnection();
}

// A check that fails ends the click with its error; the label says so (the error's text as its
// tip) rather than "OFF LINE", and a dispatch start repeats that error until a check answers.
void TfrmPrincipal::checkConnection() {
    try {
        _conectado = verificaConectado();
    } catch (const std::exception& error) {
        _conectado = false;
        m_gatewayError = errorText(error);
        setStatusText(connectionErrorText(), m_gatewayError);
        throw;
    }
    m_gatewayError.clear();
    setStatusText(connectionStatusText(_conectado));
}

// "Iniciar disparo da campanha:" and "Qtde de registros :"
void TfrmPrincipal::SpeedButton2Click() {
    _pausar = false;
    if (!_conectado) {
        ShowMessage(this, m_gatewayError.isEmpty()
                              ? QStringLiteral("É necessário conectar primeiro!")
                              : m_gatewayError);
        return;
    }
    if (m_dao.disparo_atual == 0) {
        ShowMessage(this, QStringLiteral("É necessário definir a campanha para poder continuar!"));
        return;
    }
    // The run cannot be asked from here while it goes on: the window says what it would say.
    if (dispatching()) {
        logLine(DispatchEngine::PreparingLine);
        logLineStamped(DispatchEngine::AlreadyRunningText);
        return;
    }
    DisparaMensagens();
}

// "Parar serviço"
void TfrmPrincipal::SpeedButton3Click() {
    _pausar = true;
    stopRunning();
    if (dispatching())
        m_display->pauseRequested();
    ShowMessage(this, QStringLiteral("Pausando campanha...."));
    logLine(QStringLiteral("Pausando campanha...."));
}

void TfrmPrincipal::DisparaMensagens() {
    if (!m_dispatch)
        m_dispatch =
            std::make_unique<DispatchThread>(*this, *m_display, *m_modals, m_dao.ini().protector());
    m_run = std::make_unique<ActiveRun>(m_dao.con);
    m_dispatch->startRun(m_dao.ini().location(),
                         {m_dao.chosenCampaign(), m_dao.fone, m_dao.cnpj, {}},
                         [this](std::optional<DispatchOutcome> outcome, const QString& error) {
                             runEnded(outcome, error);
                         });
}

void TfrmPrincipal::runEnded(std::optional<DispatchOutcome> outcome, const QString& error) {
    m_run.reset();
    m_display->runEnded(outcome == DispatchOutcome::Paused);
    // A run that paused itself, or never started because another holds the campaign, leaves
    // the window as "Parar serviço" would: paused, so it may be closed.
    if (outcome == DispatchOutcome::Stopped || outcome == DispatchOutcome::Refused)
        _pausar = true;
    if (!error.isEmpty())
        ShowError(this, error);
    emit runFinished();
}

void TfrmPrincipal::stopRunning() {
    if (m_dispatch)
        m_dispatch->requestStop();
}

void TfrmPrincipal::applyJournalAtStart() {
    try {
        const int applied = journaloutcomes::applyAtStart(m_dao);
        if (applied > 0)
            logLineStamped(
                QStringLiteral("%1 resultado(s) de envios anteriores gravado(s) no banco de dados.")
                    .arg(applied));
    } catch (const std::exception& e) {
        logLineStamped(QStringLiteral("Resultados de envios anteriores aguardam o banco de dados "
                                      "e serão gravados no próximo disparo: ") +
                       errorText(e));
    }
}

bool TfrmPrincipal::verificaConectado() {
    return m_gateway->verificaConectado(m_dao.cnpj);
}

QString TfrmPrincipal::envia(const QString& fone, const QString& texto, const QString& img,
                             const QString& tipo) {
    return m_gateway->envia(m_dao.fone, fone, texto, img, tipo);
}

// The window shows the gateway's pages: the company's authority is trusted there too.
void TfrmPrincipal::AcessarURL(const QString& Titulo, const QString& URL) {
    ::AcessarURL(Titulo, URL, this, m_gateway->companyAuthorities());
}

std::optional<int> TfrmPrincipal::visitConnectPageForTest() {
    const QString cnpj = qEnvironmentVariable("KESTROVA_TEST_CONNECT_PAGE");
    if (cnpj.isEmpty())
        return std::nullopt;
    bool loaded = false;
    // Runs inside AcessarURL's modal showing, before the browser exists.
    QTimer::singleShot(0, this, [&loaded] {
        TForm_NavegadorChrome* form = Form_NavegadorChrome;
        if (!form)
            return;
        connect(form, &TForm_NavegadorChrome::addressLoaded, form, [form, &loaded](bool ok) {
            loaded = ok;
            form->close();
        });
    });
    AcessarURL(QStringLiteral("Conectar..."), m_gateway->connectPageUrl(cnpj));
    return loaded ? 0 : 1;
}
