#pragma once
// What a capture pin tells about itself through IKsPropertySet with
// AMPROPSETID_Pin: its category (PIN_CATEGORY_CAPTURE, _PREVIEW, ...) and
// the medium of an analog connection (the same medium on an output and an
// input means the two pins belong wired together).

#include "Platform/Com/ComPtr.h"
#include "Platform/DShow/Api/CaptureInterfaces.h"

namespace dshow {

bool PinCategoryOf(IPin* pin, GUID* category);
bool PinHasCategory(IPin* pin, REFGUID category);
// The filter's output pin of the category, or null.
com::ComPtr<IPin> PinOfCategory(IBaseFilter* filter, REFGUID category);
// The pin's medium; false when it reports none.
bool PinMediumOf(IPin* pin, REGPINMEDIUM* medium);

// Adds the devices of the crossbar, TV tuner and TV audio categories whose
// output pins carry the media of the filter's free input pins, connected
// to them, and repeats in front of each device added.
void AddUpstreamByMedium(IGraphBuilder* graph, IBaseFilter* filter);

} // namespace dshow
