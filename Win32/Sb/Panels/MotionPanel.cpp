/*
 * Edits a scene's motion effect, which moves an overlay scene through four keys: 0 is the entry, 1
 * and 2 bound the hold, 3 is the exit. AttachScene loads the scene's effect, or a fresh one, into
 * m_effect and keeps a copy in m_pSaved for OnRevert. Handlers change m_effect and then call
 * RedrawPreview, which reads the controls back, stores the effect in the scene if it has an
 * overlay, and redraws the video. Because of that read, the controls must match m_effect before
 * RedrawPreview or SelectKey runs, or old control values overwrite new ones. An overlay arrives as
 * a path or a scene dropped on the panel.
 */
#include "Win32/Sb/Panels/MotionPanel.h"

#include <algorithm>

#include "Platform/Win/Shell/Shell.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/DropEffectsDlg.h"
#include "Win32/Sb/Panels/EffectKeyTimes.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/MotionPreviewDlg.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Toolkit/ButtonStrip.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

// The top of both sliders. The opacity slider runs backwards: it stands at 100 minus the stored
// opacity.
constexpr int kPercent = 100;
constexpr double kThumbnailRate = 15.0;
constexpr int kEntryKey = 3038;
constexpr int kHoldKey = 3039;
constexpr int kExitKey = 3040;
constexpr COLORREF kSelectedFill = RGB(255, 192, 192);
constexpr COLORREF kPlainFill = RGB(167, 186, 180);
constexpr COLORREF kFrameColour = RGB(64, 72, 70);

// The keys are indexed 0 to 3; readers of m_keys fall back to a default when the selected key is
// outside that range.
int KeyIndexOk(int key) { return key >= 0 && key < 4; }

LONG Ms(const CMediaTime& time) { return static_cast<LONG>(time.GetMilliseconds()); }

// A still or colour scene stops being plain as soon as it carries an effect. Such an overlay then
// keeps its own duration and can be opened in the overlay preview.
bool IsPlainStillOrGenerated(const Scene* scene)
{
    if (!scene)
        return false;
    const INT kind = scene->GetMediaKind();
    return scene->GetEffects().IsEmpty() && (kind == Scene::kMediaStill || kind == Scene::kMediaColor);
}

// Only a video needs a positive duration: a video of 0 ms is refused, while a still of 0 ms is
// accepted and gets its length in SetOverlayTail.
bool IsReadableOverlay(const Scene* scene)
{
    if (!scene || !scene->IsValid() || scene->IsMediaMissing())
        return false;
    const INT kind = scene->GetMediaKind();
    if (kind == Scene::kMediaNone)
        return false;
    return kind != Scene::kMediaVideo || scene->GetDuration().GetMilliseconds() > 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CMotionPanel, CModePanel)
    ON_WM_HSCROLL()
    ON_WM_DROPFILES()
    ON_WM_DRAWITEM()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SHOWWINDOW()
    ON_WM_DESTROY()
    ON_MESSAGE(PanelMessage::kPlayer, OnMark)
    ON_MESSAGE(EditingMessage::kEffectChanged, OnPlacementChanged)
    // A click on the position strip: the overlay moves there at once.
    ON_MESSAGE(KLButtonStrip::kSelectionMessage, OnPlacementChanged)
    ON_MESSAGE(EditingMessage::kRebuildPlayers, OnPlayersRebuilt)
    ON_COMMAND(kEntryKey, OnEntryKey)
    ON_COMMAND(kHoldKey, OnHoldKey)
    ON_COMMAND(kExitKey, OnExitKey)
    ON_COMMAND(KLToolDialog::kSwatch, OnKeyColour)
    ON_COMMAND(CMotionPanel::kOpacityRadio, OnOpacityMode)
    ON_COMMAND(CMotionPanel::kColorKeyRadio, OnColorKeyMode)
    ON_COMMAND(CMotionPanel::kShadowRadio, OnShadowMode)
    ON_COMMAND(CModePanel::kAddToLibrary, OnAddToLibrary)
    ON_COMMAND(CMotionPanel::kDropEffects, OnOpenDropEffects)
    ON_COMMAND(ToolCommand::kClose, OnClosePanel)
END_MESSAGE_MAP()

CMotionPanel::CMotionPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts)
{
    // CreatePanel runs OnInitDialog, which takes the slider positions and the composite mode from
    // m_effect, so the effect is filled first.
    ResetEffect(0);
    m_crSwatch = m_effect.m_crKeyColor;
    m_nSelectedButton = kEntryKey;
    CreatePanel();
}

CMotionPanel::~CMotionPanel()
{
    // The window has to go while this is still a CMotionPanel; from a base destructor the message
    // would no longer reach OnDestroy here.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CMotionPanel::ResetEffect(LONG lastKey)
{
    // Assigned into the existing object, not replaced by another one: the drop-effects dialog
    // holds a pointer to m_effect.
    m_effect = MotionEffect();
    for (int key = 1; key <= 2; ++key)
        m_effect.SetKeyPlacement(key, 4, kPercent, kPercent);
    const LONG length = SceneLength();
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(0), 0);
    // A scene of 9000 ms puts the hold from 3000 to 6000. The exit time comes from the caller,
    // since AttachScene and OnRemove end the effect differently.
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(length / 3), 1);
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(length * 2 / 3), 2);
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(lastKey), 3);
}

