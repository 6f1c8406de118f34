/*
 * Draws two drive icons at fixed coordinates that suit a 32 x 32 canvas, each an outlined rounded
 * case with its details painted over it.
 */
#include "Resources/SkinArt/DriveIconArt.h"

#include "Resources/SkinArt/Looks.h"

namespace skinart {

using namespace palette;

namespace {

constexpr Rgb kCase{176, 182, 190};
constexpr Rgb kCaseShade{120, 126, 136};
constexpr Rgb kShutter{90, 128, 150};
constexpr Rgb kLight{96, 200, 120};
constexpr Rgb kSlot{30, 30, 34};

} // namespace

void OtherDriveIcon(Canvas& canvas, const SkinRow&, int)
{
    const Rect box{2, 9, 30, 25};
    FillRoundedRect(canvas, box, 3, kWindowLine);
    // The inset leaves a one-pixel rim of the line colour; the case itself fills columns 3 to 28
    // and rows 10 to 23.
    FillRoundedRect(canvas, box.Inset(1, 1), 2, kCase);
    FillRect(canvas, {box.left + 2, box.bottom - 4, box.right - 2, box.bottom - 2}, kCaseShade);
    FillRect(canvas, {6, 14, 22, 17}, kSlot);
    FillRect(canvas, {24, 14, 27, 17}, kLight);
}

void ZipDriveIcon(Canvas& canvas, const SkinRow&, int)
{
    const Rect box{4, 3, 28, 29};
    FillRoundedRect(canvas, box, 3, kWindowLine);
    FillRoundedRect(canvas, box.Inset(1, 1), 2, kCase);
    FillRect(canvas, {9, 4, 23, 13}, kShutter);
    // Lies wholly within the shutter, so it has to be painted after it.
    FillRect(canvas, {11, 6, 14, 11}, kSlot);
    FillRect(canvas, {8, 18, 24, 26}, kCaseShade);
}

} // namespace skinart
