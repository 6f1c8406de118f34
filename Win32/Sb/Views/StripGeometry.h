#pragma once
// The storyboard strip's slot arithmetic as pure functions: where a slot
// lies on the film, how many slots and cell windows a width holds, the end
// slot, which cells are live, the scroll that brings a slot into view, the
// slot a moved range or an inserted item lands on, and the cell a hovering
// drag marks. Even slots are scenes (88 pixels), odd slots transitions (35
// pixels); a scene and its transition take one pitch of 123 pixels.

#include "Platform/Win/Base/WinTypes.h"
#include "Win32/Toolkit/DragKinds.h"

namespace StripGeometry {

inline constexpr INT kSceneWidth = 88;
inline constexpr INT kTransitionWidth = 35;
inline constexpr INT kPitch = kSceneWidth + kTransitionWidth;
// Cell windows kept beyond the visible slots, for scrolling.
inline constexpr INT kSpareCells = 6;
// Auto-scroll: the edge band and the step of a drag near the edges.
inline constexpr INT kAutoScrollEdge = 8;
inline constexpr INT kAutoScrollStep = 50;

constexpr BOOL IsSceneSlot(INT slot) { return slot >= 0 && (slot & 1) == 0; }
// The cell width of a slot: 88 for a scene slot, 35 for a transition slot.
constexpr INT SlotWidth(INT slot) { return (slot & 1) == 0 ? kSceneWidth : kTransitionWidth; }
// The slot's left edge on the film (before scrolling).
constexpr INT SlotX(INT slot) { return (slot / 2) * kPitch + ((slot & 1) != 0 ? kSceneWidth : 0); }

// The slots a strip of `width` pixels shows: (width / 123) x 2 - 2, and 0
// for a strip narrower than one pitch.
constexpr INT VisibleSlots(INT width) { return width / kPitch == 0 ? 0 : (width / kPitch) * 2 - 2; }
// The cell windows a strip of `width` pixels keeps; -1 when the strip is
// narrower than one pitch (its cells are left as they are).
constexpr INT WantedCells(INT width) { return width / kPitch == 0 ? -1 : VisibleSlots(width) + kSpareCells; }

// The first slot past the storyboard's content, always even, never closer
// than four slots to the end of the visible ones.
INT EndSlot(INT lastIndex, INT visibleSlots);

enum class CellState { Live, End, Blank };
// A scene cell is live below end + 2 and shows the end image at end + 2; a
// transition cell is live below end + 3 and shows its end image at end + 3.
CellState StateOfSlot(INT slot, INT endSlot);

// The slot the scroll offset shows first.
INT FirstVisibleSlot(INT offset);
// The scroll offset that brings `slot` into view from `offset`, for a strip
// of `width` pixels showing `visibleSlots` slots; `offset` itself when the
// slot is in view. `rightMargin` keeps 53 pixels after a slot brought in
// from the right. Never negative.
INT OffsetShowingSlot(INT slot, INT offset, INT visibleSlots, INT width, BOOL rightMargin);
// The scroll that reaches a slot no cell shows: forward, the widths of the
// slots from firstSlot + visibleSlots up to the slot; backward, the widths
// from the slot up to firstSlot - 1 and one scene more, negative.
INT ScrollToUncoveredSlot(INT slot, INT firstSlot, INT visibleSlots);
// The current slot after a step: not below 0, not past the end slot.
INT StepCurrent(INT current, INT step, INT endSlot);

// A slot raised to the next scene slot when it is a transition slot.
constexpr INT RaiseToSceneSlot(INT slot) { return slot < 0 ? 0 : slot + (slot & 1); }
// Where an insertion lands when no slot is given: `slot` (the current slot
// or the last index) two up when it is a scene slot holding an item, one up
// when it is a transition slot.
INT InsertionSlot(INT slot, BOOL sceneHoldsItem);
// A moved range lands on a slot of its first slot's kind: `target` raised
// by one when its parity differs from `first`'s.
constexpr INT MoveTarget(INT target, INT first) { return ((target ^ first) & 1) != 0 ? target + 1 : target; }

// The drag kinds the hover rules tell apart: a strip range.
inline constexpr UINT kRangeDrag = DragKind::kStripRange;
// The transition slot a drag hovering over scene `slot` marks: the one
// before it, or for a range starting on a transition slot the one after it;
// -1 for slot 0 and below.
INT SceneHoverTarget(INT slot, UINT kind, INT rangeLow);
// The slot that takes a hover over transition `slot`: the slot itself, or
// for a range lying around it (low < slot <= high + 1) the transition at
// the range's start.
INT TransitionHoverTarget(INT slot, UINT kind, INT rangeLow, INT rangeHigh);

} // namespace StripGeometry
