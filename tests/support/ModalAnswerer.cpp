// Test support: answers the real modal windows a GUI test opens.

#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <exception>

namespace {

// The window as a failure message names it: class, object name and title.
QString describe(const QWidget* window) {
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName(),
             window->windowTitle());
}

// Closes `window` the way a modal window's own cancel does: its exec() returns 0.
void shut(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->done(0);
    else if (!window->close())
        window->hide();
}

} // namespace

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

void ModalAnswerer::poll() {
    closeOverdue();
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (qobject_cast<QMessageBox*>(modal))
        answerBox(modal);
    else if (!watching(modal))
        handOver(modal);
}

// A window still open past its deadline, or after a check of the test failed, is closed.
void ModalAnswerer::closeOverdue() {
    std::vector<Watched> overdue;
    const auto gone = [](const Watched& w) { return !w.window || !w.window->isVisible(); };
    m_watched.erase(std::remove_if(m_watched.begin(), m_watched.end(), gone), m_watched.end());
    for (const Watched& w : m_watched) {
        if (QTest::currentTestFailed() || w.deadline.hasExpired())
            overdue.push_back(w);
    }
    for (const Watched& w : overdue) {
        if (!w.window || !w.window->isVisible())
            continue;
        if (QTest::currentTestFailed())
            shut(w.window);
        else
            fail(w.window, QStringLiteral("still open %1 ms after it showed; closed it")
                               .arg(w.allowed.count()));
    }
}

void ModalAnswerer::answerBox(QWidget* widget) {
    auto* box = static_cast<QMessageBox*>(widget);
    // OK; in a box that asks, the answer Escape gives (the one that changes nothing).
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (!ok)
        ok = box->escapeButton();
    if (!ok && !box->buttons().isEmpty())
        ok = box->buttons().constFirst();
    m_texts << box->text();
    if (ok)
        ok->click();
    else
        box->done(0);
    if (box->isVisible())
        fail(box, QStringLiteral("its button did not close it; closed it"));
}

void ModalAnswerer::handOver(QWidget* window) {
    if (m_handlers.empty()) {
        watch(window, DefaultDeadline);
        return;
    }
    Pending next = std::move(m_handlers.front());
    m_handlers.erase(m_handlers.begin());
    watch(window, next.deadline);
    QPointer<QWidget> guard(window);
    QString thrown;
    try {
        next.handler(window);
    } catch (const std::exception& e) {
        thrown = QStringLiteral("its handler threw: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        thrown = QStringLiteral("its handler threw");
    }
    if (!thrown.isEmpty())
        fail(guard, thrown);
    else if (guard && guard->isVisible() && QTest::currentTestFailed())
        shut(guard);
}

void ModalAnswerer::watch(QWidget* window, std::chrono::milliseconds deadline) {
    m_watched.push_back({window, QDeadlineTimer(deadline), deadline});
    window->installEventFilter(this);
}

// A watched window that hides is done with, even when it shows again (a dialog run once more)
// before the next look: shown again, it counts as a new window.
bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        const auto it = std::find_if(m_watched.begin(), m_watched.end(),
                                     [watched](const Watched& w) { return w.window == watched; });
        if (it != m_watched.end()) {
            m_watched.erase(it);
            watched->removeEventFilter(this);
        }
    }
    return false;
}

bool ModalAnswerer::watching(const QWidget* window) const {
    for (const Watched& w : m_watched) {
        if (w.window == window)
            return true;
    }
    return false;
}

// Fails the running test, naming `window` and what went wrong, and closes the window so that
// the code under test and the test go on. A window already gone is only named as such.
void ModalAnswerer::fail(QWidget* window, const QString& what) {
    const QString message = QStringLiteral("ModalAnswerer: modal window %1: %2")
                                .arg(window ? describe(window) : QStringLiteral("(gone)"), what);
    if (window && window->isVisible())
        shut(window);
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}
