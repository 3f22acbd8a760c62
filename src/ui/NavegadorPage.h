#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

// The page of the browser window. It opens no other browser: a link or script that asks for
// a new tab, window or pop-up gets none and nothing happens. It keeps the page's console to
// itself, since the addresses it shows (the gateway's connect page) carry the gateway token.
//
// It stays on its home: the top of the page navigates only to addresses with the home's
// scheme, host and port (the gateway's). A link the user follows elsewhere, on http or https,
// opens in the user's own browser instead; every other navigation elsewhere (a script, a
// redirect, a form, file: and other schemes) is refused, and both are logged. Frames inside
// the page are the page's own affair. Until a home is set only about:blank loads.
//
// Chromium reports a script's move of the page (location.href = ..., a.click()) as a followed
// link, just as a click. So a link counts as the user's only right after the view saw the user
// press a link: a click of the mouse while the pointer was over a link to that very address,
// or Enter on the keyboard, within UserInputWindow, and each such input lets out at most one
// address (noteUserClick / noteUserKey, called by the view with real input events).
//
// Certificates: Chromium trusts the system's authorities. A certificate it does not trust on
// the home's host is accepted when the company's authority (setTrustedAuthorities, from
// GATEWAY_CA) vouches for its chain and its name; any other certificate error ends the load
// with a page of our own that says what to check, without the address (it carries the token).
class NavegadorPage final : public QWebEnginePage {
    Q_OBJECT
public:
    NavegadorPage(QWebEngineProfile* profile, QObject* parent);

    void setHome(const QUrl& home) {
        m_home = home;
        m_certificateRefused = false;
    }
    // The home's certificate was refused since the home was set: the page shows our error.
    [[nodiscard]] bool certificateRefused() const { return m_certificateRefused; }
    // The company's authorities (PEM certificates), trusted besides the system's.
    void setTrustedAuthorities(const QByteArray& pem) { m_authorities = pem; }

    // The page shown in place of a page refused for its certificate (error `type`) on `host`.
    [[nodiscard]] static QString certificateErrorPage(const QString& host,
                                                      QWebEngineCertificateError::Type type);

    // Whether `url` has the scheme, host and port of `home` (a port left out is the scheme's
    // usual one).
    [[nodiscard]] static bool sameOrigin(const QUrl& url, const QUrl& home);

    // How long after the user's click or key a followed link still counts as theirs.
    static constexpr int UserInputWindow = 1500; // ms
    // The user released the left mouse button, or pressed Enter, on the page (real input, seen by
    // the view before Chromium gets it).
    void noteUserClick();
    void noteUserKey();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void onCertificateError(QWebEngineCertificateError error);
    // Whether a followed link to `url` comes from the user's input just now; uses it up.
    [[nodiscard]] bool takeUserInput(const QUrl& url);

    QUrl m_home;
    QByteArray m_authorities;
    bool m_showingError = false; // the next navigation is our error page
    bool m_certificateRefused = false;
    QUrl m_hoveredLink;       // the link under the pointer, as the page reports it
    QUrl m_clickedLink;       // the link under the pointer at the user's last click
    bool m_keyInput = false;  // the last input was Enter, not a click
    QElapsedTimer m_inputAge; // since the user's last click or key; invalid when used up
};
