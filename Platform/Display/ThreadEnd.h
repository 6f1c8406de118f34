#pragma once
// The word a thread of the display gives when it has ended, so that the
// thread that stops it waits for it within a bound: a thread held inside
// the window system's library by a server that no longer answers (one
// stopped, or starved of the processor) is left behind instead of holding
// the program's end up for good.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace display::detail {

class ThreadEnd {
public:
    // A thread about to start has not ended.
    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ended = false;
    }
    // The thread's last act.
    void Ended()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_ended = true;
        }
        m_signal.notify_all();
    }
    // Joins `thread` once it has ended, waiting at most `bound` for that;
    // otherwise detaches it and answers false. What the thread uses must
    // then outlive the process's end.
    bool JoinWithin(std::thread& thread, std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        const bool ended = m_signal.wait_for(guard, bound, [this] { return m_ended; });
        guard.unlock();
        if (ended)
            thread.join();
        else
            thread.detach();
        return ended;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    bool m_ended = true;
};

// Calls Ended() as the thread's function returns, by whichever way.
class EndsThread {
public:
    explicit EndsThread(ThreadEnd& end) : m_end(end) {}
    ~EndsThread() { m_end.Ended(); }
    EndsThread(const EndsThread&) = delete;
    EndsThread& operator=(const EndsThread&) = delete;

private:
    ThreadEnd& m_end;
};

} // namespace display::detail