BOOL CMotionPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    ShowDlgItem(kSwatch, SW_HIDE);
    const int size = KeyIndexOk(m_nKey) ? m_effect.m_keys[m_nKey].m_nSize : kPercent;
    const int opacity = KeyIndexOk(m_nKey) ? m_effect.m_keys[m_nKey].m_nOpacity : kPercent;
    auto makeSlider = [this](int id, int label, UINT format, int position) {
        // Gives null when the control could not be made, so the other methods test m_pSize and
        // m_pOpacity before use.
        auto slider = std::make_unique<KLSliderCtrl>();
        if (!slider->CreateOnDialogItem(id, this, 0, kPercent, position, 0, 0, 0, 0))
            return std::unique_ptr<KLSliderCtrl>();
        slider->m_hValueLabel = ::GetDlgItem(m_hWnd, label);
        slider->m_nFormatId = format;
        slider->SetValueText(position);
        return slider;
    };
    m_pSize = makeSlider(kSizeSlider, kSizeLabel, kSizeFormat, size);
    // An effect with opacity 70 puts this slider at 30. In colour-key mode the same number is
    // shown as the tolerance.
    m_pOpacity = makeSlider(kOpacitySlider, kOpacityLabel,
                            m_effect.m_nCompositeMode == MotionEffect::kSoftColorKey ? kToleranceFormat : kOpacityFormat,
                            kPercent - opacity);
    auto strip = std::make_unique<KLButtonStrip>();
    if (strip->CreateOnDialogItem(kPlacement, this)) {
        strip->SetMode(0, KLButtonStrip::kCentre);
        m_pPlacement = std::move(strip);
    }
    CheckRadios();
    ShowOverlayHint();
    // Set after CheckRadios. Until then ReadControls leaves the mode alone, as radios that are not
    // yet checked would read as the colour key.
    m_bInitialised = 1;
    ShowMarkStrip(4, true);
    EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
    ::DragAcceptFiles(m_hWnd, TRUE);
    CreateStrip(false, kStripWindowId);
    EnableAddToLibrary(FALSE);
    // The strip starts with the entry key pressed, to agree with m_nSelectedButton from the
    // constructor.
    if (m_pStrip)
        m_pStrip->SetButtonState(kEntryKey, 1);
    return TRUE;
}

void CMotionPanel::OnDestroy()
{
    // The panel lets go of everything that refers to it or to m_effect while both still exist: the
    // transport's strip forgets its owner, and the drop-effects dialog, which edits m_effect,
    // closes its window before it is deleted. The base handler runs last.
    m_pSaved.reset();
    m_effect.DetachRenderer();
    ShowMarkStrip(4, false);
    if (m_pDropEffects && m_pDropEffects->GetSafeHwnd())
        m_pDropEffects->DestroyWindow();
    m_pDropEffects.reset();
    DestroyStrip();
    m_pPlacement.reset();
    m_pSize.reset();
    m_pOpacity.reset();
    CModePanel::OnDestroy();
}

LONG CMotionPanel::SceneLength() const
{
    // A negative duration counts as 0, so the key times derived from it cannot be negative.
    return m_pScene ? static_cast<LONG>(std::max<LONGLONG>(0, m_pScene->GetDuration().GetMilliseconds())) : 0;
}

LONG CMotionPanel::InPoint() const { return m_pScene ? Ms(m_pScene->GetInPoint()) : 0; }

bool CMotionPanel::HasOverlay() const { return m_pScene && m_pScene->GetOverlayScene(); }

bool CMotionPanel::CanPreviewOverlay() const
{
    return HasOverlay() && !IsPlainStillOrGenerated(m_pScene->GetOverlayScene());
}

void CMotionPanel::RedrawItem(int id)
{
    // Only marks the item for painting, without erasing. An id the template lacks is ignored.
    if (CWnd* item = GetDlgItem(id))
        item->Invalidate(FALSE);
}

// Loading a scene.

void CMotionPanel::AttachPreviewScene(Scene* scene, int) { AttachScene(scene); }

void CMotionPanel::AttachScene(Scene* scene)
{
    // The scene is borrowed, not owned. Null is accepted and leaves the panel with a reset effect.
    m_pScene = scene;
    m_bEdited = FALSE;
    MotionEffect* had = scene ? scene->GetMotionEffect() : nullptr;
    m_bModified = had ? TRUE : FALSE;
    m_pSaved.reset();
    const LONG length = SceneLength();
    if (had) {
        m_effect = *had;
        // A scene may have been shortened since the effect was made: with a length of 6000, a key
        // at 8000 moves to 6000.
        for (int key = 0; key < 4; ++key)
            if (Ms(m_effect.GetKeyTime(key)) > length)
                m_effect.SetKeyTime(CMediaTime::FromMilliseconds(length), key);
        // Copied from the scene's effect, not from m_effect, so Revert brings back the key times
        // as they were before the loop above.
        m_pSaved = std::make_unique<MotionEffect>(*had);
        SetModeIndicator(kIndicator, 0);
        EnableDlgItem(ToolCommand::kApplyAndHandOver, TRUE);
        EnableAddToLibrary(TRUE);
    } else {
        // A new effect ends just before the scene does.
        ResetEffect(length * 100 / 101);
        // The indicator and the buttons take the opposite states here: without an effect there is
        // nothing to apply or to add yet.
        SetModeIndicator(kIndicator, 1);
        EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
        EnableAddToLibrary(FALSE);
    }
    m_crSwatch = m_effect.m_crKeyColor;
    if (scene) {
        // The effect covers the scene's trimmed part, whatever range a loaded effect carried.
        m_effect.SetStartTime(scene->GetInPoint());
        m_effect.SetEndTime(scene->GetOutPoint());
    }
    // Selected before the controls are filled. OnEntryKey below reads the controls back into the
    // selected key, so they must already show key 0 of the new effect; otherwise the previous
    // scene's anchor would land in it.
    m_nKey = 0;
    if (m_bInitialised) {
        UpdateControls();
        RedrawItem(kSceneThumb);
        RedrawItem(kOverlayThumb);
    }
    OnEntryKey();
    ShowKeyMarkers(m_pSaved != nullptr);
}

