#pragma once
// The storyboard view's answers to its preview area: the view's mode,
// layout rectangles, strip selection, tool-bar panes and drag, read from
// the view as it is when asked. The mode panels are not reachable from
// here yet, so the preview sees none open. UI thread only.

#include <memory>

#include "Win32/Sb/Preview/PreviewHost.h"

class CSBView;

std::unique_ptr<CPreviewHost> MakePreviewViewHost(CSBView& view);
