#pragma once
// The messages of a drag inside the editing screen, between the drag loop
// (the storyboard view's CDragLoop), the window a drag starts from (its
// source) and the windows it may end on (its targets). Each carries the
// drag's kind (DragKinds.h) as its WPARAM. In the order of a drag:
//
//   kCanAccept    loop -> a window under the cursor: nonzero when it takes
//                 the kind (sent on every move)
//   kHoverEnter   loop -> the accepting window the cursor came onto
//   kHoverLeave   loop -> the accepting window the cursor left
//   kTake         loop -> the source, on release over a target: the object
//                 the drag carries, given up (LRESULT, 0 for none)
//   kDrop         loop -> the target: the object as LPARAM, the target's
//                 from then on (TakeDropped)
//   kNotDropped   loop -> the source, posted: the drag ended without a drop
//                 (no target, no move, the capture lost)
//
// Containers that stand for their children pass these on to their parent
// unchanged (the library's item view to the library window, the preview's
// player to the preview area). UI thread only.

#include "Platform/Win/Base/WinTypes.h"

namespace DragMessage {
inline constexpr UINT kStart = 0x600;
inline constexpr UINT kCanAccept = 0x601;
inline constexpr UINT kDrop = 0x602;
inline constexpr UINT kTake = 0x603;
inline constexpr UINT kNotDropped = 0x604;
inline constexpr UINT kHoverEnter = 0x605;
inline constexpr UINT kHoverLeave = 0x606;
} // namespace DragMessage
