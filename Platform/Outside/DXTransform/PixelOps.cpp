/*
 * Does integer arithmetic on premultiplied pixels, one 8-bit channel at a time. A blit first cuts
 * its rectangle to both views, then moves it row by row through a one-row buffer, whether it
 * copies or blends. A scale works out the sample positions and weights of each axis once, as Taps,
 * and then combines them for every output pixel. Nothing is kept between calls, and Row does no
 * range checks, so the clipping and clamping done here are what keep reads and writes inside the
 * views.
 */
#include "Platform/Outside/DXTransform/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dxt {
namespace {

constexpr DWORD Channel(DWORD p, int shift) { return (p >> shift) & 0xFF; }

void OverRow(DWORD* target, const DWORD* source, LONG count)
{
    for (LONG x = 0; x < count; ++x)
        target[x] = Over(source[x], target[x]);
}

// One axis of a scale: the source positions and the weight of the second
// for every output position of [begin, end).
struct Taps {
    // The three vectors run in parallel, one entry per output position. Positions already include
    // sourceBegin, so they index the view directly.
    std::vector<LONG> first;
    std::vector<LONG> second;
    std::vector<DWORD> weight; // of `second`, 0 to 256
};

Taps MakeTaps(LONG sourceBegin, LONG sourceLength, LONG length, LONG begin, LONG end, bool bilinear)
{
    Taps taps;
    // Source pixels per output pixel, so length must not be 0. Shrinking 4 pixels to 2 gives step
    // 2 and centres 1.0 and 3.0: nearest takes pixels 1 and 3, bilinear mixes 0 with 1 and 2 with
    // 3, half each.
    const double step = static_cast<double>(sourceLength) / static_cast<double>(length);
    for (LONG i = begin; i < end; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * step;
        if (!bilinear) {
            const LONG at = std::clamp(static_cast<LONG>(std::floor(centre)), 0, sourceLength - 1);
            taps.first.push_back(sourceBegin + at);
            taps.second.push_back(sourceBegin + at);
            taps.weight.push_back(0);
            continue;
        }
        // Pixel centres lie at half positions, hence the 0.5. Clamping repeats the edge pixel
        // instead of reading past it: enlarging 2 pixels to 4 gives -0.25, 0.25, 0.75 and 1.25,
        // which become 0, 0.25, 0.75 and 1.
        const double position = std::clamp(centre - 0.5, 0.0, static_cast<double>(sourceLength - 1));
        const LONG at = static_cast<LONG>(std::floor(position));
        const LONG next = std::min(at + 1, sourceLength - 1);
        taps.first.push_back(sourceBegin + at);
        taps.second.push_back(sourceBegin + next);
        // Rounding can reach 256, which takes the second pixel alone.
        taps.weight.push_back(static_cast<DWORD>(std::lround((position - at) * 256.0)));
    }
    return taps;
}

DWORD Mix(DWORD a, DWORD b, DWORD weight)
{
    DWORD result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The weights add up to 256 and 128 rounds to nearest. The largest value is (255 * 256 +
        // 128) >> 8 = 255, so no channel spills into the next.
        const DWORD value = (Channel(a, shift) * (256 - weight) + Channel(b, shift) * weight + 128) >> 8;
        result |= value << shift;
    }
    return result;
}

} // namespace

DWORD Premultiply(DWORD straight)
{
    const DWORD a = Channel(straight, 24);
    return (a << 24) | (MulDiv255(Channel(straight, 16), a) << 16) | (MulDiv255(Channel(straight, 8), a) << 8) |
           MulDiv255(Channel(straight, 0), a);
}

DWORD Unpremultiply(DWORD premultiplied)
{
    const DWORD a = Channel(premultiplied, 24);
    if (a == 0)
        return 0;
    // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
    auto undo = [a](DWORD c) { return std::min<DWORD>(255, (std::min(c, a) * 255 + a / 2) / a); };
    return (a << 24) | (undo(Channel(premultiplied, 16)) << 16) | (undo(Channel(premultiplied, 8)) << 8) |
           undo(Channel(premultiplied, 0));
}

DWORD Over(DWORD source, DWORD target)
{
    // The share of the target that shows through. Half-covering red 0x80800000 over opaque blue
    // 0xFF0000FF keeps 127, giving 0xFF80007F.
    const DWORD keep = 255 - Channel(source, 24);
    DWORD result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= std::min<DWORD>(255, Channel(source, shift) + MulDiv255(Channel(target, shift), keep)) << shift;
    return result;
}

bool Intersect(const RECT& a, const RECT& b, RECT* out)
{
    // Built in a local first, so `out` may be the same object as `a` or `b`. It stays untouched
    // when the result is false.
    const RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    *out = r;
    return true;
}

void BlitPixels(const PixelView& target, POINT at, const PixelView& source, const RECT& clip, bool over)
{
    RECT from;
    if (!Intersect(clip, source.Bounds(), &from))
        return;
    // The source rectangle moved to the target, clipped there, and moved back.
    const LONG dx = at.x - clip.left;
    // A target position minus (dx, dy) is its source position: with clip.left 10 and at.x 3, dx is
    // -7 and target column 3 reads source column 10.
    const LONG dy = at.y - clip.top;
    const RECT moved{from.left + dx, from.top + dy, from.right + dx, from.bottom + dy};
    RECT to;
    if (!Intersect(moved, target.Bounds(), &to))
        return;
    const LONG width = to.right - to.left;
    const LONG height = to.bottom - to.top;
    // Each row is read whole before any of it is written, which covers overlap within a row.
    std::vector<DWORD> row(static_cast<size_t>(width));
    // Rows run bottom-up when a blit within one view moves pixels down, so
    // that no row is read after it was written.
    const bool upwards = source.first == target.first && dy > 0;
    for (LONG i = 0; i < height; ++i) {
        const LONG y = upwards ? to.bottom - 1 - i : to.top + i;
        std::memcpy(row.data(), source.Row(y - dy) + (to.left - dx), row.size() * sizeof(DWORD));
        DWORD* out = target.Row(y) + to.left;
        if (over)
            OverRow(out, row.data(), width);
        else
            std::memcpy(out, row.data(), row.size() * sizeof(DWORD));
    }
}

std::vector<DWORD> ScalePixels(const PixelView& source, const RECT& from, LONG width, LONG height, const RECT& part,
                               bool bilinear)
{
    // The width and height of the whole scaled picture set the step; `part` only picks which
    // outputs are computed, so a part matches the same area of a full scale. `from` must lie
    // inside the source.
    const Taps columns = MakeTaps(from.left, from.right - from.left, width, part.left, part.right, bilinear);
    const Taps rows = MakeTaps(from.top, from.bottom - from.top, height, part.top, part.bottom, bilinear);
    const size_t partWidth = columns.first.size();
    std::vector<DWORD> out(partWidth * rows.first.size());
    for (size_t j = 0; j < rows.first.size(); ++j) {
        const DWORD* upper = source.Row(rows.first[j]);
        const DWORD* lower = source.Row(rows.second[j]);
        DWORD* line = out.data() + j * partWidth;
        for (size_t i = 0; i < partWidth; ++i) {
            // Mixes along the row first, then between the rows. For nearest sampling both
            // positions are equal and the weight is 0, so Mix returns the pixel unchanged.
            const DWORD top = Mix(upper[columns.first[i]], upper[columns.second[i]], columns.weight[i]);
            const DWORD bottom = Mix(lower[columns.first[i]], lower[columns.second[i]], columns.weight[i]);
            line[i] = Mix(top, bottom, rows.weight[j]);
        }
    }
    return out;
}

} // namespace dxt
