/*
 * Counts the modal windows now shown in the whole program, through an event filter on the
 * application object. A show raises the count at once, while a hide or a destruction lowers it
 * only in a later turn of the event loop.
 */
#include "ModalWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

ModalWatch::ModalWatch(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

ModalWatch::~ModalWatch() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool ModalWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow())
        return false;
    if (type == QEvent::Show && widget->windowModality() != Qt::NonModal) {
        // A repeated show of the same window must neither count twice nor connect twice.
        if (!m_shown.contains(widget)) {
            m_shown.insert(widget);
            connect(widget, &QObject::destroyed, this, &ModalWatch::gone);
            // Counted at once: the dispatch must not go on past this point.
            m_count = int(m_shown.size());
            emit countChanged();
        }
    } else if (type == QEvent::Hide && m_shown.contains(widget)) {
        disconnect(widget, &QObject::destroyed, this, &ModalWatch::gone);
        m_shown.remove(widget);
        recountLater();
    }
    return false;
}

void ModalWatch::gone(QObject* window) {
    // The widget part is already destroyed here, so the pointer serves only as a key.
    if (m_shown.remove(window))
        recountLater();
}

void ModalWatch::recountLater() {
    // The size is read when the queued call runs: if one dialog hides and another shows before
    // that, the count stays 1 and never drops to 0.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_count = int(m_shown.size());
            emit countChanged();
        },
        Qt::QueuedConnection);
}
