#pragma once

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QThread;

// What the calling thread does while a job it handed to an OwnThread runs: a window shows that
// it is busy. Both are called on the calling thread; calls may nest (a timer's job handed while
// another waits).
class CallWait {
public:
    virtual ~CallWait() = default;
    virtual void callStarted() = 0;
    virtual void callEnded() = 0;
};

// A thread of its own that runs jobs one at a time, in the order they come, while each caller
// waits in a local event loop: the caller goes on painting and handling input. Jobs handed
// meanwhile (by a timer, say) queue behind the running one, so whatever the jobs share is used
// by one at a time.
class OwnThread {
public:
    explicit OwnThread(const QString& name);
    // Ends the thread once its running job is done.
    ~OwnThread();
    OwnThread(const OwnThread&) = delete;
    OwnThread& operator=(const OwnThread&) = delete;

    // Runs `job` on the thread and returns once it is done, throwing what it threw. `wait`
    // (optional) is told when the wait begins and ends. On the thread itself, `job` runs at
    // once.
    void run(const std::function<void()>& job, CallWait* wait = nullptr);
    // As run(), with the caller blocked instead of handling events: for setting up and tearing
    // down what lives on the thread.
    void runBlocking(const std::function<void()>& job);

    // From inside a job: runs `f` on the thread that handed the job (which waits for it in its
    // local loop) and returns once it is done, throwing what it threw. `f` must not hand jobs
    // of its own: they would wait behind the one waiting for `f`. Anywhere else, and in a job
    // given to runBlocking(), `f` runs at once.
    void onCaller(const std::function<void()>& f);

    [[nodiscard]] bool isCurrent() const;

private:
    struct Call;

    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker; // lives on the thread: jobs are its queued calls
    QObject* m_caller = nullptr;       // the running job's caller's loop; used on the thread only
};
