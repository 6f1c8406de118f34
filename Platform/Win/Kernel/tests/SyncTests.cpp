/*
 * Exercises Win32-style events, mutexes, semaphores, multi-object waits, named objects and
 * critical sections on a Linux host. Handles sit in an owner that closes them, so an assertion
 * that leaves a test early still gives up the object and its name. Tests that need a thread to be
 * blocked first have it publish its kernel thread id, then poll /proc until that thread sleeps.
 * Tests across processes fork a child, let it go through a pipe and read the outcome from its exit
 * status. Object names are shared by the whole process and seen by other processes, so a name must
 * be closed before a later step can expect it to be free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/Kernel/NameLocks.h"

namespace {

using namespace std::chrono_literals;

// Lets unique_ptr own a HANDLE, which is a void pointer. unique_ptr skips its deleter for null, so
// the result of a failed create is not passed to CloseHandle.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Generous: only reached when the code under test is broken.
constexpr DWORD kLongWait = 10000;

// Callers read GetLastError straight after this to tell a new object from an existing one. That
// works because wrapping the handle makes no further call that could replace the error.
Handle MakeEvent(bool manualReset, bool signalled, const char* name = nullptr)
{
    return Handle(CreateEventA(nullptr, manualReset, signalled, name));
}

// Polls until `done` holds, for at most ten seconds.
bool Eventually(const std::function<bool()>& done)
{
    // The steady clock keeps the limit right when the wall clock is changed during the poll.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        // The deadline is looked at only after a failed check, so a condition that already holds
        // returns at once, without a sleep.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A thread blocked in a wait sleeps in the kernel; one that has said it is
// about to wait and then sleeps is taken to be in the wait.
bool AwaitSleeping(pid_t tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    return Eventually([&] {
        std::ifstream in(path);
        std::string stat;
        std::getline(in, stat);
        // The second field of stat is the thread name in parentheses, and that name may itself
        // contain ')' or spaces. Searching from the end finds the real closing one, and the state
        // letter stands two places further on: in "42 (a)b) S 1" the last ')' is at 7 and the 'S'
        // at 9.
        size_t paren = stat.rfind(')');
        // The npos test must come first, because npos + 2 wraps round to 1. An ended thread has no
        // file, so the line stays empty, the check is false and the poll goes on to its deadline.
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
    });
}

// A thread waiting on one handle, started and known to be blocked.
class BlockedWaiter {
public:
    // Returns only after the new thread has been seen asleep or the polls have given up; Blocked()
    // tells which. Tests assert on it before they signal, since a pulse would miss a thread that
    // is not waiting yet.
    BlockedWaiter(HANDLE object, DWORD milliseconds)
        : m_thread([this, object, milliseconds] {
              m_tid = gettid();
              m_result = WaitForSingleObject(object, milliseconds);
              // Set after m_result, so whoever sees Done() true also sees the final result.
              m_done = true;
          })
    {
        // The id has to be known before AwaitSleeping builds its path from it, and only the new
        // thread can supply it.
        Eventually([this] { return m_tid.load() != 0; });
        m_blocked = AwaitSleeping(m_tid);
    }
    // Destroying a joinable std::thread ends the program, so the join happens here at the latest.
    // A waiter declared after its event is destroyed before it, which keeps the handle open until
    // the wait is over.
    ~BlockedWaiter() { Join(); }
    // May be called more than once: a test joins early to read the result, and the destructor then
    // finds nothing left to do.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Blocked() const { return m_blocked; }
    bool Done() const { return m_done; }
    // Holds WAIT_FAILED until the wait has returned, so it means something only after Join() or
    // once Done() is true.
    DWORD Result() const { return m_result; }

private:
    std::atomic<pid_t> m_tid{0};
    std::atomic<bool> m_done{false};
    std::atomic<DWORD> m_result{WAIT_FAILED};
    // Needs no atomic: the constructor writes it on the thread that later reads it, and the
    // waiting thread does not touch it.
    bool m_blocked = false;
    // Must stay the last member. Members are built in order of declaration, and the thread starts
    // writing the atomics above as soon as it is built.
    std::thread m_thread;
};

// In auto-reset mode the first wait uses up the signal, so the second times out. In manual mode
// the signal stays until ResetEvent clears it.
TEST(SyncEvent, SecondWaitDependsOnResetMode)
{
    struct Case {
        bool manualReset;
        DWORD secondWait;
    };
    for (Case c : {Case{false, WAIT_TIMEOUT}, Case{true, WAIT_OBJECT_0}}) {
        Handle event = MakeEvent(c.manualReset, true);
        ASSERT_TRUE(event);
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), c.secondWait) << "manual " << c.manualReset;
        // For the auto-reset case the event is already clear here, so this also shows that
        // resetting an unsignalled event succeeds.
        EXPECT_TRUE(ResetEvent(event.get()));
        EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
    }
}

TEST(SyncEvent, NamedEventSetByAnotherThreadEndsTheWait)
{
    // Created before the thread starts, because OpenEventA finds only names that already exist.
    Handle event = MakeEvent(false, false, "SyncEvent.Named");
    std::thread setter([] {
        Handle same(OpenEventA(EVENT_MODIFY_STATE, FALSE, "SyncEvent.Named"));
        // Gives the main thread time to enter its wait. The result does not hang on the timing: an
        // auto-reset event set early keeps its signal until a wait takes it.
        std::this_thread::sleep_for(20ms);
        SetEvent(same.get());
    });
    EXPECT_EQ(WaitForSingleObject(event.get(), kLongWait), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT) << "auto reset";
}

TEST(SyncEvent, PulseOfManualEventReleasesEveryWaiterAndLeavesItReset)
{
    Handle event = MakeEvent(true, false);
    BlockedWaiter first(event.get(), kLongWait);
    BlockedWaiter second(event.get(), kLongWait);
    // A pulse releases only threads that are waiting at that moment. A waiter arriving later would
    // sit out the full ten seconds and report a timeout.
    ASSERT_TRUE(first.Blocked() && second.Blocked());
    EXPECT_TRUE(PulseEvent(event.get()));
    first.Join();
    second.Join();
    EXPECT_EQ(first.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(second.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

TEST(SyncEvent, PulseOfAutoEventReleasesOneWaiter)
{
    Handle event = MakeEvent(false, false);
    BlockedWaiter first(event.get(), kLongWait);
    BlockedWaiter second(event.get(), kLongWait);
    ASSERT_TRUE(first.Blocked() && second.Blocked());
    EXPECT_TRUE(PulseEvent(event.get()));
    // Counts the finished waiters instead of naming one, since either of the two may be the one
    // released.
    auto released = [&] { return int(first.Done()) + int(second.Done()); };
    ASSERT_TRUE(Eventually([&] { return released() == 1; }));
    // Leaves time for a second waiter to finish if the pulse wrongly let both go; without the
    // pause the count could be read too early to show it.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(released(), 1);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
    // Frees the remaining waiter. Otherwise its join would last until kLongWait ran out and its
    // result would be WAIT_TIMEOUT.
    SetEvent(event.get());
    first.Join();
    second.Join();
    EXPECT_EQ(first.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(second.Result(), WAIT_OBJECT_0);
}

TEST(SyncEvent, PulseWithoutWaitersLeavesEventReset)
{
    // Starts signalled, so the timeout below shows that the pulse cleared the event and did not
    // just leave it as it was.
    Handle event = MakeEvent(true, true);
    EXPECT_TRUE(PulseEvent(event.get()));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

TEST(SyncMutex, OwnerRecursesAndFreesAfterMatchingReleases)
{
    // TRUE makes this thread the owner at once, with a count of 1. The wait below raises it to 2,
    // so two releases are needed, and the third fails because nobody owns the mutex by then.
    Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
    // Has to run on another thread: a wait by the owner would recurse and succeed, whatever the
    // count.
    auto otherThreadWait = [&] {
        DWORD result = WAIT_FAILED;
        std::thread([&] {
            result = WaitForSingleObject(mutex.get(), 0);
            // Gives back what it took. A thread that ended as owner would leave the mutex
            // abandoned and spoil the release check that follows.
            if (result == WAIT_OBJECT_0)
                ReleaseMutex(mutex.get());
        }).join();
        return result;
    };
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(otherThreadWait(), WAIT_TIMEOUT) << "still owned once";
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(otherThreadWait(), WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(mutex.get()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(SyncMutex, ReleaseByAnotherThreadFails)
{
    Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    BOOL released = TRUE;
    DWORD error = 0;
    std::thread([&] {
        released = ReleaseMutex(mutex.get());
        // Read on the thread that made the call, because the last error is kept per thread.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(released);
    EXPECT_EQ(error, ERROR_NOT_OWNER);
    // The refused release must not have touched the ownership, so the real owner can still
    // release.
    EXPECT_TRUE(ReleaseMutex(mutex.get()));
}

// Ends while owning the mutex, by a plain return.
DWORD TakeMutexAndReturn(LPVOID mutex)
{
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    return 0;
}

// Ends while owning the mutex, through ExitThread. That call does not come back, which is why no
// return value follows.
DWORD TakeMutexAndExitThread(LPVOID mutex)
{
    WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
    ExitThread(3);
}

TEST(SyncMutex, MutexOfEndedOwnerIsAbandonedToTheNextWait)
{
    struct Case {
        const char* how;
        std::function<void(HANDLE mutex)> runOwnerToEnd;
    };
    auto viaCreateThread = [](LPTHREAD_START_ROUTINE routine) {
        // Captures the routine by value, since this lambda is stored in the table and outlives the
        // call that made it. It returns only when the thread has ended, so the mutex is already
        // abandoned when the test waits on it.
        return [routine](HANDLE mutex) {
            Handle thread(CreateThread(nullptr, 0, routine, mutex, 0, nullptr));
            WaitForSingleObject(thread.get(), INFINITE);
        };
    };
    const Case cases[] = {
        {"CreateThread routine returns", viaCreateThread(TakeMutexAndReturn)},
        {"CreateThread routine calls ExitThread", viaCreateThread(TakeMutexAndExitThread)},
        {"plain std::thread ends", [](HANDLE mutex) { std::thread(TakeMutexAndReturn, mutex).join(); }},
    };
    for (const Case& c : cases) {
        Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
        c.runOwnerToEnd(mutex.get());
        Handle unsignalled = MakeEvent(true, false);
        // The unsignalled event takes index 0, so the expected WAIT_ABANDONED_0 + 1 shows that the
        // index is added to the abandoned code just as it is to WAIT_OBJECT_0.
        HANDLE both[] = {unsignalled.get(), mutex.get()};
        EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1) << c.how;
        EXPECT_TRUE(ReleaseMutex(mutex.get())) << "the waiter owns it";
        EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0) << "abandonment is reported once";
        ReleaseMutex(mutex.get());
    }
}

TEST(SyncMutex, CreatingAnExistingNameDoesNotTakeOwnership)
{
    Handle mutex(CreateMutexA(nullptr, FALSE, "SyncMutex.Existing"));
    DWORD error = 0;
    std::thread([&] {
        // Asks for initial ownership of a mutex that already exists. Had that been granted, the
        // end of this thread would have abandoned the mutex, and the wait below would not return
        // plain WAIT_OBJECT_0.
        Handle same(CreateMutexA(nullptr, TRUE, "SyncMutex.Existing"));
        error = GetLastError();
    }).join();
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex.get());
}

TEST(SyncSemaphore, ImpossibleLimitsAreRejected)
{
    // In order: a start above the maximum, a negative start, a maximum of zero and a negative
    // maximum.
    const std::pair<LONG, LONG> cases[] = {{2, 1}, {-1, 1}, {0, 0}, {0, -5}};
    for (auto [initial, maximum] : cases) {
        // Clears the error left by the previous row, which expects the same code and could
        // otherwise make this one pass.
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreA(nullptr, initial, maximum, nullptr), nullptr) << initial << "/" << maximum;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(SyncSemaphore, ReleaseReportsPreviousCountAndNeverPassesMaximum)
{
    struct Case {
        LONG initial, maximum, release;
        DWORD error; // 0 when the release succeeds
    };
    // The rows sit on the limits. INT_MAX - 1 plus 1 just fits, while 5 + INT_MAX does not fit a
    // 32-bit integer: a check that added first would wrap to a negative sum and let the release
    // through. Comparing the release with maximum - count avoids that.
    const Case cases[] = {
        {0, 1, 1, 0},
        {1, 1, 1, ERROR_TOO_MANY_POSTS},
        {INT_MAX - 1, INT_MAX, 1, 0},
        {INT_MAX, INT_MAX, 1, ERROR_TOO_MANY_POSTS},
        {5, INT_MAX, INT_MAX, ERROR_TOO_MANY_POSTS},
        {1, 10, 0, ERROR_INVALID_PARAMETER},
        {1, 10, -1, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum << " +" << c.release);
        Handle semaphore(CreateSemaphoreA(nullptr, c.initial, c.maximum, nullptr));
        ASSERT_TRUE(semaphore);
        // No count can be negative, so a match with the initial count proves that the call wrote
        // the value.
        LONG previous = -7;
        BOOL released = ReleaseSemaphore(semaphore.get(), c.release, &previous);
        if (c.error == 0) {
            EXPECT_TRUE(released);
            EXPECT_EQ(previous, c.initial);
            continue;
        }
        EXPECT_FALSE(released);
        EXPECT_EQ(GetLastError(), c.error);
        // The count is unchanged: one wait takes it down to initial - 1.
        EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
        // With an initial count of 5 the wait leaves 4, and this release reports 4. The rows that
        // fail start at 1 or more, so the wait has something to take.
        EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 1, &previous));
        EXPECT_EQ(previous, c.initial - 1);
    }
}

TEST(SyncSemaphore, MaximumOfOneAdmitsOneWaiterAtATime)
{
    Handle semaphore(CreateSemaphoreA(nullptr, 1, 1, "SyncSemaphore.Binary"));
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT);
    DWORD otherResult = WAIT_FAILED;
    std::thread other([&] {
        // The thread reaches the semaphore through a handle of its own, opened by name, so the
        // test also covers two handles sharing one count.
        Handle same(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SyncSemaphore.Binary"));
        otherResult = WaitForSingleObject(same.get(), kLongWait);
    });
    // Gives the other thread time to start waiting. If it comes later, the post is still counted
    // and waits for it.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ReleaseSemaphore(semaphore.get(), 1, nullptr));
    other.join();
    EXPECT_EQ(otherResult, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.get(), 0), WAIT_TIMEOUT) << "the other thread took the one post";
}

TEST(SyncWait, WaitAnyReportsLowestSignalledIndex)
{
    // Manual reset keeps the first wait from clearing the event it reports, so the second answer
    // differs only because of the ResetEvent between them.
    Handle events[] = {MakeEvent(true, false), MakeEvent(true, true), MakeEvent(true, true)};
    HANDLE handles[] = {events[0].get(), events[1].get(), events[2].get()};
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    ResetEvent(handles[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
}

TEST(SyncWait, WaitAllTakesNothingUntilEverythingIsSignalled)
{
    Handle first = MakeEvent(false, false);
    // Starts at zero, so the wait for all cannot finish before the release further down.
    Handle second(CreateSemaphoreA(nullptr, 0, 1, nullptr));
    HANDLE both[] = {first.get(), second.get()};
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = WaitForMultipleObjects(2, both, TRUE, kLongWait); });
    SetEvent(first.get());
    std::this_thread::sleep_for(20ms);
    // The event is signalled but the semaphore is not. If the waiter had already taken the event's
    // signal while waiting for the semaphore, this poll would time out.
    EXPECT_EQ(WaitForSingleObject(first.get(), 0), WAIT_OBJECT_0) << "the waiter left the event alone";
    // Needed again because the poll above used up the auto-reset signal. With the semaphore post
    // both objects are ready, and the waiter takes them together, as the two timeouts at the end
    // show.
    SetEvent(first.get());
    ReleaseSemaphore(second.get(), 1, nullptr);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_TIMEOUT);
}

// The times a thread has slept and been woken, as the kernel counts them.
long VoluntarySwitches(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    // Stands for a file that could not be read or lacked the line. The caller checks its first
    // count against it.
    return -1;
}

// A thread waiting for one object sleeps on while others are signalled
// again and again, and wakes at once when its own is.
TEST(SyncWait, ASignalWakesOnlyTheThreadsWaitingForItsObject)
{
    Handle mine = MakeEvent(false, false);
    Handle others = MakeEvent(false, false);
    // The maximum of 1000 is well above the 200 releases made below, so none of them is refused.
    Handle slots(CreateSemaphoreA(nullptr, 0, 1000, nullptr));
    std::atomic<pid_t> tid{0};
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] {
        tid = gettid();
        result = WaitForSingleObject(mine.get(), kLongWait);
    });
    ASSERT_TRUE(Eventually([&] { return tid.load() != 0; }));
    // The first count is taken only once the waiter sleeps, so that the switch into the wait is
    // not charged to the signals.
    ASSERT_TRUE(AwaitSleeping(tid));
    const long before = VoluntarySwitches(tid);
    constexpr int kSignals = 200;
    for (int i = 0; i < kSignals; ++i) {
        SetEvent(others.get());
        ReleaseSemaphore(slots.get(), 1, nullptr);
        // Time for a woken waiter to run before the next signal.
        std::this_thread::sleep_for(100us);
    }
    // Read before the waiter's own event is set, because the wake-up that ends its wait would add
    // to the count.
    const long after = VoluntarySwitches(tid);
    SetEvent(mine.get());
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    ASSERT_GE(before, 0);
    // Allows fewer than 20 stray switches over 200 rounds. An implementation that woke the
    // sleeping waiter for each signal would come out far above that.
    EXPECT_LT(after - before, kSignals / 10) << "woken by objects it does not wait for";
}

TEST(SyncWait, FiniteWaitTimesOutAfterItsTime)
{
    Handle event = MakeEvent(true, false);
    // Listing one object twice is accepted in a wait for any; BadArgumentsFail shows that a wait
    // for all refuses it.
    HANDLE handles[] = {event.get(), event.get()};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 50), WAIT_TIMEOUT);
    // Only the lower bound is checked, since a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // A thread's handle is signalled when the thread ends, so a thread that polls itself times
    // out.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT) << "this thread is running";
}

TEST(SyncWait, BadArgumentsFail)
{
    Handle event = MakeEvent(true, true);
    // Keeps the number of a handle that was once real, to tell a closed handle from a made-up one
    // in the table.
    HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    struct Case {
        const char* what;
        std::vector<HANDLE> handles;
        // Kept apart from the vector's size, so the first row can pass a usable array with a count
        // of zero.
        DWORD count;
        BOOL waitAll;
        DWORD error;
    };
    // 65 is one more than the 64 objects a Win32 wait allows. In the closed-handle row the
    // signalled event comes first, so the failure shows that the whole list is checked before
    // index 0 could be reported.
    const Case cases[] = {
        {"no handles", {event.get()}, 0, FALSE, ERROR_INVALID_PARAMETER},
        {"too many handles", std::vector<HANDLE>(65, event.get()), 65, FALSE, ERROR_INVALID_PARAMETER},
        {"one object twice in a wait for all", {event.get(), event.get()}, 2, TRUE, ERROR_INVALID_PARAMETER},
        {"closed handle", {event.get(), closed}, 2, FALSE, ERROR_INVALID_HANDLE},
        {"null handle", {nullptr}, 1, FALSE, ERROR_INVALID_HANDLE},
        {"forged handle", {reinterpret_cast<HANDLE>(0x1234567)}, 1, FALSE, ERROR_INVALID_HANDLE},
        {"process pseudo handle", {GetCurrentProcess()}, 1, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles.data(), c.waitAll, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(SyncNames, CreatingATakenNameOpensTheSameObject)
{
    Handle first = MakeEvent(true, false, "SyncNames.Shared");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asks for the opposite mode and state. Both are ignored, because the name already belongs to
    // an object, and the caller gets a second handle to that one.
    Handle second = MakeEvent(false, true, "SyncNames.Shared");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_TIMEOUT) << "the first creation's state holds";
    SetEvent(second.get());
    EXPECT_EQ(WaitForSingleObject(first.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first.get(), 0), WAIT_OBJECT_0) << "still manual reset";
}

TEST(SyncNames, NameHeldByAnotherKindFails)
{
    // The event and the mutex are not used directly; they only keep the two names taken while the
    // table runs.
    Handle event = MakeEvent(true, false, "SyncNames.Event");
    Handle mutex(CreateMutexA(nullptr, FALSE, "SyncNames.Mutex"));
    const std::pair<const char*, std::function<HANDLE()>> cases[] = {
        {"CreateMutex", [] { return CreateMutexA(nullptr, FALSE, "SyncNames.Event"); }},
        {"CreateSemaphore", [] { return CreateSemaphoreA(nullptr, 0, 1, "SyncNames.Event"); }},
        {"OpenMutex", [] { return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "SyncNames.Event"); }},
        {"OpenSemaphore", [] { return OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SyncNames.Event"); }},
        {"CreateEvent", [] { return CreateEventA(nullptr, TRUE, FALSE, "SyncNames.Mutex"); }},
        {"OpenEvent", [] { return OpenEventA(EVENT_ALL_ACCESS, FALSE, "SyncNames.Mutex"); }},
    };
    // The calls are stored as functions, so each one runs here, after its error has been cleared.
    for (const auto& [what, call] : cases) {
        SetLastError(0);
        EXPECT_EQ(call(), nullptr) << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << what;
    }
}

TEST(SyncNames, OpeningAnUnknownNameFails)
{
    // An unknown name gives ERROR_FILE_NOT_FOUND, unlike a name held by another kind of object,
    // which gives ERROR_INVALID_HANDLE.
    const std::pair<const char*, std::function<HANDLE()>> cases[] = {
        {"OpenEvent", [] { return OpenEventA(EVENT_ALL_ACCESS, FALSE, "SyncNames.Unknown"); }},
        {"OpenMutex", [] { return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "SyncNames.Unknown"); }},
        {"OpenSemaphore", [] { return OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SyncNames.Unknown"); }},
    };
    for (const auto& [what, call] : cases) {
        SetLastError(0);
        EXPECT_EQ(call(), nullptr) << what;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << what;
    }
}

TEST(SyncNames, NameIsFreedWhenItsLastHandleCloses)
{
    // Raw handles, because the test is about the exact moment at which each one closes.
    HANDLE created = CreateSemaphoreA(nullptr, 0, 3, "SyncNames.Freed");
    HANDLE opened = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SyncNames.Freed");
    ASSERT_NE(opened, nullptr);
    CloseHandle(created);
    Handle stillThere(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SyncNames.Freed"));
    EXPECT_TRUE(stillThere) << "one handle is left";
    // Has to go before the last close, or this handle would itself keep the name alive.
    stillThere.reset();
    CloseHandle(opened);
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SyncNames.Freed"), nullptr);
    Handle event = MakeEvent(true, false, "SyncNames.Freed");
    EXPECT_TRUE(event) << "the name can now go to another kind";
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// A child process, forked before the parent makes any object of the name,
// that creates the named event when told and exits with the last error.
class ChildCreatingEvent {
public:
    // Forks at once; the child then blocks on the pipe until Run() writes a byte. If the pipe or
    // the fork fails, m_pid is left at -1 and Run() reports that.
    explicit ChildCreatingEvent(const char* name)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            char go;
            // While the child held a write end itself, its read could not see end of file. With it
            // closed, a parent that goes away without writing makes the read return 0, and the
            // child leaves with 254.
            close(fds[1]);
            if (read(fds[0], &go, 1) != 1)
                _exit(254);
            HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name);
            // An exit status carries eight bits, hence the mask; ERROR_ALREADY_EXISTS is 183 and
            // fits. 255 marks a failed create. _exit skips the exit handlers and buffered output
            // the child copied from the parent.
            _exit(event ? static_cast<int>(GetLastError() & 0xFF) : 255);
        }
        close(fds[0]);
        m_go = fds[1];
    }
    // Closing the write end also lets a child that was not told to go come out of its read and
    // exit.
    ~ChildCreatingEvent()
    {
        if (m_go >= 0)
            close(m_go);
    }
    // Lets the child create the event and returns its exit status.
    int Run()
    {
        // Covers a failed pipe, a failed fork and a failed write. -1 cannot be mistaken for an
        // exit status, which lies between 0 and 255.
        if (m_pid <= 0 || write(m_go, "g", 1) != 1)
            return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
};

TEST(SyncNames, AnotherProcessCreatingAHeldNameIsToldItExists)
{
    // The name also checks that names are escaped into file names.
    const char* name = "Kestrelon/Instance: \xC3\xA9 1";
    struct Case {
        bool parentStillHolds;
        int childError;
    };
    // The child is forked before the parent creates the event, so its copy of the parent's memory
    // does not know the name. It can learn of it only through something both processes see. Once
    // the parent has let go, the child's creation is a fresh one and the error is 0.
    for (Case c : {Case{true, static_cast<int>(ERROR_ALREADY_EXISTS)}, Case{false, 0}}) {
        ChildCreatingEvent child(name);
        Handle event = MakeEvent(true, false, name);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        if (!c.parentStillHolds)
            event.reset();
        EXPECT_EQ(child.Run(), c.childError) << "parent holds " << c.parentStillHolds;
    }
}

// Tests for existence without opening the file, so the check itself takes no lock and leaves no
// descriptor behind.
bool FileIsThere(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(SyncNames, TheLockFileOfANameGoesWithItsLastObject)
{
    const std::string path = win::NameLockPath("SyncNames.LockFile");
    Handle first = MakeEvent(true, false, "SyncNames.LockFile");
    Handle second(OpenEventA(EVENT_ALL_ACCESS, FALSE, "SyncNames.LockFile"));
    EXPECT_TRUE(FileIsThere(path));
    first.reset();
    EXPECT_TRUE(FileIsThere(path)) << "one object of the name is left";
    second.reset();
    EXPECT_FALSE(FileIsThere(path));
    // The name is whole again afterwards, here and for another process.
    ChildCreatingEvent child("SyncNames.LockFile");
    // Made after the fork, so the child has to find the name through the new lock file and not in
    // memory it inherited.
    Handle again = MakeEvent(true, false, "SyncNames.LockFile");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(child.Run(), static_cast<int>(ERROR_ALREADY_EXISTS));
}

TEST(SyncNames, TheSweepTakesTheLocksNobodyHoldsAndLeavesTheHeldOnes)
{
    // A killed process's lock file is a file nobody holds.
    const std::string stale = win::NameLockPath("SyncNames.Stale");
    // The temporary stream closes at the end of the statement, which leaves a file with no open
    // descriptor and no lock behind it.
    std::ofstream(stale).put('\0');
    ASSERT_TRUE(FileIsThere(stale));
    const std::string elsewhere = win::NameLockPath("SyncNames.HeldElsewhere");
    const int held = open(elsewhere.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file description, so it conflicts with any other open of the
    // file, even one in this process. LOCK_NB makes a leftover lock fail the test instead of
    // hanging it.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    Handle ours = MakeEvent(true, false, "SyncNames.HeldHere");

    win::SweepStaleNameLocks();

    EXPECT_FALSE(FileIsThere(stale));
    EXPECT_TRUE(FileIsThere(elsewhere));
    EXPECT_TRUE(FileIsThere(win::NameLockPath("SyncNames.HeldHere")));
    // Still the name's lock: another process is told the name exists.
    ChildCreatingEvent child("SyncNames.HeldHere");
    EXPECT_EQ(child.Run(), static_cast<int>(ERROR_ALREADY_EXISTS));
    // Removed by hand, because no object owns this file and the sweep is expected to leave it.
    unlink(elsewhere.c_str());
    close(held);
}

TEST(SyncCriticalSection, RecursiveEntryIsCountedAndExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    // Tries from a second thread, as the owner's own attempt would succeed by recursion. It leaves
    // again after a success, so the probe does not change the state.
    auto otherThreadEnters = [&] {
        BOOL entered = FALSE;
        std::thread([&] {
            entered = TryEnterCriticalSection(&section);
            if (entered)
                LeaveCriticalSection(&section);
        }).join();
        return entered;
    };
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // One plain entry and one successful try make two, so the first leave below brings the count
    // to 1 and still keeps others out. Only the second leave clears the owner.
    EXPECT_EQ(section.RecursionCount, 2);
    EXPECT_EQ(section.OwningThread, GetCurrentThreadId());
    EXPECT_FALSE(otherThreadEnters());
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherThreadEnters());
    LeaveCriticalSection(&section);
    EXPECT_EQ(section.RecursionCount, 0);
    EXPECT_EQ(section.OwningThread, 0u);
    EXPECT_TRUE(otherThreadEnters());
    DeleteCriticalSection(&section);
    EXPECT_EQ(section.Impl, nullptr);
}

} // namespace
