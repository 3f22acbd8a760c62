// The browser window with the real Qt WebEngine: caption and layout, pop-ups, the close
// handshake, and the gateway simulator's connect page.
#include "BrowserTestMain.h"
#include "CompanyTlsGateway.h"
#include "LiveWait.h"
#include "SimProcess.h"
#include "WhileOpen.h"
#include "gateway/GatewayClient.h"
#include "gateway/NavegadorChrome.h"
#include "gateway/NavegadorPage.h"
#include "gateway/NavegadorView.h"
#include "platform/BrowserPlatform.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"
#include "storage/SecretProtector.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// WebEngine can take seconds to start a render process on a loaded machine.
constexpr int Timeout = 60000;

const QString Cnpj = u"12.345.678/0001-99"_s;

// The value `script` gives in `page`, or nothing when the page does not answer.
std::optional<QVariant> evaluate(QWebEnginePage* page, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, 0, [result](const QVariant& value) { *result = value; });
    (void)waitLive([&] { return result->has_value(); }, Timeout);
    return *result;
}

// Waits until the window's browser shows `url`, loaded completely.
[[nodiscard]] bool showsPage(const TForm_NavegadorChrome& form, const QUrl& url) {
    return waitLive(
        [&] {
            QWebEngineView* view = form.browser();
            if (!view || view->url() != url)
                return false;
            const std::optional<QVariant> state = evaluate(view->page(), u"document.readyState"_s);
            return state && state->toString() == u"complete"_s;
        },
        Timeout);
}

// Waits until `condition`, a script, is true in the window's current page.
[[nodiscard]] bool becomes(const TForm_NavegadorChrome& form, const QString& condition) {
    return waitLive(
        [&] {
            QWebEngineView* view = form.browser();
            if (!view)
                return false;
            const std::optional<QVariant> value = evaluate(view->page(), condition);
            return value && value->toBool();
        },
        Timeout);
}

// The centre of the element `id` of `page`, in the view's coordinates; nothing when the page
// does not answer.
std::optional<QPoint> centreOf(QWebEnginePage* page, const QString& id) {
    const std::optional<QVariant> box = evaluate(
        page, u"JSON.stringify(document.getElementById('%1').getBoundingClientRect())"_s.arg(id));
    if (!box)
        return std::nullopt;
    const QJsonObject rect = QJsonDocument::fromJson(box->toString().toUtf8()).object();
    return QPoint(qRound(rect.value(u"x"_s).toDouble() + rect.value(u"width"_s).toDouble() / 2),
                  qRound(rect.value(u"y"_s).toDouble() + rect.value(u"height"_s).toDouble() / 2));
}

// Every entry under the browser profile's folders, with its time of change.
QHash<QString, QDateTime> profileEntries() {
    QHash<QString, QDateTime> entries;
    for (const QString& folder : {BrowserRuntime::UserDataPath(), BrowserRuntime::CachePath()}) {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            entries.insert(path, QFileInfo(path).lastModified());
        }
    }
    return entries;
}

// Collects the program's log messages while it lives, passing them on as well.
class LogCapture {
public:
    LogCapture() {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] const QStringList& lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (s_lines)
            *s_lines << text;
        if (s_previous)
            s_previous(type, context, text);
    }

    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

