#include "OwnThread.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Qt hands a job to the other thread, and its end back, through its posted-event queue and
// semaphores, whose locks ThreadSanitizer cannot see (Qt is not built with it). The handoffs
// are told to it here, on `token`: what one side wrote before handing over, the other reads
// after taking over. Nothing in other builds.
void handOver([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#endif
}
void takeOver([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#endif
}

// Runs `f` and keeps what it throws, for another thread to rethrow.
void capture(const std::function<void()>& f, std::exception_ptr& failure) {
    try {
        f();
    } catch (...) {
        failure = std::current_exception();
    }
}

} // namespace

OwnThread::OwnThread(const QString& name)
    : m_thread(std::make_unique<QThread>()), m_worker(std::make_unique<QObject>()) {
    m_thread->setObjectName(name);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

OwnThread::~OwnThread() {
    m_thread->quit();
    m_thread->wait();
}

bool OwnThread::isCurrent() const {
    return QThread::currentThread() == m_thread.get();
}

// One job handed by run(): whether it is done, what it threw, and the caller's loop to end.
struct OwnThread::Call {
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr failure;
    QEventLoop* loop = nullptr; // the waiting caller's; cleared before it goes
};

void OwnThread::run(const std::function<void()>& job, CallWait* wait) {
    if (isCurrent()) {
        job();
        return;
    }
    QEventLoop loop;
    const auto call = std::make_shared<Call>();
    call->loop = &loop;
    handOver(call.get());
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, &job, call] {
            takeOver(call.get());
            m_caller = call->loop;
            std::exception_ptr failure;
            capture(job, failure);
            m_caller = nullptr;
            const std::lock_guard lock(call->mutex);
            call->failure = failure;
            call->done = true;
            if (call->loop)
                QMetaObject::invokeMethod(call->loop, &QEventLoop::quit, Qt::QueuedConnection);
            call->doneChanged.notify_all();
        },
        Qt::QueuedConnection);
    if (wait)
        wait->callStarted();
    {
        const auto ended = qScopeGuard([wait] {
            if (wait)
                wait->callEnded();
        });
        for (;;) {
            const int code = loop.exec();
            std::unique_lock lock(call->mutex);
            if (call->done)
                break;
            // The application is quitting: that ends every event loop of the thread and lets
            // none start, so the rest of the job is waited for without one.
            if (code == -1) {
                call->doneChanged.wait(lock, [&call] { return call->done; });
                break;
            }
        }
        const std::lock_guard lock(call->mutex);
        call->loop = nullptr;
    }
    if (call->failure)
        std::rethrow_exception(call->failure);
}

void OwnThread::runBlocking(const std::function<void()>& job) {
    if (isCurrent()) {
        job();
        return;
    }
    std::exception_ptr failure;
    handOver(&failure);
    QMetaObject::invokeMethod(
        m_worker.get(),
        [&job, &failure] {
            takeOver(&failure);
            capture(job, failure);
            handOver(&failure);
        },
        Qt::BlockingQueuedConnection);
    takeOver(&failure);
    if (failure)
        std::rethrow_exception(failure);
}

void OwnThread::onCaller(const std::function<void()>& f) {
    if (!isCurrent() || !m_caller) {
        f();
        return;
    }
    std::exception_ptr failure;
    handOver(&failure);
    QMetaObject::invokeMethod(
        m_caller,
        [&f, &failure] {
            takeOver(&failure);
            capture(f, failure);
            handOver(&failure);
        },
        Qt::BlockingQueuedConnection);
    takeOver(&failure);
    if (failure)
        std::rethrow_exception(failure);
}
