// Private heaps: blocks taken, zeroed, given back, and all freed with the
// heap; the process heap gives the pages a finished thread freed back to
// the system.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Win/Base/SanitizerDefaults.h"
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

// The pages of `bytes` at `address` still resident; unmapped pages count
// as given back.
size_t ResidentPages(void* address, size_t bytes)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
    size_t resident = 0;
    for (uintptr_t at = first; at < last; at += page) {
        unsigned char state = 0;
        if (mincore(reinterpret_cast<void*>(at), page, &state) == 0 && (state & 1) != 0)
            ++resident;
    }
    return resident;
}

TEST(Heap, TheProcessHeapGivesBackWhatAFinishedThreadFreed)
{
    HANDLE process = GetProcessHeap();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(GetProcessHeap(), process);
    void* block = HeapAlloc(process, HEAP_ZERO_MEMORY, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapSize(process, 0, block), 64u);
    EXPECT_TRUE(HeapFree(process, 0, block));

    // A worker takes and frees frames as a production's threads do, each
    // with a little bookkeeping after it; a larger block freed first makes
    // the allocator keep frame-sized blocks in its arena rather than map
    // each one alone.
    constexpr size_t kFrame = 1 << 20;
    constexpr int kFrames = 8;
    std::vector<void*> frames;
    std::thread worker([&frames] {
        void* volatile larger = std::malloc(2 * kFrame);
        std::free(larger);
        std::vector<void*> bookkeeping;
        for (int i = 0; i < kFrames; ++i) {
            frames.push_back(std::malloc(kFrame));
            bookkeeping.push_back(std::malloc(100));
            if (frames.back() != nullptr)
                std::memset(frames.back(), 0x5A, kFrame);
        }
        for (void* frame : frames)
            std::free(frame);
        for (void* small : bookkeeping)
            std::free(small);
    });
    worker.join();
    HeapCompact(process, 0);
    size_t resident = 0;
    for (void* frame : frames) {
        ASSERT_NE(frame, nullptr);
        resident += ResidentPages(frame, kFrame);
    }
    const size_t pages = kFrames * kFrame / static_cast<size_t>(sysconf(_SC_PAGESIZE));
#ifndef KESTRELON_ADDRESS_SANITIZER
    // The address sanitizer's allocator keeps freed blocks in quarantine and
    // never trims, so only the C library's allocator can show the pages go.
    EXPECT_LT(resident, pages / 16) << "the freed frames' pages went back to the system";
#else
    (void)pages;
#endif

    EXPECT_EQ(HeapCompact(reinterpret_cast<HANDLE>(0x1234), 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
