#pragma once
// The sliders of the production wizard's and the capture templates' pages:
// a KLSliderCtrl over a placeholder of a page, on the slider track bitmap
// 670 when the skin has it, else on the toolkit's standard track.

#include "Platform/Mfc/Mfc.h"

class KLSliderCtrl;

// A new slider over placeholder `id` of `page`; null when it cannot be
// made.
KLSliderCtrl* CreateWizardSlider(CWnd* page, int id, int minimum, int maximum, int position);
