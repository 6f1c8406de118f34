#pragma once
// The video player panel's art: the single-bitmap skin of the small preview
// sizes (its size is the panel's: the 320 x 240 picture well at (21, 21),
// the title band above it), the two frames of the larger sizes (the outer
// nine-slice frame and the fill inside it), and the menu button's faces
// and background in the top right corner.

#include <array>

#include "Resources/SkinArt/ControlPanelArt.h"
#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void PaintPreviewSkin(Canvas& canvas, const SkinRow& row, int);
void PaintPreviewFrame(Canvas& canvas, const SkinRow& row, int);
void PaintPreviewFill(Canvas& canvas, const SkinRow& row, int);
void PaintMenuButtonBack(Canvas& canvas, const SkinRow& row, int);

inline constexpr std::array kPreviewPanelBacks = {
    SkinRow{.id = 460, .kind = Kind::Picture, .width = 390, .height = 280, .paint = PaintPreviewSkin,
            .use = "the video panel at preview sizes 0 to 4: the picture well at (21, 21, 341, 261)"},
    SkinRow{.id = 608, .kind = Kind::FrameStrip, .width = 168, .height = 21, .cells = 8, .paint = PaintPreviewFrame,
            .use = "the video panel's outer frame at preview sizes 5 to 12, the title band along its top"},
    SkinRow{.id = 609, .kind = Kind::FillTile, .width = 32, .height = 32, .paint = PaintPreviewFill,
            .use = "the video panel's face inside its frame at preview sizes 5 to 12"},
    SkinRow{.id = 893, .kind = Kind::Picture, .width = 25, .height = 19, .paint = PaintMenuButtonBack,
            .use = "the background of the video panel's menu button"},
};

inline constexpr auto kPreviewPanelArt =
    JoinRows(kPreviewPanelBacks, FaceSet3<PanelGlyph::SkipForward>(854, 853, 855, 23, 17, "the video panel's menu button"));

} // namespace skinart
