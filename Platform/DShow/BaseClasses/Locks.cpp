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
    const char* name;
};
constexpr int kMaxHeldLocks = 32;
thread_local HeldLock t_held[kMaxHeldLocks];
thread_local int t_heldCount = 0;

// How the report calls a lock: by its name, or by its address without one.
void DescribeLock(char* out, size_t size, const CCritSec* lock, const char* name)
{
    if (name)
        std::snprintf(out, size, "named \"%s\"", name);
    else
        std::snprintf(out, size, "at %p", static_cast<const void*>(lock));
}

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
        char taking[160];
        char holding[160];
        DescribeLock(taking, sizeof taking, this, m_name);
        DescribeLock(holding, sizeof holding, held.lock, held.name);
        std::fprintf(stderr,
                     "lock order violated: taking a lock of rank %d (%s) %s while holding a lock of rank %d "
                     "(%s) %s; the order is graph (1), filter state (2), pin receive (3), allocator (4)\n",
                     static_cast<int>(m_rank), LockRankName(m_rank), taking, static_cast<int>(held.rank),
                     LockRankName(held.rank), holding);
        std::fflush(stderr);
        std::abort();
    }
}

void CCritSec::NoteEntered() const
{
    if (t_heldCount < kMaxHeldLocks)
        t_held[t_heldCount++] = {this, m_rank, m_name};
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
