#pragma once
// The art of the storyboard strip and the editing screen around it: the
// scene and transition frames (normal and selected) at the strip's height,
// the end-of-storyboard images, the transition icon sheet, the picture a
// scene without a thumbnail shows, the column beside the mode selector and
// the grab cursor. The end images and the icon sheet are keyed with
// magenta: the cells draw them over the skin's background and the frame.

#include <array>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void SceneFrame(Canvas& canvas, const SkinRow& row, int);
void SceneFrameSelected(Canvas& canvas, const SkinRow& row, int);
void TransitionFrame(Canvas& canvas, const SkinRow& row, int);
void TransitionFrameSelected(Canvas& canvas, const SkinRow& row, int);
void SceneEnd(Canvas& canvas, const SkinRow& row, int);
void TransitionEnd(Canvas& canvas, const SkinRow& row, int);
// 24 x 24 icons on a 4 x 15 grid, one per position the transition
// catalogue names.
void TransitionIconSheet(Canvas& canvas, const SkinRow& row, int);
void NoThumbnail(Canvas& canvas, const SkinRow& row, int);
void ModeColumnGap(Canvas& canvas, const SkinRow& row, int);
void GrabHand(Canvas& canvas, const SkinRow& row, int);
// The drag cursors: an arrow over a barred circle (no drop here) and an
// arrow carrying a frame (drop here).
void NoDropCursor(Canvas& canvas, const SkinRow& row, int);
void DropCursor(Canvas& canvas, const SkinRow& row, int);

namespace storyboard_art {

constexpr SkinRow Whole(int id, Kind kind, int width, int height, Painter paint, const char* use)
{
    return SkinRow{.id = id, .kind = kind, .width = width, .height = height, .paint = paint, .use = use};
}

constexpr SkinRow Keyed(int id, int width, int height, Painter paint, const char* use)
{
    return SkinRow{.id = id, .kind = Kind::KeyedImage, .width = width, .height = height, .keyed = true,
                   .key = kMagentaKey, .paint = paint, .use = use};
}

// The strip's height is the scene frame's.
inline constexpr int kStripHeight = 95;
inline constexpr int kSceneWidth = 88;
inline constexpr int kTransitionWidth = 35;

} // namespace storyboard_art

inline constexpr auto kStoryboardArt = [] {
    using namespace storyboard_art;
    constexpr int h = kStripHeight;
    return std::array{
        Whole(476, Kind::Picture, kSceneWidth, h, SceneFrame, "a scene cell's frame; its height is the strip's"),
        Whole(477, Kind::Picture, kSceneWidth, h, SceneFrameSelected, "a selected scene cell's frame"),
        Whole(478, Kind::Picture, kTransitionWidth, h, TransitionFrame, "a transition cell's frame"),
        Whole(479, Kind::Picture, kTransitionWidth, h, TransitionFrameSelected, "a selected transition cell's frame"),
        Keyed(241, 80, 80, SceneEnd, "the scene cell after the storyboard's end"),
        Keyed(242, 20, 80, TransitionEnd, "the transition cell after the storyboard's end"),
        Keyed(295, 96, 360, TransitionIconSheet, "the transition icons, 24 x 24 each"),
        Whole(703, Kind::Picture, 79, 59, NoThumbnail, "a scene cell's picture when the scene has no thumbnail"),
        Whole(701, Kind::FillTile, 9, 64, ModeColumnGap, "the column between the mode selector and the library"),
        SkinRow{.id = 245, .kind = Kind::Cursor, .width = 32, .height = 32, .hotX = 15, .hotY = 15, .keyed = true,
                .key = kMagentaKey, .paint = GrabHand, .use = "the cursor that grabs and scrolls the film strip"},
        SkinRow{.id = 453, .kind = Kind::Cursor, .width = 32, .height = 32, .hotX = 1, .hotY = 1, .keyed = true,
                .key = kMagentaKey, .paint = NoDropCursor, .use = "a drag over a window that takes nothing"},
        SkinRow{.id = 454, .kind = Kind::Cursor, .width = 32, .height = 32, .hotX = 1, .hotY = 1, .keyed = true,
                .key = kMagentaKey, .paint = DropCursor, .use = "a drag over a window that takes the object"},
    };
}();

} // namespace skinart
