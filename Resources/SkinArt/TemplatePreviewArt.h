#pragma once
// The backgrounds the template browser previews an effect template on: a
// small landscape per effect kind (colour, text, spectrum, motion), each in
// its own light, so that a colour change, a title, a spectrum or a moving
// picture shows clearly over it.

#include <array>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void ColourPreviewBackground(Canvas& canvas, const SkinRow& row, int frame);
void TextPreviewBackground(Canvas& canvas, const SkinRow& row, int frame);
void SpectrumPreviewBackground(Canvas& canvas, const SkinRow& row, int frame);
void MotionPreviewBackground(Canvas& canvas, const SkinRow& row, int frame);

inline constexpr std::array kTemplatePreviewArt = {
    SkinRow{.id = 1029, .kind = Kind::Picture, .width = 160, .height = 120, .paint = ColourPreviewBackground,
            .use = "the template browser's background under a colour template"},
    SkinRow{.id = 1030, .kind = Kind::Picture, .width = 160, .height = 120, .paint = TextPreviewBackground,
            .use = "the template browser's background under a text template"},
    SkinRow{.id = 1031, .kind = Kind::Picture, .width = 160, .height = 120, .paint = SpectrumPreviewBackground,
            .use = "the template browser's background under a spectrum template"},
    SkinRow{.id = 1032, .kind = Kind::Picture, .width = 160, .height = 120, .paint = MotionPreviewBackground,
            .use = "the template browser's background under a motion template"},
};

} // namespace skinart
