// The main window: showing and closing it, its menu items, the log, the progress bar and the
// notifications.
#include "u_principal.h"

#include "ActiveRun.h"
#include "ModalWatch.h"
#include "PreviewWindow.h"
#include "RunDisplay.h"
#include "common/DesktopNotifier.h"
#include "common/DisplayText.h"
#include "common/LogStamp.h"
#include "dispatch/GatewaySender.h"
#include "gateway/GatewayClient.h"
#include "storage/uBotDAO.h"
#include "ui/CampaignResults.h"
#include "ui/Configuracao.h"
#include "ui/Dialogs.h"
#include "ui/DispatchThread.h"
#include "ui/WindowCalls.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

TfrmPrincipal::TfrmPrincipal(TBotDAO& dao, DesktopNotifier& notifier, QWidget* parent)
    : QMainWindow(parent), m_dao(dao), m_notifier(notifier),
      m_gateway(std::make_unique<GatewayClient>(dao.ini())),
      m_modals(std::make_unique<ModalWatch>()), m_display(std::make_unique<RunDisplay>(*this)) {
    buildLayout();
    m_dao.con.setClearLinkNotice(
        [this](const QString& warning) { logLineStamped(QStringLiteral("Aviso: ") + warning); });
}

// A run still unwinding (the window was closed or is dropped) is told so and waited for: it
// reads the window's flags until it has returned.
TfrmPrincipal::~TfrmPrincipal() {
    m_dao.con.setClearLinkNotice({});
    m_closed = true;
    if (m_dispatch)
        m_dispatch->stop();
}

bool TfrmPrincipal::takenWhileWaiting(void (TfrmPrincipal::*handler)()) {
    return handler == &TfrmPrincipal::SpeedButton3Click || handler == &TfrmPrincipal::Sai1Click;
}

void TfrmPrincipal::onClick(QToolButton* button, void (TfrmPrincipal::*handler)()) {
    connect(button, &QToolButton::clicked, this, [this, button, handler] { act(button, handler); });
}

void TfrmPrincipal::onTrigger(QAction* action, void (TfrmPrincipal::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { act(nullptr, handler); });
}

void TfrmPrincipal::act(QWidget* control, void (TfrmPrincipal::*handler)()) {
    const bool taken = takenWhileWaiting(handler);
    if (windowcalls::waiting() && !taken)
        return;
    const windowcalls::Acting acting(taken ? nullptr : control);
    guarded(this, [this, handler] { (this->*handler)(); });
}

void TfrmPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous show is the window system restoring the window, not the window being
    // shown by the program.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPrincipal::FormShow() {
    _pausar = true;
    numero_campanha->setText(QString::number(m_dao.disparo_atual));
    setWindowTitle(QStringLiteral("Chatbot TAVORIN ++ MARKETING Versão ") + m_dao._versao);
    repaint();
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

bool TfrmPrincipal::FormCloseQuery() {
    if (_pausar)
        return true;
    ShowMessage(this, QStringLiteral("Pause a campanha para poder fechar."));
    return false;
}

// The window itself belongs to the program entry, which frees it once the loop has ended.
void TfrmPrincipal::FormClose() {
    m_closed = true;
    stopRunning();
    QCoreApplication::quit();
}

void TfrmPrincipal::Sai1Click() {
    close();
}

// Opens the login and settings window, then shows the chosen campaign in numero_campanha.
void TfrmPrincipal::Impressora1Click() {
    setCampaignNumber(openSettings(*this, m_dao));
}

void TfrmPrincipal::showResults() {
    (void)openCampaignResults(*this, m_dao, m_dao.disparo_atual);
}

// The chosen campaign's preview, its test sends through the window's gateway client, logged in
// the window's log.
void TfrmPrincipal::showPreview() {
    openCampaignPreview(this, m_dao, gatewaysender::of(*m_gateway),
                        [this](const QString& line) { logLineStamped(line); });
}

// One entry, one line: outside text in it (a contact's name, a gateway's reply) cannot start a
// line that looks like the program's, nor reorder the lines around it.
void TfrmPrincipal::logLine(const QString& text) {
    const QString line = displaytext::oneLine(text);
    if (!m_logEmpty && Memo1->document()->isEmpty()) {
        // The log holds one empty line, which appendPlainText would take for no line at all.
        QTextCursor end(Memo1->document());
        end.movePosition(QTextCursor::End);
        end.insertBlock();
        end.insertText(line);
    } else {
        Memo1->appendPlainText(line);
    }
    m_logEmpty = false;
    m_logLines = Memo1->document()->blockCount();
}

void TfrmPrincipal::logLineStamped(const QString& text) {
    logLine(stampedLine(text));
}

void TfrmPrincipal::clearLog() {
    Memo1->clear();
    m_logEmpty = true;
    m_logLines = 0;
}

int TfrmPrincipal::logLineCount() const {
    return m_logLines;
}

void TfrmPrincipal::setProgressRange(int maximum) {
    Progress->setRange(0, maximum);
}

void TfrmPrincipal::setProgressPosition(int position) {
    Progress->setValue(position);
}

void TfrmPrincipal::setProgressNote(const QString& note) {
    Progress->setFormat(QStringLiteral("%v (%p%)") + note);
}

void TfrmPrincipal::setPendingCount(int count) {
    SpeedButton5->setText(QString::number(count));
}

void TfrmPrincipal::setStatusText(const QString& text, const QString& tip) {
    lblStatus->setText(text);
    // A tool tip is read as markup when it looks like it; the gateway's error is shown as written.
    lblStatus->setToolTip(tip.isEmpty() ? tip
                                        : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
}

void TfrmPrincipal::setCampaignNumber(qint32 campanha) {
    numero_campanha->setText(QString::number(campanha));
}

void TfrmPrincipal::Aviso(const QString& msg, const QString& tipo) {
    notifyUser(m_notifier, msg, tipo);
}