// Serves a few pages on loopback and logs the path of every request it gets; any other path
// gets a small page of its own.
class PageServer {
public:
    PageServer() {
        m_server.setMissingHandler([this](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            m_requested << path;
            if (m_redirects.contains(path)) {
                responder.write({{"Location", m_redirects.value(path).toEncoded()}},
                                QHttpServerResponder::StatusCode::Found);
                return;
            }
            if (m_downloads.contains(path)) {
                responder.write(QByteArray("dados"),
                                {{"Content-Type", "application/octet-stream"},
                                 {"Content-Disposition", "attachment; filename=\"dados.bin\""}});
                return;
            }
            const QString body = m_pages.value(path, u"<p>%1</p>"_s.arg(path.toHtmlEscaped()));
            responder.write(page(path, body), "text/html; charset=utf-8");
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    [[nodiscard]] bool listening() const { return m_port != 0; }
    void add(const QString& path, const QString& body) { m_pages.insert(path, body); }
    // `path` answers "302 Found" to `target`.
    void addRedirect(const QString& path, const QUrl& target) { m_redirects.insert(path, target); }
    // `path` answers a file to save ("Content-Disposition: attachment").
    void addDownload(const QString& path) { m_downloads.insert(path); }
    [[nodiscard]] QUrl url(const QString& path) const {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path));
    }
    [[nodiscard]] const QStringList& requested() const { return m_requested; }

private:
    static QByteArray page(const QString& title, const QString& body) {
        return (u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>"_s +
                title.toHtmlEscaped() + u"</title></head><body>"_s + body + u"</body></html>"_s)
            .toUtf8();
    }

    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, QString> m_pages;
    QHash<QString, QUrl> m_redirects;
    QSet<QString> m_downloads;
    QStringList m_requested;
};

// Takes the addresses the program hands to the user's own browser (QDesktopServices) for
// http and https while it lives.
class ExternalBrowser : public QObject {
    Q_OBJECT
public:
    ExternalBrowser() {
        QDesktopServices::setUrlHandler(u"http"_s, this, "open");
        QDesktopServices::setUrlHandler(u"https"_s, this, "open");
    }
    ~ExternalBrowser() override {
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }
    ExternalBrowser(const ExternalBrowser&) = delete;
    ExternalBrowser& operator=(const ExternalBrowser&) = delete;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TstNavegador : public QObject {
    Q_OBJECT

    PageServer m_pages;
    PageServer m_elsewhere; // another server: another port, so another origin
    QTemporaryDir m_downloads;

private slots:
    void initTestCase() {
        QVERIFY(m_pages.listening());
        QVERIFY(m_elsewhere.listening());
        QVERIFY(m_downloads.isValid());
        BrowserRuntime::Profile()->setDownloadPath(m_downloads.path());
        const QString away = m_elsewhere.url(QString()).toString();
        m_pages.add(
            u"/saida"_s,
            u"<p id=\"texto\">Escolha um destino:</p>"
            u"<a id=\"fora\" href=\"%1/alvo?token=SEGREDO\">fora</a> "
            u"<a id=\"redireciona\" href=\"/redireciona\">redireciona</a> "
            u"<a id=\"baixar\" href=\"/baixar\">baixar</a> "
            u"<form id=\"formulario\" method=\"post\" "
            u"action=\"%1/formulario?token=SEGREDO\"><button>ok</button></form>"_s.arg(away));
        m_pages.addRedirect(u"/redireciona"_s, m_elsewhere.url(u"/redirecionado?token=SEGREDO"_s));
        m_pages.addDownload(u"/baixar"_s);
        m_pages.add(u"/menu"_s, u"<h1 id=\"titulo\">Conectar o WhatsApp</h1>"
                                u"<p><a id=\"link\" href=\"/outra\">outra página</a></p>"
                                u"<p id=\"selecao\">texto selecionado</p>"
                                u"<input id=\"campo\" value=\"\">"_s);
        m_pages.add(u"/links"_s,
                    u"<a id=\"blank\" target=\"_blank\" href=\"/nova-aba\">nova aba</a> "
                    u"<a id=\"plain\" href=\"/mesma-janela\">mesma janela</a>"_s);
    }

    // The caption reads "Initializing browser. Please wait..." until the browser exists, then
    // the title given, or "Simple Browser" without one. The window is modal, 1000 pixels wide,
    // without minimise button, and shows the page without the address bar.
    void opensAsDesigned_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::newRow("titled") << u"Conectar..."_s << u"Conectar..."_s;
        QTest::newRow("untitled") << QString() << u"Simple Browser"_s;
    }

