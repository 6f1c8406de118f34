#pragma once
// Locks and events of the DirectShow base classes over the Win32 layer.
//
// The lock ladder of the streaming side. A thread that holds more than one
// of these locks takes them in this order, top to bottom, and never back up:
//
//   the UI thread (the application's calls come in holding none of them)
//   1. the graph lock          (FilterGraph::m_lock)
//   2. a filter's state lock   (the lock a filter gives CBaseFilter and its pins)
//   3. a pin's receive lock    (held while a sample or end of stream goes through)
//   4. an allocator's lock     (CBaseAllocator, held inside its own calls)
//
// So the graph may stop a filter (1 then 2), a filter may wait for its
// streaming to end (2 then 3), a Receive may ask for a buffer (3 then 4);
// a filter must let go of its state lock before it calls the graph, and a
// streaming thread must not take a state lock while it holds a receive lock.
// Locks of the same rank may be held together (connecting two filters holds
// the upstream filter's state lock and then the downstream one's).
//
// Each CCritSec carries its rank, given where the lock is made: the graph
// ranks its own, the base classes theirs (CTransformFilter's filter and
// receive locks, CSource's state lock, every allocator), and each filter its
// own state lock and receive locks. A lock off the ladder is made
// LockRank::Unranked with a name all the same, and says beside it why it
// stays off (a private lock taken last, or one held where the ladder cannot
// place it). Debug and sanitizer builds
// check the ladder on every first entry of a ranked lock
// (KESTRELON_LOCK_RANKS): the thread must hold no ranked lock of a higher
// rank, or the program stops naming both ranks and both locks (by the name
// the lock was made with, else by its address). Unranked locks are not
// checked, and entering a lock the thread already holds is always allowed.

#include "Platform/DShow/BaseClasses/ComBase.h"
#include "Platform/Win/Kernel/Sync.h"

#if !defined(KESTRELON_LOCK_RANKS) && !defined(NDEBUG)
#define KESTRELON_LOCK_RANKS 1
#endif

// The rungs of the ladder above; a lock of a higher rank is taken later.
enum class LockRank : int {
    Unranked = 0,
    Graph = 1,
    FilterState = 2,
    Receive = 3,
    Allocator = 4,
};

// Whether this build checks the order of ranked locks.
#if KESTRELON_LOCK_RANKS
inline constexpr bool kLockRanksChecked = true;
#else
inline constexpr bool kLockRanksChecked = false;
#endif

// The ladder's name for a rank, for reports.
const char* LockRankName(LockRank rank);

// A recursive critical section with its rank on the ladder.
class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_CritSec); }
    // `name` is how the ladder's report calls the lock: a string literal
    // (only the pointer is kept), or null for its address.
    explicit CCritSec(LockRank rank, const char* name = nullptr) : m_rank(rank), m_name(name)
    {
        InitializeCriticalSection(&m_CritSec);
    }
    ~CCritSec()
    {
#if KESTRELON_LOCK_RANKS
        // A lock may go while its thread still holds it.
        if (m_rank != LockRank::Unranked && IsHeldHere())
            NoteLeft();
#endif
        DeleteCriticalSection(&m_CritSec);
    }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock()
    {
#if KESTRELON_LOCK_RANKS
        const bool first = m_rank != LockRank::Unranked && !IsHeldHere();
        if (first)
            CheckRankBeforeEntering();
        EnterCriticalSection(&m_CritSec);
        if (first)
            NoteEntered();
#else
        EnterCriticalSection(&m_CritSec);
#endif
    }
    void Unlock()
    {
        LeaveCriticalSection(&m_CritSec);
#if KESTRELON_LOCK_RANKS
        if (m_rank != LockRank::Unranked && !IsHeldHere())
            NoteLeft();
#endif
    }
    // Whether the calling thread holds the section: for assertions and
    // lock-order checks.
    bool IsHeldHere() const
    {
        return __atomic_load_n(&m_CritSec.OwningThread, __ATOMIC_RELAXED) == GetCurrentThreadId();
    }

    LockRank Rank() const { return m_rank; }
    // The name given where the lock was made; null without one.
    const char* Name() const { return m_name; }
    // For a lock made before its rank is known (a base class's own lock);
    // set before the lock is first taken.
    void SetRank(LockRank rank, const char* name = nullptr)
    {
        m_rank = rank;
        if (name)
            m_name = name;
    }

private:
    // The checks of the ladder, for the calling thread: stops the program
    // when it holds a ranked lock above this one; records and forgets this
    // lock among those it holds.
    void CheckRankBeforeEntering() const;
    void NoteEntered() const;
    void NoteLeft() const;

    CRITICAL_SECTION m_CritSec;
    LockRank m_rank = LockRank::Unranked;
    const char* m_name = nullptr;
};

// Holds a CCritSec for its scope.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : m_pLock(lock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_pLock;
};

// A Win32 event owned by the object.
class CAMEvent {
public:
    explicit CAMEvent(BOOL manualReset = FALSE, HRESULT* result = nullptr);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    operator HANDLE() const { return m_hEvent; }
    void Set() { SetEvent(m_hEvent); }
    void Reset() { ResetEvent(m_hEvent); }
    // TRUE when the event was signalled within the time; an auto-reset
    // event is reset by a successful wait.
    BOOL Wait(DWORD milliseconds = INFINITE) { return WaitForSingleObject(m_hEvent, milliseconds) == WAIT_OBJECT_0; }
    BOOL Check() { return Wait(0); }

protected:
    HANDLE m_hEvent;
};
