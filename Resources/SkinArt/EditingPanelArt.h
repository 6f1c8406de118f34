#pragma once
// The art of the editing-mode panels: the transitions panel's idle
// picture, the colour panel's six slider tracks (red, green and blue
// ramps, saturation from grey to colour, brightness and contrast ramps)
// with the capture panel's hue track (the hues around the circle),
// the ten colour presets' pictures and the sixty transition catalogue
// pictures, each a small scene of two sides and the transition's shape.

#include <array>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void PaintTransitionIdle(Canvas& canvas, const SkinRow& row, int);
void PaintColourTrack(Canvas& canvas, const SkinRow& row, int);
void PaintColourPreset(Canvas& canvas, const SkinRow& row, int);
void PaintTransitionPicture(Canvas& canvas, const SkinRow& row, int);

inline constexpr int kTrackWidth = 89;
inline constexpr int kTrackHeight = 19;

constexpr SkinRow TrackRow(int id, const char* use)
{
    return SkinRow{.id = id, .kind = Kind::Picture, .width = kTrackWidth, .height = kTrackHeight,
                   .paint = PaintColourTrack, .use = use};
}
constexpr SkinRow PresetRow(int id)
{
    return SkinRow{.id = id, .kind = Kind::Picture, .width = 80, .height = 60, .paint = PaintColourPreset,
                   .use = "a colour preset of the library's colour tab"};
}
constexpr SkinRow TransitionRow(int id)
{
    return SkinRow{.id = id, .kind = Kind::Picture, .width = 80, .height = 60, .paint = PaintTransitionPicture,
                   .use = "a transition of the catalogue"};
}

inline constexpr std::array kEditingPanelArt = {
    SkinRow{.id = 597, .kind = Kind::Picture, .width = 80, .height = 64, .paint = PaintTransitionIdle,
            .use = "the transitions panel's picture while no transition is chosen"},
    TrackRow(1114, "the colour panel's red slider track"),
    TrackRow(1115, "the colour panel's green slider track"),
    TrackRow(1116, "the colour panel's blue slider track"),
    TrackRow(1117, "the capture panel's hue slider track"),
    TrackRow(1118, "the colour and capture panels' brightness slider track"),
    TrackRow(1119, "the colour and capture panels' saturation slider track"),
    TrackRow(1120, "the colour and capture panels' contrast slider track"),
    PresetRow(811), PresetRow(812), PresetRow(813), PresetRow(814),
    PresetRow(815), PresetRow(816), PresetRow(817), PresetRow(818),
    PresetRow(819), PresetRow(820),
    TransitionRow(481), TransitionRow(482), TransitionRow(257), TransitionRow(261),
    TransitionRow(263), TransitionRow(259), TransitionRow(763), TransitionRow(764),
    TransitionRow(765), TransitionRow(766), TransitionRow(767), TransitionRow(768),
    TransitionRow(769), TransitionRow(770), TransitionRow(771), TransitionRow(772),
    TransitionRow(773), TransitionRow(774), TransitionRow(280), TransitionRow(262),
    TransitionRow(260), TransitionRow(258), TransitionRow(264), TransitionRow(265),
    TransitionRow(266), TransitionRow(267), TransitionRow(278), TransitionRow(281),
    TransitionRow(277), TransitionRow(279), TransitionRow(272), TransitionRow(273),
    TransitionRow(484), TransitionRow(274), TransitionRow(759), TransitionRow(760),
    TransitionRow(762), TransitionRow(761), TransitionRow(275), TransitionRow(276),
    TransitionRow(271), TransitionRow(269), TransitionRow(268), TransitionRow(270),
    TransitionRow(777), TransitionRow(775), TransitionRow(776), TransitionRow(778),
    TransitionRow(788), TransitionRow(790), TransitionRow(789), TransitionRow(787),
    TransitionRow(1015), TransitionRow(1016), TransitionRow(1017), TransitionRow(1014),
    TransitionRow(1019), TransitionRow(1020), TransitionRow(1022), TransitionRow(1018),
};

} // namespace skinart
