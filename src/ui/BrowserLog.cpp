/*
 * Defines the browser's log category and shortens addresses for it; one without a host leaves only
 * its scheme.
 */
#include "BrowserLog.h"

#include <QUrl>

Q_LOGGING_CATEGORY(lcBrowser, "kestrova.navegador")

QString addressForLog(const QUrl& url) {
    if (url.host().isEmpty())
        return url.scheme() + u':';
    return url
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toString();
}
