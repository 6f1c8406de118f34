/*
 * Keeps a set of live heaps, each a record of its malloc'd blocks and their requested sizes. A
 * heap handle is the record's address, so calls that take one look it up in the set before
 * following it, and a block must be in its heap's map before it is freed or measured. One mutex
 * covers the set, the records and the forced-failure counter.
 */
#include "Platform/Win/Kernel/Heap.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "Platform/Win/Kernel/System.h"

namespace {

struct PrivateHeap {
    SIZE_T maximum = 0;
    // Sum of the requested sizes in blocks, so a zero-byte block adds nothing.
    SIZE_T used = 0;
    std::map<void*, SIZE_T> blocks;
};

std::mutex g_lock;
std::set<PrivateHeap*> g_heaps;
int g_failCreates = 0;

// One arena for every thread, from before the process starts its threads
// (the C library reads M_ARENA_MAX when a thread first allocates).
[[maybe_unused]] const bool g_oneArena = mallopt(M_ARENA_MAX, 1) == 1;

// Under g_lock.
PrivateHeap* FindLocked(HANDLE heap)
{
    auto* found = static_cast<PrivateHeap*>(heap);
    return g_heaps.count(found) ? found : nullptr;
}

} // namespace

HANDLE HeapCreate(DWORD, SIZE_T initialSize, SIZE_T maximumSize)
{
    std::lock_guard lock(g_lock);
    // The initial size is only checked against the maximum; nothing is reserved. A forced failure
    // is used up even when the sizes are also bad.
    if (g_failCreates > 0 || (maximumSize != 0 && initialSize > maximumSize)) {
        if (g_failCreates > 0)
            --g_failCreates;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* heap = new PrivateHeap;
    heap->maximum = maximumSize;
    g_heaps.insert(heap);
    return heap;
}

BOOL HeapDestroy(HANDLE heap)
{
    std::lock_guard lock(g_lock);
    PrivateHeap* found = FindLocked(heap);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    for (const auto& [block, size] : found->blocks)
        std::free(block);
    g_heaps.erase(found);
    delete found;
    return TRUE;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    std::lock_guard lock(g_lock);
    PrivateHeap* found = FindLocked(heap);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // With a maximum of 100 and 90 used, 10 more bytes fit and 11 fail.
    if (found->maximum != 0 && found->used + bytes > found->maximum) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A zero-byte request still takes one byte, so success gives a non-null block, recorded with
    // size 0.
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (flags & HEAP_ZERO_MEMORY)
        std::memset(block, 0, bytes ? bytes : 1);
    found->blocks[block] = bytes;
    found->used += bytes;
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block)
{
    std::lock_guard lock(g_lock);
    PrivateHeap* found = FindLocked(heap);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!block)
        return TRUE;
    auto it = found->blocks.find(block);
    if (it == found->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    found->used -= it->second;
    found->blocks.erase(it);
    std::free(block);
    return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID block)
{
    std::lock_guard lock(g_lock);
    PrivateHeap* found = FindLocked(heap);
    // Neither failure here sets the last error.
    if (!found)
        return static_cast<SIZE_T>(-1);
    auto it = found->blocks.find(const_cast<LPVOID>(block));
    return it == found->blocks.end() ? static_cast<SIZE_T>(-1) : it->second;
}

HANDLE GetProcessHeap()
{
    // The static's initialiser runs once even when threads race to the first call.
    static PrivateHeap* const process = [] {
        auto* heap = new PrivateHeap;
        std::lock_guard lock(g_lock);
        g_heaps.insert(heap);
        return heap;
    }();
    return process;
}

SIZE_T HeapCompact(HANDLE heap, DWORD)
{
    {
        // The heap is only validated; trimming concerns the whole allocator, so the lock is
        // released first.
        std::lock_guard lock(g_lock);
        if (!FindLocked(heap)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    malloc_trim(0);
    return mallinfo2().fordblks;
}

namespace win {

void FailHeapCreate(int count)
{
    std::lock_guard lock(g_lock);
    // Replaces the failures still pending rather than adding to them; 0 cancels them.
    g_failCreates = count;
}

int HeapBlockCount(HANDLE heap)
{
    std::lock_guard lock(g_lock);
    PrivateHeap* found = FindLocked(heap);
    return found ? static_cast<int>(found->blocks.size()) : -1;
}

} // namespace win
