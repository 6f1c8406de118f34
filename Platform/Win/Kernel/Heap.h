#pragma once
// Private heaps: HeapCreate makes a heap that grows as blocks are taken
// (up to its maximum when one is given), HeapAlloc takes blocks from it,
// HeapFree gives one back and HeapDestroy frees every block the heap still
// holds. A heap handle is a token of this file, not a kernel object; an
// unknown heap or a block that is not the heap's fails with
// ERROR_INVALID_HANDLE or ERROR_INVALID_PARAMETER and touches no memory.
// Any thread may use a heap; one lock guards them all.
//
// The process heap is the C library's allocator, which every new and
// malloc of the process draws from, as a private heap's blocks do. Its
// threads share one arena (set when this library loads): an allocator that
// gives each thread an arena of its own keeps the free space at the top of
// every arena, up to a threshold that grows with the largest block freed,
// and a program whose worker threads come and go with every production
// would hold tens or hundreds of MiB of freed frames that way. HeapCompact
// gives the free pages of the arena back to the system.

#include "Platform/Win/Base/WinTypes.h"

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// `maximumSize` 0: growable without limit.
HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
BOOL HeapDestroy(HANDLE heap);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
// The size of a block of the heap, (SIZE_T)-1 for anything else.
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
// The process heap: a heap like the others, never destroyed.
HANDLE GetProcessHeap();
// Gives the free memory of the allocator back to the system (any heap's:
// they share the allocator's arena). The free bytes the allocator still
// counts as its own (their pages are no longer resident), or 0 with
// ERROR_INVALID_HANDLE for an unknown heap.
SIZE_T HeapCompact(HANDLE heap, DWORD flags);

namespace win {
// The next `count` HeapCreate calls fail with ERROR_NOT_ENOUGH_MEMORY (for
// tests of the callers' failure paths).
void FailHeapCreate(int count);
// The number of blocks a heap holds, -1 for an unknown heap.
int HeapBlockCount(HANDLE heap);
} // namespace win
