/*
 * Decides where the browser window may go and which certificates it accepts, measuring both
 * against the home address through sameOrigin. The view reports real clicks and Enter keys, which
 * are kept as one pending input; acceptNavigationRequest spends it when a followed link leaves the
 * home. A refused certificate on the home sets a flag and then loads an error page, which needs
 * its own pass through acceptNavigationRequest.
 */
#include "NavegadorPage.h"

#include "BrowserLog.h"
#include "gateway/CompanyAuthority.h"

#include <QDesktopServices>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// For other schemes -1 is also what QUrl::port gives for a missing port, so two such addresses
// without a port still compare equal.
int defaultPort(const QString& scheme) {
    if (scheme == u"http"_s)
        return 80;
    if (scheme == u"https"_s)
        return 443;
    return -1;
}

bool webScheme(const QUrl& url) {
    return url.scheme() == u"http"_s || url.scheme() == u"https"_s;
}

} // namespace

NavegadorPage::NavegadorPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::certificateError, this, &NavegadorPage::onCertificateError);
    // The signal also comes with an empty link when the pointer leaves one, which clears
    // m_hoveredLink.
    connect(this, &QWebEnginePage::linkHovered, this,
            [this](const QString& link) { m_hoveredLink = QUrl(link); });
}

void NavegadorPage::noteUserClick() {
    // Copied at the click, because the pointer may be over something else by the time the
    // navigation request arrives.
    m_clickedLink = m_hoveredLink;
    m_keyInput = false;
    m_inputAge.start();
}

void NavegadorPage::noteUserKey() {
    // Enter names no link, so takeUserInput accepts whichever address comes next while m_keyInput
    // is set.
    m_clickedLink.clear();
    m_keyInput = true;
    m_inputAge.start();
}

bool NavegadorPage::takeUserInput(const QUrl& url) {
    const bool recent = m_inputAge.isValid() && m_inputAge.elapsed() <= UserInputWindow;
    const bool onThatLink = m_keyInput || (!m_clickedLink.isEmpty() && m_clickedLink == url);
    if (!recent || !onThatLink)
        return false;
    // Reached only on a match, so a refused address leaves the input pending. After a click on a
    // link, a request for it 400 ms later passes, a second one fails, and so does a first one
    // after 1501 ms.
    m_inputAge.invalidate();
    return true;
}

void NavegadorPage::onCertificateError(QWebEngineCertificateError error) {
    const QUrl url = error.url();
    const bool home = sameOrigin(url, m_home);
    // Only an unknown issuer can be overruled here; an error of another type, such as an expired
    // date, is refused whatever the company's authority says.
    if (home && error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
        vouchedForByCompany(error.certificateChain(), m_authorities, url.host())) {
        error.acceptCertificate();
        return;
    }
    error.rejectCertificate();
    qCWarning(lcBrowser, "Navegador: certificado de %s recusado: %s",
              qUtf8Printable(addressForLog(url)), qUtf8Printable(error.description()));
    if (!home)
        return;
    // Set at once rather than in the timer: the window reads certificateRefused() when the load
    // finishes.
    m_certificateRefused = true;
    // Chromium's own error page would show the address, token included. Ours comes once the
    // refused load has ended.
    QTimer::singleShot(0, this, [this, host = url.host(), type = error.type()] {
        // setHtml arrives as a data: navigation, which would be refused as foreign to the home
        // without this flag.
        m_showingError = true;
        setHtml(certificateErrorPage(host, type));
    });
}

QString NavegadorPage::certificateErrorPage(const QString& host,
                                            QWebEngineCertificateError::Type type) {
    using Error = QWebEngineCertificateError;
    const QString why =
        type == Error::CertificateAuthorityInvalid
            ? u"não foi emitido por uma autoridade em que este computador confia"_s
        : type == Error::CertificateCommonNameInvalid ? u"não corresponde ao nome do servidor"_s
        : type == Error::CertificateDateInvalid       ? u"está vencido ou ainda não é válido"_s
                                                      : u"não é válido"_s;
    // The host is escaped because it goes into markup, and both values are filled in one pass so
    // that neither is searched for placeholders.
    return u"<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
           u"<title>Certificado recusado</title></head><body style=\"font-family: sans-serif; "
           u"margin: 2em\"><h2>Não foi possível abrir a página do gateway com segurança</h2>"
           u"<p id=\"erro-certificado\">O certificado do servidor %1 %2. Nada foi enviado ao "
           u"gateway.</p>"
           u"<p>Se o gateway usa um certificado da autoridade certificadora da empresa, informe o "
           u"arquivo dela (PEM) em GATEWAY_CA, nas Configurações ou na seção [TORMEZA] do "
           u"ERP.INI, e abra esta janela de novo. Se não, avise o responsável pelo gateway.</p>"
           u"</body></html>"_s.arg(host.toHtmlEscaped(), why);
}

bool NavegadorPage::sameOrigin(const QUrl& url, const QUrl& home) {
    // A home without a host matches nothing. On https, a missing port and port 443 are equal,
    // since both give 443.
    return !home.host().isEmpty() && url.scheme() == home.scheme() &&
           url.host().compare(home.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url.scheme())) == home.port(defaultPort(home.scheme()));
}

bool NavegadorPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                            bool isMainFrame) {
    if (!isMainFrame)
        return true;
    // Lets through one data: navigation for each error page; later ones are judged like any other
    // address.
    if (m_showingError && url.scheme() == u"data"_s) {
        m_showingError = false;
        return true;
    }
    if (m_home.isEmpty() ? url == QUrl(u"about:blank"_s) : sameOrigin(url, m_home))
        return true;
    // takeUserInput must stay last, because it uses up the input: the other conditions have to
    // hold before it is asked.
    if (type == NavigationTypeLinkClicked && webScheme(url) && takeUserInput(url)) {
        qCInfo(lcBrowser, "Navegador: link para %s aberto no navegador do sistema.",
               qUtf8Printable(addressForLog(url)));
        // Outside Chromium's navigation call: the desktop may take its time to answer.
        QTimer::singleShot(0, [url] { QDesktopServices::openUrl(url); });
        return false;
    }
    qCWarning(lcBrowser, "Navegador: navegação para %s recusada: a janela fica em %s.",
              qUtf8Printable(addressForLog(url)), qUtf8Printable(addressForLog(m_home)));
    return false;
}

QWebEnginePage* NavegadorPage::createWindow(WebWindowType) {
    return nullptr;
}

void NavegadorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                             const QString&) {}
