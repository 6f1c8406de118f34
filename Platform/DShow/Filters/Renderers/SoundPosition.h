#pragma once
// ISoundPosition: which moment of the stream the audio renderer's wave
// device is sounding now, as a media time (the segment's start plus the
// sample's time, in 100 ns units). It is the media time of the first sample
// the device was given since it was opened, reset or flushed, plus what the
// device has played since; the sound is taken to run on without gaps. The
// preview engine reads it to measure how far the sound trails the picture.
// Any thread.

#include "Platform/DShow/Api/DShowApi.h"

// {37F30A16-6E5A-472F-AA7D-8F1654AFA674}
DEFINE_GUID(IID_ISoundPosition, 0x37F30A16, 0x6E5A, 0x472F, 0xAA, 0x7D, 0x8F, 0x16, 0x54, 0xAF, 0xA6, 0x74);

struct ISoundPosition : IUnknown {
    // S_FALSE, with *time untouched, while the device has been given no
    // timed sample since it was opened, reset or flushed.
    virtual HRESULT STDMETHODCALLTYPE GetSoundingTime(REFERENCE_TIME* time) = 0;
};
