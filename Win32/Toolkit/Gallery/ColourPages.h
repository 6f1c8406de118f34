#pragma once
// The gallery's pages of the colour picker (opened on a colour, with some
// custom colours) and of the transition overlap control (in a docked tool
// dialog of the gallery's template 641, a compressed first scene and an
// overlap).

#include "Win32/Toolkit/Gallery/Pages.h"

namespace toolkit_gallery {

void ShowColourPicker(const GalleryModules& modules, const WhileShown& whileShown);
void ShowTransition(const GalleryModules& modules, const WhileShown& whileShown);

} // namespace toolkit_gallery
