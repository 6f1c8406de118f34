/*
 * Ties each picture id to its size, its painter and a description in one constant table. The two
 * helpers in effect_style build the rows, one for each painter, and both give the same size. A
 * painter receives the row back and looks at its id again, so the table and the painters' own id
 * lists in EffectStyleArt.cpp have to be kept in step.
 */
#pragma once
// The pictures of the special-effects styles and of the motion presets,
// which the special-effects panel and the library's tools show: one sample
// landscape per style with the style's look applied to it (a twirl, a
// mosaic, a colour wash, ...), and for each motion preset the path of the
// moving picture over the frame (where it enters, holds and leaves).

#include <array>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

// Chooses the effect by row.id and takes its measures from the canvas; the frame argument has no
// influence on the picture.
void PaintSpectrumStyle(Canvas& canvas, const SkinRow& row, int frame);
// Looks up the path by row.id and likewise ignores the frame. An id without a path gets the first
// one in the painter's table.
void PaintMotionPreset(Canvas& canvas, const SkinRow& row, int frame);

namespace effect_style {
// The proportional parts of the pictures follow these sizes, but details given in pixels, such as
// the mosaic's blocks of ten and the ripple's periods, keep their size when these change.
inline constexpr int kWidth = 120;
inline constexpr int kHeight = 90;

// A new style needs a case in PaintSpectrumStyle as well as a row here; without one it shows the
// unchanged landscape, which is how 1023 gets its picture.
constexpr SkinRow Style(int id, const char* use)
{
    return SkinRow{.id = id, .kind = Kind::Picture, .width = kWidth, .height = kHeight, .paint = PaintSpectrumStyle,
                   .use = use};
}
// A new preset also needs an entry in kPresetPaths, or it shows the same path as 642.
constexpr SkinRow Preset(int id, const char* use)
{
    return SkinRow{.id = id, .kind = Kind::Picture, .width = kWidth, .height = kHeight, .paint = PaintMotionPreset,
                   .use = use};
}
} // namespace effect_style

// The array's length follows from the list, so a row can be added without changing a count. The
// order of rows has no effect on the painters, which go by id alone.
inline constexpr std::array kEffectStyleArt = {
    effect_style::Style(1023, "the special-effects style picture: no style"),
    effect_style::Style(522, "the special-effects style picture: twirl"),
    effect_style::Style(523, "the special-effects style picture: bulge"),
    effect_style::Style(524, "the special-effects style picture: brighten"),
    effect_style::Style(525, "the special-effects style picture: tiles"),
    effect_style::Style(526, "the special-effects style picture: emboss"),
    effect_style::Style(527, "the special-effects style picture: ripple"),
    effect_style::Style(528, "the special-effects style picture: colour wash"),
    effect_style::Style(529, "the special-effects style picture: oil paint"),
    effect_style::Style(530, "the special-effects style picture: circular vignette"),
    effect_style::Style(983, "the special-effects style picture: rectangular frame"),
    effect_style::Style(982, "the special-effects style picture: mosaic"),
    effect_style::Style(988, "the special-effects style picture: snow"),
    effect_style::Style(977, "the special-effects style picture: snow in rows"),
    effect_style::Style(986, "the special-effects style picture: turn toward the right"),
    effect_style::Style(987, "the special-effects style picture: turn toward the left"),
    effect_style::Style(985, "the special-effects style picture: turn, far rows first"),
    effect_style::Style(984, "the special-effects style picture: turn, near rows first"),
    effect_style::Style(980, "the special-effects style picture: wash from the left"),
    effect_style::Style(981, "the special-effects style picture: wash from the right"),
    effect_style::Style(979, "the special-effects style picture: wash from the bottom"),
    effect_style::Style(978, "the special-effects style picture: wash from the top"),
    effect_style::Style(989, "the special-effects style picture: soft focus"),
    effect_style::Style(990, "the special-effects style picture: wave"),
    effect_style::Style(1011, "the special-effects style picture: negative"),
    effect_style::Style(1008, "the special-effects style picture: fold in columns"),
    effect_style::Style(1009, "the special-effects style picture: fold in rows"),
    effect_style::Preset(642, "the motion preset picture: in from below, out at the top"),
    effect_style::Preset(644, "the motion preset picture: in from the left, out to the right"),
    effect_style::Preset(643, "the motion preset picture: in from the top, out below"),
    effect_style::Preset(645, "the motion preset picture: in from the right, out to the left"),
    effect_style::Preset(1010, "the motion preset picture: fade in the centre"),
    effect_style::Preset(646, "the motion preset picture: in from below, stays"),
    effect_style::Preset(650, "the motion preset picture: in from the lower left, out at the upper right"),
    effect_style::Preset(648, "the motion preset picture: in from the lower right, out at the upper left"),
    effect_style::Preset(900, "the motion preset picture: in the lower right corner"),
    effect_style::Preset(901, "the motion preset picture: in the lower left corner"),
};

} // namespace skinart
