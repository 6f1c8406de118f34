#pragma once
// The storyboard view's answers to its preview area: the view's mode,
// layout rectangles, strip selection, tool-bar panes and drag, read from
// the view as it is when asked, with the open mode panel and the
// transitions panel's edited transition and slot. UI thread only.

#include <memory>

#include "Win32/Sb/Preview/PreviewHost.h"

class CSBView;

std::unique_ptr<CPreviewHost> MakePreviewViewHost(CSBView& view);
