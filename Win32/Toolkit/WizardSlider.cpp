/*
 * Creates a slider over a dialog placeholder, first finding out whether the track bitmap can be
 * loaded.
 */
#include "Win32/Toolkit/WizardSlider.h"

#include <memory>

#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr UINT kWizardTrack = 670;

UINT TrackBitmap()
{
    CResourceSwitch bitmaps(kResourceBitmaps);
    // Loaded only to prove that the resource exists; the slider gets the id, so the handle is
    // deleted at once.
    HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kWizardTrack));
    if (!bitmap)
        return 0;
    ::DeleteObject(bitmap);
    return kWizardTrack;
}

} // namespace

KLSliderCtrl* CreateWizardSlider(CWnd* page, int id, int minimum, int maximum, int position)
{
    auto slider = std::make_unique<KLSliderCtrl>();
    if (!slider->CreateOnDialogItem(id, page, minimum, maximum, position, 0, TrackBitmap(), 0, 0))
        return nullptr;
    slider->SetPos(position);
    return slider.release();
}
