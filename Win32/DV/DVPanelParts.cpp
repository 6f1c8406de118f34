/*
 * Turns bit masks into button states and back-ends the shuttle and row commands for panels that
 * hand in their own button table.
 */
#include "Win32/DV/DVPanelParts.h"

#include <algorithm>

#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"

void EnableRowsByMask(QKLCtrlPanel& panel, const ButtonTableRow* rows, INT count, DWORD mask)
{
    // Mask 5 with enable mask 6 leaves 4, so row 2 is enabled and rows 0 and 1 are disabled. The
    // count must not exceed the 32 bits of the mask.
    for (INT i = 0; i < count; ++i)
        panel.EnableButton(rows[i].id, ((mask & panel.GetEnableMask()) >> i & 1) != 0);
}

void PressRowsByMask(QKLCtrlPanel& panel, const ButtonTableRow* rows, INT count, DWORD mask)
{
    for (INT i = 0; i < count; ++i)
        panel.SetButtonState(rows[i].id, static_cast<INT>(mask >> i & 1));
}

LONG ShuttlePositionOf(SliderElement* shuttle)
{
    LONG position = 0;
    if (shuttle)
        if (const CTaggedValue* stored = shuttle->GetProperty(SliderElementProperties::kPosition))
            stored->CopyLong(position);
    return position;
}

void PlaceShuttle(SliderElement* shuttle, LONG position)
{
    // Just the upper end is clamped: 130 is stored as 100, while -130 goes through unchanged.
    if (shuttle && shuttle->HasWindow())
        shuttle->SetProperty(SliderElementProperties::kPosition, CTaggedValue(std::min<LONG>(position, 100)), nullptr);
}

bool RunRowCommand(const ButtonTableRow* rows, INT count, UINT id, INT inert, const std::function<void(int)>& command)
{
    for (INT i = 0; i < count; ++i)
        if (rows[i].id == static_cast<INT>(id)) {
            // The inert row still returns true, so the caller sees its id as handled.
            if (rows[i].id != inert)
                command(rows[i].id);
            return true;
        }
    return false;
}
