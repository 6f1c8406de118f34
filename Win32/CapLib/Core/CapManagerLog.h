#pragma once
// How the capture manager's operations log: failures through LogDShowError
// under the manager's source name, and a trace line as each operation
// starts.

#include "Platform/DShow/BaseClasses/DbgLog.h"
#include "Win32/Utils/DShowUtils.h"

#define CAPMAN_ERROR(text, hr) LogDShowError("CapLib/Core/QORCapManager", __LINE__, (text), (hr))
#define CAPMAN_TRACE(operation) DbgLog((LOG_TRACE, 3, "QORCapManager::%s()", (operation)))
