#include "NavegadorChrome.h"

#include "BrowserRuntime.h"
#include "BrowserSentinel.h"
#include "NavegadorPage.h"
#include "NavegadorView.h"
#include "ui/ScreenFit.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <memory>

using namespace Qt::StringLiterals;

TForm_NavegadorChrome* Form_NavegadorChrome = nullptr;

namespace {

constexpr int OuterWidth = 1000;

// Clears Form_NavegadorChrome when AcessarURL leaves, before the window is freed.
struct ClearGlobal {
    ClearGlobal() = default;
    ClearGlobal(const ClearGlobal&) = delete;
    ClearGlobal& operator=(const ClearGlobal&) = delete;
    ~ClearGlobal() { Form_NavegadorChrome = nullptr; }
};

} // namespace

void AcessarURL(const QString& Titulo, const QString& URL, QObject* sender,
                const QByteArray& trustedAuthorities) {
    auto form = std::make_unique<TForm_NavegadorChrome>();
    Form_NavegadorChrome = form.get();
    const ClearGlobal clear;
    form->titulo = Titulo;
    form->m_trustedAuthorities = trustedAuthorities;
    // A normal window (not stay-on-top), resizable, with the system menu and the maximise and
    // close buttons but no minimise button.
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint);
    // The width includes the frame, which the platform can tell once the native window exists
    // (a window manager that frames the window only when it appears reports it later).
    form->create();
    form->resize(OuterWidth - (form->frameGeometry().width() - form->width()), form->height());
    // Centred on the screen, and no larger than its available area: the page scrolls itself.
    const QRect area = screenfit::availableArea(qobject_cast<QWidget*>(sender));
    screenfit::fit(*form, area, area.center());
    screenfit::keepInsideOnceFramed(*form, area);
    form->AddressPnl->hide();
    form->AddressEdt->setText(URL);
    form->showModal();
}

TForm_NavegadorChrome::TForm_NavegadorChrome(QWidget* parent) : QDialog(parent) {
    buildLayout();
    connect(Timer1, &QTimer::timeout, this, &TForm_NavegadorChrome::Timer1Timer);
    connect(GoBtn, &QPushButton::clicked, this, &TForm_NavegadorChrome::GoBtnClick);
    connect(CEFSentinel1, &BrowserSentinel::Close, this, &TForm_NavegadorChrome::CEFSentinel1Close);
}

TForm_NavegadorChrome::~TForm_NavegadorChrome() {
    // A browser still being torn down goes with the window; nothing may report to it then.
    disconnect(m_pageGone);
}

