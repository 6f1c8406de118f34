/*
 * Paints four bitmaps in code, sizing some parts from the canvas and fixing others in pixels. The
 * two that share a look call Field, then Well, and both overwrite what is there, so the emblem,
 * band and dashes must follow. The other two layer their shapes back to front. Rectangles are in
 * pixels with right and bottom exclusive, while the points and radii of circles, rings and
 * polygons are scaled by kSub.
 */
#include "Resources/SkinArt/SplashArt.h"

#include <array>

#include "Resources/SkinArt/Glyphs.h"
#include "Resources/SkinArt/Looks.h"

namespace skinart {

using namespace palette;

namespace {

constexpr Rgb kFieldTop{36, 60, 68};
constexpr Rgb kFieldBottom{22, 28, 34};
constexpr Rgb kWellTop{26, 34, 40};
constexpr Rgb kWellBottom{16, 18, 22};
constexpr Rgb kAccent{86, 128, 136};
constexpr Rgb kEmblem{64, 92, 100};
constexpr Rgb kBand{18, 22, 26};

// The field: a gradient with faint diagonal lines, framed by the window's
// outer line.
void Field(Canvas& canvas)
{
    const Rect all{0, 0, canvas.Width(), canvas.Height()};
    VerticalGradient(canvas, all, kFieldTop, kFieldBottom);
    // Runs after the gradient because Mix blends the accent into the pixel already there. Points
    // with the same x + y, such as (12, 0) and (5, 7), share a line.
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if ((x + y) % 12 == 0)
                canvas.Set(x, y, Mix(canvas.At(x, y), kAccent, 40));
    FillRect(canvas, {0, 0, all.right, 1}, kWindowLine);
    FillRect(canvas, {0, all.bottom - 1, all.right, all.bottom}, kWindowLine);
    FillRect(canvas, {0, 0, 1, all.bottom}, kWindowLine);
    FillRect(canvas, {all.right - 1, 0, all.right, all.bottom}, kWindowLine);
}

// A dark well with a one-pixel accent frame just outside it.
void Well(Canvas& canvas, const Rect& well)
{
    // A negative inset grows the rectangle: (20, 20)-(372, 260) becomes (19, 19)-(373, 261). The
    // gradient then covers all but that outer pixel.
    FillRect(canvas, well.Inset(-1, -1), kAccent);
    VerticalGradient(canvas, well, kWellTop, kWellBottom);
}

} // namespace

void SplashPicture(Canvas& canvas, const SkinRow&, int)
{
    Field(canvas);
    const Rect well{20, 20, 372, 260};
    Well(canvas, well);
    // The emblem shows while no video plays: a ring round a play triangle.
    const SubPoint centre{(well.left + well.right) / 2 * kSub, (well.top + well.bottom) / 2 * kSub};
    // The centre comes to (196, 140), which is also the middle of the triangle's fixed box. Moving
    // the well moves the ring but not the triangle.
    FillRing(canvas, centre, 56 * kSub, 50 * kSub, kEmblem);
    PlayTriangle(canvas, {166, 110, 226, 170}, kEmblem);
    // At 392 x 300 this is (16, 264)-(376, 294), three rows below the well's frame.
    FillRect(canvas, {16, 264, canvas.Width() - 16, canvas.Height() - 6}, kBand);
    FillRect(canvas, {16, 264, canvas.Width() - 16, 265}, kAccent);
}

void AboutBackground(Canvas& canvas, const SkinRow&, int)
{
    Field(canvas);
    // The videos play at (32, 32)-(384, 272) of the dialog, which draws
    // this bitmap at (12, 23).
    Well(canvas, {20, 9, 372, 249});
    for (int x = 40; x < canvas.Width() - 40; x += 8)
        FillRect(canvas, {x, 270, x + 4, 274}, kEmblem);
}

void DuskPicture(Canvas& canvas, const SkinRow&, int)
{
    const int width = canvas.Width(), height = canvas.Height();
    // The sky ends at y 160 of 240 and leaves no gap, because the far skyline dips no lower than y
    // 150.
    VerticalGradient(canvas, {0, 0, width, height * 2 / 3}, Rgb{34, 46, 86}, Rgb{214, 128, 84});
    FillCircle(canvas, {width * 2 / 3 * kSub, height * 5 / 9 * kSub}, 26 * kSub, Rgb{246, 200, 120});
    // These points are fixed for 352 x 240, so a new size in the art table needs new points.
    const std::array far = {SubPoint{0, 150 * kSub},          SubPoint{70 * kSub, 110 * kSub},
                            SubPoint{150 * kSub, 140 * kSub}, SubPoint{230 * kSub, 100 * kSub},
                            SubPoint{352 * kSub, 145 * kSub}, SubPoint{352 * kSub, 240 * kSub},
                            SubPoint{0, 240 * kSub}};
    FillPolygon(canvas, far, Rgb{70, 62, 88});
    const std::array near = {SubPoint{0, 190 * kSub},          SubPoint{110 * kSub, 160 * kSub},
                             SubPoint{200 * kSub, 185 * kSub}, SubPoint{300 * kSub, 165 * kSub},
                             SubPoint{352 * kSub, 180 * kSub}, SubPoint{352 * kSub, 240 * kSub},
                             SubPoint{0, 240 * kSub}};
    FillPolygon(canvas, near, Rgb{30, 36, 44});
    // A bird hanging in the wind: two swept wings about a small body.
    const std::array wings = {SubPoint{96 * kSub, 62 * kSub},  SubPoint{118 * kSub, 70 * kSub},
                              SubPoint{126 * kSub, 66 * kSub}, SubPoint{134 * kSub, 70 * kSub},
                              SubPoint{156 * kSub, 62 * kSub}, SubPoint{134 * kSub, 76 * kSub},
                              SubPoint{126 * kSub, 82 * kSub}, SubPoint{118 * kSub, 76 * kSub}};
    FillPolygon(canvas, wings, Rgb{24, 26, 34});
}

void ProgramIcon(Canvas& canvas, const SkinRow&, int)
{
    const Rect all{1, 1, canvas.Width() - 1, canvas.Height() - 1};
    FillRoundedRect(canvas, all, 6, kWindowLine);
    FillRoundedRect(canvas, all.Inset(1, 1), 5, kAccent);
    // The top is inset one pixel more than the sides, so the accent rim is two pixels thick there
    // and one elsewhere.
    FillRoundedRect(canvas, {all.left + 2, all.top + 3, all.right - 2, all.bottom - 2}, 4, kActiveCaption);
    PlayTriangle(canvas, all.Inset(8, 8), Rgb{240, 244, 244});
}

} // namespace skinart
