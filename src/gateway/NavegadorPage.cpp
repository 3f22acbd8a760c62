#include "NavegadorPage.h"

NavegadorPage::NavegadorPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

QWebEnginePage* NavegadorPage::createWindow(WebWindowType) {
    return nullptr;
}

void NavegadorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                             const QString&) {}
