/*
 * Tests Win32-style threads: start, suspend, resume, exit codes, priorities and duplicated
 * handles, both for threads made by CreateThread and for plain std::thread ones. The start
 * routines get a record through their void pointer and note in it what they saw, and the test
 * compares this after waiting for the thread. The record is a local of the test, so a test has to
 * wait for its thread to end before returning. A thread created suspended must be resumed first,
 * or that wait would not finish.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "Platform/Win/Kernel/Sync.h"

namespace {

// Called by unique_ptr for non-null handles only, so a failed create needs no check here.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Sets the flag it is given when destroyed, to show a stack was unwound.
struct SetOnExit {
    std::atomic<bool>* flag;
    ~SetOnExit() { *flag = true; }
};

// Atomic fields, because a test may read them while the thread could still be running, as the
// suspended case does with ran.
struct Routine {
    std::atomic<bool> ran{false};
    std::atomic<bool> unwound{false};
    std::atomic<DWORD> seenId{0};
};

DWORD ReturnSeven(LPVOID parameter)
{
    auto* routine = static_cast<Routine*>(parameter);
    // Destroyed as the routine is left, so the flag is set before the thread's end is signalled to
    // the waiting test.
    SetOnExit guard{&routine->unwound};
    routine->seenId = GetCurrentThreadId();
    routine->ran = true;
    return 7;
}

DWORD ExitWithNine(LPVOID parameter)
{
    auto* routine = static_cast<Routine*>(parameter);
    SetOnExit guard{&routine->unwound};
    routine->seenId = GetCurrentThreadId();
    routine->ran = true;
    // Does not return. The test expects unwound to be true afterwards, so ExitThread has to run
    // the destructors of the frames it leaves, guard's included.
    ExitThread(9);
}

TEST(Thread, ExitCodeComesFromReturnOrExitThread)
{
    const std::pair<LPTHREAD_START_ROUTINE, DWORD> cases[] = {{ReturnSeven, 7}, {ExitWithNine, 9}};
    for (auto [start, expected] : cases) {
        Routine routine;
        DWORD id = 0;
        Handle thread(CreateThread(nullptr, 0, start, &routine, 0, &id));
        ASSERT_TRUE(thread);
        EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
        EXPECT_EQ(code, expected);
        EXPECT_TRUE(routine.unwound) << "locals of the routine were destroyed";
        // The id handed out by CreateThread and the one the thread reads for itself must agree.
        EXPECT_EQ(routine.seenId, id);
        EXPECT_NE(id, GetCurrentThreadId());
    }
}

TEST(Thread, SuspendedThreadStartsOnResume)
{
    Routine routine;
    Handle thread(CreateThread(nullptr, 0, ReturnSeven, &routine, CREATE_SUSPENDED, nullptr));
    ASSERT_TRUE(thread);
    // The thread exists but has not run: its handle is unsignalled, and below its exit code is
    // still STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(thread.get(), 50), WAIT_TIMEOUT);
    EXPECT_FALSE(routine.ran);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Returns the suspend count from before the call: 1 for a thread created suspended. The second
    // call, on a thread that is no longer suspended, returns 0.
    EXPECT_EQ(ResumeThread(thread.get()), 1u);
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(routine.ran);
    EXPECT_EQ(ResumeThread(thread.get()), 0u);
}

TEST(Thread, PriorityIsRecordedAndCheckedPerThread)
{
    Routine routine;
    // Suspended, so that the thread is still alive while its priority is set and read back.
    Handle other(CreateThread(nullptr, 0, ReturnSeven, &routine, CREATE_SUSPENDED, nullptr));
    EXPECT_TRUE(SetThreadPriority(other.get(), THREAD_PRIORITY_LOWEST));
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(other.get()), THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    // 5 is not one of the Win32 priority levels. The refusal is checked after a valid level has
    // been accepted on the same handle.
    EXPECT_FALSE(SetThreadPriority(other.get(), 5));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Other tests may run on this same thread, so its priority goes back to normal.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    ResumeThread(other.get());
    WaitForSingleObject(other.get(), INFINITE);
}

// The priority reaches the system's scheduling of the thread, set before it
// starts or while it runs: lower ones as nice values above the process's,
// higher ones as far as the user may go (a user without the right keeps
// the process's nice value), time-critical as the real-time class where
// allowed. The thread reads its own scheduling back.
TEST(Thread, PriorityReachesTheSystemScheduling)
{
    struct Seen {
        // Holds the thread back until its priority has been set. Manual reset matters little for
        // one waiter, but the signal does stay if it comes before the thread waits.
        HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Neither 99 nor the -1 of policy can be read back from a running thread, so an unfilled
        // record fails the checks.
        int nice = 99;
        int policy = -1;
    };
    errno = 0;
    // On Linux each thread has its own nice value. getpid() names the main thread's, while the 0
    // used inside the lambda names the calling thread's.
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    rlimit limit{};
    getrlimit(RLIMIT_NICE, &limit);
    const bool mayRaise = geteuid() == 0 || limit.rlim_cur == RLIM_INFINITY;
    // The lowest nice value this user may set. A limit of 25 allows down to 20 - 25 = -5, a limit
    // of 0 gives 20 and so no raise at all, and 40 reaches -20. The limit is capped before the
    // cast, as it may be too large for an int.
    const int floor = mayRaise ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    const struct {
        int priority;
        int step;
    } cases[] = {{THREAD_PRIORITY_IDLE, 19},        {THREAD_PRIORITY_LOWEST, 10},      {THREAD_PRIORITY_BELOW_NORMAL, 5},
                 {THREAD_PRIORITY_NORMAL, 0},        {THREAD_PRIORITY_ABOVE_NORMAL, -5}, {THREAD_PRIORITY_HIGHEST, -10},
                 {THREAD_PRIORITY_TIME_CRITICAL, -20}};
    for (const auto& c : cases) {
        for (const bool whileRunning : {false, true}) {
            SCOPED_TRACE(testing::Message() << "priority " << c.priority << (whileRunning ? ", set while running" : ""));
            Seen seen;
            HANDLE thread = CreateThread(
                nullptr, 0,
                [](LPVOID parameter) -> DWORD {
                    auto* seen = static_cast<Seen*>(parameter);
                    WaitForSingleObject(seen->go, INFINITE);
                    errno = 0;
                    seen->nice = getpriority(PRIO_PROCESS, 0);
                    seen->policy = sched_getscheduler(0);
                    return 0;
                },
                &seen, whileRunning ? 0 : CREATE_SUSPENDED, nullptr);
            ASSERT_NE(thread, nullptr);
            EXPECT_TRUE(SetThreadPriority(thread, c.priority)) << "a refusal never fails the caller";
            if (!whileRunning)
                ResumeThread(thread);
            SetEvent(seen.go);
            ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
            CloseHandle(thread);
            CloseHandle(seen.go);
            // With the real-time class granted, the nice value no longer decides the scheduling.
            // Where it was refused, the thread is checked like the others, with a step of -20.
            if (c.priority == THREAD_PRIORITY_TIME_CRITICAL && seen.policy == SCHED_FIFO)
                continue;
            EXPECT_EQ(seen.policy, SCHED_OTHER);
            const int wanted = std::clamp(base + c.step, -20, 19);
            // Lowering is open to any user: a base of 10 with step 19 gives 29, clamped to 19.
            // Raising stops at the floor: from base 0, step -10 with a floor of -5 gives -5, and
            // with a floor of 20 the inner value is 20 and min keeps the base, 0.
            EXPECT_EQ(seen.nice, c.step >= 0 ? wanted : std::min(base, std::max(wanted, floor)));
        }
    }
}

TEST(Thread, TerminateIsRefused)
{
    Routine routine;
    Handle thread(CreateThread(nullptr, 0, ReturnSeven, &routine, 0, nullptr));
    EXPECT_FALSE(TerminateThread(thread.get(), 1));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The refused call leaves the thread running, so it finishes by itself. The wait keeps routine
    // alive until then.
    WaitForSingleObject(thread.get(), INFINITE);
}

TEST(Thread, DuplicatedPseudoHandleOfAPlainThreadIsSignalledWhenItEnds)
{
    HANDLE duplicate = nullptr;
    DWORD stillActive = 0;
    std::thread plain([&] {
        // GetCurrentThread returns a pseudo handle that means whichever thread uses it.
        // Duplicating it here, on the thread itself, gives a real handle that still names this
        // thread when the main thread uses it.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        GetExitCodeThread(duplicate, &stillActive);
    });
    plain.join();
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(stillActive, STILL_ACTIVE);
    // A wait of zero: the end must already be signalled when join returns.
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(duplicate));
}

TEST(Thread, ExitThreadEndsAPlainThreadWithItsCode)
{
    HANDLE duplicate = nullptr;
    std::atomic<bool> unwound{false};
    std::thread plain([&] {
        SetOnExit guard{&unwound};
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        // Ends only this thread, although CreateThread did not make it. Its locals are destroyed,
        // join returns as usual, and the code 5 can be read through the duplicate.
        ExitThread(5);
    });
    plain.join();
    EXPECT_TRUE(unwound);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(duplicate, &code));
    EXPECT_EQ(code, 5u);
    CloseHandle(duplicate);
}

TEST(Thread, DuplicateHandleReachesTheSameObjectAndCanCloseTheSource)
{
    HANDLE source = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    // DUPLICATE_CLOSE_SOURCE closes the source as part of the call, so closing it again below
    // fails, while the copy keeps the event alive.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(CloseHandle(source)) << "the source is closed";
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(copy));
}

TEST(Thread, DuplicateHandleRefusesOtherProcessesAndBadHandles)
{
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE elsewhere = reinterpret_cast<HANDLE>(0x1234);
    struct Case {
        HANDLE sourceProcess, source, targetProcess;
        DWORD error;
    };
    // Only the current process is accepted, on either side, and a bad process is reported with a
    // different error from a bad source handle.
    const Case cases[] = {
        {elsewhere, event.get(), GetCurrentProcess(), ERROR_INVALID_PARAMETER},
        {GetCurrentProcess(), event.get(), elsewhere, ERROR_INVALID_PARAMETER},
        {GetCurrentProcess(), reinterpret_cast<HANDLE>(0x7770), GetCurrentProcess(), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        HANDLE copy = nullptr;
        EXPECT_FALSE(DuplicateHandle(c.sourceProcess, c.source, c.targetProcess, &copy, 0, FALSE, 0));
        EXPECT_EQ(GetLastError(), c.error);
        // A refused call must not leave a handle value that the caller might use or close.
        EXPECT_EQ(copy, nullptr);
    }
}

TEST(Thread, ThreadCallsRejectHandlesThatAreNotThreads)
{
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // A valid handle of the wrong kind, a made-up number and null must all be refused alike.
    for (HANDLE bad : {event.get(), reinterpret_cast<HANDLE>(0x7770), static_cast<HANDLE>(nullptr)}) {
        DWORD code = 0;
        EXPECT_FALSE(GetExitCodeThread(bad, &code));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // ResumeThread reports failure as -1 because 0 is a proper answer, the count of a thread
        // that was not suspended.
        EXPECT_EQ(ResumeThread(bad), static_cast<DWORD>(-1));
        EXPECT_EQ(GetThreadPriority(bad), THREAD_PRIORITY_ERROR_RETURN);
    }
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
