#pragma once
// The DV decoder: a DIF frame into a 32-bit BGRA bitmap at the size of the
// parameter block (eight 32-bit words: width, height, 1, 32, 1, 1, 256, 0).
// DvcDecode answers 1 when decoded, 0 otherwise; a size it cannot make
// leaves the last error 48 (invalid options). The rows go in the order of a
// bottom-up bitmap.

#include "Platform/Win/Base/WinTypes.h"

inline constexpr DWORD kDvcInvalidOptions = 48;

DWORD DvcOpenDecoder(DWORD system625);
void DvcCloseDecoder(DWORD decoder);
DWORD DvcDecode(DWORD decoder, const BYTE* frame, BYTE* bits, const DWORD* parameters);
DWORD DvcGetLastErrorDecoder(DWORD decoder);
