#pragma once
// The frame time of NTSC DV output: 33366 microseconds (29.97 frames a
// second) when the 1394 bus library reports support (its query answers 1
// with a nonzero byte) or the system DV codec's file version is at least
// 6.1.5.321, compared as one 64-bit number; 33333 otherwise.

#include "Platform/Win/Base/WinTypes.h"

constexpr INT kNtscDvFrameTimeNew = 33366;
constexpr INT kNtscDvFrameTimeOld = 33333;
constexpr INT kPalDvFrameTime = 40000;

// Whether a codec of that fixed file version writes 29.97 frames a second.
bool IsNtscDvCodecVersionNew(DWORD versionMS, DWORD versionLS);
// Whether the NTSC DV frame time is 33366.
bool IsNtscDv2997();
INT NtscDvFrameTime();
