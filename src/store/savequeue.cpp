#include "savequeue.h"

#include <system_error>
#include <utility>

SaveQueue::~SaveQueue() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SaveQueue::add(std::function<void()> work) {
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread(&SaveQueue::run, this);
            } catch (const std::system_error &) {
                // Whatever came before is done by now: the order holds.
                lock.unlock();
                work();
                return;
            }
        }
        m_work.push_back(std::move(work));
    }
    m_changed.notify_all();
}

void SaveQueue::wait() {
    waitUntilAtMost(0);
}

void SaveQueue::waitUntilAtMost(std::size_t pieces) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, pieces] { return m_work.size() + (m_busy ? 1 : 0) <= pieces; });
}

void SaveQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_work.empty() || m_stopping; });
        if (m_work.empty())
            return; // stopping, and everything given is done
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        m_busy = true;
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
