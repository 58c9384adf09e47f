#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own for what a save may do after the window has gone on:
// writing the notes' batches, flushing files that are already in place. The
// work is done one piece after the other, in the order it was given, so that
// nothing of a later save reaches the disk before what came earlier. The
// thread starts with the first piece and sleeps, without waking, while there
// is nothing to do; it ends when the queue goes, once everything given has
// been done.
class SaveQueue {
public:
    SaveQueue() = default;
    ~SaveQueue();
    SaveQueue(const SaveQueue &) = delete;
    SaveQueue &operator=(const SaveQueue &) = delete;

    // Runs `work` on the queue's thread after everything given before; with
    // no thread to be had, runs it here and now.
    void add(std::function<void()> work);
    // Returns once everything given so far has been done.
    void wait();
    // Returns once no more than `pieces` of the work given are left to do.
    void waitUntilAtMost(std::size_t pieces);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
