#pragma once
// The message-box hook: tests see every MessageBoxA and answer it. Kept out
// of Dialogs.h so that the dialog header, which nearly every object
// includes, does not carry <functional>.

#include <functional>

#include "Platform/Win/Base/WinTypes.h"

namespace win {
// While a hook is installed it is called instead of showing the box.
// Returns the hook it replaces; an empty one shows boxes again.
using MessageBoxHook = std::function<int(HWND owner, LPCSTR text, LPCSTR caption, UINT type)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
} // namespace win
