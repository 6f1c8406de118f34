/*
 * Shows two colour-related windows, each run under a watch that can find it by title and end it.
 * The colour picker is modal, so its page returns when the dialog does. The transition control
 * sits in a modeless panel instead, so its page makes an unseen owner window and pumps messages
 * until that owner is destroyed.
 */
#include "Win32/Toolkit/Gallery/ColourPages.h"

#include "Win32/Toolkit/Gallery/PageRunner.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Toolkit/TransitionCtrl.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace toolkit_gallery {

namespace {

constexpr UINT IDD_GALLERY_TRANSITION = 641;
constexpr int IDC_TRANSITION = 1501;
constexpr COLORREF kOpenedOn = RGB(40, 120, 200);
constexpr COLORREF kCustomColours[] = {RGB(200, 40, 40), RGB(240, 200, 60), RGB(40, 160, 90), kOpenedOn,
                                       RGB(120, 60, 170)};

// A tool panel holding the control, titled so that the page can find it
// (it shows no caption).
class CTransitionPanel : public KLToolDialog {
public:
    static constexpr const char* kTitle = "Transition";

    explicit CTransitionPanel(CWnd* owner) : KLToolDialog(IDD_GALLERY_TRANSITION, owner, 0, EditingMode::Text) {}
    BOOL OnInitDialog() override
    {
        const BOOL result = KLToolDialog::OnInitDialog();
        SetWindowText(kTitle);
        // The control is set up only if the template has the item; the ranges are given before the
        // value.
        if (m_control.SubclassDlgItem(IDC_TRANSITION, this)) {
            m_control.Init();
            // Eight seconds against two: the first scene is drawn compressed;
            // a second of overlap.
            m_control.SetRanges(0, 8 * m_nStepsPerUnit, 0, 2 * m_nStepsPerUnit);
            m_control.SetValue(1.0);
        }
        return result;
    }

protected:
    void PostNcDestroy() override
    {
        // By now the panel's window is gone, so a control still holding a handle is detached
        // before the base class finishes.
        if (m_control.m_hWnd)
            m_control.UnsubclassWindow();
        KLToolDialog::PostNcDestroy();
    }

private:
    KLTransitionCtrl m_control;
};

} // namespace

void ShowColourPicker(const GalleryModules&, const WhileShown& whileShown)
{
    CSkinState& skin = GetSkinState();
    // Each slot is first made white, then the first five take the page's colours. The array must
    // have room for those five, as the copy does not check.
    std::fill(std::begin(skin.m_crCustomColours), std::end(skin.m_crCustomColours), COLORREF{0xFFFFFF});
    std::copy(std::begin(kCustomColours), std::end(kCustomColours), skin.m_crCustomColours);
    Watch watch{"Colour", whileShown, Cancel};
    CResourceSwitch language(kResourceLanguage);
    KLSpectrumDialog dialog(kOpenedOn, 0, nullptr);
    Run(watch, [&] { dialog.DoModal(); });
}

void ShowTransition(const GalleryModules& modules, const WhileShown& whileShown)
{
    KLTransitionCtrl::RegisterWindowClass();
    CWnd owner;
    // Created without WS_VISIBLE, so this one-pixel window does not show; it serves as owner and
    // as the lifetime of the page.
    if (!owner.CreateEx(0, AfxRegisterWndClass(0), "Transition Owner", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr))
        return;
    const HWND ownerWindow = owner.m_hWnd;
    // The panel is what the watch finds, but the owner is what it closes: destroying an owner
    // destroys the windows it owns, and the message loop waits on the owner.
    Watch watch{CTransitionPanel::kTitle, whileShown, [ownerWindow](HWND) { Close(ownerWindow); }};
    CTransitionPanel panel(&owner);
    {
        // The gallery's resources are current only while the template is looked up and the panel
        // created.
        CResourceSwitch gallery(modules.Gallery());
        if (!panel.Create(IDD_GALLERY_TRANSITION, &owner)) {
            owner.DestroyWindow();
            return;
        }
    }
    panel.SetWindowPos(nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    Run(watch, [&] { PumpWhileAlive(ownerWindow); });
}

} // namespace toolkit_gallery
