#pragma once
// Global memory blocks with lock counts, virtual memory, system and memory
// status queries, and the memory helpers.

#include "Platform/Win/Base/WinTypes.h"
#include "Platform/Win/Kernel/System.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_DISCARDED = 0x4000;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// A fixed block's handle is its address; a moveable block's handle is a
// separate value that GlobalLock turns into the address. Unknown handles
// fail with ERROR_INVALID_HANDLE and never touch memory.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// Null on success, the handle on failure, as on Windows.
HGLOBAL GlobalFree(HGLOBAL block);
LPVOID GlobalLock(HGLOBAL block);
// TRUE while the block stays locked, FALSE when the count reached zero
// (error NO_ERROR) or the handle is bad.
BOOL GlobalUnlock(HGLOBAL block);
// The lock count in the low byte, with GMEM_INVALID_HANDLE for bad handles.
UINT GlobalFlags(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
HGLOBAL GlobalHandle(LPCVOID address);
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL block);

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
// Whole regions are reserved and committed at once (anonymous mappings);
// MEM_RELEASE with size 0 frees the region made at that address.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
void GetSystemInfo(LPSYSTEM_INFO info);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;
// Physical figures from the kernel's MemTotal and MemAvailable; the virtual
// figures describe the 64-bit address space the process has.
void GlobalMemoryStatus(LPMEMORYSTATUS status);
namespace win {
// Tests give GlobalMemoryStatus the figures of another machine: while a
// status is set it is answered as it is; null goes back to the real one.
void SetMemoryStatusForTesting(const MEMORYSTATUS* status);
} // namespace win

// The compiler's own memcpy, memmove and memset, so that this header, which
// every window-system object includes, does not bring <cstring>.
inline void CopyMemory(void* dest, const void* src, SIZE_T n) { __builtin_memcpy(dest, src, n); }
inline void MoveMemory(void* dest, const void* src, SIZE_T n) { __builtin_memmove(dest, src, n); }
inline void FillMemory(void* dest, SIZE_T n, BYTE fill) { __builtin_memset(dest, fill, n); }
inline void ZeroMemory(void* dest, SIZE_T n) { __builtin_memset(dest, 0, n); }