    void opensAsDesigned() {
        QFETCH(QString, title);
        QFETCH(QString, caption);
        QStringList early; // captions set before the browser existed
        const QUrl start = m_pages.url(u"/inicio"_s);
        whileOpen(title, start.toString(), [&](TForm_NavegadorChrome& form) {
            QVERIFY2(!form.browserInitialized(), "the browser existed before the window ran");
            QCOMPARE(form.windowTitle(), TForm_NavegadorChrome::WaitingCaption);
            connect(&form, &QWidget::windowTitleChanged, &form, [&](const QString& text) {
                if (!form.browserInitialized())
                    early << text;
            });
            (void)waitLive([&] { return form.windowTitle() == caption; }, Timeout);
            QCOMPARE(form.windowTitle(), caption);
            QVERIFY(showsPage(form, start));

            QCOMPARE(Form_NavegadorChrome, &form);
            QCOMPARE(QApplication::activeModalWidget(), &form);
            QCOMPARE(form.frameGeometry().width(), 1000);
            const Qt::WindowFlags flags = form.windowFlags();
            QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
            QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
            auto* addressBar = form.findChild<QWidget*>(u"AddressPnl"_s);
            QVERIFY(addressBar);
            QVERIFY(!addressBar->isVisible());
            QVERIFY(form.browser()->isVisible());
            QCOMPARE(form.browser()->geometry(), form.rect());
        });
        QCOMPARE(early, QStringList());
    }

    // A link to a new window and a script opening one do nothing; an ordinary link navigates
    // in the window. The server logs every page asked for.
    void popupsDoNothingWhileLinksNavigate() {
        const QUrl links = m_pages.url(u"/links"_s);
        const int windows = QApplication::topLevelWidgets().size();
        const qsizetype before = m_pages.requested().size();
        whileOpen(QString(), links.toString(), [&](TForm_NavegadorChrome& form) {
            QVERIFY(showsPage(form, links));
            QWebEnginePage* page = form.browser()->page();
            QVERIFY(page->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
            const std::optional<QVariant> tried =
                evaluate(page, u"document.getElementById('blank').click();"
                               u"window.open('/janela-nova', 'janela');"
                               u"'tried'"_s);
            QCOMPARE(tried.value_or(QVariant()).toString(), u"tried"_s);

            QVERIFY(evaluate(page, u"document.getElementById('plain').click()"_s));
            QVERIFY(showsPage(form, m_pages.url(u"/mesma-janela"_s)));
            QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1);
            QCOMPARE(form.findChildren<QWebEngineView*>().size(), 1);
        });
        QStringList asked = m_pages.requested().mid(before);
        asked.removeAll(u"/favicon.ico"_s);
        QCOMPARE(asked, (QStringList{u"/links"_s, u"/mesma-janela"_s}));
    }

    // The page's context menu, opened with the right button, has only entries of our own, in
    // Portuguese: none of Qt WebEngine's own (English) labels, and the editing ones only in a
    // text box or on a selection.
    void contextMenuIsPortuguese_data() {
        QTest::addColumn<QString>("element"); // right-clicked
        QTest::addColumn<bool>("select");     // its text selected first
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("page") << u"titulo"_s << false << QStringList{NavegadorView::Recarregar};
        QTest::newRow("link") << u"link"_s << false << QStringList{NavegadorView::Recarregar};
        QTest::newRow("selection") << u"selecao"_s << true
                                   << QStringList{NavegadorView::Copiar, NavegadorView::Recarregar};
        QTest::newRow("text box") << u"campo"_s << false
                                  << QStringList{NavegadorView::Recortar, NavegadorView::Copiar,
                                                 NavegadorView::Colar,
                                                 NavegadorView::SelecionarTudo,
                                                 NavegadorView::Recarregar};
    }

    void contextMenuIsPortuguese() {
        QFETCH(QString, element);
        QFETCH(bool, select);
        QFETCH(QStringList, entries);
        const QUrl url = m_pages.url(u"/menu"_s);
        whileOpen(QString(), url.toString(), [&](TForm_NavegadorChrome& form) {
            QVERIFY(showsPage(form, url));
            QWebEnginePage* page = form.browser()->page();
            if (select)
                QVERIFY(evaluate(page, u"getSelection().selectAllChildren("
                                       u"document.getElementById('%1')); true"_s.arg(element)));
            const std::optional<QPoint> at = centreOf(page, element);
            QVERIFY(at);
            const QPoint centre = *at;
            QWidget* target = form.browser()->focusProxy();
            QVERIFY(target);
            QTest::mouseMove(target, centre);
            QTest::mouseClick(target, Qt::RightButton, {}, centre);
            QVERIFY(waitLive(
                [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                Timeout));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());

            QStringList english; // what Qt WebEngine's own menu would say
            for (int action = 0; action < QWebEnginePage::WebActionCount; ++action) {
                if (QAction* own = page->action(QWebEnginePage::WebAction(action)))
                    english << own->text().remove(u'&');
            }
            QStringList shown;
            for (const QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                const QString text = action->text().remove(u'&');
                QVERIFY2(!english.contains(text), qPrintable(text));
                shown << text;
            }
            QCOMPARE(shown, entries);
            menu->close();
        });
    }

