#include "OwnThread.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>
#include <exception>

namespace {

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

void OwnThread::run(const std::function<void()>& job, CallWait* wait) {
    if (isCurrent()) {
        job();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    // The loop outlives the job: it ends only on the quit the job posts as its last step.
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, &job, &failure, &loop] {
            m_caller = &loop;
            capture(job, failure);
            m_caller = nullptr;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    if (wait)
        wait->callStarted();
    {
        const auto ended = qScopeGuard([wait] {
            if (wait)
                wait->callEnded();
        });
        loop.exec();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void OwnThread::runBlocking(const std::function<void()>& job) {
    if (isCurrent()) {
        job();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_worker.get(), [&job, &failure] { capture(job, failure); }, Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void OwnThread::onCaller(const std::function<void()>& f) {
    if (!isCurrent() || !m_caller) {
        f();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_caller, [&f, &failure] { capture(f, failure); }, Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}
