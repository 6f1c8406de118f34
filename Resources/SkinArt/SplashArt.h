#pragma once
// The start-up splash, the about box's background and hidden picture, and
// the program's icon. The splash and the about background share one look:
// a dark teal field with a framed video well (where the videos play, and
// the about texts are written); a band under the splash's well carries its
// line of text.

#include <array>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void SplashPicture(Canvas& canvas, const SkinRow& row, int frame);
void AboutBackground(Canvas& canvas, const SkinRow& row, int frame);
void DuskPicture(Canvas& canvas, const SkinRow& row, int frame);
void ProgramIcon(Canvas& canvas, const SkinRow& row, int frame);

inline constexpr std::array kSplashArt = {
    SkinRow{.id = 469, .kind = Kind::Picture, .width = 392, .height = 300, .paint = SplashPicture,
            .use = "the start-up splash: its video well (20, 20)-(372, 260), its text band from y 266"},
    SkinRow{.id = 1033, .kind = Kind::Picture, .width = 392, .height = 300, .paint = AboutBackground,
            .use = "the about box's background, drawn at (12, 23): its well under the videos and texts"},
    SkinRow{.id = 704, .kind = Kind::Picture, .width = 352, .height = 240, .paint = DuskPicture,
            .use = "the about box's hidden picture, shown in its video well"},
};

// The program module's own art (Kestrelon.kres): the frame's class icon.
inline constexpr std::array kProgramIconArt = {
    SkinRow{.id = 128, .kind = Kind::Icon, .width = 32, .height = 32, .keyed = true, .key = kMagentaKey,
            .paint = ProgramIcon, .use = "the program's icon, the main frame's class icon"},
};
static_assert(TableIsSound(kProgramIconArt));

} // namespace skinart
