/*
 * Draws synthetic video frames into a caller's buffer and reads facts back out of such frames.
 * DrawTestPicture builds each row as full-resolution YUV, either the frame-number band or
 * PatternRow's moving picture, then packs it as YUY2, UYVY or RGB24. ReadFrameNumber and MeanLuma
 * go the other way through LumaAt. Both directions rely on RowOf and RowBytes for the memory
 * layout, so a change there has to suit both. No state is kept between calls.
 */
#include "Platform/DShow/Filters/Capture/TestPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/DShow/Api/CaptureInterfaces.h"
#include "Platform/DShow/Api/Guids.h"

namespace dshow::capture {
namespace {

constexpr int kBits = 32;
constexpr int kBandRows = 8;

struct Yuv {
    int y, u, v;
};

int Clamp(int value) { return std::clamp(value, 0, 255); }

bool Packed(const GUID& subtype) { return subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY; }

int RowBytes(const GUID& subtype, int width)
{
    // RGB24 rows are padded to a multiple of four bytes: width 322 needs 966, and (966 + 3) & ~3
    // gives 968.
    return Packed(subtype) ? width * 2 : (width * 3 + 3) & ~3;
}

// The picture adjustments of one picture, made once: luma through a
// table, the chroma rotated (hue) and scaled (saturation) in fixed point.
struct Adjuster {
    explicit Adjuster(const PictureSettings& settings)
    {
        // Contrast pivots on black (16) and brightness is an offset from 128, so 128 for both
        // changes nothing. Contrast 256 turns luma 100 into 84 * 2 + 16 = 184.
        for (int y = 0; y < 256; ++y)
            luma[y] = static_cast<BYTE>(Clamp(static_cast<int>(
                std::lround((y - 16) * settings.contrast / 128.0 + 16 + (settings.brightness - 128)))));
        const double angle = settings.hue * 3.14159265358979 / 180.0;
        const double saturation = settings.saturation / 128.0;
        // Twelve fractional bits, so 4096 stands for 1.0; operator() adds 2048 to round before it
        // shifts back.
        cosine = static_cast<int>(std::lround(std::cos(angle) * saturation * 4096));
        sine = static_cast<int>(std::lround(std::sin(angle) * saturation * 4096));
    }
    Yuv operator()(Yuv c) const
    {
        const int u = c.u - 128;
        const int v = c.v - 128;
        return Yuv{luma[Clamp(c.y)], Clamp(128 + ((u * cosine - v * sine + 2048) >> 12)),
                   Clamp(128 + ((u * sine + v * cosine + 2048) >> 12))};
    }

