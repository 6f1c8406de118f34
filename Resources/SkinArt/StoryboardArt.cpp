/*
 * Draws the film-strip cells, their end images, the icon sheet and the drag cursors from plain
 * shapes. The public scene and transition painters only pick a FilmLook; PaintFilm does the shared
 * work and the frame helpers place the window. Shapes overwrite one another, so an outline is a
 * larger shape painted first with a smaller one on top. Some positions follow the canvas size,
 * others are fixed for the sizes in the art table.
 */
#include "Resources/SkinArt/StoryboardArt.h"

#include "Resources/SkinArt/Looks.h"

namespace skinart {

using namespace palette;

namespace {

constexpr Rgb kFilm{24, 25, 30};
constexpr Rgb kSprocket{96, 98, 110};
constexpr Rgb kWindowBack{44, 45, 52};
constexpr Rgb kSelectedFilm{38, 84, 96};
constexpr Rgb kSelectedSprocket{150, 200, 208};
constexpr Rgb kEndMark{170, 172, 186};
constexpr Rgb kEndShade{90, 92, 104};
constexpr Rgb kHandFill{240, 240, 240};

// The colours that differ between cell states. `line` serves both the window's outline and the bar
// under a scene's window.
struct FilmLook {
    Rgb film, sprocket, window, line;
};

constexpr FilmLook kNormalFilm{kFilm, kSprocket, kWindowBack, kPictureLine};
// Selection changes the film, the holes and the lines but keeps the window's back colour.
constexpr FilmLook kSelected{kSelectedFilm, kSelectedSprocket, kWindowBack, kSelectedSprocket};

// A piece of film: sprocket holes along the top and bottom bands and a
// picture window between them, outlined; `window` is that window.
void PaintFilm(Canvas& canvas, const FilmLook& look, const Rect& window)
{
    const int width = canvas.Width(), height = canvas.Height();
    FillRect(canvas, {0, 0, width, height}, look.film);
    // A hole is 6 wide every 11 pixels and is drawn only if it ends 2 pixels before the right
    // edge. At width 88 the holes start at 3, 14 and so on to 80; at width 35 there are three, at
    // 3, 14 and 25.
    for (int x = 3; x + 6 <= width - 2; x += 11) {
        FillRoundedRect(canvas, {x, 3, x + 6, 9}, 1, look.sprocket);
        FillRoundedRect(canvas, {x, height - 10, x + 6, height - 4}, 1, look.sprocket);
    }
    // The outline is what remains of this fill once the inset one covers its middle.
    FillRect(canvas, window, look.line);
    FillRect(canvas, window.Inset(1, 1), look.window);
}

void PaintSceneFrame(Canvas& canvas, const FilmLook& look)
{
    // The thumbnail frame of the strip: (2, 13) to (85, 75).
    PaintFilm(canvas, look, {2, 13, 85, 75});
    // On the 95-pixel strip this bar sits between the window's end at 75 and the lower holes,
    // which start at 85.
    FillRect(canvas, {2, 78, 85, 80}, look.line);
}

void PaintTransitionFrame(Canvas& canvas, const FilmLook& look)
{
    // The icon sits in the middle: (5, 35) to (29, 59) at the strip's height.
    const int middle = canvas.Height() / 2;
    // At height 95 the middle is 47, so the window is (3, 31)-(31, 63) and holds the 24-pixel icon
    // inside its outline.
    PaintFilm(canvas, look, {3, middle - 16, 31, middle + 16});
}

// The colours of icon `index`: two halves of a rounded square.
Rgb IconColour(int index, int half)
{
    // The remainders keep each channel at 239 or less, so the casts below lose nothing. Both
    // halves share the red value: index 1 gives (127, 133, 171) for half 0 and (127, 194, 200) for
    // half 1.
    const int r = 90 + (index * 37) % 150;
    const int g = 80 + (index * 53 + half * 61) % 160;
    const int b = 100 + (index * 71 + half * 29) % 140;
    return Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

} // namespace

void SceneFrame(Canvas& canvas, const SkinRow&, int) { PaintSceneFrame(canvas, kNormalFilm); }
void SceneFrameSelected(Canvas& canvas, const SkinRow&, int) { PaintSceneFrame(canvas, kSelected); }
void TransitionFrame(Canvas& canvas, const SkinRow&, int) { PaintTransitionFrame(canvas, kNormalFilm); }
void TransitionFrameSelected(Canvas& canvas, const SkinRow&, int) { PaintTransitionFrame(canvas, kSelected); }

void SceneEnd(Canvas& canvas, const SkinRow&, int)
{
    // The film's tail: a loose end curling off to the right.
    const int w = canvas.Width(), h = canvas.Height();
    FillRoundedRect(canvas, {4, 18, w - 20, h - 18}, 4, kEndShade);
    FillRoundedRect(canvas, {8, 22, w - 24, h - 22}, 3, kEndMark);
    // At width 80 the holes start at 10, 20, 30 and 40; one at 50 would end at 55, past the limit
    // of 54.
    for (int x = 10; x + 5 < w - 26; x += 10) {
        FillRect(canvas, {x, 24, x + 5, 28}, kEndShade);
        FillRect(canvas, {x, h - 28, x + 5, h - 24}, kEndShade);
    }
    // Centred at (66, 40) on the 80 x 80 image, the ring reaches left to x 54 and overlaps the
    // film's end at 60, so it is drawn last.
    FillRing(canvas, {(w - 14) * kSub, (h / 2) * kSub}, 12 * kSub, 8 * kSub, kEndMark);
}

void TransitionEnd(Canvas& canvas, const SkinRow&, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRoundedRect(canvas, {4, 18, w - 4, h - 18}, 3, kEndShade);
    FillRoundedRect(canvas, {7, 22, w - 7, h - 22}, 2, kEndMark);
}

void TransitionIconSheet(Canvas& canvas, const SkinRow&, int)
{
    for (int row = 0; row < canvas.Height() / 24; ++row)
        for (int column = 0; column < canvas.Width() / 24; ++column) {
            // The 4 is the column count of a 96-pixel sheet. If the width changes, this must
            // change too, or icons in different rows would share an index.
            const int index = row * 4 + column;
            const int x = column * 24, y = row * 24;
            FillRoundedRect(canvas, {x + 2, y + 2, x + 22, y + 22}, 4, kOutline);
            FillRoundedRect(canvas, {x + 3, y + 3, x + 21, y + 21}, 3, IconColour(index, 0));
            // The second picture comes in from a side that depends on the icon.
            const int part = 4 + index % 12;
            // Even icons move the second colour's left edge, odd ones its top edge. Index 0 has
            // part 4 and fills x + 7 to x + 21; index 5 has part 9 and fills y + 12 to y + 21.
            if (index % 2 == 0)
                FillRect(canvas, {x + 3 + part, y + 4, x + 21, y + 20}, IconColour(index, 1));
            else
                FillRect(canvas, {x + 4, y + 3 + part, x + 20, y + 21}, IconColour(index, 1));
        }
}

void NoThumbnail(Canvas& canvas, const SkinRow&, int)
{
    const int w = canvas.Width(), h = canvas.Height();
    FillRect(canvas, {0, 0, w, h}, kPictureBack);
    // Two crossing bars whose centre, (39.5, 29.5), is the middle of the 79 x 59 picture; the
    // points do not follow the canvas size.
    const SubPoint a[] = {{20 * kSub, 12 * kSub}, {24 * kSub, 12 * kSub}, {59 * kSub, 47 * kSub}, {55 * kSub, 47 * kSub}};
    const SubPoint b[] = {{55 * kSub, 12 * kSub}, {59 * kSub, 12 * kSub}, {24 * kSub, 47 * kSub}, {20 * kSub, 47 * kSub}};
    FillPolygon(canvas, a, kEndShade);
    FillPolygon(canvas, b, kEndShade);
}

void ModeColumnGap(Canvas& canvas, const SkinRow&, int)
{
    // A recessed groove between the mode column and the panes beside it.
    FillRect(canvas, {0, 0, canvas.Width(), canvas.Height()}, kWellShade);
    // Nothing here varies with y, so copies stacked vertically join without a seam.
    FillRect(canvas, {0, 0, 1, canvas.Height()}, kOutline);
    FillRect(canvas, {canvas.Width() - 1, 0, canvas.Width(), canvas.Height()}, kPanelLine);
}

void GrabHand(Canvas& canvas, const SkinRow&, int)
{
    // An open hand: four fingers over a palm, outlined in black.
    for (int i = 0; i < 4; ++i) {
        const int x = 7 + i * 5;
        // The two outer fingers start 3 pixels lower. All run down to 18, past the palm's top at
        // 14, so the palm must be painted after them to cover their ends.
        FillRoundedRect(canvas, {x, 4 + (i == 0 || i == 3 ? 3 : 0), x + 5, 18}, 2, kOutline);
        FillRoundedRect(canvas, {x + 1, 5 + (i == 0 || i == 3 ? 3 : 0), x + 4, 18}, 1, kHandFill);
    }
    FillRoundedRect(canvas, {6, 14, 28, 28}, 4, kOutline);
    FillRoundedRect(canvas, {7, 15, 27, 27}, 3, kHandFill);
}

namespace {

// The pointer both drag cursors start from, outlined in black.
void DragArrow(Canvas& canvas)
{
    // The tip at (1, 1) matches the hot spot of both drag cursors in the art table; move them
    // together.
    const SubPoint outline[] = {{1 * kSub, 1 * kSub}, {1 * kSub, 19 * kSub}, {6 * kSub, 14 * kSub},
                                {13 * kSub, 14 * kSub}};
    const SubPoint inside[] = {{2 * kSub, 4 * kSub}, {2 * kSub, 16 * kSub}, {6 * kSub, 12 * kSub},
                               {10 * kSub, 12 * kSub}};
    FillPolygon(canvas, outline, kOutline);
    FillPolygon(canvas, inside, kHandFill);
}

} // namespace

void NoDropCursor(Canvas& canvas, const SkinRow&, int)
{
    DragArrow(canvas);
    FillRing(canvas, {21 * kSub, 21 * kSub}, 8 * kSub, 5 * kSub, kOutline);
    // The bar's ends lie about 7 pixels from the ring's centre, between its radii of 5 and 8, so
    // they merge with the ring without sticking out.
    const SubPoint bar[] = {{15 * kSub, 17 * kSub}, {17 * kSub, 15 * kSub}, {27 * kSub, 25 * kSub},
                            {25 * kSub, 27 * kSub}};
    FillPolygon(canvas, bar, kOutline);
}

void DropCursor(Canvas& canvas, const SkinRow&, int)
{
    DragArrow(canvas);
    FillRect(canvas, {12, 16, 30, 30}, kOutline);
    FillRect(canvas, {13, 17, 29, 29}, kHandFill);
    FillRect(canvas, {15, 19, 27, 27}, kOutline);
}

} // namespace skinart
