#pragma once
// The MPEG capture encoder: a filter that takes captured video (YUY2, UYVY
// or RGB24 in a VIDEOINFOHEADER) and PCM audio and writes an MPEG file in
// real time through the GoMotion encoder (MPEG-2 program stream, MPEG-1
// system stream or Video CD, as its 96-byte parameter block says). The
// file is named through IFileSinkFilter and written under a temporary name
// that replaces the path only when the capture stops cleanly, so a failed
// capture never leaves a half-written file under the path. Pictures of
// another size than the stream's are scaled; pictures at another rate than
// the stream's are placed by their times, so the timing of the capture is
// kept. An encoder failure tells the graph EC_ERRORABORT.
//
// Threads: samples arrive on the capture pins' threads and wait in a
// bounded queue for the filter's own encoder thread; a picture that finds
// the queue full holds its pin back, so the capture device drops and
// counts what cannot be handed on.

#include "Platform/DShow/Api/DShowApi.h"

DEFINE_GUID(CLSID_MpegCaptureEncoder, 0xA60922E1, 0x5C63, 0x11D2, 0x99, 0xF8, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);
DEFINE_GUID(IID_IMpegCaptureParams, 0x890FF5E1, 0xC010, 0x11D2, 0xB2, 0x60, 0x00, 0xA0, 0xC9, 0xA3, 0xA5, 0x6F);

// The encoder's parameter interface: 24 signed words (96 bytes). Word 0 the
// GOP length, 1 the anchor distance, 2 the stream type (0 MPEG-2 program
// stream, 1 MPEG-1 system stream, 2 Video CD), 3 the frame-rate code (1..5:
// 23.976, 24, 25, 29.97, 30), 4 the video bit rate, 11 the audio mode (0
// mono, 1 stereo), 12 the audio bit-rate index (32..192 kbit/s a
// channel), 13 the sample rate; the others are not used.
struct IMpegCaptureParams : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetParams(void* block) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParams(void* block) = 0;
};

namespace outside {

void RegisterMpegCaptureClasses();

} // namespace outside