// Controls.

void CMotionPanel::CheckRadios()
{
    const int mode = m_effect.m_nCompositeMode;
    CheckDlgButton(kOpacityRadio, mode == MotionEffect::kConstantOpacity ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kColorKeyRadio, mode == MotionEffect::kSoftColorKey ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kShadowRadio, mode == MotionEffect::kDropShadow ? BST_CHECKED : BST_UNCHECKED);
    // Walks the ids in between, so the radios' ids have to stay in one run with these two at its
    // ends.
    for (int id = kOpacityRadio; id <= kShadowRadio; ++id)
        RedrawItem(id);
}

void CMotionPanel::ShowKeyValues()
{
    const bool ok = KeyIndexOk(m_nKey);
    const int size = ok ? m_effect.m_keys[m_nKey].m_nSize : kPercent;
    const int opacity = ok ? m_effect.m_keys[m_nKey].m_nOpacity : kPercent;
    if (m_pSize) {
        m_pSize->SetPos(size);
        m_pSize->SetValueText(size);
    }
    if (m_pOpacity) {
        // The same inversion as in OnInitDialog: opacity 100 puts the slider at 0.
        m_pOpacity->SetPos(kPercent - opacity);
        m_pOpacity->SetValueText(kPercent - opacity);
    }
    SetPlacementMode();
}

void CMotionPanel::SetPlacementMode()
{
    if (!m_pPlacement)
        return;
    const int placement = KeyIndexOk(m_nKey) ? m_effect.m_keys[m_nKey].m_nAnchor : KLButtonStrip::kCentre;
    // The entry pictures for key 0, the exit pictures for key 3 and the
    // position mark for the hold.
    m_pPlacement->SetMode(m_nKey == 0 ? 0 : m_nKey == 3 ? 3 : 1, placement);
}

// Changes the mode and what the second slider means, opacity or tolerance, while the stored value
// stays the same number. The radios and the preview are left to the caller.
void CMotionPanel::SetBlendMode(int mode)
{
    m_effect.m_nCompositeMode = mode;
    if (m_pOpacity) {
        m_pOpacity->m_nFormatId = mode == MotionEffect::kSoftColorKey ? kToleranceFormat : kOpacityFormat;
        const int opacity = KeyIndexOk(m_nKey) ? m_effect.m_keys[m_nKey].m_nOpacity : kPercent;
        m_pOpacity->SetPos(kPercent - opacity);
        m_pOpacity->SetValueText(kPercent - opacity);
    }
}

void CMotionPanel::UpdateControls()
{
    // A loaded effect may carry a mode the panel does not offer; it shows
    // as the colour key, as the radios read it back.
    const int mode = m_effect.m_nCompositeMode;
    // Writes the fallback into m_effect too, so the next store puts the offered mode into the
    // scene.
    SetBlendMode(mode == MotionEffect::kConstantOpacity || mode == MotionEffect::kDropShadow
                     ? mode
                     : MotionEffect::kSoftColorKey);
    CheckRadios();
    ShowDlgItem(kSwatch, m_effect.m_nCompositeMode == MotionEffect::kSoftColorKey ? SW_SHOW : SW_HIDE);
    RedrawItem(kSwatch);
    ShowKeyValues();
    RedrawItem(kOverlayThumb);
    ShowOverlayHint();
    if (m_effect.m_nCompositeMode == MotionEffect::kDropShadow) {
        CheckRadios();
        if (m_pDropEffects) {
            m_pDropEffects->EnableControls(HasOverlay());
            m_pDropEffects->CheckDlgButton(CDropEffectsDlg::kEnabledCheck, BST_CHECKED);
        }
    }
}

