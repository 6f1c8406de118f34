#pragma once
// PooledThread: a streaming thread (started as a graph runs, joined as it
// stops) taken from a pool the process keeps, so that a production of
// three hundred scenes, each opening and closing its own reader, reuses a
// few threads instead of starting three for every scene. The work runs as
// it would on a thread of its own; Join waits until it has returned, and
// the thread goes back to the pool for the next Start.
//
// Threads: Start and Join are called by the owner's thread alone (as with
// std::thread); the pool's list of idle threads takes its own lock.

#include <functional>
#include <memory>

namespace dshow {

struct PooledWork;

class PooledThread {
public:
    PooledThread() = default;
    ~PooledThread() { Join(); }
    PooledThread(const PooledThread&) = delete;
    PooledThread& operator=(const PooledThread&) = delete;

    // Runs `work` on an idle thread of the pool, or on a new one.
    void Start(std::function<void()> work);
    // Whether work was started and not yet joined.
    bool Joinable() const { return m_work != nullptr; }
    // Waits until the work has returned.
    void Join();

    // The pool's threads, busy or idle (for tests).
    static int PoolSize();

private:
    std::shared_ptr<PooledWork> m_work;
};

} // namespace dshow
