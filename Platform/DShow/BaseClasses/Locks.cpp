#include "Platform/DShow/BaseClasses/Locks.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The ranked locks the calling thread holds, in the order it entered them.
// A thread holds a handful at most; past the table's end further locks are
// not recorded (and so not checked against).
struct HeldLock {
    const CCritSec* lock;
    LockRank rank;
};
constexpr int kMaxHeldLocks = 32;
thread_local HeldLock t_held[kMaxHeldLocks];
thread_local int t_heldCount = 0;

} // namespace

const char* LockRankName(LockRank rank)
{
    switch (rank) {
    case LockRank::Unranked: return "unranked";
    case LockRank::Graph: return "graph";
    case LockRank::FilterState: return "filter state";
    case LockRank::Receive: return "pin receive";
    case LockRank::Allocator: return "allocator";
    }
    return "unknown";
}

void CCritSec::CheckRankBeforeEntering() const
{
    for (int i = 0; i < t_heldCount; ++i) {
        const HeldLock& held = t_held[i];
        if (static_cast<int>(held.rank) <= static_cast<int>(m_rank))
            continue;
        std::fprintf(stderr,
                     "lock order violated: taking a lock of rank %d (%s) at %p while holding a lock of rank %d "
                     "(%s) at %p; the order is graph (1), filter state (2), pin receive (3), allocator (4)\n",
                     static_cast<int>(m_rank), LockRankName(m_rank), static_cast<const void*>(this),
                     static_cast<int>(held.rank), LockRankName(held.rank), static_cast<const void*>(held.lock));
        std::fflush(stderr);
        std::abort();
    }
}

void CCritSec::NoteEntered() const
{
    if (t_heldCount < kMaxHeldLocks)
        t_held[t_heldCount++] = {this, m_rank};
}

void CCritSec::NoteLeft() const
{
    // Locks are usually left in the reverse order, but need not be.
    for (int i = t_heldCount - 1; i >= 0; --i) {
        if (t_held[i].lock != this)
            continue;
        for (int j = i + 1; j < t_heldCount; ++j)
            t_held[j - 1] = t_held[j];
        --t_heldCount;
        return;
    }
}

CAMEvent::CAMEvent(BOOL manualReset, HRESULT* result)
{
    m_hEvent = CreateEventA(nullptr, manualReset, FALSE, nullptr);
    if (!m_hEvent && result)
        *result = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent()
{
    if (m_hEvent)
        CloseHandle(m_hEvent);
}