// Takes only the anchor and the mode from the controls; sizes and opacities are written by
// OnHScroll as the sliders move. An anchor chosen for one end of the hold is copied to the other,
// so the overlay rests in place between keys 1 and 2.
void CMotionPanel::ReadControls()
{
    if (m_pPlacement && KeyIndexOk(m_nKey)) {
        const int placement = m_pPlacement->GetSelection();
        m_effect.m_keys[m_nKey].m_nAnchor = placement;
        if (m_nKey == 1)
            m_effect.m_keys[2].m_nAnchor = placement;
        else if (m_nKey == 2)
            m_effect.m_keys[1].m_nAnchor = placement;
    }
    if (!m_bInitialised)
        return;
    if (IsDlgButtonChecked(kOpacityRadio) == BST_CHECKED)
        m_effect.m_nCompositeMode = MotionEffect::kConstantOpacity;
    else if (IsDlgButtonChecked(kShadowRadio) == BST_CHECKED)
        m_effect.m_nCompositeMode = MotionEffect::kDropShadow;
    else
        m_effect.m_nCompositeMode = MotionEffect::kSoftColorKey;
}

void CMotionPanel::SelectKey(int key)
{
    // Runs while m_nKey is still the old key, as the anchor on display belongs to that one. After
    // the assignment below it would be written into the new key.
    ReadControls();
    for (int id = kEntryKey; id <= kExitKey; ++id)
        RedrawItem(id);
    m_nKey = key;
    ShowKeyValues();
    if (m_pDropEffects)
        m_pDropEffects->ShowKey(key);
}

void CMotionPanel::SeekKey(int key)
{
    // Key times count from the effect's start: with a start at 2000 and a key at 3000 the preview
    // seeks to 5000.
    SeekPreview(Ms(m_effect.GetStartTime()) + Ms(m_effect.GetKeyTime(key)));
}

void CMotionPanel::OnEntryKey()
{
    CWaitCursor wait;
    // Makes the next press of the hold button begin at key 1 again; OnExitKey does the same.
    m_nHoldToggle = 1;
    SelectKey(0);
    ShowKeyButton(kEntryKey);
    SeekKey(0);
}

void CMotionPanel::OnHoldKey()
{
    CWaitCursor wait;
    // One button serves both ends of the hold. The first press selects key 1 and seeks to it, the
    // second seeks to key 2 with key 1 still selected, and the third starts over.
    if (m_nHoldToggle == 1) {
        SelectKey(1);
        SeekKey(1);
    } else {
        SeekKey(2);
    }
    m_nHoldToggle = m_nHoldToggle == 1 ? 0 : 1;
    ShowKeyButton(kHoldKey);
}

void CMotionPanel::OnExitKey()
{
    CWaitCursor wait;
    m_nHoldToggle = 1;
    SelectKey(3);
    ShowKeyButton(kExitKey);
    SeekKey(3);
}

void CMotionPanel::ShowKeyButton(int button)
{
    m_nSelectedButton = static_cast<UINT>(button);
    if (m_pStrip)
        for (int id = kEntryKey; id <= kExitKey; ++id)
            m_pStrip->SetButtonState(id, id == button ? 1 : 0);
}

void CMotionPanel::ShowKeyMarkers(bool show)
{
    if (GetPreview() && m_pScene)
        ShowEffectKeyRanges(*this, m_effect, InPoint(), show);
}

LRESULT CMotionPanel::OnMark(WPARAM id, LPARAM)
{
    // The player message also carries other ids; only the transport's four mark buttons are
    // handled here.
    if (id < static_cast<WPARAM>(kFirstMark) || id > static_cast<WPARAM>(kLastMark))
        return 0;
    CWaitCursor wait;
    ReadControls();
    if (!GetPreview() || !GetPreview()->GetRdxControl())
        return 0;
    // The player's offset from its start is on the same scale as the key times, so no in point is
    // added.
    ApplyKeyMark(m_effect, static_cast<int>(id), PlayerOffset());
    ShowKeyMarkers(HasOverlay());
    m_bModified = TRUE;
    RedrawPreview();
    return 1;
}

void CMotionPanel::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    // Both sliders report through the same message and are told apart by window handle. Scrolls
    // from any other control are ignored.
    const HWND from = bar ? bar->GetSafeHwnd() : nullptr;
    auto is = [from](const std::unique_ptr<KLSliderCtrl>& slider) {
        return slider && slider->GetSlider() && slider->GetSlider()->GetHwnd() == from;
    };
    const bool size = is(m_pSize);
    if (!size && !is(m_pOpacity))
        return;
    CWaitCursor wait;
    KLSliderCtrl* slider = size ? m_pSize.get() : m_pOpacity.get();
    const int position = std::clamp(slider->GetPos(), 0, kPercent);
    // Keys 1 and 2 are kept at one size and one opacity, so a change to either is written to both.
    const bool hold = m_nKey == 1 || m_nKey == 2;
    if (size) {
        if (KeyIndexOk(m_nKey))
            m_effect.m_keys[m_nKey].m_nSize = position;
        if (hold)
            m_effect.m_keys[1].m_nSize = m_effect.m_keys[2].m_nSize = position;
        slider->SetValueText(position);
    } else {
        // Slider 30 stores opacity 70.
        const int opacity = kPercent - position;
        // An opacity change carries forward: from the entry it reaches all four keys, from the
        // hold keys 1, 2 and 3, and from the exit key 3 alone.
        if (m_nKey == 0)
            for (int key = 0; key <= 2; ++key)
                m_effect.m_keys[key].m_nOpacity = opacity;
        else if (hold)
            m_effect.m_keys[1].m_nOpacity = m_effect.m_keys[2].m_nOpacity = opacity;
        m_effect.m_keys[3].m_nOpacity = opacity;
        const int shown = KeyIndexOk(m_nKey) ? m_effect.m_keys[m_nKey].m_nOpacity : kPercent;
        slider->SetValueText(kPercent - shown);
    }
    // While the thumb is dragged only m_effect and the label follow. The scene is stored and the
    // video redrawn once, when the scroll ends.
    if (code == SB_ENDSCROLL) {
        m_bModified = TRUE;
        EnableAddToLibrary(TRUE);
        RedrawPreview();
    }
}

