// Private heaps: blocks taken, zeroed, given back, and all freed with the
// heap.

#include <gtest/gtest.h>

#include "Platform/Win/Kernel/System.h"
#include "Platform/Win/Kernel/Heap.h"

namespace {

TEST(Heap, BlocksComeZeroedAndGoBackOneByOneOrAllWithTheHeap)
{
    HANDLE heap = HeapCreate(0, 0x10000, 0);
    ASSERT_NE(heap, nullptr);
    auto* first = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100000));
    auto* second = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16));
    ASSERT_NE(first, nullptr) << "a heap grows beyond its initial size";
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first[0] | first[99999] | second[15], 0);
    EXPECT_EQ(HeapSize(heap, 0, second), 16u);
    EXPECT_EQ(win::HeapBlockCount(heap), 2);
    EXPECT_TRUE(HeapFree(heap, 0, second));
    EXPECT_FALSE(HeapFree(heap, 0, second)) << "not the heap's any more";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(win::HeapBlockCount(heap), 1);
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_EQ(win::HeapBlockCount(heap), -1);
    EXPECT_EQ(HeapAlloc(heap, 0, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(HeapDestroy(heap));
}

TEST(Heap, AMaximumLimitsTheBlocksAndAFailedCreateSaysSo)
{
    HANDLE heap = HeapCreate(0, 0, 64);
    ASSERT_NE(heap, nullptr);
    EXPECT_NE(HeapAlloc(heap, 0, 60), nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HeapDestroy(heap);

    win::FailHeapCreate(1);
    EXPECT_EQ(HeapCreate(0, 0x10000, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    heap = HeapCreate(0, 0x10000, 0);
    EXPECT_NE(heap, nullptr);
    HeapDestroy(heap);
}

} // namespace
