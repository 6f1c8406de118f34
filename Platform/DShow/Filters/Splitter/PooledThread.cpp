#include "Platform/DShow/Filters/Splitter/PooledThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dshow {

struct PooledWork {
    std::function<void()> work;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

namespace {

// One thread of the pool: it waits for work, runs it, and goes back idle.
struct Worker {
    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<PooledWork> next;
};

struct Pool {
    std::mutex lock;
    std::vector<Worker*> idle;
    int size = 0;
};

// Never destroyed: idle threads wait on it until the process ends.
Pool& ThePool()
{
    static Pool* const pool = new Pool;
    return *pool;
}

void Serve(Worker* worker)
{
    for (;;) {
        std::shared_ptr<PooledWork> work;
        {
            std::unique_lock<std::mutex> guard(worker->lock);
            worker->wake.wait(guard, [worker] { return worker->next != nullptr; });
            work = std::move(worker->next);
        }
        work->work();
        work->work = nullptr;
        // Idle again before the owner learns the work is done, so that a
        // Start right after Join finds this thread.
        {
            Pool& pool = ThePool();
            std::lock_guard<std::mutex> guard(pool.lock);
            pool.idle.push_back(worker);
        }
        {
            std::lock_guard<std::mutex> guard(work->lock);
            work->done = true;
        }
        work->finished.notify_all();
    }
}

} // namespace

void PooledThread::Start(std::function<void()> work)
{
    Join();
    auto pooled = std::make_shared<PooledWork>();
    pooled->work = std::move(work);
    Worker* worker = nullptr;
    bool made = false;
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        if (!pool.idle.empty()) {
            worker = pool.idle.back();
            pool.idle.pop_back();
        } else {
            worker = new Worker;
            ++pool.size;
            made = true;
        }
    }
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->next = pooled;
    }
    if (made)
        std::thread(Serve, worker).detach();
    else
        worker->wake.notify_one();
    m_work = std::move(pooled);
}

void PooledThread::Join()
{
    if (!m_work)
        return;
    {
        std::unique_lock<std::mutex> guard(m_work->lock);
        m_work->finished.wait(guard, [this] { return m_work->done; });
    }
    m_work = nullptr;
}

int PooledThread::PoolSize()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.size;
}

} // namespace dshow