LRESULT CMotionPanel::OnPlacementChanged(WPARAM, LPARAM)
{
    CWaitCursor wait;
    // Sets the selected key alone; with a scene attached, RedrawPreview below reads the strip
    // again and brings the other end of the hold into line.
    if (m_pPlacement && KeyIndexOk(m_nKey))
        m_effect.m_keys[m_nKey].m_nAnchor = m_pPlacement->GetSelection();
    EnableAddToLibrary(TRUE);
    RedrawPreview();
    return 0;
}

LRESULT CMotionPanel::OnPlayersRebuilt(WPARAM, LPARAM)
{
    if (m_pScene) {
        LPCSTR path = m_effect.GetMediaPath();
        // The overlay is opened again from the effect's path. An effect without a path keeps the
        // overlay the scene already has.
        if (path && *path)
            m_pScene->SetOverlayMedia(path);
        // Opening the media may replace the overlay scene, so the effect's pointer is taken anew
        // before the effect is stored.
        m_effect.SetOverlayScene(m_pScene->GetOverlayScene());
        if (HasOverlay())
            m_pScene->SetMotionEffect(m_effect);
    }
    RedrawPreview();
    return 0;
}

// The effect on the scene.

void CMotionPanel::RedrawPreview()
{
    if (m_pScene) {
        // Marks the scene as edited as well, which makes OnClosePanel revert. OnRemove and
        // OnRevert therefore call RedrawPreviewVideo directly.
        StoreInScene(m_pScene);
        m_bModified = TRUE;
        m_bEdited = TRUE;
    }
    RedrawPreviewVideo();
}

void CMotionPanel::StoreInScene(Scene* scene)
{
    // Without an overlay the edit stays in m_effect and reaches the scene with the first store
    // after one is set.
    ReadControls();
    if (scene && scene->GetOverlayScene())
        scene->SetMotionEffect(m_effect);
}

void CMotionPanel::OnOpacityMode() { SetPlainMode(MotionEffect::kConstantOpacity); }

void CMotionPanel::OnColorKeyMode() { SetPlainMode(MotionEffect::kSoftColorKey); }

void CMotionPanel::SetPlainMode(int mode)
{
    CWaitCursor wait;
    SetBlendMode(mode);
    // The key colour's swatch belongs to the colour key alone.
    const bool key = mode == MotionEffect::kSoftColorKey;
    ShowDlgItem(kSwatch, key ? SW_SHOW : SW_HIDE);
    if (key)
        RedrawItem(kSwatch);
    // Has to come before RedrawPreview, whose ReadControls takes the mode from the radios and
    // would otherwise bring the old one back.
    CheckRadios();
    if (m_pDropEffects) {
        // Hidden, not destroyed: OnOpenDropEffects shows the same dialog again.
        m_pDropEffects->ShowWindow(SW_HIDE);
        m_pDropEffects->EnableControls(false);
    }
    m_bModified = TRUE;
    RedrawPreview();
}

void CMotionPanel::OnShadowMode()
{
    CWaitCursor wait;
    SetBlendMode(MotionEffect::kDropShadow);
    ShowDlgItem(kSwatch, SW_HIDE);
    CheckRadios();
    // Opening leaves the dialog's controls disabled, so they are enabled afterwards, and only if
    // there is an overlay to shade.
    OnOpenDropEffects();
    if (m_pDropEffects)
        m_pDropEffects->EnableControls(HasOverlay());
    m_bModified = TRUE;
    RedrawPreview();
}

void CMotionPanel::OnOpenDropEffects()
{
    // Made on first use and then kept. The Add-to-library button gives the place, in the panel's
    // client coordinates; without that button the rectangle stays empty.
    if (!m_pDropEffects) {
        CRect place(0, 0, 0, 0);
        if (CWnd* add = GetDlgItem(kAddToLibrary)) {
            add->GetWindowRect(&place);
            ScreenToClient(&place);
        }
        auto dialog = std::make_unique<CDropEffectsDlg>(place, this, UsesLargeFonts());
        // The dialog works on the panel's own effect, so m_effect has to outlive it; OnDestroy
        // sees to that.
        dialog->SetEffect(&m_effect);
        if (!dialog->Create())
            return;
        m_pDropEffects = std::move(dialog);
    }
    m_pDropEffects->ShowKey(m_nKey);
    m_pDropEffects->ShowWindow(SW_SHOW);
    m_pDropEffects->EnableControls(false);
}

// Called after a drop, which may have brought an overlay or, when the file could not be used,
// taken one away.
void CMotionPanel::EnableDropEffects()
{
    if (m_pDropEffects && m_effect.m_nCompositeMode == MotionEffect::kDropShadow)
        m_pDropEffects->EnableControls(HasOverlay());
}

