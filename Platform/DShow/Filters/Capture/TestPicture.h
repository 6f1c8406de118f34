#pragma once
// The simulated card's picture: a moving test pattern of the routed input
// (colour bars from the tuner, a ramp from composite, a checker board from
// S-video), shifted by the tuned channel, with the picture adjustments
// applied, and the frame number written across the top rows as 32 black
// and white blocks (most significant bit first) that ReadFrameNumber reads
// back from any of the formats.

#include <cstdint>

#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

namespace dshow::capture {

struct PictureSettings {
    long input = 2; // PhysConn_Video_Composite
    long channel = 4;
    long brightness = 128;
    long contrast = 128;
    long saturation = 128;
    long hue = 0;
};

// Bytes of one frame of `subtype` (YUY2, UYVY or RGB24, bottom-up).
long PictureSize(const GUID& subtype, int width, int height);
void DrawTestPicture(const PictureSettings& settings, int64_t frame, const GUID& subtype, int width, int height,
                     BYTE* bits);
// The frame number in a picture DrawTestPicture made; -1 when unreadable.
int64_t ReadFrameNumber(const GUID& subtype, int width, int height, const BYTE* bits);
// The mean luma of the picture below the frame number, 0..255.
int MeanLuma(const GUID& subtype, int width, int height, const BYTE* bits);

} // namespace dshow::capture
