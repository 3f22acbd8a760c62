#pragma once

#include <QWebEnginePage>

// The page of the browser window. It opens no other browser: a link or script that asks for
// a new tab, window or pop-up gets none and nothing happens, while navigation inside the page
// goes on as usual. It keeps the page's console to itself, since the addresses it shows
// (the gateway's connect page) carry the gateway token.
class NavegadorPage final : public QWebEnginePage {
    Q_OBJECT
public:
    NavegadorPage(QWebEngineProfile* profile, QObject* parent);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
};
