#pragma once
// Small clips whose frames tell their numbers in bars
// (playback_test::Clip::numbered), so that a produced frame names the
// source frame it shows through any codec, and the number a picture tells.

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"

// A 176 x 144 clip of `frames` numbered, textured frames at 25 a second,
// with sound of the `audio` encoder (none for null).
inline playback_test::Clip SmallNumberedClip(const char* container, const char* video, const char* pixels,
                                             const char* audio, int frames)
{
    playback_test::Clip clip;
    clip.container = container;
    clip.video = video;
    clip.pixels = pixels;
    clip.width = 176;
    clip.height = 144;
    clip.frames = frames;
    clip.audio = audio;
    clip.texture = 3;
    clip.numbered = true;
    return clip;
}

// The frame number a picture's bars tell; -1 when they tell none.
inline int NumberOf(const media_fixtures::ReferencePicture& picture)
{
    return playback_test::ReadFrameNumber([&](double x, double y) {
        const media_fixtures::Rgb rgb =
            picture.At(static_cast<int>(x * picture.width), static_cast<int>(y * picture.height));
        return (rgb.r + rgb.g + rgb.b) / 3;
    });
}