void CMotionPanel::OnKeyColour()
{
    KLSpectrumDialog dialog(m_crSwatch, 0, this);
    INT_PTR answer;
    {
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer != IDOK)
        return;
    m_crSwatch = dialog.GetColour();
    // The swatch colour and the effect's key colour are kept equal here and wherever m_effect is
    // replaced.
    m_effect.m_crKeyColor = m_crSwatch;
    RedrawItem(kSwatch);
    m_bModified = TRUE;
    RedrawPreview();
}

// Thumbnails and the overlay preview.

void CMotionPanel::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id != kSceneThumb && id != kOverlayThumb) {
        KLToolDialog::OnDrawItem(id, item);
        return;
    }
    Scene* shown = nullptr;
    std::unique_ptr<Scene> copy;
    if (id == kOverlayThumb && HasOverlay()) {
        shown = m_pScene->GetOverlayScene();
        const double rate = shown->GetFrameRate() > 0 ? shown->GetFrameRate() : 15.0;
        // Shows the frame just before the offset: 2000 ms at 25 frames a second gives 1.96 s. An
        // offset of 0 would give a negative time and is raised to 0.
        const double seconds = m_effect.m_tOverlayOffset.GetMilliseconds() / 1000.0 - 1.0 / rate;
        shown->SetThumbnailTime(std::max(0.0, seconds));
    } else if (id == kSceneThumb && m_pScene) {
        // The thumbnail time is set on a clone, so the scene being edited keeps its own.
        copy.reset(static_cast<Scene*>(m_pScene->Clone()));
        copy->SetThumbnailTime(0);
        shown = copy.get();
    }
    const HDC dc = item->hDC;
    RECT r = item->rcItem;
    HBRUSH fill = CreateSolidBrush((item->itemState & ODS_SELECTED) ? kSelectedFill : kPlainFill);
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    HBRUSH frame = CreateSolidBrush(kFrameColour);
    FrameRect(dc, &r, frame);
    DeleteObject(frame);
    if (shown) {
        // The picture is not deleted here. The clone it may come from lives until the drawing is
        // done.
        MediaFrame* picture = shown->GetThumbnail();
        if (picture && picture->m_pImage) {
            CIplImage image(picture->m_pImage);
            RECT inner = r;
            InflateRect(&inner, -3, -3);
            image.Draw(dc, inner);
        }
    }
    if (item->itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(dc, &focus);
    }
    if (id == kSceneThumb) {
        // The clone is freed before the overlay's item is painted. UpdateWindow paints it at once,
        // which enters this handler again with the other id; that pass does not invalidate the
        // scene's item, so it ends there.
        copy.reset();
        if (CWnd* overlay = GetDlgItem(kOverlayThumb)) {
            overlay->Invalidate(FALSE);
            overlay->UpdateWindow();
        }
    }
}

void CMotionPanel::OnLButtonDblClk(UINT, CPoint point)
{
    CWnd* overlay = GetDlgItem(kOverlayThumb);
    if (!overlay || !CanPreviewOverlay())
        return;
    CRect r;
    // The click arrives in the panel's client coordinates, so the item's rectangle is converted to
    // match.
    overlay->GetWindowRect(&r);
    ScreenToClient(&r);
    if (!r.PtInRect(point))
        return;
    // The dialog writes straight into m_effect, so the offset is remembered to undo a Cancel.
    const CMediaTime kept = m_effect.m_tOverlayOffset;
    CMotionPreviewDlg dialog(this);
    dialog.SetOverlay(m_pScene->GetOverlayScene());
    dialog.SetEffect(&m_effect);
    INT_PTR answer;
    {
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer == IDOK) {
        m_bModified = TRUE;
        RedrawItem(kOverlayThumb);
        RedrawPreview();
    } else {
        m_effect.m_tOverlayOffset = kept;
    }
}

// Drops.

bool CMotionPanel::SetOverlayFromPath(LPCSTR path)
{
    if (!m_pScene || !path || !*path)
        return false;
    // Media that is missing, a folder or unreadable leaves the scene
    // without overlay.
    const DWORD attributes = ::GetFileAttributesA(path);
    // Missing paths and folders are turned away before the scene tries to open them. The overlay
    // can be judged only after SetOverlayMedia has made it, so the tests keep this order.
    const bool file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!file || !m_pScene->SetOverlayMedia(path) || !IsReadableOverlay(m_pScene->GetOverlayScene())) {
        // A failed drop also drops the overlay that was there before, and the effect must not keep
        // a pointer to it.
        m_pScene->SetOverlayMedia(nullptr);
        m_effect.SetOverlayScene(nullptr);
        ShowOverlayHint();
        return false;
    }
    // The path is what OnPlayersRebuilt and OnRevert use to open the overlay again.
    m_effect.SetOverlayPath(path);
    SetOverlayTail();
    return true;
}

