/*
 * Runs each timer on a thread of its own. timeSetEvent enters the timer in a shared table and
 * starts Run, which sleeps until the next due time and calls Fire; timeKillEvent takes the timer
 * out, marks it killed, wakes the thread and waits for it. The table's lock guards the map and the
 * ids, and a timer's own lock guards its killed flag.
 */
#include "Platform/Mm/MmTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/Win/Kernel/Sync.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    UINT id = 0;
    UINT delay = 0;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    UINT flags = 0;
    std::mutex lock;
    std::condition_variable wake;
    bool killed = false;
    std::thread thread;
};

// The running timers. Never destroyed: a timer still running when the
// process ends keeps its thread, which a destroyed table would take with it
// (a joinable thread destroyed ends the process with std::terminate).
struct Timers {
    std::mutex lock;
    std::map<UINT, std::shared_ptr<Timer>> running;
    UINT nextId = 1;
};

Timers& AllTimers()
{
    static auto* timers = new Timers;
    return *timers;
}

void Fire(const Timer& timer)
{
    if (timer.flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) {
        HANDLE event = reinterpret_cast<HANDLE>(timer.callback);
        if (timer.flags & TIME_CALLBACK_EVENT_PULSE)
            PulseEvent(event);
        else
            SetEvent(event);
    } else {
        timer.callback(timer.id, 0, timer.user, 0, 0);
    }
}

// Fires at start + n * delay, so that a periodic timer does not drift.
void Run(std::shared_ptr<Timer> timer)
{
    Clock::time_point due = Clock::now();
    std::unique_lock<std::mutex> lock(timer->lock);
    while (true) {
        due += std::chrono::milliseconds(timer->delay);
        // False means the due time came, and true that the timer was killed; then the killer deals
        // with the thread.
        if (timer->wake.wait_until(lock, due, [&] { return timer->killed; }))
            return;
        // Released during the callback, which may itself call timeKillEvent and need this lock.
        lock.unlock();
        Fire(*timer);
        lock.lock();
        if (!(timer->flags & TIME_PERIODIC) || timer->killed)
            break;
        if (Clock::now() - due > std::chrono::milliseconds(200))
            due = Clock::now(); // a late callback does not make a burst
    }
    lock.unlock();
    if (!(timer->flags & TIME_PERIODIC)) {
        // A one-shot timer is gone once it fired.
        Timers& timers = AllTimers();
        std::lock_guard<std::mutex> guard(timers.lock);
        auto it = timers.running.find(timer->id);
        // Whoever removes the entry settles the thread: if timeKillEvent got there first, it joins
        // and nothing is detached here.
        if (it != timers.running.end() && it->second == timer) {
            it->second->thread.detach();
            timers.running.erase(it);
        }
    }
}

} // namespace

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (delay == 0 || !callback)
        return 0;
    auto timer = std::make_shared<Timer>();
    timer->delay = delay;
    timer->callback = callback;
    timer->user = user;
    timer->flags = flags;
    Timers& timers = AllTimers();
    std::lock_guard<std::mutex> guard(timers.lock);
    timer->id = timers.nextId++;
    // Skips 0 when the counter wraps, as 0 means failure to the caller.
    if (timers.nextId == 0)
        timers.nextId = 1;
    timers.running[timer->id] = timer;
    // Started with the table still locked, so a one-shot that fires at once cannot reach its
    // detach before `thread` is assigned.
    timer->thread = std::thread(Run, timer);
    return timer->id;
}

MMRESULT timeKillEvent(UINT timerId)
{
    std::shared_ptr<Timer> timer;
    {
        Timers& timers = AllTimers();
        std::lock_guard<std::mutex> guard(timers.lock);
        auto it = timers.running.find(timerId);
        if (it == timers.running.end())
            return TIMERR_NOCANDO;
        // The table's lock is dropped before the join, because a finishing one-shot takes it in
        // Run and the two would wait for each other.
        timer = it->second;
        timers.running.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        // Set under the timer's lock, so the change cannot slip in between Run's check and its
        // sleep and lose the wakeup.
        timer->killed = true;
    }
    timer->wake.notify_all();
    if (timer->thread.get_id() == std::this_thread::get_id())
        timer->thread.detach(); // killed from its own callback
    else if (timer->thread.joinable())
        timer->thread.join();
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) { return period ? TIMERR_NOERROR : TIMERR_NOCANDO; }
MMRESULT timeEndPeriod(UINT period) { return period ? TIMERR_NOERROR : TIMERR_NOCANDO; }

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size)
{
    if (!caps || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}
