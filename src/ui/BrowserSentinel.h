#pragma once

#include <QObject>
#include <QTimer>

// Watches the render process of a browser that is closing and reports once it has ended, so
// that the window waits until the browser is really gone. It checks every CheckInterval and
// gives up waiting after MaxChecks checks (a render process that another page still uses
// does not end).
class BrowserSentinel final : public QObject {
    Q_OBJECT
public:
    static constexpr int CheckInterval = 25; // ms
    static constexpr int MaxChecks = 200;

    explicit BrowserSentinel(QObject* parent);

    // Starts watching the process `pid` (0: none, reported at the first check). A call while
    // it watches has no effect.
    void Start(qint64 pid);

signals:
    // The process has ended, or the checks have run out. Delivered from the event loop,
    // never from inside Start.
    void Close();

private:
    void check();

    QTimer m_timer;
    qint64 m_pid = 0;
    int m_checks = 0;
};
