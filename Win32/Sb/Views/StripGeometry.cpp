/*
 * Works out slots and pixel distances from the arguments alone, keeping no state between calls.
 * OffsetShowingSlot tests its slot against the window that starts at FirstVisibleSlot, and
 * StateOfSlot expects an even end slot, as EndSlot returns. The insertion and hover rules choose
 * by slot parity.
 */
#include "Win32/Sb/Views/StripGeometry.h"

#include <algorithm>

namespace StripGeometry {

INT EndSlot(INT lastIndex, INT visibleSlots)
{
    INT b = std::max(lastIndex, 0);
    b = std::max(b, visibleSlots - 4);
    // Rounding up keeps the result even: last index 5 with 6 visible slots gives 6, then 8.
    if ((b & 1) != 0)
        ++b;
    return b + 2;
}

CellState StateOfSlot(INT slot, INT endSlot)
{
    const INT endCell = endSlot + (IsSceneSlot(slot) ? 2 : 3);
    return slot < endCell ? CellState::Live : slot == endCell ? CellState::End : CellState::Blank;
}

INT FirstVisibleSlot(INT offset) { return (offset / kPitch) * 2 + (offset % kPitch >= kTransitionWidth ? 1 : 0); }

INT OffsetShowingSlot(INT slot, INT offset, INT visibleSlots, INT width, BOOL rightMargin)
{
    const INT first = FirstVisibleSlot(offset);
    const INT last = first + visibleSlots + 1;
    INT wanted = offset;
    // A scene brought in from the left keeps 53 pixels before it: slot 4 gives 246 + 35 - 88 =
    // 193.
    if (slot <= first)
        wanted = ((slot + 1) / 2) * kPitch + ((slot + 1) % 2) * kTransitionWidth - SlotWidth(slot);
    else if (slot >= last)
        wanted = (slot / 2) * kPitch + (slot % 2) * kTransitionWidth - (width / kPitch) * kPitch +
                 (rightMargin ? 53 : 0);
    return std::max(wanted, 0);
}

INT ScrollToUncoveredSlot(INT slot, INT firstSlot, INT visibleSlots)
{
    INT scroll = 0;
    if (slot >= firstSlot) {
        for (INT s = firstSlot + visibleSlots; s <= slot; ++s)
            scroll += SlotWidth(s);
        return scroll;
    }
    // From first slot 6 back to slot 3: 35 + 88 + 35, plus 88, returns -246.
    for (INT s = std::max(slot, 0); s < firstSlot; ++s)
        scroll += SlotWidth(s);
    return -scroll - kSceneWidth;
}

INT StepCurrent(INT current, INT step, INT endSlot)
{
    INT next = std::max(current + step, 0);
    // An end slot of 0 or less sets no upper limit.
    if (endSlot > 0)
        next = std::min(next, endSlot);
    return next;
}

INT InsertionSlot(INT slot, BOOL sceneHoldsItem)
{
    if (slot < 0)
        return 0;
    if ((slot & 1) != 0)
        return slot + 1;
    return sceneHoldsItem ? slot + 2 : slot;
}

INT SceneHoverTarget(INT slot, UINT kind, INT rangeLow)
{
    if (slot <= 0)
        return -1;
    return kind == kRangeDrag && (rangeLow & 1) != 0 ? slot + 1 : slot - 1;
}

INT TransitionHoverTarget(INT slot, UINT kind, INT rangeLow, INT rangeHigh)
{
    // With range 2 to 4, hovering over 3 or 5 gives 1.
    if (kind == kRangeDrag && slot > 0 && rangeLow < slot && slot <= rangeHigh + 1)
        return (rangeLow & 1) == 0 ? rangeLow - 1 : rangeLow;
    return slot;
}

} // namespace StripGeometry
