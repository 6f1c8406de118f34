#pragma once
// The COM interfaces and text types, declared, for headers that need no
// more than a pointer to an object or a text (the window system's headers
// among them, which would otherwise carry the whole COM runtime).

#include "Platform/Win/Base/WinTypes.h"

struct IUnknown;
using LPUNKNOWN = IUnknown*;

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

using DISPID = LONG;
