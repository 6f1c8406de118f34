#pragma once
// The MCI notification a device posts to the window named in a command's
// notify flag when the command ends: wParam says how, lParam is the device.

#include "Platform/Win/Base/WinTypes.h"

constexpr UINT MM_MCINOTIFY = 0x3B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;
