#pragma once

#include <QLoggingCategory>
#include <QString>

class QUrl;

// What the browser window reports on the program's log ("kestrova.navegador"): navigations and
// downloads it refuses or hands to the user's own browser.
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

// `url` as the log may show it: scheme, host and port only. Paths and queries stay out, since
// an address on or from the gateway's pages can carry the gateway token.
[[nodiscard]] QString addressForLog(const QUrl& url);
