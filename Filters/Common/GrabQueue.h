#pragma once
// A private interface of the grab pins beside IKLFrameGrab: empties the
// pin's queue at once, and hands over the sample a frame grab would copy.
// A reader that switches between the decoded and the copied path of a clip
// drops what the path it leaves still holds; the samples of that path that
// come later are older than anything it reads next, and the grab's choice
// by time passes over them, so nothing needs to be waited for. A reader
// that converts the picture anyway reads it from the sample itself instead
// of from a copy.

#include "Platform/DShow/DShow.h"

// {5B1D6C42-8E27-4F0A-9C3B-2A7E61D40F15}
DEFINE_GUID(IID_IKLGrabQueue, 0x5B1D6C42, 0x8E27, 0x4F0A, 0x9C, 0x3B, 0x2A, 0x7E, 0x61, 0xD4, 0x0F, 0x15);

struct IKLGrabQueue : IUnknown {
    // Releases every sample (and marker) queued now without waiting for
    // more; *dropped (may be null) gets how many samples were released.
    virtual HRESULT STDMETHODCALLTYPE DropQueuedNow(LONG* dropped) = 0;
    // IKLFrameGrab::GetFrame's choice and answers, with the chosen sample
    // (AddRef'd, for the caller to release) in place of the copy.
    virtual HRESULT STDMETHODCALLTYPE TakeFrameSample(REFERENCE_TIME* time, REFERENCE_TIME* endTime,
                                                      IMediaSample** sample) = 0;
};