    // The window's origin: scheme, host and port, a port left out being the scheme's own.
    void sameOrigin_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("same");
        const QString home = u"https://gw.example.com.br/base/conectar?token=x"_s;
        QTest::newRow("another path") << u"https://gw.example.com.br/outra"_s << home << true;
        QTest::newRow("host in capitals") << u"https://GW.Example.com.br:443/"_s << home << true;
        QTest::newRow("http default port")
            << u"http://127.0.0.1:80/a"_s << u"http://127.0.0.1/b"_s << true;
        QTest::newRow("another port") << u"https://gw.example.com.br:8443/"_s << home << false;
        QTest::newRow("plain http") << u"http://gw.example.com.br/"_s << home << false;
        QTest::newRow("another host") << u"https://example.com.br/"_s << home << false;
        QTest::newRow("a host ending alike")
            << u"https://evilgw.example.com.br/"_s << home << false;
        QTest::newRow("file") << u"file:///etc/hostname"_s << home << false;
        QTest::newRow("file home") << u"file:///tmp/a"_s << u"file:///tmp/b"_s << false;
        QTest::newRow("no home") << u"about:blank"_s << QString() << false;
    }

    void sameOrigin() {
        QFETCH(QString, url);
        QFETCH(QString, home);
        QFETCH(bool, same);
        QCOMPARE(NavegadorPage::sameOrigin(QUrl(url), QUrl(home)), same);
    }

    // The window keeps to the scheme, host and port it was opened on. Without the user's
    // click, a link elsewhere is refused, whether a script clicks it or moves the page
    // (Chromium reports both as a followed link); so are a redirect or a form that would
    // leave, and a download. (Chromium itself refuses a file: link on a web page.) Either way
    // the log says so without the path or query, the window stays on its page, nothing goes
    // to the user's own browser, and the other server is never asked.
    void navigationStaysOnTheGateway_data() {
        QTest::addColumn<QString>("action");   // run in the page
        QTest::addColumn<QString>("decision"); // in the log once the window has decided
        const QString click = u"document.getElementById('%1').click()"_s;
        const QString away = m_elsewhere.url(QString()).toString();
        QTest::newRow("script clicks a link elsewhere") << click.arg(u"fora"_s) << u"recusada"_s;
        QTest::newRow("script moves the page elsewhere")
            << u"location.href = '%1/script' + location.search"_s.arg(away) << u"recusada"_s;
        QTest::newRow("redirect elsewhere") << click.arg(u"redireciona"_s) << u"recusada"_s;
        QTest::newRow("form elsewhere")
            << u"document.getElementById('formulario').submit()"_s << u"recusada"_s;
        QTest::newRow("download") << click.arg(u"baixar"_s) << u"download recusado"_s;
    }

