#pragma once

#include <QObject>
#include <QSet>
#include <atomic>

class QWidget;

// Counts the modal windows shown on the window thread (message boxes, the settings window, the
// question about doubts), so that the dispatch on its own thread can hold before its next
// contact while one is open, just as a run inside the window's event loop would wait for the
// modal window to close. Watches the whole application while it lives. The count drops only
// after the event that hid the window has been handled, so that what the handler does after
// the box closed (a log line) comes before whatever the dispatch does next.
class ModalWatch final : public QObject {
    Q_OBJECT
public:
    explicit ModalWatch(QObject* parent = nullptr);
    ~ModalWatch() override;

    // True while a modal window is open; safe to ask from any thread.
    [[nodiscard]] bool anyShown() const { return m_count.load() > 0; }

signals:
    // The count has changed (on the window thread): whoever waits for it looks again.
    void countChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void gone(QObject* window);
    // The count from the windows known to be shown, after the event loop has come round.
    void recountLater();

    QSet<QObject*> m_shown;
    std::atomic<int> m_count{0};
};
