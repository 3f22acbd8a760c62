/*
 * Ties the waits of database connections and off-thread jobs to the application's windows through
 * one shared wait object. The first call to start records the top-level windows, filters the
 * application's events and starts the grace timer; nested calls only raise the depth, and the last
 * end undoes it all. Acting objects keep a stack of controls, which is read when the timer fires,
 * not when the call starts.
 */
#include "WindowCalls.h"

#include "common/OwnThread.h"
#include "storage/DbConnection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace windowcalls {

namespace {

// How long a call may wait before the window shows that it is busy: a quick answer shows
// nothing.
constexpr int GraceMs = 100;

std::vector<QPointer<QWidget>> acting; // the controls acted through, innermost last

class WindowCallWait final : public QObject, public CallWait {
public:
    WindowCallWait() : QObject(qApp) {
        m_grace.setSingleShot(true);
        m_grace.setInterval(GraceMs);
        connect(&m_grace, &QTimer::timeout, this, [this] { showBusy(); });
    }

    [[nodiscard]] bool waiting() const { return m_depth > 0; }

    void callStarted() override {
        if (m_depth++ > 0)
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            m_windows.emplace_back(window);
        qApp->installEventFilter(this);
        m_grace.start();
    }

    void callEnded() override {
        if (--m_depth > 0)
            return;
        m_grace.stop();
        qApp->removeEventFilter(this);
        m_windows.clear();
        // A call that ended within the grace changed neither cursor nor control, so each is
        // restored only where showBusy() touched it.
        if (m_busyCursor)
            QApplication::restoreOverrideCursor();
        m_busyCursor = false;
        if (m_disabled)
            m_disabled->setEnabled(true);
        m_disabled = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close)
            return false;
        for (const QPointer<QWidget>& window : m_windows) {
            if (window == watched) {
                // Returning true keeps the event from the window; ignoring it makes the close
                // count as refused.
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    void showBusy() {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_busyCursor = true;
        // A control already disabled is not recorded, so callEnded() does not enable what
        // something else turned off.
        if (!acting.empty() && acting.back() && acting.back()->isEnabled()) {
            m_disabled = acting.back();
            m_disabled->setEnabled(false);
        }
    }

    int m_depth = 0;
    QTimer m_grace;
    bool m_busyCursor = false;
    QPointer<QWidget> m_disabled;
    std::vector<QPointer<QWidget>> m_windows;
};

WindowCallWait& instance() {
    // The application deletes the object as its child; the pointer then turns null and the next
    // use makes a new one.
    static QPointer<WindowCallWait> wait;
    if (!wait)
        wait = new WindowCallWait;
    return *wait;
}

} // namespace

bool waiting() {
    return instance().waiting();
}

void runBeside(DbConnection& connection) {
    connection.useOwnThread();
    connection.setCallWait(&instance());
}

void runOffThread(const std::function<void()>& job) {
    OwnThread thread(QStringLiteral("kestrova-call"));
    thread.run(job, &instance());
}

Acting::Acting(QWidget* control) {
    acting.emplace_back(control);
}

Acting::~Acting() {
    acting.pop_back();
}

} // namespace windowcalls