    void navigationStaysOnTheGateway() {
        QFETCH(QString, action);
        QFETCH(QString, decision);
        const QUrl exit = m_pages.url(u"/saida?token=SEGREDO"_s);
        ExternalBrowser browser;
        LogCapture log;
        whileOpen(QString(), exit.toString(), [&](TForm_NavegadorChrome& form) {
            QVERIFY(showsPage(form, exit));
            QVERIFY(evaluate(form.browser()->page(), action + u"; true"_s));
            QVERIFY(waitLive([&] { return log.lines().join(u'\n').contains(decision); }, Timeout));
            QVERIFY(showsPage(form, exit));
        });
        QCOMPARE(m_elsewhere.requested(), QStringList());
        QCOMPARE(browser.opened, QList<QUrl>());
        const QString logged = log.lines().join(u'\n');
        QVERIFY2(!logged.contains(u"SEGREDO"_s) && !logged.contains(u"/alvo"_s),
                 qPrintable(logged));
        QCOMPARE(QDir(m_downloads.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // A link elsewhere that the user clicks opens in the user's own browser, once; a script's
    // click right after the user clicked beside the link (on the page's text) is refused.
    void aLinkTheUserClicksOpensInTheirBrowser() {
        const QUrl exit = m_pages.url(u"/saida"_s);
        const QUrl target = m_elsewhere.url(u"/alvo?token=SEGREDO"_s);
        ExternalBrowser browser;
        LogCapture log;
        whileOpen(QString(), exit.toString(), [&](TForm_NavegadorChrome& form) {
            QVERIFY(showsPage(form, exit));
            QWebEnginePage* page = form.browser()->page();
            QWidget* input = form.browser()->focusProxy();
            QVERIFY(input);

            const std::optional<QPoint> beside = centreOf(page, u"texto"_s);
            QVERIFY(beside);
            QTest::mouseMove(input, *beside);
            QTest::mouseClick(input, Qt::LeftButton, {}, *beside);
            QVERIFY(evaluate(page, u"document.getElementById('fora').click(); true"_s));
            QVERIFY(
                waitLive([&] { return log.lines().join(u'\n').contains(u"recusada"_s); }, Timeout));
            QCOMPARE(browser.opened, QList<QUrl>());

            const std::optional<QPoint> link = centreOf(page, u"fora"_s);
            QVERIFY(link);
            QTest::mouseMove(input, *link);
            QVERIFY(waitLive(
                [&] {
                    return evaluate(page, u"document.querySelector('#fora:hover') !== null"_s)
                        .value_or(false)
                        .toBool();
                },
                Timeout));
            QTest::mouseClick(input, Qt::LeftButton, {}, *link);
            (void)waitLive([&] { return !browser.opened.isEmpty(); }, Timeout);
            QCOMPARE(browser.opened, QList<QUrl>{target});
            QVERIFY(showsPage(form, exit));
        });
        QCOMPARE(browser.opened, QList<QUrl>{target});
        QCOMPARE(m_elsewhere.requested(), QStringList());
        QVERIFY(log.lines().join(u'\n').contains(u"aberto no navegador do sistema"_s));
    }

    // A hostile page keeps the token (its address's query) in local storage, IndexedDB and a
    // cookie, then tries to leave with it by script, with no user action: nothing goes to the
    // user's own browser or the other server, and once the window is closed nothing of the
    // page is on disk under the profile's folders.
    void aHostilePageLeavesNothingBehind() {
        const QString away = m_elsewhere.url(QString()).toString();
        m_pages.add(u"/hostil"_s,
                    u"<a id=\"fora\" href=\"%1/alvo\">fora</a><script>"
                    u"localStorage.setItem('guardado', location.search);"
                    u"document.cookie = 'guardado=' + encodeURIComponent(location.search) + "
                    u"'; max-age=86400';"
                    u"const open = indexedDB.open('guarda', 1);"
                    u"open.onupgradeneeded = () => open.result.createObjectStore('t');"
                    u"open.onsuccess = () => {"
                    u"  const tx = open.result.transaction('t', 'readwrite');"
                    u"  tx.objectStore('t').put(location.search, 'token');"
                    u"  tx.oncomplete = () => {"
                    u"    document.title = 'guardado';"
                    u"    const a = document.getElementById('fora');"
                    u"    a.href = '%1/clique' + location.search; a.click();"
                    u"    setTimeout(() => { location.href = '%1/fuga' + location.search; }, 50);"
                    u"  };"
                    u"};</script>"_s.arg(away));
        const QUrl hostile = m_pages.url(u"/hostil?token=SEGREDO"_s);
        const QHash<QString, QDateTime> before = profileEntries();
        ExternalBrowser browser;
        LogCapture log;
        whileOpen(QString(), hostile.toString(), [&](TForm_NavegadorChrome& form) {
            QVERIFY(becomes(form, u"document.title === 'guardado'"_s));
            QVERIFY(waitLive([&] { return log.lines().join(u'\n').count(u"recusada"_s) >= 2; },
                             Timeout));
            QVERIFY(becomes(form, u"document.cookie.includes('guardado') && "
                                  u"localStorage.getItem('guardado') !== null"_s));
            QVERIFY(showsPage(form, hostile));
        });
        QCOMPARE(browser.opened, QList<QUrl>());
        QCOMPARE(m_elsewhere.requested(), QStringList());

        // What the page could have left: the stores by name, or any file with the token. Only
        // what this run made or changed counts (the folders live on between test runs).
        QStringList kept;
        const QHash<QString, QDateTime> after = profileEntries();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (before.value(it.key()) == it.value())
                continue;
            const QFileInfo entry(it.key());
            const QString name = entry.fileName();
            if (name == u"Local Storage"_s || name == u"IndexedDB"_s ||
                name.startsWith(u"Cookies"_s) || name == u"Session Storage"_s)
                kept << entry.filePath();
            QFile file(entry.filePath());
            if (entry.isFile() && file.open(QIODevice::ReadOnly) &&
                file.readAll().contains("SEGREDO"))
                kept << entry.filePath();
        }
        QCOMPARE(kept, QStringList());
    }

    // The first close request hides the window and starts closing the browser; a second one
    // changes nothing; AcessarURL returns once the page's render process has ended. reject()
    // takes the same road; Escape, without a cancel button, is left to the page.
    void closeHandshake_data() {
        QTest::addColumn<bool>("reject");
        QTest::newRow("close") << false;
        QTest::newRow("reject") << true;
    }

    void closeHandshake() {
        QFETCH(bool, reject);
        const QUrl start = m_pages.url(u"/inicio"_s);
        qint64 renderer = 0;
        QPointer<QWebEnginePage> page;
        whileOpen(QString(), start.toString(), [&](TForm_NavegadorChrome& form) {
            QVERIFY(showsPage(form, start));
            page = form.browser()->page();
            renderer = page->renderProcessPid();
            QVERIFY(browserplatform::processIsRunning(renderer));

            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(form.isVisible());
            QVERIFY(!form.closing());

            if (reject)
                form.reject();
            else
                QVERIFY(!form.close());
            QVERIFY(form.isHidden());
            QVERIFY(form.closing());
            QVERIFY(!form.canClose());
            QVERIFY(!form.browser());

            QVERIFY(!form.close());
            QVERIFY(form.isHidden());
            QVERIFY(form.closing());
            QVERIFY(!form.canClose());
        });
        QVERIFY(renderer != 0);
        QVERIFY(page.isNull());
        QVERIFY(!browserplatform::processIsRunning(renderer));
    }

    // A close requested while the browser is still being created ends the window all the
    // same, without its caption ever changing.
    void closeBeforeTheBrowserExists() {
        QStringList captions;
        whileOpen(u"Conectar..."_s, m_pages.url(u"/inicio"_s).toString(),
                  [&](TForm_NavegadorChrome& form) {
                      QVERIFY2(!form.browserInitialized(),
                               "the browser existed before the window ran");
                      connect(&form, &QWidget::windowTitleChanged, &form,
                              [&](const QString& text) { captions << text; });
                      QVERIFY(!form.close());
                      QVERIFY(form.isHidden());
                      QVERIFY(form.closing());
                  });
        QCOMPARE(captions, QStringList());
    }

    // The gateway simulator's connect page: its "Conectar" button, pressed in the window,
    // connects the company's number, and the connection check says so afterwards. The page's
    // address carries the token, which no log line may show, the page's console included, and
    // which the profile's visited addresses do not keep.
    void connectPageConnectsTheNumber() {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto protector = makeSodiumProtector(dir.filePath(u"keys"_s));
        ErpIni ini(dir.filePath(u"ERP.INI"_s), *protector);
        ini.write(inikey::GatewayUrl, sim.url());
        ini.writePassword(inikey::GatewayToken, SimProcess::Token);
        GatewayClient client(ini);
        QVERIFY(!client.verificaConectado(Cnpj));

        LogCapture log;
        whileOpen(u"Conectar..."_s, client.connectPageUrl(Cnpj), [&](TForm_NavegadorChrome& form) {
            (void)waitLive([&] { return form.windowTitle() == u"Conectar..."_s; }, Timeout);
            QCOMPARE(form.windowTitle(), u"Conectar..."_s);
            QVERIFY(becomes(form, u"document.readyState === 'complete' && "
                                  u"document.getElementById('conectar') !== null"_s));
            QWebEnginePage* page = form.browser()->page();
            QVERIFY(evaluate(page, u"console.error('endereço: ' + location.href);"
                                   u"console.warn(location.href); true"_s));
            QVERIFY(evaluate(page, u"document.getElementById('conectar').click()"_s));
            QVERIFY(becomes(form, u"document.readyState === 'complete' && "
                                  u"document.getElementById('situacao').textContent === "
                                  u"'Número conectado!'"_s));
            // Chromium keeps page icons on disk beside the address of their page: the page's
            // icon is never loaded.
            QCOMPARE(page->icon().isNull(), true);
            QCOMPARE(page->iconUrl(), QUrl());
        });
        QVERIFY(client.verificaConectado(Cnpj));
        QVERIFY(!log.lines().join(u'\n').contains(SimProcess::Token));
        // Chromium's visited addresses, kept on disk, forget the page once the window is gone.
        QVERIFY(
            !BrowserRuntime::Profile()->visitedLinksContainsUrl(QUrl(client.connectPageUrl(Cnpj))));
    }

    // The connect page behind a TLS proxy whose certificate a company authority signed: with
    // that authority as GATEWAY_CA the page loads and works. With a certificate of another
    // authority it does not: the window shows a page of ours that says what to check, and
    // neither it nor the window's address shows the token.
    void connectPageWithTheCompanyAuthority_data() {
        QTest::addColumn<bool>("sameAuthority");
        QTest::newRow("the company's authority") << true;
        QTest::newRow("another authority") << false;
    }

    void connectPageWithTheCompanyAuthority() {
        QFETCH(bool, sameAuthority);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CompanyTlsGateway gateway(sameAuthority);
        const QString failed = gateway.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto protector = makeSodiumProtector(dir.filePath(u"keys"_s));
        ErpIni ini(dir.filePath(u"ERP.INI"_s), *protector);
        ini.write(inikey::GatewayUrl, gateway.url());
        ini.writePassword(inikey::GatewayToken, SimProcess::Token);
        ini.write(inikey::GatewayCa, gateway.companyCa());
        GatewayClient client(ini);

        LogCapture log;
        whileOpen(
            u"Conectar..."_s, client.connectPageUrl(Cnpj),
            [&](TForm_NavegadorChrome& form) {
                if (sameAuthority) {
                    QVERIFY(becomes(form, u"document.readyState === 'complete' && "
                                          u"document.getElementById('conectar') !== null"_s));
                    return;
                }
                QVERIFY(becomes(form, u"document.readyState === 'complete' && "
                                      u"document.getElementById('erro-certificado') !== null"_s));
                QWebEnginePage* page = form.browser()->page();
                const std::optional<QVariant> html =
                    evaluate(page, u"document.documentElement.outerHTML"_s);
                QVERIFY(html);
                QVERIFY2(html->toString().contains(u"GATEWAY_CA"_s), qPrintable(html->toString()));
                QVERIFY(!html->toString().contains(SimProcess::Token));
                QVERIFY(!form.browser()->url().toString().contains(SimProcess::Token));
                QVERIFY(!page->title().contains(SimProcess::Token));
            },
            client.companyAuthorities());
        QVERIFY(!log.lines().join(u'\n').contains(SimProcess::Token));
        // Only the simulator's connect page was asked for, and only when it was trusted.
        QCOMPARE(gateway.sim().requests().isEmpty(), !sameAuthority);
    }
};

KESTROVA_BROWSER_TEST_MAIN(TstNavegador, [] {})
#include "tst_navegador.moc"
