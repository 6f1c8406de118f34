#pragma once
// A string resource of one named module, looked up the way
// CString::LoadString looks it up with that module current (the module,
// then the program's own resources, then the framework's strings), but
// without reading or changing the current resource module. Worker threads
// load their texts through this: switching the process-wide module for a
// moment would switch it under the UI thread too.

#include "Platform/Mfc/String.h"

// FALSE, with `text` emptied, when none of them has the string or it is
// empty. A null module holds no strings. Any thread.
BOOL LoadStringFromModule(HINSTANCE module, UINT nID, CString& text);
