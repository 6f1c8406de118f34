#pragma once
// One button of a control panel's table: thirteen signed 32-bit integers in
// this order. Panels of the toolkit and of the mode panels above it fill the
// same rows, so the layout is fixed.

#include "Platform/Win/Base/WinTypes.h"

struct ButtonTableRow {
    // Control id of the button window, its key among the panel's children
    // and the id of its tool-tip string.
    INT id;
    // Free for the panel; -1 when the panel has no use for it.
    INT user;
    // 1 push button, 2 two-state button.
    INT states;
    // The face's rectangle in the panel's client coordinates.
    INT x;
    INT y;
    INT width;
    INT height;
    // Non-zero: the command repeats while the button is held.
    INT autoRepeat;
    // Bitmap ids of the four faces; 0 for none (focus and disabled).
    INT up;
    INT down;
    INT focus;
    INT disabled;
    // String id of a caption drawn on the button; 0 for none.
    INT label;
};
// The transport buttons' height. Their places begin at row 5 or 9 of their
// panels, whose time pane begins at row 36 or 38 and shuttle at row 30 or
// 35: buttons 33 rows high would lie over the time and the shuttle, so
// their faces are 25 rows high.
inline constexpr INT kTransportFaceHeight = 25;

static_assert(sizeof(ButtonTableRow) == 13 * sizeof(INT), "rows are thirteen 32-bit integers");
