/*
 * Paints the audio panel's level meter background and the small icons of the audio list. Each
 * painter draws straight onto the canvas it is given, with coordinates fixed for the sizes in
 * kAudioArt, so a row's size cannot change without redrawing its art. The icons share one painter
 * that picks the picture by the row's identifier.
 */
#include "Resources/SkinArt/AudioArt.h"

#include <cmath>

namespace skinart {

namespace {

constexpr Rgb kMeterBack{36, 38, 44};
constexpr Rgb kSegmentPlace{82, 85, 93};
constexpr Rgb kLabel{200, 204, 212};
constexpr Rgb kWaveDark{30, 110, 120};
constexpr Rgb kIconInk{40, 44, 56};
constexpr Rgb kIconFill{250, 196, 110};
constexpr Rgb kLoopInk{56, 110, 190};
constexpr Rgb kSpeaker{240, 240, 240};

// A sound wave across `rect`, `cycles` periods, peak `height` pixels.
void Wave(Canvas& canvas, const Rect& rect, double cycles, int height, Rgb colour)
{
    // Each column is filled from the curve to this middle line, both included, so a zero crossing
    // still shows one pixel.
    const int middle = (rect.top + rect.bottom) / 2;
    for (int x = rect.left; x < rect.right; ++x) {
        const double t = static_cast<double>(x - rect.left) / rect.Width();
        // Subtracted because y grows downwards: a positive sine rises above the middle.
        const int y = middle - static_cast<int>(std::lround(height * std::sin(t * cycles * 2 * M_PI)));
        FillRect(canvas, {x, std::min(y, middle), x + 1, std::max(y, middle) + 1}, colour);
    }
}

} // namespace

void PaintLevelMeter(Canvas& canvas, const SkinRow&, int)
{
    FillRect(canvas, {0, 0, canvas.Width(), canvas.Height()}, kMeterBack);
    // The places of the segments the panel lights: (3, 3, 5, 12) and
    // (3, 19, 5, 28), each next one 3 pixels on.
    for (int i = 0; i < 32; ++i) {
        // Two pixels wide with a gap of one; the last place, i = 31, covers x 96 and 97 of the
        // meter's 102.
        FillRect(canvas, {3 + 3 * i, 3, 5 + 3 * i, 12}, kSegmentPlace);
        FillRect(canvas, {3 + 3 * i, 19, 5 + 3 * i, 28}, kSegmentPlace);
    }
    // A divider in the gap between the rows, which end at 12 and start at 19.
    FillRect(canvas, {0, 14, canvas.Width(), 17}, Mix(kMeterBack, kLabel, 40));
}

void PaintAudioIcon(Canvas& canvas, const SkinRow& row, int)
{
    switch (row.id) {
    case 579: { // fade-in: a rising wedge
        const SubPoint wedge[] = {{1 * kSub, 14 * kSub}, {15 * kSub, 2 * kSub}, {15 * kSub, 14 * kSub}};
        FillPolygon(canvas, wedge, kIconFill);
        FillRect(canvas, {1, 14, 15, 15}, kIconInk);
        break;
    }
    case 580: { // fade-out: a falling wedge
        const SubPoint wedge[] = {{1 * kSub, 2 * kSub}, {15 * kSub, 14 * kSub}, {1 * kSub, 14 * kSub}};
        FillPolygon(canvas, wedge, kIconFill);
        FillRect(canvas, {1, 14, 15, 15}, kIconInk);
        break;
    }
    case 710: // loop: a ring with an arrow head
        FillRing(canvas, {8 * kSub, 8 * kSub}, 7 * kSub, 4 * kSub, kLoopInk);
        // Cuts a gap in the ring with the key colour, so the arrow head must be drawn afterwards.
        FillRect(canvas, {10, 0, 15, 5}, row.key);
        {
            const SubPoint head[] = {{9 * kSub, 0}, {15 * kSub, 3 * kSub}, {9 * kSub, 6 * kSub}};
            FillPolygon(canvas, head, kLoopInk);
        }
        break;
    case 894: { // audible: a speaker
        FillRect(canvas, {2, 5, 6, 11}, kSpeaker);
        const SubPoint cone[] = {{5 * kSub, 5 * kSub}, {11 * kSub, 1 * kSub}, {11 * kSub, 15 * kSub}, {5 * kSub, 11 * kSub}};
        FillPolygon(canvas, cone, kSpeaker);
        FillRect(canvas, {13, 6, 14, 10}, kSpeaker);
        break;
    }
    case 680: // stereo: two waves
        Wave(canvas, {1, 1, 15, 7}, 2, 2, kWaveDark);
        Wave(canvas, {1, 9, 15, 15}, 2, 2, kWaveDark);
        break;
    // Any identifier without a case of its own also gets this picture.
    default: // 681, mono: one wave
        Wave(canvas, {1, 4, 15, 12}, 2, 3, kWaveDark);
        break;
    }
}

} // namespace skinart
