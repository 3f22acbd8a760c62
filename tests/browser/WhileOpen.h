// The browser suites' helper that runs a script on the browser window while it is open.
#pragma once

#include "gateway/NavegadorChrome.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs AcessarURL(title, url) and, inside its modal showing, `script` on the window. The
// window is closed after the script unless the script has begun closing it, so a failing
// script does not leave AcessarURL waiting. Afterwards the global must be clear and the window
// freed.
inline void whileOpen(const QString& title, const QString& url,
                      const std::function<void(TForm_NavegadorChrome&)>& script,
                      const QByteArray& trustedAuthorities = {}) {
    QPointer<TForm_NavegadorChrome> form;
    QTimer::singleShot(0, [&] {
        form = Form_NavegadorChrome;
        QVERIFY(form);
        script(*form);
        if (form && !form->closing())
            form->close();
    });
    AcessarURL(title, url, nullptr, trustedAuthorities);
    QVERIFY(!Form_NavegadorChrome);
    QVERIFY(form.isNull());
}
