#pragma once

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <optional>

class DesktopNotifier;
class DispatchThread;
class GatewayClient;
class ModalWatch;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class RunDisplay;
class TBotDAO;
enum class DispatchOutcome;

// The main window: gateway connection status, the chosen campaign, the dispatch log and
// progress bar, the service-control buttons and the menu. It also raises the program's
// desktop notifications.
class TfrmPrincipal final : public QMainWindow {
    Q_OBJECT
public:
    TfrmPrincipal(TBotDAO& dao, DesktopNotifier& notifier, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    // Pause flag: true means no dispatch is to run. Set when the window is shown and by a
    // pause; cleared by a start-dispatch click. The window closes only while it is true. The
    // run reads it on its own thread.
    std::atomic<bool> _pausar = false;
    // Answer of the last gateway connection check.
    bool _conectado = false;

    // The log (Memo1): one line per call. A stamped line starts with the local date and time,
    // "dd/MM/yyyy HH:mm:ss - ". The count may be read from any thread.
    void logLine(const QString& text);
    void logLineStamped(const QString& text);
    void clearLog();
    [[nodiscard]] int logLineCount() const;

    // Records in the database the verdicts of earlier sends that this computer's journal still
    // holds (the database was down, or the program ended before), and logs how it went.
    void applyJournalAtStart();

    // The progress bar (Progress) runs from 0 to `maximum`; it shows the position and its
    // percentage.
    void setProgressRange(int maximum);
    void setProgressPosition(int position);
    // Said on the bar after the position and percentage (the time left); empty: nothing.
    void setProgressNote(const QString& note);
    // The number of pending contacts of the current dispatch (SpeedButton5).
    void setPendingCount(int count);
    // The chosen campaign number (numero_campanha).
    void setCampaignNumber(qint32 campanha);

    // A desktop notification, without sound: `msg` is its body, `tipo` a short kind text that
    // goes into its name and title.
    void Aviso(const QString& msg, const QString& tipo);

    // The gateway, for the logged-in company: is its number connected; send one message.
    [[nodiscard]] bool verificaConectado();
    // One of the window's named gateway operations, which the window's own code does not call:
    // the dispatch sends through the engine, which records every outcome envia cannot tell.
    [[nodiscard]] QString envia(const QString& fone, const QString& texto, const QString& img,
                                const QString& tipo);
    // Shows `URL` in the browser window titled `Titulo`; returns once the window is gone.
    void AcessarURL(const QString& Titulo, const QString& URL);
    // Test hook for an installed program, which a test can only start and watch. With
    // KESTROVA_TEST_CONNECT_PAGE=<CNPJ> in the environment: opens the connect page for that
    // CNPJ as "Iniciar serviço" does (no login, no connection check), closes the browser
    // window once the page has loaded, and gives the program's exit code: 0 when it loaded,
    // 1 when not. Nothing without the variable.
    [[nodiscard]] std::optional<int> visitConnectPageForTest();
    // Starts sending the chosen campaign to its pending contacts, beside the window, and
    // returns; runFinished() once the run is done, paused or failed.
    void DisparaMensagens();
    // A run started here has not yet finished.
    [[nodiscard]] bool dispatching() const { return m_run != nullptr; }

    // The status label (lblStatus), and its tip.
    void setStatusText(const QString& text, const QString& tip = {});
    // True once the window has been closed: a dispatch still unwinding must not touch it. May
    // be asked from any thread.
    [[nodiscard]] bool isClosed() const { return m_closed; }

signals:
    // The run has ended, and the window has done what follows it.
    void runFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenu();
    // Runs `handler` on a click of `button`, inside the standard error box.
    void onClick(QToolButton* button, void (TfrmPrincipal::*handler)());
    void onTrigger(QAction* action, void (TfrmPrincipal::*handler)());
    // Runs `handler`, acted through `control` (nullptr: a menu item), inside the standard error
    // box; ignored while a database call of the window waits, unless the handler is taken then.
    void act(QWidget* control, void (TfrmPrincipal::*handler)());
    // Pausing and leaving never wait for the database: they are taken also while a window
    // call waits. Any other click then is ignored.
    [[nodiscard]] static bool takenWhileWaiting(void (TfrmPrincipal::*handler)());

    void FormShow();
    [[nodiscard]] bool FormCloseQuery();
    void FormClose();
    void Sai1Click();
    void Impressora1Click();
    // Menu "Resultados da campanha": the results of the chosen campaign.
    void ResultadosClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Menu → "Prévia da campanha".
    void showPreview();
    // Asks the gateway whether the company's number is connected: `_conectado`, the label.
    void checkConnection();
    // The user paused or the window closed: a run going on is told now.
    void stopRunning();
    // What follows a run: its outcome, or the error that ended it before its contacts.
    void runEnded(std::optional<DispatchOutcome> outcome, const QString& error);

    TBotDAO& m_dao;
    DesktopNotifier& m_notifier;
    std::unique_ptr<GatewayClient> m_gateway;
    std::unique_ptr<ModalWatch> m_modals;
    std::unique_ptr<RunDisplay> m_display;
    // Made at the first run; joined when the window goes.
    std::unique_ptr<DispatchThread> m_dispatch;
    // While a run started here goes on.
    struct ActiveRun;
    std::unique_ptr<ActiveRun> m_run;
    std::atomic<bool> m_closed = false;
    std::atomic<int> m_logLines = 0;
    // Why the last connection check failed; empty when it answered.
    QString m_gatewayError;
    // QPlainTextEdit counts an empty document as one line; this tells "no line yet" apart
    // from "one empty line".
    bool m_logEmpty = true;

    QLabel* Image3 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* lblStatus = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* numero_campanha = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* Progress = nullptr;
    QMenu* Menu1 = nullptr;
    QAction* Impressora1 = nullptr;
    QAction* Sai1 = nullptr;
};
