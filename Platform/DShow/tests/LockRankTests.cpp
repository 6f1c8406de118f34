/*
 * Checks that CCritSec locks may be nested in rising rank and that taking a lower rank under a
 * higher one ends the program with a message naming both locks. The death tests run only in builds
 * where kLockRanksChecked is set.
 */
#include <gtest/gtest.h>

#include "Platform/DShow/BaseClasses/Locks.h"

namespace {

TEST(LockRanks, LocksTakenDownTheLadderPass)
{
    CCritSec graph(LockRank::Graph);
    CCritSec state(LockRank::FilterState);
    CCritSec otherState(LockRank::FilterState);
    CCritSec receive(LockRank::Receive);
    CCritSec allocator(LockRank::Allocator);
    CCritSec unranked;
    {
        CAutoLock g(&graph);
        CAutoLock s(&state);
        // A second lock of equal rank is accepted.
        CAutoLock same(&otherState);
        CAutoLock r(&receive);
        // Lower in rank than the receive lock held by now, but this thread already owns it, so
        // taking it again passes.
        CAutoLock again(&state);
        CAutoLock u(&unranked);
        CAutoLock a(&allocator);
        EXPECT_TRUE(allocator.IsHeldHere());
    }
    // A lock let go no longer counts: a lower rank may follow it.
    {
        CAutoLock r(&receive);
    }
    CAutoLock s(&state);
    EXPECT_TRUE(state.IsHeldHere());
}

TEST(LockRanksDeathTest, ALowerRankTakenUnderAHigherOneStopsTheProgram)
{
    if (!kLockRanksChecked)
        GTEST_SKIP() << "this build does not check the lock ladder";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so neither the stop nor the locks it holds touch the
    // remaining tests.
    EXPECT_DEATH(
        {
            CCritSec state(LockRank::FilterState);
            CCritSec receive(LockRank::Receive);
            CAutoLock r(&receive);
            CAutoLock s(&state);
        },
        "taking a lock of rank 2 \\(filter state\\).*while holding a lock of rank 3 \\(pin receive\\)");
}

TEST(LockRanksDeathTest, TheStopNamesBothLocksByTheirNames)
{
    if (!kLockRanksChecked)
        GTEST_SKIP() << "this build does not check the lock ladder";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CCritSec state(LockRank::FilterState, "mixer state");
            CCritSec allocator(LockRank::Allocator, "mixer output buffers");
            CAutoLock a(&allocator);
            CAutoLock s(&state);
        },
        "taking a lock of rank 2 \\(filter state\\) named \"mixer state\" while holding a lock of rank 4 "
        "\\(allocator\\) named \"mixer output buffers\"");
}

} // namespace