void TForm_NavegadorChrome::buildLayout() {
    setObjectName(u"Form_NavegadorChrome"_s);
    setWindowTitle(WaitingCaption);
    QFont font;
    font.setFamilies({u"Tahoma"_s, u"DejaVu Sans Condensed"_s, u"Liberation Sans Narrow"_s});
    font.setPointSize(8);
    setFont(font);
    resize(1038, 624);

    AddressPnl = new QWidget(this);
    AddressPnl->setObjectName(u"AddressPnl"_s);
    AddressPnl->setFixedHeight(30);
    AddressPnl->setEnabled(false);
    AddressEdt = new QLineEdit(AddressPnl);
    AddressEdt->setObjectName(u"AddressEdt"_s);
    GoBtn = new QPushButton(u"Go"_s, AddressPnl);
    GoBtn->setObjectName(u"GoBtn"_s);
    GoBtn->setFixedWidth(31);
    GoBtn->setAutoDefault(false);
    auto* addressLayout = new QHBoxLayout(AddressPnl);
    addressLayout->setContentsMargins(5, 5, 5, 5);
    addressLayout->setSpacing(0);
    addressLayout->addWidget(AddressEdt);
    addressLayout->addWidget(GoBtn);

    ChromiumWindow1 = new QWidget(this);
    ChromiumWindow1->setObjectName(u"ChromiumWindow1"_s);
    auto* hostLayout = new QVBoxLayout(ChromiumWindow1);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(AddressPnl);
    layout->addWidget(ChromiumWindow1, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(RetryInterval);
    CEFSentinel1 = new BrowserSentinel(this);
    CEFSentinel1->setObjectName(u"CEFSentinel1"_s);
}

int TForm_NavegadorChrome::showModal() {
    // The modal loop ends when the window hides, which the first close request does.
    const int result = exec();
    if (!FClosing)
        close(); // hidden some other way: the browser closes all the same
    if (!m_closed) {
        // The browser is still closing. The window is hidden and blocks nothing any more, so
        // the wait takes no user input, as the modal window would not.
        QEventLoop wait;
        m_closeWait = &wait;
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        m_closeWait = nullptr;
    }
    return result;
}

void TForm_NavegadorChrome::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm_NavegadorChrome::closeEvent(QCloseEvent* event) {
    bool canClose = false;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    m_closed = true;
    if (m_closeWait)
        m_closeWait->quit();
}

void TForm_NavegadorChrome::done(int result) {
    if (FCanClose)
        QDialog::done(result);
    else
        close();
}

void TForm_NavegadorChrome::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

void TForm_NavegadorChrome::FormShow() {
    if (m_view || FClosing)
        return;
    if (!CreateBrowser())
        Timer1->start();
}

void TForm_NavegadorChrome::Timer1Timer() {
    Timer1->stop();
    if (!CreateBrowser() && !browserInitialized())
        Timer1->start();
}

bool TForm_NavegadorChrome::CreateBrowser() {
    if (m_view)
        return true;
    QWebEngineProfile* profile = browserruntime::profile();
    if (!profile)
        return false;
    auto* view = new NavegadorView(ChromiumWindow1);
    auto* page = new NavegadorPage(profile, view);
    page->setTrustedAuthorities(m_trustedAuthorities);
    view->setPage(page);
    ChromiumWindow1->layout()->addWidget(view);
    m_view = view;
    // The first document, a blank one, has loaded once the render process runs.
    connect(page, &QWebEnginePage::loadFinished, this,
            &TForm_NavegadorChrome::ChromiumWindow1AfterCreated, Qt::SingleShotConnection);
    page->load(QUrl(u"about:blank"_s));
    return true;
}

void TForm_NavegadorChrome::ChromiumWindow1AfterCreated() {
    m_browserInitialized = true;
    if (FClosing)
        return;
    setWindowTitle(DefaultCaption);
    if (!titulo.isEmpty())
        setWindowTitle(titulo);
    AddressPnl->setEnabled(true);
    GoBtn->click();
}

void TForm_NavegadorChrome::GoBtnClick() {
    auto* page = m_view ? qobject_cast<NavegadorPage*>(m_view->page()) : nullptr;
    if (!page)
        return;
    const QUrl address = QUrl::fromUserInput(AddressEdt->text());
    page->setHome(address);
    // The page of ours shown for a refused certificate loads fine, but the address did not.
    connect(
        page, &QWebEnginePage::loadFinished, this,
        [this, page](bool ok) { emit addressLoaded(ok && !page->certificateRefused()); },
        Qt::SingleShotConnection);
    page->load(address);
}

void TForm_NavegadorChrome::FormCloseQuery(bool& CanClose) {
    CanClose = FCanClose;
    if (FClosing)
        return;
    FClosing = true;
    hide();
    Timer1->stop();
    ChromiumWindow1Close();
}

void TForm_NavegadorChrome::ChromiumWindow1Close() {
    if (!DestroyChildWindow())
        CEFSentinel1->Start(0);
}

bool TForm_NavegadorChrome::DestroyChildWindow() {
    if (!m_view)
        return false;
    QWebEngineView* view = m_view;
    m_view = nullptr;
    const qint64 renderProcess = view->page()->renderProcessPid();
    m_pageGone = connect(view->page(), &QObject::destroyed, this,
                         [this, renderProcess] { ChromiumWindow1BeforeClose(renderProcess); });
    // Deleted from the event loop: the request may come from inside one of the view's own
    // event handlers (a key press on the page).
    QMetaObject::invokeMethod(
        this, [view = QPointer<QWebEngineView>(view)] { delete view.data(); },
        Qt::QueuedConnection);
    return true;
}

void TForm_NavegadorChrome::ChromiumWindow1BeforeClose(qint64 renderProcess) {
    browserruntime::forgetVisitedAddresses();
    CEFSentinel1->Start(renderProcess);
}

void TForm_NavegadorChrome::CEFSentinel1Close() {
    FCanClose = true;
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}
