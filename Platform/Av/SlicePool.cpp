#include "Platform/Av/SlicePool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
}

namespace av {

namespace {

// The most workers one call wakes. A DV picture is split into dozens of
// segments, but waking every worker for each picture costs a hand-over per
// worker and picture (a futex wake and a reschedule) that the few
// milliseconds of decoding do not repay beyond two helpers; the readers
// and encoders working at once fill the other cores.
constexpr int kHelpersPerCall = 2;

// One call's pieces. It lives on the caller's stack: the caller takes it
// off the queue once every piece is claimed and returns only when no
// worker is inside it any more.
struct Batch {
    AVCodecContext* context = nullptr;
    int (*func)(AVCodecContext*, void*) = nullptr;
    char* arg = nullptr;
    int* ret = nullptr;
    int count = 0;
    int size = 0;
    std::atomic<int> next{0};
    // Workers that took the batch off the queue and have not yet left it;
    // changed and read under the pool's lock.
    int inside = 0;

    // Runs pieces until none is left to claim.
    void Work()
    {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            const int result = func(context, arg + static_cast<std::ptrdiff_t>(i) * size);
            if (ret != nullptr)
                ret[i] = result;
        }
    }
    bool Claimed() const { return next.load(std::memory_order_relaxed) >= count; }
};

class SlicePool {
public:
    static SlicePool& Get()
    {
        // Never destroyed: workers may still be parked when the process
        // ends, and a codec may run while static objects are torn down.
        static SlicePool* pool = new SlicePool;
        return *pool;
    }

    int Workers() const { return m_workers; }

    void Run(Batch& batch)
    {
        if (m_workers > 0 && batch.count > 1) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                StartWorkers();
                m_queue.push_back(&batch);
            }
            const int helpers = std::min({batch.count - 1, m_workers, kHelpersPerCall});
            for (int i = 0; i < helpers; ++i)
                m_wake.notify_one();
        }
        batch.Work();
        if (m_workers == 0 || batch.count <= 1)
            return;
        std::unique_lock<std::mutex> hold(m_lock);
        Forget(&batch);
        m_left.wait(hold, [&] { return batch.inside == 0; });
    }

private:
    SlicePool() : m_workers(SplitsPictures() ? av_cpu_count() - 1 : 0) {}

    void StartWorkers()
    {
        if (m_started)
            return;
        m_started = true;
        for (int i = 0; i < m_workers; ++i)
            std::thread([this] { Serve(); }).detach();
    }

    void Forget(Batch* batch)
    {
        const auto at = std::find(m_queue.begin(), m_queue.end(), batch);
        if (at != m_queue.end())
            m_queue.erase(at);
    }

    void Serve()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [&] { return !m_queue.empty(); });
            Batch* batch = m_queue.front();
            if (batch->Claimed()) {
                Forget(batch);
                continue;
            }
            ++batch->inside;
            hold.unlock();
            batch->Work();
            hold.lock();
            Forget(batch);
            if (--batch->inside == 0)
                m_left.notify_all();
        }
    }

    const int m_workers;
    bool m_started = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_left;
    std::deque<Batch*> m_queue;
};

} // namespace

int ExecuteOnSlicePool(AVCodecContext* context, int (*func)(AVCodecContext*, void*), void* arg, int* ret, int count,
                       int size)
{
    Batch batch;
    batch.context = context;
    batch.func = func;
    batch.arg = static_cast<char*>(arg);
    batch.ret = ret;
    batch.count = count;
    batch.size = size;
    SlicePool::Get().Run(batch);
    return 0;
}

int SlicePoolWorkers() { return SlicePool::Get().Workers(); }

bool SplitsPictures() { return av_cpu_count() > 2; }

} // namespace av
