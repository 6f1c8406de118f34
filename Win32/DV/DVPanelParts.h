#pragma once
// Pieces the DV transport panels share: the rows of a button table enabled
// or pressed by a mask, and the shuttle's position. UI thread only.

#include <functional>

#include "Win32/Toolkit/CtrlPanel.h"

// Row i of the first `count` rows enabled by bit i of (mask AND the panel's
// enable mask).
void EnableRowsByMask(QKLCtrlPanel& panel, const ButtonTableRow* rows, INT count, DWORD mask);
// Row i of the first `count` rows pressed by bit i of mask.
void PressRowsByMask(QKLCtrlPanel& panel, const ButtonTableRow* rows, INT count, DWORD mask);
// The shuttle's position (0 without one); the thumb put at `position`,
// clamped to at most 100, when the shuttle has a window.
LONG ShuttlePositionOf(SliderElement* shuttle);
void PlaceShuttle(SliderElement* shuttle, LONG position);
// A command of one of the first `count` rows goes to `command`, but that of
// the row `inert` (a button without a command); whether the id is a row's.
bool RunRowCommand(const ButtonTableRow* rows, INT count, UINT id, INT inert, const std::function<void(int)>& command);
