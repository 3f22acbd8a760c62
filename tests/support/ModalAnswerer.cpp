#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (!ok && !box->buttons().isEmpty())
            ok = box->buttons().constFirst();
        m_texts << box->text();
        if (ok)
            ok->click();
        else
            box->done(0);
        return;
    }
    if (modal == m_handled || m_handlers.empty())
        return;
    m_handled = modal;
    DialogHandler handler = std::move(m_handlers.front());
    m_handlers.erase(m_handlers.begin());
    handler(modal);
}
