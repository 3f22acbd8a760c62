// Test support: tasks run in order on a thread of their own.
#pragma once

#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

// Runs tasks one at a time, in order, on a thread of its own (a QThread: the gateway client's
// socket notifiers need one), as the dispatch's worker does:
// what a task makes there (a database connection, a data module) is used there only. Each
// task's result, or its exception, comes back through the future post() gives. The thread
// ends once the tasks posted before the object goes have run.
class TaskThread {
public:
    TaskThread() : m_thread(QThread::create([this] { loop(); })) { m_thread->start(); }
    ~TaskThread() {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_ending = true;
        }
        m_wake.notify_one();
        m_thread->wait();
    }
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    template <typename Task> auto post(Task task) -> std::future<decltype(task())> {
        using Result = decltype(task());
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        std::future<Result> result = packaged->get_future();
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_tasks.emplace_back([packaged] { (*packaged)(); });
        }
        m_wake.notify_one();
        return result;
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait(hold, [this] { return m_ending || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                next = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            next();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_ending = false;
    std::unique_ptr<QThread> m_thread; // last: started once the rest is ready
};
