/*
 * Gives the browser view a short context menu of its own and tells the page which input really
 * came from the user. Input reaches child widgets rather than the view itself, so event() puts a
 * filter on each child widget as it is added. eventFilter then notes left clicks and Enter on the
 * page and passes the event on.
 */
#include "NavegadorView.h"

#include "NavegadorPage.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWebEngineContextMenuRequest>

QMenu* NavegadorView::createContextMenu() {
    auto* menu = new QMenu(this);
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    // Without a request there are no flags, no editable field and no selection, so the menu holds
    // only the reload entry.
    const auto flags = request ? request->editFlags() : QWebEngineContextMenuRequest::EditFlags();
    const bool editable = request && request->isContentEditable();
    const bool selected = request && !request->selectedText().isEmpty();

    const auto add = [this, menu](const QString& label, QWebEnginePage::WebAction action,
                                  bool enabled) {
        // The action is captured by value, since the entry is triggered long after this lambda has
        // returned.
        QAction* item = menu->addAction(label, this, [this, action] { triggerPageAction(action); });
        item->setEnabled(enabled);
    };
    // An editable field takes precedence over a selection and lists all four editing entries,
    // greyed out when not possible. Selected text elsewhere gets just the copy entry.
    if (editable) {
        add(CutLabel, QWebEnginePage::Cut, flags.testFlag(QWebEngineContextMenuRequest::CanCut));
        add(CopyLabel, QWebEnginePage::Copy, flags.testFlag(QWebEngineContextMenuRequest::CanCopy));
        add(PasteLabel, QWebEnginePage::Paste,
            flags.testFlag(QWebEngineContextMenuRequest::CanPaste));
        add(SelectAllLabel, QWebEnginePage::SelectAll,
            flags.testFlag(QWebEngineContextMenuRequest::CanSelectAll));
        menu->addSeparator();
    } else if (selected) {
        add(CopyLabel, QWebEnginePage::Copy, flags.testFlag(QWebEngineContextMenuRequest::CanCopy));
        menu->addSeparator();
    }
    add(ReloadLabel, QWebEnginePage::Reload, true);
    return menu;
}

void NavegadorView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    // popup() returns while the menu is still open, so the menu has to delete itself on closing;
    // otherwise one would pile up under the view for each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool NavegadorView::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // The child may still be under construction at this point, so its exact class cannot be
        // relied on yet.
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool NavegadorView::eventFilter(QObject* watched, QEvent* event) {
    // Only input from the window system: a page script cannot make such an event.
    if (event->spontaneous()) {
        // Null when the view holds another kind of page, and then nothing is noted.
        auto* navegador = qobject_cast<NavegadorPage*>(page());
        if (navegador && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            navegador->noteUserClick();
        if (navegador && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                navegador->noteUserKey();
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}
