/*
 * Paints button faces, panel backgrounds and the shuttle's track and thumb straight onto a canvas.
 * A face takes its colours from the row's state through LookOf, is built up from nested rounded
 * fills and gets its glyph last, through DrawGlyph. The panel backgrounds ignore their row: they
 * start with PanelFill, and those with panes then set them at fixed coordinates, which have to fit
 * the picture sizes in the header's table. Nothing is kept between calls, and a later fill hides
 * what lies under it, so the order of the calls decides the picture.
 */
#include "Resources/SkinArt/ControlPanelArt.h"

#include <algorithm>

#include "Resources/SkinArt/Glyphs.h"
#include "Resources/SkinArt/Looks.h"

namespace skinart {

namespace {

constexpr Rgb kGlyph{225, 225, 225};
constexpr Rgb kGlyphDisabled{112, 113, 122};
constexpr Rgb kPaneFill{214, 216, 222};
constexpr Rgb kPaneLine{150, 152, 162};
constexpr Rgb kGroove{30, 31, 36};

struct FaceLook {
    Rgb outline, light, face, glyph;
};

FaceLook LookOf(ButtonState state)
{
    using namespace palette;
    switch (state) {
    case ButtonState::Down:
        return {kOutline, kPressedShade, Rgb{52, 78, 88}, Rgb{255, 255, 255}};
    case ButtonState::Focus:
        return {Rgb{120, 150, 170}, kTabLight, Rgb{76, 79, 92}, kGlyph};
    case ButtonState::Disabled:
        return {kOutline, kButtonShade, Rgb{58, 59, 66}, kGlyphDisabled};
    // Up lands here, as would a state without a case of its own, so a face is never left without
    // colours.
    default:
        return {kOutline, kButtonLight, kButtonFace, kGlyph};
    }
}

void DrawGlyph(Canvas& canvas, const Rect& box, PanelGlyph glyph, Rgb colour)
{
    switch (glyph) {
    case PanelGlyph::Play: PlayTriangle(canvas, box, colour); break;
    case PanelGlyph::Pause: PauseBars(canvas, box, colour); break;
    case PanelGlyph::Stop: StopSquare(canvas, box, colour); break;
    case PanelGlyph::StepBack: StepArrow(canvas, box, Direction::Left, colour); break;
    case PanelGlyph::StepForward: StepArrow(canvas, box, Direction::Right, colour); break;
    case PanelGlyph::SkipBack: SkipArrow(canvas, box, Direction::Left, colour); break;
    case PanelGlyph::SkipForward: SkipArrow(canvas, box, Direction::Right, colour); break;
    case PanelGlyph::Rewind: WindArrow(canvas, box, Direction::Left, colour); break;
    case PanelGlyph::FastForward: WindArrow(canvas, box, Direction::Right, colour); break;
    case PanelGlyph::Loop: LoopArrow(canvas, box, colour); break;
    // The dot ignores `colour` and keeps its own red in every state; only the face round it shows
    // the state.
    case PanelGlyph::Record: RecordDot(canvas, box, Rgb{220, 60, 60}); break;
    case PanelGlyph::InPoint: MarkBracket(canvas, box, Direction::Left, colour); break;
    case PanelGlyph::OutPoint: MarkBracket(canvas, box, Direction::Right, colour); break;
    case PanelGlyph::Clear: CrossMark(canvas, box, colour); break;
    case PanelGlyph::None: break;
    }
}

// A light pane framed by a line, at (x, y) of `width` x `height` and one
// pixel more each way, as the panels' inclusive pane rectangles reach.
void Pane(Canvas& canvas, int x, int y, int width, int height)
{
    // Line first, fill second: the line shows only where the fill stops short of it. For 34, 38,
    // 64, 16 the fill takes columns 34 to 98 and rows 38 to 54, the line columns 33 to 99 and rows
    // 37 to 55.
    FillRect(canvas, {x - 1, y - 1, x + width + 2, y + height + 2}, kPaneLine);
    FillRect(canvas, {x, y, x + width + 1, y + height + 1}, kPaneFill);
}

void PanelFill(Canvas& canvas)
{
    FillRect(canvas, {0, 0, canvas.Width(), canvas.Height()}, palette::kPanelLine);
    FillRect(canvas, {1, 1, canvas.Width() - 1, canvas.Height() - 1}, palette::kPanelBack);
}

} // namespace

void PaintPanelFace(Canvas& canvas, const SkinRow& row, PanelGlyph glyph)
{
    const FaceLook look = LookOf(row.state);
    const Rect all{0, 0, canvas.Width(), canvas.Height()};
    FillRoundedRect(canvas, all, 3, look.outline);
    const Rect face = all.Inset(1, 1);
    FillRoundedRect(canvas, face, 2, look.light);
    // Starting one row lower leaves a single row of the light colour along the top edge.
    FillRoundedRect(canvas, {face.left, face.top + 1, face.right, face.bottom}, 2, look.face);
    // The glyph's box is a centred square, three pixels clear of the shorter side's edges: a 22 x
    // 25 face gives side 16 at (3, 4).
    const int side = std::min(canvas.Width(), canvas.Height()) - 6;
    const int x = (canvas.Width() - side) / 2, y = (canvas.Height() - side) / 2;
    DrawGlyph(canvas, {x, y, x + side, y + side}, glyph, look.glyph);
}

void PaintTransportBack(Canvas& canvas, const SkinRow&, int)
{
    PanelFill(canvas);
    Pane(canvas, 34, 38, 64, 16);
    Pane(canvas, 34, 64, 98, 16);
    // Overlaps the pane before it in columns 124 to 132, so its left line, column 123, falls
    // inside that pane.
    Pane(canvas, 124, 64, 188, 16);
    // Panes 1 and 2 meet: no line between them.
    FillRect(canvas, {34, 64, 124 + 188 + 1, 64 + 16 + 1}, kPaneFill);
}

void PaintSceneScanBack(Canvas& canvas, const SkinRow&, int)
{
    PanelFill(canvas);
    Pane(canvas, 17, 57, 64, 16);
    Pane(canvas, 117, 57, 64, 16);
}

void PaintCDBack(Canvas& canvas, const SkinRow&, int)
{
    PanelFill(canvas);
    Pane(canvas, 26, 38, 64, 16);
    Pane(canvas, 26, 64, 113, 16);
    // The DV transports share this background: the 1394 panel's timecode
    // and status panes, and the wider panes of the two DV driver panels.
    Pane(canvas, 22, 38, 82, 16);
    Pane(canvas, 72, 64, 98, 16);
    Pane(canvas, 26, 38, 86, 16);
    // Has to follow the pane from column 72, whose left line at column 71 it covers, leaving one
    // light area from 26 to 170.
    Pane(canvas, 26, 64, 144, 16);
}

void PaintStripBack(Canvas& canvas, const SkinRow&, int)
{
    PanelFill(canvas);
    Pane(canvas, 34, 4, 64, 16);
    Pane(canvas, 187, 4, 64, 16);
}

void PaintToolStripBack(Canvas& canvas, const SkinRow&, int)
{
    PanelFill(canvas);
}

void PaintShuttleTrack(Canvas& canvas, const SkinRow&, int)
{
    FillRect(canvas, {0, 0, canvas.Width(), canvas.Height()}, palette::kPanelBack);
    const int middle = canvas.Height() / 2;
    FillRect(canvas, {4, middle - 2, canvas.Width() - 4, middle + 2}, kGroove);
    // One pixel smaller all round, which leaves the groove colour as a border: at 23 rows the
    // groove takes rows 9 to 12, this rows 10 and 11.
    FillRect(canvas, {5, middle - 1, canvas.Width() - 5, middle + 1}, palette::kPictureLine);
}

void PaintShuttleThumb(Canvas& canvas, const SkinRow&, int)
{
    const Rect all{0, 0, canvas.Width(), canvas.Height()};
    FillRoundedRect(canvas, all, 3, palette::kOutline);
    FillRoundedRect(canvas, all.Inset(1, 1), 2, Rgb{200, 202, 210});
    // A one-pixel grip line; a width of 10 has no middle column, so it falls on column 5, just
    // right of centre.
    FillRect(canvas, {canvas.Width() / 2, 4, canvas.Width() / 2 + 1, canvas.Height() - 4}, palette::kOutline);
}

} // namespace skinart
