#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers the modal windows a GUI test's code path opens, so the real boxes are exercised.
// While alive it looks every few milliseconds for the active modal widget:
//  - a QMessageBox: its text is recorded and its OK (or only) button pressed;
//  - any other modal window: handed to the next handler queued with onDialog(), which does
//    what a user would (fill boxes, click, close). Without a handler it is left alone.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    using DialogHandler = std::function<void(QWidget*)>;

    explicit ModalAnswerer(QObject* parent = nullptr);

    // The texts of the message boxes answered so far, in order.
    const QStringList& texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

    // The next non-message-box modal window goes to `handler` (handlers run in order).
    void onDialog(DialogHandler handler) { m_handlers.push_back(std::move(handler)); }

private:
    void poll();

    QTimer m_timer;
    QStringList m_texts;
    std::vector<DialogHandler> m_handlers;
    QPointer<QWidget> m_handled;
};
