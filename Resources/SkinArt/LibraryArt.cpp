/*
 * Paints the media library's pictures and packs its interface pictures into raw blocks. One table
 * drives the interface art: each row holds the size, band count, painter, alpha and glyph number
 * of a picture. LibUIBlock hands the row's painter one band-sized keyed canvas at a time, pastes
 * the bands together and turns the result into premultiplied bytes; WriteLibUIArt does this for
 * the whole table and then writes the list that names the blocks. The painters keep no state: what
 * they draw depends on the canvas size, the row and the band number alone. The PaintXxx functions
 * at the end follow the SkinRow painter signature instead and draw at fixed pixel positions.
 */
#include "Resources/SkinArt/LibraryArt.h"

#include <array>

#include "Resources/SkinArt/ArtFiles.h"
#include "Resources/SkinArt/Looks.h"

namespace skinart {

namespace {

constexpr Rgb kGlyph{214, 218, 226};
constexpr Rgb kGlyphDim{118, 120, 132};
constexpr Rgb kAccent{96, 168, 176};
constexpr Rgb kShadeColour{0, 0, 0};
// The tabs under the item view, wide and small, at the places the library
// window draws them. The window writes each caption from 5 rows below the
// strip's top to 10 rows above its bottom: 34 rows leave a line of text.
// Each strip reaches to the end of its last tab, whose caption the window
// keeps inside the strip.
constexpr int kTabHeight = 34;
// The tab widths equal the steps between the offsets below (155 - 41 = 114, 124 - 41 = 83), so
// neighbouring tabs meet without a gap or overlap. A change to a width needs new offsets too.
constexpr int kWideTabWidth = 114;
constexpr int kSmallTabWidth = 83;
// 269 and 207 repeat the last entries of the offset arrays, which gives strips 383 and 290 pixels
// wide. They must change together, or the last tab no longer ends at the strip's edge.
constexpr int kWideTabStrip = 269 + kWideTabWidth;
constexpr int kSmallTabStrip = 207 + kSmallTabWidth;
constexpr std::array kWideTabOffsets = {41, 155, 269};
constexpr std::array kSmallTabOffsets = {41, 124, 207};

// Polygons and circles take their points in fractions of a pixel, kSub to the pixel; rectangles
// take whole pixels. Mixing the two would misplace a shape by a factor of kSub.
SubPoint At(int x, int y)
{
    return {x * kSub, y * kSub};
}

// The face of a state band: normal, hover, pressed, disabled (and further
// bands as normal).
Rgb StateFace(int band)
{
    switch (band) {
    case 1: return palette::kButtonLight;
    case 2: return palette::kPressedShade;
    case 3: return palette::kPanelBack;
    default: return palette::kButtonFace;
    }
}

// Direction 0 points up, 1 down and any other value right. The size follows the shorter side: a 24
// x 24 box gives s = 6, so the downward triangle runs from (6, 9) and (18, 9) to its tip at (12,
// 16). The floor of 2 keeps it visible in very small boxes.
void Triangle(Canvas& canvas, const Rect& r, int direction, Rgb colour)
{
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    const int s = std::max(2, std::min(r.Width(), r.Height()) / 4);
    std::array<SubPoint, 3> points;
    switch (direction) {
    case 0: points = {At(cx - s, cy + s / 2), At(cx + s, cy + s / 2), At(cx, cy - s / 2 - 1)}; break;
    case 1: points = {At(cx - s, cy - s / 2), At(cx + s, cy - s / 2), At(cx, cy + s / 2 + 1)}; break;
    default: points = {At(cx - s / 2, cy - s), At(cx - s / 2, cy + s), At(cx + s / 2 + 1, cy)}; break;
    }
    FillPolygon(canvas, points, colour);
}

// The glyph of a button, centred in the band.
void Glyph(Canvas& canvas, const Rect& r, int glyph, Rgb colour)
{
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    // The numbers are the glyph column of the LibUI rows that use StateButton. An unknown number
    // draws nothing and leaves a bare button.
    switch (glyph) {
    case 1: // add
        FillRect(canvas, {cx - 6, cy - 1, cx + 6, cy + 2}, colour);
        FillRect(canvas, {cx - 1, cy - 6, cx + 2, cy + 6}, colour);
        break;
    case 2: Triangle(canvas, r, 1, colour); break;
    case 3: // library: three books
        // The comparison adds 1 to the top of the middle book only, which makes it a row shorter
        // than its neighbours.
        for (int i = 0; i < 3; ++i)
            FillRect(canvas, {cx - 7 + 5 * i, cy - 6 + (i == 1), cx - 4 + 5 * i, cy + 6}, colour);
        break;
    case 4: // large icons
        // i % 2 picks the column and i / 2 the row of a two by two grid: squares of 5 pixels, 7
        // apart.
        for (int i = 0; i < 4; ++i)
            FillRect(canvas, {cx - 6 + 7 * (i % 2), cy - 6 + 7 * (i / 2), cx - 1 + 7 * (i % 2), cy - 1 + 7 * (i / 2)},
                     colour);
        break;
    case 5: // icons with text
        for (int i = 0; i < 2; ++i) {
            FillRect(canvas, {cx - 7, cy - 6 + 7 * i, cx - 2, cy - 1 + 7 * i}, colour);
            FillRect(canvas, {cx, cy - 4 + 7 * i, cx + 7, cy - 3 + 7 * i}, colour);
        }
        break;
    case 6: // report
        for (int i = 0; i < 4; ++i)
            FillRect(canvas, {cx - 7, cy - 6 + 4 * i, cx + 7, cy - 4 + 4 * i}, colour);
        break;
    case 7: Triangle(canvas, r, 0, colour); break;
    case 8: Triangle(canvas, r, 2, colour); break;
    default: break;
    }
}

// The outline fills the whole band and the face is laid over it one pixel in, so only a one-pixel
// rim of outline remains; the order matters. In the pressed band the highlight under the top edge
// turns into a shade, and in the disabled band the glyph is dimmed.
void StateButton(Canvas& canvas, const LibUIRow& row, int band)
{
    const Rect r{0, 0, canvas.Width(), canvas.Height()};
    FillRoundedRect(canvas, r, 3, palette::kOutline);
    FillRoundedRect(canvas, r.Inset(1, 1), 2, StateFace(band));
    FillRect(canvas, {2, 1, r.right - 2, 2}, band == 2 ? palette::kButtonShade : palette::kTabLight);
    Glyph(canvas, r, row.glyph, band == 3 ? kGlyphDim : kGlyph);
}

// A tab: with a category, hovered, without one; the glyph picks the tint.
// The tab strip's ground: a shade down to the panel, closed by a line.
void TabGround(Canvas& canvas)
{
    const Rect r{0, 0, canvas.Width(), canvas.Height()};
    VerticalGradient(canvas, r, palette::kPanelLine, palette::kPanelBack);
    FillRect(canvas, {0, r.bottom - 2, r.right, r.bottom - 1}, palette::kOutline);
    FillRect(canvas, {0, r.bottom - 1, r.right, r.bottom}, palette::kTabLight);
}

// The shape runs 4 rows past the canvas, where it is clipped, so the lower rounded corners never
// show and the tab stays open below. It also keeps 2 columns free on each side: in the strip, a
// tab ending at 155 stops at 153 and the next starts at 157, with 4 columns of ground between
// them.
void TabShape(Canvas& canvas, int left, int right, Rgb face)
{
    const int bottom = canvas.Height();
    FillRoundedRect(canvas, {left + 2, 0, right - 2, bottom + 4}, 4, palette::kOutline);
    FillRoundedRect(canvas, {left + 3, 1, right - 3, bottom + 4}, 3, face);
    FillRect(canvas, {left + 5, 2, right - 5, 3}, palette::kTabLight);
}

// A tab that is not the current one: plain, lit while the pointer is over
// it, and no tab at all (the strip's ground) at a place without a category.
void Tab(Canvas& canvas, const LibUIRow&, int band)
{
    // This band has the strip's height and the gradient runs only from top to bottom, so the
    // ground joins the strip's own at whatever offset it is drawn. In the other bands the columns
    // beside the tab keep the key and stay transparent.
    if (band == 2) {
        TabGround(canvas);
        return;
    }
    // Mix weighs its second colour out of 256, so hovering adds a quarter of the accent and 0
    // leaves the plain face.
    TabShape(canvas, 0, canvas.Width(), Mix(palette::kTabFace, kAccent, band == 1 ? 64 : 0));
}

// The strip shows every tab as the current one: the window draws the other
// tabs over it, so the current tab is the one left as the strip shows it.
void TabStrip(Canvas& canvas, const LibUIRow& row, int)
{
    TabGround(canvas);
    // Two rows use this painter, and their width alone tells them apart: 290 is below 383 and gets
    // the small tabs.
    const bool small = row.width < kWideTabStrip;
    const int width = small ? kSmallTabWidth : kWideTabWidth;
    for (int offset : small ? kSmallTabOffsets : kWideTabOffsets)
        TabShape(canvas, offset, offset + width, palette::kActiveCaption);
}

// The button is a near square at the right end, sized by the band's height. For a band of 180 x 20
// it spans columns 160 to 178 and rows 1 to 18, inside the outline.
void Dropdown(Canvas& canvas, const LibUIRow&, int band)
{
    const Rect r{0, 0, canvas.Width(), canvas.Height()};
    FillRect(canvas, r, palette::kOutline);
    VerticalGradient(canvas, r.Inset(1, 1), StateFace(band), palette::kWellShade);
    const Rect button{r.right - r.Height(), 1, r.right - 1, r.bottom - 1};
    FillRect(canvas, button, band == 2 ? palette::kPressedShade : palette::kButtonLight);
    Triangle(canvas, button, 1, kGlyph);
}

// The scroll thumb: cap, fill, grip, fill, cap.
void ScrollThumb(Canvas& canvas, const LibUIRow&, int band)
{
    const Rect r{0, 0, canvas.Width(), canvas.Height()};
    FillRect(canvas, r, palette::kOutline);
    // Only the first band leaves an outline row at the top and only the last one at the bottom.
    // The bands between run to both edges, so they join, and the fill can repeat, without a line
    // across the thumb.
    FillRect(canvas, {1, band == 0 ? 1 : 0, r.right - 1, band == 4 ? r.bottom - 1 : r.bottom}, palette::kButtonFace);
    FillRect(canvas, {2, 0, 3, r.bottom}, palette::kButtonLight);
    // A band is 6 rows high, so the grip gets two lines, at rows 1 and 3.
    if (band == 2)
        for (int y = 1; y < r.bottom - 1; y += 2)
            FillRect(canvas, {4, y, r.right - 4, y + 1}, palette::kGroupLine);
}

void SceneTag(Canvas& canvas, const LibUIRow&, int band)
{
    const int w = canvas.Width();
    const int h = canvas.Height();
    // A tag pointing right: in a 16 x 16 band the tip lies at (15, 8) and the shoulders at column
    // 11. The first band is plain, the second has the accent colour.
    const std::array points = {At(1, 1), At(w - 5, 1), At(w - 1, h / 2), At(w - 5, h - 1), At(1, h - 1)};
    FillPolygon(canvas, points, band == 0 ? palette::kButtonLight : kAccent);
    FillCircle(canvas, {5 * kSub, h * kSub / 2}, 2 * kSub, palette::kOutline);
}

// A ring around the 80 x 60 thumbnail it is centred on.
void ItemRing(Canvas& canvas, const LibUIRow& row, int)
{
    // The canvas is 86 x 66, so a stroke 3 wide leaves exactly 80 x 60 in the middle. That part
    // keeps the key and becomes transparent, letting the thumbnail show. The second stroke
    // brightens the middle pixel of the three.
    const Rect r{0, 0, canvas.Width(), canvas.Height()};
    const Rgb colour = row.glyph == 1 ? kAccent : palette::kPictureLine;
    StrokeRoundedRect(canvas, r, 3, 3, colour);
    StrokeRoundedRect(canvas, r.Inset(1, 1), 2, 1, Mix(colour, kGlyph, 96));
}

// Nine-sliceable boxes: outline, a lighter inner line and a flat middle.
void SliceBox(Canvas& canvas, const LibUIRow& row, int)
{
    const Rect r{0, 0, canvas.Width(), canvas.Height()};
    const Rgb faces[] = {palette::kPanelBack, palette::kWellFace, palette::kTabFace, palette::kPictureBack,
                         palette::kEditBack};
    // The glyph column serves as the face number here; the remainder keeps it inside the array.
    // The two border lines take 2 pixels a side, which fits in the outer third of the smallest box
    // (12 / 3 = 4), so slicing leaves the borders whole.
    const Rgb face = faces[row.glyph % 5];
    FillRect(canvas, r, palette::kWindowLine);
    FillRect(canvas, r.Inset(1, 1), Mix(face, kGlyph, 40));
    FillRect(canvas, r.Inset(2, 2), face);
}

void Shade(Canvas& canvas, const LibUIRow&, int)
{
    VerticalGradient(canvas, {0, 0, canvas.Width(), canvas.Height()}, kShadeColour, Rgb{40, 40, 48});
}

void Plain(Canvas& canvas, const LibUIRow& row, int)
{
    const Rgb faces[] = {palette::kPanelBack, palette::kWellShade, palette::kPressedShade};
    const Rgb face = faces[row.glyph % 3];
    VerticalGradient(canvas, {0, 0, canvas.Width(), canvas.Height()}, Mix(face, kGlyph, 24), face);
}

// Three 80 x 60 frames of an arrow rising out of a folder.
void ToParent(Canvas& canvas, const LibUIRow&, int)
{
    // The frames lie side by side in one band, not stacked like button states, so the painter
    // loops over them itself.
    for (int frame = 0; frame < 3; ++frame) {
        const int x = frame * 80;
        FillRoundedRect(canvas, {x + 14, 30, x + 66, 54}, 3, palette::kButtonFace);
        FillRect(canvas, {x + 16, 32, x + 64, 34}, palette::kTabLight);
        // The lift is 0, 4 and 8 rows. The shaft's foot rises from row 40 to 32, while the tip
        // moves only half as far, from 10 to 6, so that the arrow stays inside the picture. It
        // also brightens from frame to frame.
        const int lift = 4 * frame;
        const std::array arrow = {At(x + 40, 6 - lift / 2 + 4), At(x + 54, 22 - lift), At(x + 46, 22 - lift),
                                  At(x + 46, 40 - lift), At(x + 34, 40 - lift), At(x + 34, 22 - lift),
                                  At(x + 26, 22 - lift)};
        FillPolygon(canvas, arrow, Mix(kAccent, kGlyph, 40 * frame));
    }
}

// Corner marks over an 80 x 60 thumbnail, by glyph: a still picture, a
// scene list, a found scene.
void Overlay(Canvas& canvas, const LibUIRow& row, int)
{
    // Whatever a case doesn't paint keeps the key and turns transparent, so the thumbnail
    // underneath remains visible.
    switch (row.glyph) {
    case 0: {
        const std::array corner = {At(60, 0), At(80, 0), At(80, 20)};
        FillPolygon(canvas, corner, kAccent);
        FillCircle(canvas, {74 * kSub, 6 * kSub}, 2 * kSub, kGlyph);
        break;
    }
    case 1:
        FillRect(canvas, {0, 46, 22, 60}, palette::kPictureShadow);
        for (int i = 0; i < 3; ++i)
            FillRect(canvas, {3 + 7 * i, 49, 7 + 7 * i, 57}, kGlyph);
        break;
    default:
        FillRect(canvas, {0, 0, 14, 3}, kAccent);
        FillRect(canvas, {0, 0, 3, 14}, kAccent);
        FillRect(canvas, {66, 57, 80, 60}, kAccent);
        FillRect(canvas, {77, 46, 80, 60}, kAccent);
        FillRect(canvas, {1, 1, 12, 2}, kGlyph);
        FillRect(canvas, {68, 58, 79, 59}, kGlyph);
        break;
    }
}

// The height is that of the whole stack: 96 with 4 bands gives buttons of 24 rows. The last column
// means what the row's painter makes of it: a button's glyph, a box's face or an overlay's kind.
constexpr LibUIRow kLibUIRows[] = {
    {"LibButtonAdd.MIB", 24, 96, 4, StateButton, true, 255, 1},
    {"LibButtonDropdown.MIB", 24, 96, 4, StateButton, true, 255, 2},
    {"LibButtonLibrary.MIB", 24, 96, 4, StateButton, true, 255, 3},
    {"LibButtonViewIcon.MIB", 24, 96, 4, StateButton, true, 255, 4},
    {"LibButtonViewIconText.MIB", 24, 96, 4, StateButton, true, 255, 5},
    {"LibButtonViewReport.MIB", 24, 96, 4, StateButton, true, 255, 6},
    {"LibScrollUp.MIB", 16, 64, 4, StateButton, true, 255, 7},
    {"LibScrollDown.MIB", 16, 64, 4, StateButton, true, 255, 2},
    {"ReportSceneButton.MIB", 16, 64, 4, StateButton, true, 255, 8},
    {"LibTab_1.MIB", kWideTabWidth, 3 * kTabHeight, 3, Tab, true, 255, 0},
    {"LibTab_2.MIB", kWideTabWidth, 3 * kTabHeight, 3, Tab, true, 255, 1},
    {"LibTab_3.MIB", kWideTabWidth, 3 * kTabHeight, 3, Tab, true, 255, 2},
    {"LibTabSmall_1.MIB", kSmallTabWidth, 3 * kTabHeight, 3, Tab, true, 255, 0},
    {"LibTabSmall_2.MIB", kSmallTabWidth, 3 * kTabHeight, 3, Tab, true, 255, 1},
    {"LibTabSmall_3.MIB", kSmallTabWidth, 3 * kTabHeight, 3, Tab, true, 255, 2},
    {"LibTabs.MIB", kWideTabStrip, kTabHeight, 1, TabStrip, true, 255, 0},
    {"LibTabsSmall.MIB", kSmallTabStrip, kTabHeight, 1, TabStrip, true, 255, 0},
    {"Dropdown.MIB", 180, 100, 5, Dropdown, true, 255, 0},
    {"LibScrollThumb.MIB", 16, 30, 5, ScrollThumb, true, 255, 0},
    {"SceneTag.MIB", 16, 32, 2, SceneTag, false, 255, 0},
    {"LibItemFrame.MIB", 86, 66, 1, ItemRing, true, 255, 0},
    {"LibSelection.MIB", 86, 66, 1, ItemRing, true, 255, 1},
    {"LibFrame.MIB", 24, 24, 1, SliceBox, true, 255, 0},
    {"LibItemExt.MIB", 24, 24, 1, SliceBox, true, 255, 1},
    {"LibHeader.MIB", 12, 18, 1, SliceBox, true, 255, 2},
    {"LibReportBack.MIB", 12, 12, 1, SliceBox, false, 255, 3},
    {"PathBack.MIB", 18, 18, 1, SliceBox, true, 255, 4},
    {"LibShade.MIB", 6, 24, 1, Shade, true, 128, 0},
    {"ToParent_1.MIB", 240, 60, 1, ToParent, true, 255, 0},
    {"BitmapOverlay.MIB", 80, 60, 1, Overlay, true, 255, 0},
    {"SCNOverlay.MIB", 80, 60, 1, Overlay, true, 255, 1},
    {"SceneOverLay.MIB", 80, 60, 1, Overlay, true, 255, 2},
    {"LibBack.MIB", 16, 16, 1, Plain, false, 255, 0},
    {"LibScrollTrack.MIB", 16, 16, 1, Plain, true, 255, 1},
    {"LibScrollTrackSel.MIB", 16, 16, 1, Plain, true, 255, 2},
};

// Runs at compile time, so a bad row stops the build. Testing for fewer than one band first keeps
// the remainder from dividing by zero. A height that doesn't divide evenly would leave rows at the
// bottom that LibUIBlock never paints.
constexpr bool LibUIRowsAreSound()
{
    for (const LibUIRow& row : kLibUIRows)
        if (row.bands < 1 || row.height % row.bands != 0 || row.paint == nullptr)
            return false;
    return true;
}
static_assert(LibUIRowsAreSound(), "every picture divides into its bands");

// Appends the lowest byte first, whatever the byte order of the machine that runs this.
void PutDword(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A scene-like backdrop shared by the item pictures.
void ItemBackdrop(Canvas& canvas)
{
    VerticalGradient(canvas, {0, 0, 80, 60}, palette::kPictureBack, palette::kPanelBack);
    StrokeRoundedRect(canvas, {0, 0, 80, 60}, 0, 1, palette::kPictureLine);
}

// top is the row the bars are mirrored about, not their upper end: a height of 12 around row 20
// covers rows 8 to 31. The twelve bars span columns 14 to 59.
void Wave(Canvas& canvas, int top, Rgb colour)
{
    static constexpr int kHeights[] = {3, 6, 10, 7, 12, 5, 9, 4, 8, 11, 6, 3};
    for (int i = 0; i < 12; ++i) {
        const int h = kHeights[i];
        FillRect(canvas, {14 + 4 * i, top - h, 16 + 4 * i, top + h}, colour);
    }
}

} // namespace

void PaintDefaultItem(Canvas& canvas, const SkinRow&, int)
{
    ItemBackdrop(canvas);
    FillRoundedRect(canvas, {26, 12, 54, 48}, 2, palette::kButtonLight);
    // The page's top right corner is painted over in the backdrop's first colour, so it looks cut
    // off.
    const std::array fold = {At(46, 12), At(54, 12), At(54, 20)};
    FillPolygon(canvas, fold, palette::kPictureBack);
    for (int y = 22; y < 44; y += 5)
        FillRect(canvas, {30, y, 50, y + 2}, kGlyphDim);
}

void PaintStereoAudio(Canvas& canvas, const SkinRow&, int)
{
    ItemBackdrop(canvas);
    Wave(canvas, 20, kAccent);
    // Drawn second, so this channel wins rows 30 and 31, where the tallest bars of the two waves
    // overlap.
    Wave(canvas, 42, Mix(kAccent, kGlyph, 96));
}

void PaintMonoAudio(Canvas& canvas, const SkinRow&, int)
{
    ItemBackdrop(canvas);
    Wave(canvas, 30, kAccent);
}

void PaintColumnResize(Canvas& canvas, const SkinRow&, int)
{
    // A bar with an arrow to each side, outlined in black.
    FillRect(canvas, {14, 6, 18, 26}, palette::kOutline);
    FillRect(canvas, {15, 7, 17, 25}, kGlyph);
    // Each step draws one column of both arrow heads, growing from 2 rows at the tips (columns 3
    // and 28) to 12 rows next to the bar. The light shafts follow, since the heads would cover
    // them otherwise. The row's hot spot (15, 15) falls on the bar's light core.
    for (int i = 0; i < 6; ++i) {
        FillRect(canvas, {3 + i, 15 - i, 4 + i, 17 + i}, palette::kOutline);
        FillRect(canvas, {28 - i, 15 - i, 29 - i, 17 + i}, palette::kOutline);
    }
    FillRect(canvas, {5, 15, 13, 17}, kGlyph);
    FillRect(canvas, {19, 15, 27, 17}, kGlyph);
}

void PaintMediaFile(Canvas& canvas, const SkinRow&, int)
{
    ItemBackdrop(canvas);
    FillRoundedRect(canvas, {18, 14, 62, 46}, 3, palette::kButtonFace);
    // Five holes along each edge of a film strip, 3 rows in from its top and bottom.
    for (int i = 0; i < 5; ++i) {
        FillRect(canvas, {21 + 8 * i, 17, 25 + 8 * i, 21}, palette::kPictureBack);
        FillRect(canvas, {21 + 8 * i, 39, 25 + 8 * i, 43}, palette::kPictureBack);
    }
    // The strip is 44 x 32, so s = 8 and the play triangle reaches from column 36 to its tip at
    // (45, 30).
    Triangle(canvas, {18, 14, 62, 46}, 2, kGlyph);
}

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const LibUIRow> LibUITable()
{
    return kLibUIRows;
}

// Builds two sizes, one zero byte and then 4 bytes a pixel, row by row from the top: 9 + 4 * width
// * height bytes, or 19209 for an 80 x 60 picture. The block is raw even for rows marked coded.
// The row must have a painter and a height its bands divide, as the table's check ensures for its
// own rows.
std::vector<std::uint8_t> LibUIBlock(const LibUIRow& row)
{
    const int bandHeight = row.height / row.bands;
    Canvas whole = Canvas::Keyed(row.width, row.height, kMagentaKey);
    for (int band = 0; band < row.bands; ++band) {
        // A fresh canvas for each band lets the painter count from row 0 and clips what runs past
        // the edge, such as the foot of a tab, before it can reach the next band.
        Canvas part = Canvas::Keyed(row.width, bandHeight, kMagentaKey);
        row.paint(part, row, band);
        whole.Paste(part, 0, band * bandHeight);
    }
    std::vector<std::uint8_t> block;
    PutDword(block, static_cast<std::uint32_t>(row.width));
    PutDword(block, static_cast<std::uint32_t>(row.height));
    block.push_back(0);
    for (int y = 0; y < row.height; ++y)
        for (int x = 0; x < row.width; ++x) {
            const Rgb pixel = whole.At(x, y);
            // The test is for the exact key colour, so a painter that used that colour on purpose
            // would punch a hole.
            const int alpha = pixel == kMagentaKey ? 0 : row.alpha;
            // Adding 127 before dividing rounds to the nearest value. At alpha 255 a channel is
            // unchanged; at 128 a channel of 40 becomes (5120 + 127) / 255 = 20. Key pixels come
            // out as four zero bytes.
            auto premultiplied = [alpha](int channel) { return static_cast<std::uint8_t>((channel * alpha + 127) / 255); };
            block.insert(block.end(), {premultiplied(pixel.b), premultiplied(pixel.g), premultiplied(pixel.r),
                                       static_cast<std::uint8_t>(alpha)});
        }
    return block;
}

// Stops at the first file that fails, leaving the blocks already written in place. The list goes
// last, so this call writes it only once every block has been written.
bool WriteLibUIArt(const std::string& folder, std::string& error)
{
    std::string list;
    for (const LibUIRow& row : kLibUIRows) {
        if (!WriteFile(folder + "/" + row.name, LibUIBlock(row), error))
            return false;
        // The coded flag has its effect only here, as a word in the list, for example
        // "SceneTag.MIB raw".
        list += std::string(row.name) + (row.coded ? " coded\n" : " raw\n");
    }
    return WriteFile(folder + "/libui.list", std::vector<std::uint8_t>(list.begin(), list.end()), error);
}

} // namespace skinart
