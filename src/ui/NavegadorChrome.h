#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWebEngineView>

class BrowserSentinel;
class QEventLoop;
class QLineEdit;
class QPushButton;
class QTimer;

// Shows `URL` in a new browser window captioned `Titulo` ("Simple Browser" when empty), modal
// over the whole program, and returns once the window has closed, its browser is gone and the
// window has been freed. Form_NavegadorChrome points to the window meanwhile and is null
// again afterwards, also when an exception leaves. The window opens centred on the screen of
// `sender`'s window (a widget's), or on the primary screen, and no larger than the screen's
// available area. `trustedAuthorities` (PEM) are
// trusted for the page's host besides the system's authorities (the company's, GATEWAY_CA).
void AcessarURL(const QString& Titulo, const QString& URL, QObject* sender = nullptr,
                const QByteArray& trustedAuthorities = {});

// The browser window: one embedded browser (Qt WebEngine) that fills the window, under an
// address bar that the program keeps hidden.
//
// The browser is created when the window is first shown; until it exists the caption reads
// WaitingCaption. It exists once its page has loaded its first, blank document: the page's
// render process is then up and takes navigations, and the window loads the address of
// AddressEdt.
//
// Closing is a handshake: the first close request (close(), the window's close button,
// accept() or reject()) hides the window and starts tearing the browser down; every request is
// refused until the browser is gone, that is its page destroyed and the page's render process
// ended. Then the window closes for good and showModal returns. A close before the browser exists
// takes the same road.
class TForm_NavegadorChrome final : public QDialog {
    Q_OBJECT
public:
    static inline const QString WaitingCaption =
        QStringLiteral("Initializing browser. Please wait...");
    static inline const QString DefaultCaption = QStringLiteral("Simple Browser");
    static constexpr int RetryInterval = 300; // ms, Timer1

    explicit TForm_NavegadorChrome(QWidget* parent = nullptr);
    ~TForm_NavegadorChrome() override;

    // The caption to show once the browser exists.
    QString titulo;

    // Shows the window modally and returns when it has closed and its browser is gone. User
    // input stays blocked for the whole time, the closing included.
    int showModal();

    // The close handshake has begun.
    [[nodiscard]] bool closing() const { return FClosing; }
    // The browser is gone and the window may close.
    [[nodiscard]] bool canClose() const { return FCanClose; }
    // The browser exists (see above).
    [[nodiscard]] bool browserInitialized() const { return m_browserInitialized; }
    // The browser's view; null before it is created and once the handshake has begun.
    [[nodiscard]] QWebEngineView* browser() const { return m_view; }

signals:
    // The address of AddressEdt has finished loading, `ok` or not (once per load of it; not
    // ok when its certificate was refused).
    void addressLoaded(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // accept() and reject() end the window through the close handshake.
    void done(int result) override;
    // Escape stays with the page: the window has no cancel button to press.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend void AcessarURL(const QString& Titulo, const QString& URL, QObject* sender,
                           const QByteArray& trustedAuthorities);

    void buildLayout();

    // Creates the browser in ChromiumWindow1; false when the runtime cannot make one yet.
    bool CreateBrowser();
    // Starts tearing the browser down; false when there is none.
    bool DestroyChildWindow();

    void FormShow();
    void FormCloseQuery(bool& CanClose);
    void Timer1Timer();
    void ChromiumWindow1AfterCreated();
    void GoBtnClick();
    void ChromiumWindow1Close();
    void ChromiumWindow1BeforeClose(qint64 renderProcess);
    void CEFSentinel1Close();

    bool FCanClose = false;
    bool FClosing = false;
    bool m_browserInitialized = false;
    bool m_closed = false;
    QEventLoop* m_closeWait = nullptr;
    QMetaObject::Connection m_pageGone;

    QWidget* AddressPnl = nullptr;
    QLineEdit* AddressEdt = nullptr;
    QPushButton* GoBtn = nullptr;
    QWidget* ChromiumWindow1 = nullptr;
    QTimer* Timer1 = nullptr;
    BrowserSentinel* CEFSentinel1 = nullptr;
    QPointer<QWebEngineView> m_view;
    QByteArray m_trustedAuthorities;
};

// The open browser window while AcessarURL runs, null otherwise.
extern TForm_NavegadorChrome* Form_NavegadorChrome;
