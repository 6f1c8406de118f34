#pragma once
// The program's AV/C and bus command layer over the 1394 stack: the
// transport function table and commands, the status inquiries with their
// retries, the device-mode probe, and the enumeration and opening of DV
// devices. The callers (the player) hold their own lock around every AV/C
// call; these functions hold none.

#include <cstddef>

#include "Platform/Mfc/String.h"
#include "Platform/Win/Base/WinTypes.h"
#include "Win32/DV/DVDeviceInfo.h"
#include "Win32/Utils/KLPtrList.h"

// AV/C command groups of the transport rows.
enum DVTransportGroup { DVGroupNone = 0, DVGroupPlay, DVGroupWind, DVGroupRecord };

struct DVTransportFunction {
    BYTE operand;
    BYTE timeout;   // seconds
    BYTE group;     // DVTransportGroup
    BYTE number;    // row number plus one
};

inline constexpr int kDVTransportRows = 32;
extern const DVTransportFunction DVTransportFunctionTable[kDVTransportRows];

// Transport rows the player names.
enum DVTransportRow {
    DVRowPlay = 0, DVRowSlowForward2 = 5, DVRowFastForward2 = 6, DVRowFastForward4 = 8, DVRowReverse = 11,
    DVRowSlowReverse2 = 16, DVRowFastReverse2 = 17, DVRowFastReverse4 = 19, DVRowWindForward = 22,
    DVRowRewind = 23, DVRowStop = 24, DVRowNextFrame = 25, DVRowPrevFrame = 26, DVRowPause = 27,
    DVRowFastestForward = 28, DVRowFastestReverse = 29, DVRowRecord = 30, DVRowRecordPause = 31
};

inline constexpr size_t kDVRomSize = 1036;

DWORD DVOpenFCP(const DVDeviceInfo* device, DWORD* error);
void DVCloseFCP(DWORD fcp);
// 0 accepted, 1 not implemented, 2 no answer in time, 3 record rejected,
// 4 rejected otherwise, -1 no handle, unsupported row or another answer.
int DVTransportCommand(DWORD fcp, int row, HANDLE event, DWORD reserved);
DWORD DVGetTransportState(DWORD fcp, BYTE* state, DWORD reserved);
DWORD DVGetTimecode(DWORD fcp, BYTE* timecode, DWORD reserved);
int DVGetInputSignalMode(DWORD fcp);
int DVGetMICState(DWORD fcp);
int DVLoadMediumInquiry(DWORD fcp, BYTE* operand, DWORD ctype, DWORD reserved);
int DVGetDeviceMode(DWORD fcp);

int DVBuildDeviceList(KLPtrList<DVDeviceInfo*>& list);
void DVClearDeviceList(KLPtrList<DVDeviceInfo*>& list);
int DVOpenDevice(DVDeviceInfo* device);
int DVReleaseNode(DVDeviceInfo* device);
int DVOpenNode(const BYTE* nodeInfo, DWORD* handle);
// The description of the node whose ROM image (kDVRomSize bytes) is given;
// empty when it is no DV device.
CString DVGetDeviceDescription(const BYTE* rom);
int DVIsAvcUnit(const BYTE* rom);

// The sleeps of the layer (the retries' pauses) go through this; tests that
// are not about them make them free.
void DVSleep(DWORD milliseconds);
void DVSetSleepScale(int percent);
// A pause of the layer as DVSleep scales it.
DWORD DVScaledMilliseconds(DWORD milliseconds);

// The wait of a transport command for the deck's answer: the command event
// and the bound in milliseconds. Tests put their own in to read the bound;
// null restores the kernel's wait.
using DVCommandWaitFn = DWORD (*)(HANDLE event, DWORD milliseconds);
void DVSetCommandWait(DVCommandWaitFn wait);
