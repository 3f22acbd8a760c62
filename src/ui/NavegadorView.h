#pragma once

#include <QWebEngineView>

class QMenu;

// The browser window's view. Its context menu offers only what the gateway's connect page
// needs, in Portuguese: Qt WebEngine's own menu is English (Debian ships no Portuguese
// catalogue for it) and offers what the window must not do, such as opening the page's source
// or copying a link's address, which carries the gateway token.
class NavegadorView final : public QWebEngineView {
    Q_OBJECT
public:
    // The labels of the menu, in the order it shows them.
    static inline const QString CutLabel = QStringLiteral("Recortar");
    static inline const QString CopyLabel = QStringLiteral("Copiar");
    static inline const QString PasteLabel = QStringLiteral("Colar");
    static inline const QString SelectAllLabel = QStringLiteral("Selecionar tudo");
    static inline const QString ReloadLabel = QStringLiteral("Recarregar");

    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The page's input goes to a child widget that Qt WebEngine makes (the focus proxy): the
    // view watches it, to tell its page of the user's clicks and keys.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu for the last context-menu request of the page: the editing entries where the
    // click landed in a text box or on a selection, and Recarregar.
    [[nodiscard]] QMenu* createContextMenu();
};
