#pragma once
// The art of the colour picker, the transition overlap control and the CD
// transport: the eyedropper cursor (hot spot on the tip), the hue slider's
// track (the hue circle from 0 at the bottom to 360 at the top, since the
// slider's position is 360 - hue) and thumb, the scene bars' and overlap's
// fill tiles, their 8-pixel ends and the divider between abutting bars,
// and the CD panel's background (panes 0 and 1 light, the shuttle's place
// and the two lists' place below the buttons). The CD panel shares the
// preview transport's faces.

#include <array>

#include "Resources/SkinArt/ControlPanelArt.h"
#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void PaintEyedropper(Canvas& canvas, const SkinRow& row, int);
void PaintHueTrack(Canvas& canvas, const SkinRow& row, int);
void PaintHueThumb(Canvas& canvas, const SkinRow& row, int);
void PaintSceneBarTile(Canvas& canvas, const SkinRow& row, int);
void PaintOverlapTile(Canvas& canvas, const SkinRow& row, int);
void PaintBarEnd(Canvas& canvas, const SkinRow& row, int);
void PaintOverlapEnd(Canvas& canvas, const SkinRow& row, int);
void PaintBarDivider(Canvas& canvas, const SkinRow& row, int);

// The hue track's height: the slider lies over its placeholder at this size.
inline constexpr int kHueTrackHeight = 200;

inline constexpr std::array kColourAndTransitionArt = {
    SkinRow{.id = 723, .kind = Kind::Cursor, .width = 32, .height = 32, .hotX = 1, .hotY = 30, .keyed = true,
            .key = kMagentaKey, .paint = PaintEyedropper, .use = "the colour picker's eyedropper over the preview"},
    SkinRow{.id = 799, .kind = Kind::Picture, .width = 25, .height = kHueTrackHeight, .paint = PaintHueTrack,
            .use = "the colour picker's hue slider track, hue 0 at the bottom"},
    SkinRow{.id = 800, .kind = Kind::KeyedImage, .width = 21, .height = 9, .keyed = true, .key = kMagentaKey,
            .paint = PaintHueThumb, .use = "the colour picker's hue slider thumb"},
    SkinRow{.id = 598, .kind = Kind::FillTile, .width = 16, .height = 16, .paint = PaintSceneBarTile,
            .use = "the transition control's scene bars"},
    SkinRow{.id = 599, .kind = Kind::FillTile, .width = 16, .height = 16, .paint = PaintOverlapTile,
            .use = "the transition control's overlap of the two scenes"},
    SkinRow{.id = 600, .kind = Kind::Picture, .width = 8, .height = 64, .paint = PaintBarEnd,
            .use = "the right end of the transition control's lower bar"},
    SkinRow{.id = 601, .kind = Kind::Picture, .width = 8, .height = 64, .paint = PaintOverlapEnd,
            .use = "the right end of the transition control's overlap"},
    SkinRow{.id = 602, .kind = Kind::Picture, .width = 8, .height = 128, .paint = PaintBarDivider,
            .use = "the divider where the transition control's bars abut"},
    SkinRow{.id = 722, .kind = Kind::Picture, .width = 345, .height = 90, .paint = PaintCDBack,
            .use = "the CD transport panel: buttons, panes 0 and 1, the shuttle and the two lists"},
    SkinRow{.id = 824, .kind = Kind::Picture, .width = 129, .height = 22, .paint = PaintShuttleTrack,
            .use = "the DV transport panels' shuttle track"},
};

} // namespace skinart
