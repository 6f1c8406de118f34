#pragma once
// The art of the audio mode: the level meter's background with the two
// rows of 32 segment places, the track list's icons (fade-in, fade-out,
// loop, audible, stereo and mono). The trim dialog's stereo and mono
// pictures (682, 683) are the library's.

#include <array>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void PaintLevelMeter(Canvas& canvas, const SkinRow& row, int);
void PaintAudioIcon(Canvas& canvas, const SkinRow& row, int);

inline constexpr Rgb kAudibleKey{107, 117, 134};
inline constexpr Rgb kChannelKey{148, 181, 165};

constexpr SkinRow AudioIconRow(int id, Rgb key, const char* use)
{
    return SkinRow{.id = id, .kind = Kind::KeyedImage, .width = 16, .height = 16, .keyed = true, .key = key,
                   .paint = PaintAudioIcon, .use = use};
}

inline constexpr std::array kAudioArt = {
    SkinRow{.id = 856, .kind = Kind::Picture, .width = 102, .height = 31, .paint = PaintLevelMeter,
            .use = "the audio panel's level meter: two rows of 32 segment places"},
    AudioIconRow(579, kMagentaKey, "a track's fade-in in the audio list"),
    AudioIconRow(580, kMagentaKey, "a track's fade-out in the audio list"),
    AudioIconRow(710, kMagentaKey, "a looped track in the audio list"),
    AudioIconRow(894, kAudibleKey, "an audible track in the audio list"),
    AudioIconRow(680, kChannelKey, "a stereo track in the audio list"),
    AudioIconRow(681, kChannelKey, "a mono track in the audio list"),
};

} // namespace skinart
