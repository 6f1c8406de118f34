/*
 * Checks how console control handlers receive process signals. One test raises signals in its own
 * process and lets a handler record what came, with three globals carrying the event, its thread
 * and the wake-up back to the test. The other forks children, because there the signal may end the
 * process, and reads the outcome from their wait status.
 */
#include "Platform/Win/Kernel/Console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Win/Base/SanitizerDefaults.h"
#include "Platform/Win/Kernel/Sync.h"

namespace {

std::atomic<DWORD> g_event{0xFFFFFFFF};
std::atomic<DWORD> g_thread{0};
HANDLE g_called = nullptr;

BOOL TakeEvent(DWORD event)
{
    g_event = event;
    g_thread = GetCurrentThreadId();
    // Set after both values are stored, so a waiter it releases reads the event and thread of this
    // call.
    SetEvent(g_called);
    return TRUE;
}

BOOL PassEvent(DWORD) { return FALSE; }

TEST(Console, SignalsReachTheHandlerOnAThreadOfTheirOwnAsControlEvents)
{
    g_called = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(SetConsoleCtrlHandler(TakeEvent, TRUE));
    const struct Case {
        int signal;
        DWORD event;
    } cases[] = {{SIGINT, CTRL_C_EVENT},
                 {SIGQUIT, CTRL_BREAK_EVENT},
                 {SIGHUP, CTRL_CLOSE_EVENT},
                 {SIGTERM, CTRL_SHUTDOWN_EVENT}};
    for (const Case& c : cases) {
        // No case expects this value, so an event left over from the previous signal can't pass
        // for the new one.
        g_event = 0xFFFFFFFF;
        ASSERT_EQ(raise(c.signal), 0);
        ASSERT_EQ(WaitForSingleObject(g_called, 10000), WAIT_OBJECT_0) << c.signal;
        EXPECT_EQ(g_event.load(), c.event) << c.signal;
        EXPECT_NE(g_thread.load(), GetCurrentThreadId()) << c.signal;
    }
    EXPECT_TRUE(SetConsoleCtrlHandler(TakeEvent, FALSE));
    EXPECT_FALSE(SetConsoleCtrlHandler(TakeEvent, FALSE)) << "it is no longer there";
    CloseHandle(g_called);
}

// What happens in a child: `setUp` installs handlers, then SIGTERM arrives.
int EndOfAChildSentSigterm(void (*setUp)())
{
    pid_t child = fork();
    if (child == 0) {
        setUp();
        raise(SIGTERM);
        // A handler that took the event leaves the ending to the program.
        for (int i = 0; i < 200; ++i)
            usleep(10000);
        // Reached after about two seconds (200 waits of 10 ms) if the child survives; 7 then tells
        // a normal exit from death by signal.
        _exit(7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(Console, WithoutAHandlerThatTakesItASignalEndsTheProgramAsBefore)
{
#if defined(KESTRELON_THREAD_SANITIZER)
    // The child forked here starts the signal thread, and the thread
    // sanitizer ends any child of a process with threads that starts one.
    GTEST_SKIP() << "the thread sanitizer does not run threads in a forked child";
#endif
    int status = EndOfAChildSentSigterm([] { SetConsoleCtrlHandler(PassEvent, TRUE); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // PassEvent declines the event, but the second handler takes it, so the child lives on to its
    // own exit.
    status = EndOfAChildSentSigterm([] {
        SetConsoleCtrlHandler(PassEvent, TRUE);
        SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

} // namespace
