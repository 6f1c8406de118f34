#pragma once
// One DV device on the 1394 bus, as the enumeration finds it and the player
// opens it.

#include "Platform/Win/Base/WinTypes.h"

struct DVDeviceInfo {
    int bOpen = 0;             // 1 while the record holds a node handle
    DWORD dwAdapter = 0;       // adapter index (low byte used)
    DWORD dwNodeHandle = 0;    // valid while bOpen is 1
    DWORD dwUniqueIdHi = 0;    // ROM bytes 12-15, big-endian
    DWORD dwUniqueIdLo = 0;    // ROM bytes 16-19, big-endian
    DWORD dwMode = 0;          // 2 after enumeration
    DWORD dwSignalMode = 0;    // 2 = 525/60, 3 = 625/50, 0 until read
    BYTE vendor[4] = {};       // ROM bytes 11-14 as they stand
    char szDescription[128] = {};
};
