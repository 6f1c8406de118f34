/*
 * Checks the global, local and virtual memory calls, and the two system queries, by exact return
 * values, sizes and last-error codes. Global blocks come in two kinds: a fixed block's handle is
 * its address, while a moveable block's handle must be locked to reach the bytes and keeps a lock
 * count. That difference decides which reallocations may succeed and whether the handle survives
 * them. Virtual regions follow another path, where address space is reserved, committed by page
 * and released as a whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <unistd.h>

#include "Platform/Win/Kernel/Memory.h"

namespace {

bool AllBytesAre(const void* data, SIZE_T size, BYTE value)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return std::all_of(bytes, bytes + size, [value](BYTE b) { return b == value; });
}

// A moveable block of `size` bytes, each set to `fill`, left unlocked.
HGLOBAL MakeFilledMoveableBlock(SIZE_T size, BYTE fill)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    FillMemory(GlobalLock(block), size, fill);
    // Dropping the lock leaves the count at 0, so a caller's own lock is the first one and decides
    // alone whether the block may move.
    GlobalUnlock(block);
    return block;
}

TEST(MemoryGlobal, FixedBlockHandleIsItsZeroedAddress)
{
    HGLOBAL block = GlobalAlloc(GPTR, 24);
    ASSERT_NE(block, nullptr);
    void* data = GlobalLock(block);
    EXPECT_EQ(data, block);
    EXPECT_TRUE(AllBytesAre(data, 24, 0));
    EXPECT_EQ(GlobalSize(block), 24u);
    // The address maps back to the same value because a fixed block has no separate token.
    EXPECT_EQ(GlobalHandle(data), block);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(MemoryGlobal, MoveableBlockCountsLocks)
{
    HGLOBAL block = GlobalAlloc(GHND, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    void* data = GlobalLock(block);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, block) << "the handle is a token, not the address";
    // A second lock gives the same address and only raises the count to 2. The unlocks below then
    // go 2 to 1 (true), 1 to 0 (false with NO_ERROR), and a further one fails with
    // ERROR_NOT_LOCKED.
    EXPECT_EQ(GlobalLock(block), data);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(data), block);

    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    // False from GlobalUnlock can mean either "now unlocked" or "failed", and only the last error
    // tells them apart. Seeding an unrelated error proves that the call itself writes NO_ERROR.
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), NO_ERROR) << "unlocked by this call";
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(MemoryGlobal, ReAllocKeepsContentsAndZeroFillsTheNewTail)
{
    HGLOBAL block = MakeFilledMoveableBlock(4, 0xAB);
    // GMEM_ZEROINIT applies to the added bytes only: growing 4 to 4096 must leave 4 bytes of 0xAB
    // followed by 4092 zeros.
    ASSERT_EQ(GlobalReAlloc(block, 4096, GMEM_ZEROINIT), block) << "a moveable handle survives growth";
    EXPECT_EQ(GlobalSize(block), 4096u);
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
    EXPECT_TRUE(AllBytesAre(data, 4, 0xAB));
    EXPECT_TRUE(AllBytesAre(data + 4, 4092, 0));
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(MemoryGlobal, LockedMoveableBlockGrowsOnlyWhenAllowedToMove)
{
    HGLOBAL block = MakeFilledMoveableBlock(16, 0x5A);
    void* data = GlobalLock(block);
    // The block holds one lock and the flags do not allow a move, so growing from 16 bytes to 1
    // MiB is refused and the size stays 16.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, 0), nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    EXPECT_EQ(GlobalLock(block), data) << "the block did not move";
    EXPECT_TRUE(AllBytesAre(data, 16, 0x5A));
    // GMEM_MOVEABLE permits the move even while locks are held. The handle stays valid but the
    // address in data may not, so the next check locks again to get the current one.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE), block);
    EXPECT_TRUE(AllBytesAre(GlobalLock(block), 16, 0x5A));
    GlobalFree(block);
}

TEST(MemoryGlobal, FixedBlockMovesOnlyWhenAllowedAndGetsANewHandle)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 8);
    FillMemory(block, 8, 0x11);
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalReAlloc(block, 4, 0), block) << "shrinking stays in place";
    // The handle of a fixed block is its address, so after a move only the returned handle may be
    // used. The earlier shrink kept 4 bytes, which is why just 4 bytes of 0x11 are checked below.
    HGLOBAL moved = GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalLock(moved), moved);
    EXPECT_TRUE(AllBytesAre(moved, 4, 0x11));
    EXPECT_EQ(GlobalSize(moved), SIZE_T{1} << 20);
    GlobalFree(moved);
}

TEST(MemoryGlobal, BadHandlesFailWithoutTouchingMemory)
{
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(freed);
    BYTE stackBytes[8] = {};
    // Three ways to be wrong: a handle that was valid once, a number that was never handed out,
    // and a readable address that is no block.
    const HGLOBAL cases[] = {freed, reinterpret_cast<HGLOBAL>(0x1234), stackBytes};
    for (HGLOBAL bad : cases) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalFlags(bad), GMEM_INVALID_HANDLE);
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalReAlloc(bad, 64, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalHandle(bad), nullptr);
        // GlobalFree reports success with null, so getting the handle back is the failure signal.
        EXPECT_EQ(GlobalFree(bad), bad) << "the handle comes back on failure";
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_TRUE(AllBytesAre(stackBytes, 8, 0));
}

// Refused by the layer itself, also in sanitizer builds, whose allocator
// reports such a size as a fault.
TEST(MemoryGlobal, ImpossibleSizeFails)
{
    // SIZE_MAX would wrap to a small number if anything were added to it, and SIZE_MAX / 2 + 1 is
    // the first size beyond what a signed pointer difference can hold.
    for (SIZE_T size : {SIZE_T{SIZE_MAX}, SIZE_T{SIZE_MAX / 2 + 1}}) {
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        SetLastError(0);
        EXPECT_EQ(LocalAlloc(LPTR, size), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        for (UINT flags : {GMEM_MOVEABLE, GMEM_FIXED}) {
            HGLOBAL block = GlobalAlloc(flags, 16);
            SetLastError(0);
            // Moving is allowed here for both kinds, so the size alone is the reason for the
            // refusal.
            EXPECT_EQ(GlobalReAlloc(block, size, GMEM_MOVEABLE), nullptr);
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
            EXPECT_EQ(GlobalSize(block), 16u) << "the block stays as it was";
            GlobalFree(block);
        }
    }
}

TEST(MemoryLocal, LocalBlocksAreFixed)
{
    HLOCAL block = LocalAlloc(LPTR, 12);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytesAre(block, 12, 0));
    EXPECT_EQ(GlobalSize(block), 12u);
    EXPECT_EQ(LocalFree(block), nullptr);
    // The second free finds no such block and hands the value back, as GlobalFree does. The
    // pointer is compared, not read.
    EXPECT_EQ(LocalFree(block), block);
}

TEST(MemoryVirtual, RegionsAreGranuleAlignedAndReleasedWhole)
{
    auto* region = static_cast<BYTE*>(VirtualAlloc(nullptr, 100000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region) % 65536, 0u);
    region[0] = 1;
    region[99999] = 2;
    // Decommitting gives up one page but keeps its addresses reserved, so the region still counts
    // as whole for the release below.
    EXPECT_TRUE(VirtualFree(region + 4096, 4096, MEM_DECOMMIT));
    // MEM_RELEASE needs the base address with size 0. The refused call leaves the region in place,
    // so the correct release after it still succeeds.
    EXPECT_FALSE(VirtualFree(region, 4096, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "release takes the whole region";
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(region, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST(MemoryVirtual, ReservedPagesCanBeCommittedLater)
{
    auto* region = static_cast<BYTE*>(VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(region, nullptr);
    // The commit address is rounded down to its page: with 4096-byte pages, 70000 becomes 69632.
    // The ten bytes asked for end at 70009, the one written below.
    BYTE* page = static_cast<BYTE*>(VirtualAlloc(region + 70000, 10, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(page) % sysconf(_SC_PAGESIZE), 0u);
    region[70009] = 42;
    EXPECT_EQ(region[70009], 42);
    // The region is 1 MiB long and this address lies 2 MiB from its start.
    EXPECT_EQ(VirtualAlloc(region + (2 << 20), 10, MEM_COMMIT, PAGE_READWRITE), nullptr) << "outside the region";
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

TEST(MemorySystem, SystemInfoDescribesThisMachine)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
}

TEST(MemorySystem, MemoryStatusIsConsistent)
{
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    // The structure starts zeroed, so the call fills in the length itself and does not expect it
    // from the caller.
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    // The bound is 1 TiB, which a 32-bit field could not hold.
    EXPECT_GT(status.dwAvailVirtual, SIZE_T{1} << 40);
}

} // namespace
