#include "NavegadorPage.h"

#include "BrowserLog.h"

#include <QDesktopServices>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

int defaultPort(const QString& scheme) {
    if (scheme == u"http"_s)
        return 80;
    if (scheme == u"https"_s)
        return 443;
    // Other schemes have no usual port here; QUrl::port then gives -1 on both sides and they
    // compare equal.
    return -1;
}

bool webScheme(const QUrl& url) {
    return url.scheme() == u"http"_s || url.scheme() == u"https"_s;
}

} // namespace

NavegadorPage::NavegadorPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

// With https, host and host:443 match, as the missing port counts as 443; host:8443 does not. A
// home without a host matches nothing, so no certificate is accepted before setHome.
bool NavegadorPage::sameOrigin(const QUrl& url, const QUrl& home) {
    return !home.host().isEmpty() && url.scheme() == home.scheme() &&
           url.host().compare(home.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url.scheme())) == home.port(defaultPort(home.scheme()));
}

bool NavegadorPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                            bool isMainFrame) {
    if (!isMainFrame)
        return true;
    if (m_home.isEmpty() ? url == QUrl(u"about:blank"_s) : sameOrigin(url, m_home))
        return true;
    if (type == NavigationTypeLinkClicked && webScheme(url)) {
        qCInfo(lcNavegador, "Navegador: link para %s aberto no navegador do sistema.",
               qUtf8Printable(addressForLog(url)));
        // Outside Chromium's navigation call: the desktop may take its time to answer.
        QTimer::singleShot(0, [url] { QDesktopServices::openUrl(url); });
        return false;
    }
    qCWarning(lcNavegador, "Navegador: navegação para %s recusada: a janela fica em %s.",
              qUtf8Printable(addressForLog(url)), qUtf8Printable(addressForLog(m_home)));
    return false;
}

QWebEnginePage* NavegadorPage::createWindow(WebWindowType) {
    return nullptr;
}

// Left empty because the base class would write the message to Qt's log.
void NavegadorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                             const QString&) {}
