/*
 * Builds a fresh context menu for each right-click from what the page reports about the clicked
 * spot, and lets the chosen entry trigger the matching page action.
 */
#include "NavegadorView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEngineContextMenuRequest>

QMenu* NavegadorView::createContextMenu() {
    auto* menu = new QMenu(this);
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    // Without a request there are no flags and both conditions below are false, which leaves only
    // Recarregar.
    const auto flags = request ? request->editFlags() : QWebEngineContextMenuRequest::EditFlags();
    const bool editable = request && request->isContentEditable();
    const bool selected = request && !request->selectedText().isEmpty();

    const auto add = [this, menu](const QString& label, QWebEnginePage::WebAction action,
                                  bool enabled) {
        QAction* item = menu->addAction(label, this, [this, action] { triggerPageAction(action); });
        item->setEnabled(enabled);
    };
    // Tested before the selection, so selected text inside a text box gets all four editing
    // entries and not just Copiar.
    if (editable) {
        add(Recortar, QWebEnginePage::Cut, flags.testFlag(QWebEngineContextMenuRequest::CanCut));
        add(Copiar, QWebEnginePage::Copy, flags.testFlag(QWebEngineContextMenuRequest::CanCopy));
        add(Colar, QWebEnginePage::Paste, flags.testFlag(QWebEngineContextMenuRequest::CanPaste));
        add(SelecionarTudo, QWebEnginePage::SelectAll,
            flags.testFlag(QWebEngineContextMenuRequest::CanSelectAll));
        menu->addSeparator();
    } else if (selected) {
        add(Copiar, QWebEnginePage::Copy, flags.testFlag(QWebEngineContextMenuRequest::CanCopy));
        menu->addSeparator();
    }
    add(Recarregar, QWebEnginePage::Reload, true);
    return menu;
}

void NavegadorView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    // popup returns while the menu is still open, so the menu has to free itself on closing;
    // otherwise each right-click would leave one more child on the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
