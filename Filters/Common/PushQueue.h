#pragma once
// A private interface of the push source beside IKLPushSource: signalled
// samples queued instead of handed over one at a time. A production that
// copies a stretch of frames signals each of them; waiting for the
// source's thread to take every one of them costs a round of thread
// wake-ups a frame, where the queue lets the thread take them as it goes.

#include "Platform/DShow/DShow.h"

// {3E7A2D95-41C8-4B6E-8F02-9D5C7B18A6E3}
DEFINE_GUID(IID_IKLPushQueue, 0x3E7A2D95, 0x41C8, 0x4B6E, 0x8F, 0x02, 0x9D, 0x5C, 0x7B, 0x18, 0xA6, 0xE3);

struct IKLPushQueue : IUnknown {
    // Up to `depth` signalled samples wait in the source (copied into
    // buffers of its own) while Signal returns at once; 0 hands each over and
    // waits for it, as IKLPushSource does. A repeat (a null signal) always
    // waits for the queue and is answered as IKLPushSource answers it.
    // Signal answers the failure of a queued sample that could not be
    // delivered, at the next call.
    virtual HRESULT STDMETHODCALLTYPE SetSignalQueue(int depth) = 0;
    // Waits up to `milliseconds` until every queued sample has gone
    // downstream: S_OK, E_FAIL when the time ran out, or the failure of a
    // queued sample since the last answer.
    virtual HRESULT STDMETHODCALLTYPE DrainSignalQueue(DWORD milliseconds) = 0;
};
