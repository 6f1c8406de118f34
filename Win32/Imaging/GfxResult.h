#pragma once
// The planar imaging library's result codes: 0 for success, a small negative
// number for each kind of failure. Every image, plane set and pixel buffer
// answers with these.

#include "Platform/Win/Base/WinTypes.h"

namespace gfx {

constexpr INT kOk = 0;
constexpr INT kErrAllocation = -1;
constexpr INT kErrCannotLoad = -3;
constexpr INT kErrShortStore = -4;
constexpr INT kErrPixelType = -6;
constexpr INT kErrNoImage = -12;
constexpr INT kErrNotSupported = -13;
constexpr INT kErrIncomplete = -14;
constexpr INT kErrOutOfRange = -15;
constexpr INT kErrLocked = -18;
constexpr INT kErrUndefined = -19;
constexpr INT kErrNeedsPalette = -22;

// No pixel block of the library is larger than this: layouts that would need
// more are refused before any memory is asked for.
constexpr LONGLONG kMaxPixelBytes = 1LL << 30;

} // namespace gfx