// The common end of both ways to set an overlay. The caller has checked m_pScene and given it the
// overlay already.
void CMotionPanel::SetOverlayTail()
{
    Scene* overlay = m_pScene->GetOverlayScene();
    m_effect.SetOverlayScene(overlay);
    // A still or generated overlay lasts as long as the scene.
    if (IsPlainStillOrGenerated(overlay))
        overlay->SetDuration(m_pScene->GetDuration());
    // A new overlay plays from its beginning; the old offset belonged to other media.
    m_effect.m_tOverlayOffset = CMediaTime::FromMilliseconds(0);
    SetModeIndicator(kIndicator, 0);
    EnableDlgItem(ToolCommand::kApplyAndHandOver, TRUE);
    EnableAddToLibrary(TRUE);
    ShowKeyMarkers(true);
    RedrawItem(kOverlayThumb);
    ShowOverlayHint();
}

void CMotionPanel::ShowOverlayHint()
{
    // The motion moves an overlay clip; until one is dropped on the panel,
    // a preset or template has nothing to move and the panel says so.
    ShowDlgItem(kOverlayHint, HasOverlay() ? SW_HIDE : SW_SHOW);
}

bool CMotionPanel::DropOverlayPath(LPCSTR path)
{
    const bool set = SetOverlayFromPath(path);
    if (set)
        m_bModified = TRUE;
    // Redrawn after a failure too, since the previous overlay is gone by then.
    RedrawPreview();
    EnableDropEffects();
    return set;
}

int CMotionPanel::CanAcceptDrop(int kind, LPARAM)
{
    // Has to name the same kinds that AcceptDrop handles.
    return kind == kPathKind || kind == kPresetKind || kind == kTemplateKind || kind == kSceneKind ? 1 : 0;
}

int CMotionPanel::AcceptDrop(int kind, LPARAM data)
{
    CWaitCursor wait;
    switch (kind) {
    case kPathKind: {
        // The dropped path now belongs to this block and is freed even when no scene is attached.
        std::unique_ptr<CString> path = TakeDropped<kPathKind>(data);
        if (m_pScene && path)
            SetOverlayFromPath(*path);
        RedrawPreview();
        break;
    }
    case kPresetKind:
        // Presets arrive counted from 1 and are applied from 0, so a drop of 1 applies preset 0.
        ApplyPreset(static_cast<int>(data) - 1);
        break;
    case kTemplateKind:
        ApplyTemplate(reinterpret_cast<void*>(data));
        break;
    case kSceneKind: {
        std::unique_ptr<Scene> scene = TakeDropped<kSceneKind>(data);
        if (!scene || !m_pScene)
            break;
        // Read before the next line, which hands the scene over to m_pScene and leaves the pointer
        // null.
        m_effect.SetOverlayPath(scene->GetMediaPath());
        m_pScene->SetOverlayScene(scene.release());
        SetOverlayTail();
        RedrawPreview();
        break;
    }
    default:
        return 0;
    }
    EnableDropEffects();
    return 0;
}

void CMotionPanel::OnDropFiles(HDROP drop)
{
    CWaitCursor wait;
    char path[kDropPathLimit + 1] = {};
    // This index asks for the number of files. Only the first file is used, however many were
    // dropped.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > 0 && DragQueryFileA(drop, 0, path, kDropPathLimit + 1) > 0) {
        path[kDropPathLimit] = 0;
        // A desktop drop is a library drop of a path: the overlay and the
        // effect reach the scene at once.
        DropOverlayPath(path);
    }
    // Frees the drop handle on every path, after the last query that needs it.
    DragFinish(drop);
}

// Presets, templates, Remove and Revert.

void CMotionPanel::ApplyPreset(int preset)
{
    // A refused preset leaves the controls, the markers and the preview as they are.
    if (!m_effect.ApplyPathPreset(SceneLength(), preset))
        return;
    UpdateControls();
    ShowKeyMarkers(true);
    m_bModified = TRUE;
    RedrawPreview();
}

int CMotionPanel::ApplyTemplate(void* record)
{
    std::unique_ptr<CEffectStoreLink> store =
        OpenEffectStore(kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*this));
    if (!store || !store->Reload())
        return 0;
    const MotionEffect kept = m_effect;
    // The template is loaded into a copy, so one that cannot be selected or read leaves m_effect
    // untouched.
    MotionEffect chosen = m_effect;
    if (!store->SelectTemplate(static_cast<const WCHAR*>(record)) || !store->GetCurrentSettings(chosen))
        return 0;
    // The template gives the motion; the times, the overlay and its path
    // stay the scene's.
    chosen.CopyKeyTimes(kept);
    chosen.SetStartTime(kept.GetStartTime());
    chosen.SetEndTime(kept.GetEndTime());
    chosen.SetOverlayScene(kept.GetOverlayScene());
    chosen.SetOverlayPath(kept.GetMediaPath());
    chosen.m_tOverlayOffset = kept.m_tOverlayOffset;
    m_effect = chosen;
    m_crSwatch = m_effect.m_crKeyColor;
    // Comes before RedrawPreview: the anchor and radios still show the old motion, and reading
    // them back would undo part of the template.
    UpdateControls();
    ShowKeyMarkers(true);
    m_bModified = TRUE;
    RedrawPreview();
    // After the redraw the effect equals a template already in the store, so adding it is off
    // until the next change.
    EnableAddToLibrary(FALSE);
    return 0;
}

