// Test support: answers the real modal windows a GUI test opens.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <vector>

// Answers the modal windows a GUI test's code path opens, for tests that must see the real
// window (the boxes' own look, the file dialog, the settings and browser windows run
// modally). A test that only needs the program's boxes answered uses NextAnswers
// (ui/Dialogs.h), which shows none.
// While alive it looks every few milliseconds for the active modal widget:
//  - a QMessageBox: its text is recorded and its OK button pressed (in a box with a choice,
//    its Escape button);
//  - any other modal window: handed to the next handler queued with onDialog(), which does
//    what a user would (fill boxes, click, close).
// No modal window may outlive its deadline (from the moment it was seen): one still open then
// is closed (done(0)) and the test fails, so a lost answer costs seconds, not the ctest
// time-out. A window without a handler has the default deadline; a handler that throws or
// fails a check has its window closed at once.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    using DialogHandler = std::function<void(QWidget*)>;
    static constexpr std::chrono::milliseconds DefaultDeadline{5000};

    explicit ModalAnswerer(QObject* parent = nullptr);

    // The texts of the message boxes answered so far, in order.
    const QStringList& texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

    // The next non-message-box modal window goes to `handler` (handlers run in order); it must
    // be closed within `deadline` of being handed over.
    void onDialog(DialogHandler handler, std::chrono::milliseconds deadline = DefaultDeadline) {
        m_handlers.push_back({std::move(handler), deadline});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending {
        DialogHandler handler;
        std::chrono::milliseconds deadline;
    };
    struct Watched {
        QPointer<QWidget> window;
        QDeadlineTimer deadline;
        std::chrono::milliseconds allowed;
    };

    void poll();
    void closeOverdue();
    void answerBox(QWidget* box);
    void handOver(QWidget* window);
    void watch(QWidget* window, std::chrono::milliseconds deadline);
    bool watching(const QWidget* window) const;
    void fail(QWidget* window, const QString& what);

    QTimer m_timer;
    QStringList m_texts;
    std::vector<Pending> m_handlers;
    std::vector<Watched> m_watched;
};
