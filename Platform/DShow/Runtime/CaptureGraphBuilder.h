#pragma once
// The capture graph builder (CLSID_CaptureGraphBuilder): finds the
// interfaces of a capture filter's pins and neighbours, renders its capture
// and preview streams (a Smart Tee stands in for a missing preview pin),
// starts and stops its streams and makes the AVI file writing chain.

#include "Platform/Com/Unknown.h"

namespace dshow {

HRESULT CreateCaptureGraphBuilder(REFIID riid, void** object);

} // namespace dshow