    BYTE luma[256];
    int cosine;
    int sine;
};

// Row `y` of the pattern, adjusted, into `row` (width colours): the
// routed input's pattern moved along by the frame and the channel.
void PatternRow(const PictureSettings& settings, const Adjuster& adjust, int64_t frame, int y, int width, Yuv* row)
{
    static const Yuv kBars[] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
    // Four pixels a frame and 37 a channel: frame 10 on channel 4 at width 320 starts at (40 +
    // 148) % 320 = 188.
    const int shift = static_cast<int>((frame * 4 + settings.channel * 37) % width);
    switch (settings.input) {
    case PhysConn_Video_Tuner: {
        Yuv bars[8];
        for (int i = 0; i < 8; ++i)
            bars[i] = adjust(kBars[i]);
        for (int x = 0, sx = shift; x < width; ++x, sx = sx + 1 == width ? 0 : sx + 1)
            row[x] = bars[(sx * 8 / width) % 8];
        return;
    }
    case PhysConn_Video_SVideo: {
        const Yuv light = adjust(Yuv{200, 100, 160});
        const Yuv dark = adjust(Yuv{50, 160, 100});
        for (int x = 0, sx = shift; x < width; ++x, sx = sx + 1 == width ? 0 : sx + 1)
            row[x] = ((sx / 16) + (y / 16)) % 2 ? light : dark;
        return;
    }
    default: {
        // A luma ramp across, its colour changing down the rows.
        const Yuv colour = adjust(Yuv{16, 128 + (y % 64) - 32, 128 - (y % 64) + 32});
        // sx stays below width, so the table index runs from 16 to at most 234.
        for (int x = 0, sx = shift; x < width; ++x, sx = sx + 1 == width ? 0 : sx + 1)
            row[x] = Yuv{adjust.luma[16 + sx * 219 / width], colour.u, colour.v};
        return;
    }
    }
}

void ToRgb(const Yuv& c, BYTE* bgr)
{
    // Video range to full range: luma 16 gives 0, and 235 gives about 254.9, cut to 254.
    double y = 1.164 * (c.y - 16);
    double u = c.u - 128.0;
    double v = c.v - 128.0;
    bgr[2] = static_cast<BYTE>(Clamp(static_cast<int>(y + 1.596 * v)));
    bgr[1] = static_cast<BYTE>(Clamp(static_cast<int>(y - 0.392 * u - 0.813 * v)));
    bgr[0] = static_cast<BYTE>(Clamp(static_cast<int>(y + 2.017 * u)));
}

// Top row `y` of the picture as it lies in memory.
BYTE* RowOf(const GUID& subtype, int width, int height, BYTE* bits, int y)
{
    // RGB24 lies bottom row first: row 0 of 240 is memory row 239.
    int row = Packed(subtype) ? y : height - 1 - y;
    return bits + static_cast<ptrdiff_t>(row) * RowBytes(subtype, width);
}

int LumaAt(const GUID& subtype, int width, int height, const BYTE* bits, int x, int y)
{
    const BYTE* row = RowOf(subtype, width, height, const_cast<BYTE*>(bits), y);
    if (subtype == MEDIASUBTYPE_YUY2)
        return row[x * 2];
    if (subtype == MEDIASUBTYPE_UYVY)
        return row[x * 2 + 1];
    const BYTE* p = row + x * 3;
    // The weights add up to 256, so the shift by 8 leaves a grey unchanged.
    return (p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8;
}

} // namespace

long PictureSize(const GUID& subtype, int width, int height)
{
    return static_cast<long>(RowBytes(subtype, width)) * std::abs(height);
}

void DrawTestPicture(const PictureSettings& settings, int64_t frame, const GUID& subtype, int width, int height,
                     BYTE* bits)
{
    height = std::abs(height);
    if (width <= 0 || height <= 0)
        return;
    const int band = std::min(kBandRows, height);
    const Adjuster adjust(settings);
    std::vector<Yuv> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        BYTE* row = RowOf(subtype, width, height, bits, y);
        if (y < band) {
            for (int x = 0; x < width; ++x) {
                // At width 320, x = 25 falls in block 2, which shows bit 29 of the frame number.
                // Only the low 32 bits are drawn.
                const int bit = std::min(x * kBits / width, kBits - 1);
                const bool on = (static_cast<uint64_t>(frame) >> (kBits - 1 - bit)) & 1;
                // The band bypasses the adjuster, so brightness or contrast cannot move a block
                // across ReadFrameNumber's threshold of 128.
                line[static_cast<size_t>(x)] = on ? Yuv{235, 128, 128} : Yuv{16, 128, 128};
            }
        } else {
            PatternRow(settings, adjust, frame, y, width, line.data());
        }
        for (int x = 0; x < width; x += 2) {
            const Yuv& a = line[static_cast<size_t>(x)];
            const Yuv& b = x + 1 < width ? line[static_cast<size_t>(x) + 1] : a;
            // The packed formats hold one chroma pair for two pixels, hence the mean; RGB24 below
            // uses each pixel's own chroma.
            const BYTE u = static_cast<BYTE>((a.u + b.u) / 2);
            const BYTE v = static_cast<BYTE>((a.v + b.v) / 2);
            if (subtype == MEDIASUBTYPE_YUY2) {
                BYTE* p = row + x * 2;
                p[0] = static_cast<BYTE>(a.y), p[1] = u, p[2] = static_cast<BYTE>(b.y), p[3] = v;
            } else if (subtype == MEDIASUBTYPE_UYVY) {
                BYTE* p = row + x * 2;
                p[0] = u, p[1] = static_cast<BYTE>(a.y), p[2] = v, p[3] = static_cast<BYTE>(b.y);
            } else {
                ToRgb(a, row + x * 3);
                if (x + 1 < width)
                    ToRgb(b, row + (x + 1) * 3);
            }
        }
    }
}

int64_t ReadFrameNumber(const GUID& subtype, int width, int height, const BYTE* bits)
{
    height = std::abs(height);
    if (width < kBits || height < 1)
        return -1;
    int y = std::min(kBandRows, height) / 2;
    uint64_t number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The centre of each block, farthest from its edges: at width 320, bit 0 is read at x = 5
        // and bit 31 at x = 315.
        int x = (2 * bit + 1) * width / (2 * kBits);
        number = number << 1 | (LumaAt(subtype, width, height, bits, x, y) > 128 ? 1u : 0u);
    }
    return static_cast<int64_t>(number);
}

int MeanLuma(const GUID& subtype, int width, int height, const BYTE* bits)
{
    height = std::abs(height);
    int64_t sum = 0;
    int64_t count = 0;
    // Every fourth pixel of every fourth row is enough for a mean. With eight rows or fewer
    // nothing is sampled and the result is 0.
    for (int y = kBandRows; y < height; y += 4)
        for (int x = 0; x < width; x += 4, ++count)
            sum += LumaAt(subtype, width, height, bits, x, y);
    return count ? static_cast<int>(sum / count) : 0;
}

} // namespace dshow::capture
