#pragma once
// The language module's drive icons, shown by the directories dialog: a
// Zip drive (icon 125: a cartridge with its shutter) and any other
// removable drive (icon 121: a drive box with its slot and light).

#include <array>

#include "Resources/SkinArt/SkinRow.h"

namespace skinart {

void ZipDriveIcon(Canvas& canvas, const SkinRow& row, int frame);
void OtherDriveIcon(Canvas& canvas, const SkinRow& row, int frame);

inline constexpr std::array kDriveIconArt = {
    SkinRow{.id = 121, .kind = Kind::Icon, .width = 32, .height = 32, .keyed = true, .key = kMagentaKey,
            .paint = OtherDriveIcon, .use = "a removable drive other than a Zip drive"},
    SkinRow{.id = 125, .kind = Kind::Icon, .width = 32, .height = 32, .keyed = true, .key = kMagentaKey,
            .paint = ZipDriveIcon, .use = "a Zip drive"},
};
static_assert(TableIsSound(kDriveIconArt));

} // namespace skinart