void CMotionPanel::OnRemove()
{
    CWaitCursor wait;
    // Selects key 0 while the old effect is still in place; UpdateControls below then shows the
    // reset one.
    OnEntryKey();
    if (m_pScene) {
        m_pScene->RemoveMotionEffect();
        m_pScene->SetOverlayMedia(nullptr);
        // Remove ends the new effect at the scene's full length.
        ResetEffect(SceneLength());
        m_effect.SetStartTime(m_pScene->GetInPoint());
        m_effect.SetEndTime(m_pScene->GetOutPoint());
        m_crSwatch = m_effect.m_crKeyColor;
        SetModeIndicator(kIndicator, 1);
        ShowKeyMarkers(false);
    }
    m_bModified = FALSE;
    EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
    EnableAddToLibrary(FALSE);
    UpdateControls();
    // A control disabled above may hold the focus, and a disabled window takes no keyboard input.
    if (CWnd* revert = GetDlgItem(ToolCommand::kRestoreTransport))
        revert->SetFocus();
    RedrawItem(kOverlayThumb);
    // Only the video: RedrawPreview would set the modified flag again, cleared just above.
    RedrawPreviewVideo();
}

void CMotionPanel::OnClosePanel()
{
    // Only Apply puts the edit into the storyboard: an edit left unapplied
    // goes from the previewed scene before the mode closes, as Escape does,
    // so that the scene the view keeps is the one the storyboard had.
    if (m_bEdited)
        OnRevert();
    OnCloseTool();
}

void CMotionPanel::OnRevert()
{
    // A scene that came without an effect has nothing to go back to, so reverting means removing.
    if (!m_pSaved) {
        OnRemove();
        return;
    }
    if (m_pScene) {
        m_effect = *m_pSaved;
        LPCSTR path = m_effect.GetMediaPath();
        // An empty path clears the overlay. The effect's pointer is then set from the scene,
        // before the effect is stored with it.
        m_pScene->SetOverlayMedia(path && *path ? path : nullptr);
        m_effect.SetOverlayScene(m_pScene->GetOverlayScene());
        m_pScene->SetMotionEffect(m_effect);
        m_crSwatch = m_effect.m_crKeyColor;
        SetModeIndicator(kIndicator, 0);
        UpdateControls();
        EnableDlgItem(ToolCommand::kApplyAndHandOver, TRUE);
        EnableAddToLibrary(TRUE);
        ShowKeyMarkers(true);
        RedrawPreviewVideo();
    }
    RedrawItem(kOverlayThumb);
}

// Add to library.

CIplImage* CMotionPanel::MakeThumbnail()
{
    // The caller owns the image. If no renderer can be attached, the plain sample is returned.
    CIplImage* thumbnail = LoadSampleThumbnail(kSampleBitmap, kThumbnailWidth, kThumbnailHeight);
    if (!thumbnail)
        return nullptr;
    // The overlay is drawn onto the sample as a production draws it, from a
    // reader of its own: the preview's renderer draws only through the
    // preview's layers.
    MotionEffect copy = m_effect;
    if (copy.AttachRenderer(thumbnail, kThumbnailRate, 1) && copy.HasRenderer()) {
        CMediaTime start;
        copy.Render(thumbnail, nullptr, &start);
    }
    copy.DetachRenderer();
    return thumbnail;
}

void CMotionPanel::OnAddToLibrary()
{
    // Brings the anchor and the mode up to date, as the effect is saved from m_effect and not from
    // the controls.
    ReadControls();
    AddEffectToLibrary(*this, kEffectKind, m_effect, [this] { return MakeThumbnail(); });
}

// Showing, hiding and the Tab key.

void CMotionPanel::OnShowWindow(BOOL show, UINT status)
{
    CModePanel::OnShowWindow(show, status);
    if (!m_pDropEffects)
        return;
    if (show) {
        if (m_effect.m_nCompositeMode == MotionEffect::kDropShadow)
            m_pDropEffects->ShowWindow(SW_SHOW);
    } else if (status == SW_PARENTCLOSING) {
        // Sent when the owner is minimised. A visible dialog is only hidden; one already hidden is
        // destroyed, and OnOpenDropEffects makes a new one when needed.
        if (m_pDropEffects->IsWindowVisible()) {
            m_pDropEffects->ShowWindow(SW_HIDE);
        } else {
            m_pDropEffects->DestroyWindow();
            m_pDropEffects.reset();
        }
    }
}

BOOL CMotionPanel::PreTranslateMessage(MSG* message)
{
    // The drop-effects dialog is a window of its own, so Tab from the shadow radio has to be led
    // into it by hand. TRUE ends the key there, or the panel's own Tab handling would move the
    // focus again.
    if (message->message == WM_KEYDOWN && message->wParam == VK_TAB && m_pDropEffects &&
        m_pDropEffects->IsWindowVisible()) {
        CWnd* radio = GetDlgItem(kShadowRadio);
        if (radio && ::GetFocus() == radio->GetSafeHwnd()) {
            if (CWnd* combo = m_pDropEffects->GetDlgItem(CDropEffectsDlg::kModeCombo))
                combo->SetFocus();
            return TRUE;
        }
    }
    return CModePanel::PreTranslateMessage(message);
}

KLToolDialog* MakeMotionPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    // The constructor creates the window and does not report failure, so the panel is returned
    // even when it has none. The last argument is ignored.
    return new CMotionPanel(owner, preview, largeFonts);
}
