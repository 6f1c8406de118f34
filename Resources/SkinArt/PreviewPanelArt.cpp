#include "Resources/SkinArt/PreviewPanelArt.h"

#include <algorithm>

#include "Resources/SkinArt/Looks.h"

namespace skinart {
namespace {

// Where the small sizes show their picture, and the band of the title: it
// reaches past the title line's end (10 pixels short of the picture's
// width, from 15), short of the menu button 60 pixels from the right.
constexpr Rect kPictureWell{21, 21, 341, 261};
constexpr Rect kTitleBand{6, 1, 316, 20};
// The editing screen lays the panel out 8 pixels past the view's right
// edge, and the view reaches the frame's 4-pixel border past the screen's:
// the panel's last 12 columns never show, so its frame is drawn left of
// them and they only carry on the face.
constexpr int kHiddenRight = 12;

void PaintFace(Canvas& canvas, int hiddenRight)
{
    const int width = canvas.Width(), height = canvas.Height();
    VerticalGradient(canvas, {0, 0, width, height}, palette::kButtonLight, palette::kPanelBack);
    BevelLines(canvas, {0, 0, width - hiddenRight, height}, palette::kGroupLine, palette::kWindowLine);
}

} // namespace

void PaintPreviewSkin(Canvas& canvas, const SkinRow&, int)
{
    PaintFace(canvas, kHiddenRight);
    FillRect(canvas, kTitleBand, palette::kActiveCaption);
    BevelLines(canvas, kTitleBand.Inset(-1, -1), palette::kWindowLine, palette::kButtonLight);
    FillRect(canvas, kPictureWell, palette::kPictureBack);
    BevelLines(canvas, kPictureWell.Inset(-1, -1), palette::kWindowLine, palette::kGroupLine);
}

void PaintPreviewFrame(Canvas& canvas, const SkinRow& row, int)
{
    // Cells in the frame painter's order; the top ones carry the title band.
    // Flat elsewhere, so that the edges tile without seams. The right-hand
    // cells draw their edge left of the columns that never show.
    const int cell = row.width / row.cells;
    const int hidden = std::min(kHiddenRight, cell - 4);
    constexpr bool kTop[8] = {true, true, false, true, false, false, false, false};
    constexpr bool kLeft[8] = {true, false, true, false, true, false, false, false};
    constexpr bool kRight[8] = {false, false, false, true, false, true, false, true};
    constexpr bool kBottom[8] = {false, false, false, false, true, false, true, true};
    for (int c = 0; c < row.cells; ++c) {
        const int x0 = c * cell, x1 = x0 + cell;
        const int right = kRight[c] ? x1 - hidden : x1;
        FillRect(canvas, {x0, 0, x1, row.height}, palette::kPanelBack);
        if (kTop[c]) {
            FillRect(canvas, {kLeft[c] ? x0 + 2 : x0, 2, kRight[c] ? right - 2 : x1, row.height - 2},
                     palette::kActiveCaption);
            FillRect(canvas, {x0, 0, right, 1}, palette::kGroupLine);
        }
        if (kBottom[c])
            FillRect(canvas, {x0, row.height - 1, right, row.height}, palette::kWindowLine);
        if (kLeft[c])
            FillRect(canvas, {x0, 0, x0 + 1, row.height}, palette::kGroupLine);
        if (kRight[c])
            FillRect(canvas, {right - 1, 0, right, row.height}, palette::kWindowLine);
    }
}

void PaintPreviewFill(Canvas& canvas, const SkinRow&, int)
{
    FillRect(canvas, {0, 0, canvas.Width(), canvas.Height()}, palette::kPanelBack);
}

void PaintMenuButtonBack(Canvas& canvas, const SkinRow&, int) { PaintFace(canvas, 0); }

} // namespace skinart
