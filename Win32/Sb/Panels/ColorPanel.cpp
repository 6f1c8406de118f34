/*
 * Edits a scene's colour effect with sliders, presets, templates and two time marks, and writes
 * the result into the scene for the preview. The slider values and the window are the working
 * state: WriteEffect copies them into m_effect, and ReadEffect takes them from an effect. An edit
 * sets m_bModified and calls RedrawPreview, which stores through StoreInScene before the video is
 * redrawn; without the flag nothing is stored. AttachScene comes before any edit, since it sets
 * the scene to work on and saves the state OnRevert returns to.
 */
#include "Win32/Sb/Panels/ColorPanel.h"

#include <algorithm>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr int kShiftLimit = 255;
constexpr int kLevelLimit = 100;
constexpr int kStepButtons = 1;
constexpr double kThumbnailRate = 15.0;

// The bound holds for both signs: index 1 runs from -255 to 255, index 4 from -100 to 100.
int LimitOf(int index) { return index < 3 ? kShiftLimit : kLevelLimit; }

} // namespace

BEGIN_MESSAGE_MAP(CColorPanel, CModePanel)
    ON_WM_HSCROLL()
    ON_WM_DESTROY()
    ON_MESSAGE(PanelMessage::kPlayer, OnMark)
    ON_COMMAND(CModePanel::kAddToLibrary, OnAddToLibrary)
END_MESSAGE_MAP()

CColorPanel::CColorPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts)
{
    // Virtual calls made while the window is created here reach this class, but not a class
    // derived from it.
    CreatePanel();
}

CColorPanel::~CColorPanel()
{
    // The window has to go while the object is still a CColorPanel. In the base destructor the
    // message map would be the base's, and OnDestroy below would not run.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CColorPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    for (int i = 0; i < kValueCount; ++i) {
        auto slider = std::make_unique<KLSliderCtrl>();
        const size_t at = static_cast<size_t>(i);
        // A slider that cannot be created leaves a null entry, which ShowValues, EnableSliders and
        // OnHScroll pass over.
        if (slider->CreateOnDialogItem(kSliderIds[at], this, -LimitOf(i), LimitOf(i), 0, 0, kTrackIds[at], 0,
                                       kStepButtons)) {
            slider->m_hValueLabel = ::GetDlgItem(m_hWnd, kLabelIds[at]);
            slider->m_nFormatId = kFormatIds[at];
            m_sliders[at] = std::move(slider);
        }
    }
    EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
    ShowValues();
    ShowMarkStrip(2, true);
    CreateStrip(true, kStripWindowId);
    EnableAddToLibrary(FALSE);
    return TRUE;
}

void CColorPanel::OnDestroy()
{
    ShowMarkStrip(2, false);
    DestroyStrip();
    // Null entries make later calls such as ShowValues skip the sliders instead of reaching
    // controls of a destroyed window.
    for (auto& slider : m_sliders)
        slider.reset();
    CModePanel::OnDestroy();
}

LONG CColorPanel::InPoint() const
{
    return m_pScene ? static_cast<LONG>(m_pScene->GetInPoint().GetMilliseconds()) : 0;
}

LONG CColorPanel::SceneLength() const
{
    // A negative duration counts as 0, which keeps the bounds given to std::clamp in WriteEffect
    // in order.
    return m_pScene ? static_cast<LONG>(std::max<LONGLONG>(0, m_pScene->GetDuration().GetMilliseconds())) : 0;
}

bool CColorPanel::IsGenerated() const { return m_pScene && m_pScene->GetMediaKind() == Scene::kMediaColor; }

bool CColorPanel::IsActive() const
{
    return std::any_of(m_values.begin(), m_values.end(), [](int v) { return v != 0; });
}

void CColorPanel::ShowValues()
{
    for (size_t i = 0; i < m_sliders.size(); ++i)
        if (m_sliders[i]) {
            m_sliders[i]->SetPos(m_values[i]);
            m_sliders[i]->SetValueText(m_values[i]);
        }
}

void CColorPanel::EnableSliders(BOOL enable)
{
    for (auto& slider : m_sliders)
        if (slider)
            slider->Enable(enable ? true : false);
}

// Takes over the six values and the outer key times but leaves m_effect alone, so the callers
// assign that themselves.
void CColorPanel::ReadEffect(const ColorEffect& effect)
{
    m_values = {effect.m_nRedShift,  effect.m_nGreenShift, effect.m_nBlueShift,
                effect.m_nSaturation, effect.m_nBrightness, effect.m_nContrast};
    for (size_t i = 0; i < m_values.size(); ++i)
        m_values[i] = std::clamp(m_values[i], -LimitOf(static_cast<int>(i)), LimitOf(static_cast<int>(i)));
    // The flag follows the clamped saturation and not the effect's own flag: a saturation of -120
    // becomes -100 and sets it.
    m_bMonochrome = m_values[kSaturation] == -kLevelLimit ? 1 : 0;
    m_nStart = static_cast<LONG>(effect.GetKeyTime0().GetMilliseconds());
    m_nEnd = static_cast<LONG>(effect.GetKeyTime3().GetMilliseconds());
}

void CColorPanel::WriteEffect()
{
    m_effect.m_nRedShift = m_values[0];
    m_effect.m_nGreenShift = m_values[1];
    m_effect.m_nBlueShift = m_values[2];
    m_effect.m_nSaturation = m_values[3];
    m_effect.m_nBrightness = m_values[4];
    m_effect.m_nContrast = m_values[5];
    m_effect.m_bMonochrome = m_bMonochrome;
    // The window stays inside the scene and in order.
    const LONG length = SceneLength();
    // The start is bounded first because it is then the lower bound of the end. In a scene of 4000
    // ms, a start of 5000 and an end of 3000 both become 4000.
    m_nStart = std::clamp<LONG>(m_nStart, 0, length);
    m_nEnd = std::clamp<LONG>(m_nEnd, m_nStart, length);
    // Keys 0 and 1 share the start and keys 2 and 3 the end, so there is no time between the two
    // keys of a pair.
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(m_nStart), 0);
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(m_nStart), 1);
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(m_nEnd), 2);
    m_effect.SetKeyTime(CMediaTime::FromMilliseconds(m_nEnd), 3);
}

void CColorPanel::ShowRange(bool active)
{
    // The window counts from the in point, which is added for the transport: an in point of 2000
    // and a start of 500 show at 2500.
    if (active)
        SetTransportRange(kOuterRange, InPoint() + m_nStart, InPoint() + m_nEnd);
    else
        ClearTransportRange(kOuterRange);
}

// Brings the controls, the window and the saved state into line with a scene. There are three
// cases: a scene with an effect, whose values are taken over; a generated scene, whose sliders are
// disabled; and a scene without an effect, which starts at zero over its full length. Null only
// clears the values, the flags and the scene pointer.
void CColorPanel::AttachScene(Scene* scene)
{
    m_bMonochrome = 0;
    m_bHadEffect = 0;
    m_values.fill(0);
    m_pScene = scene;
    if (!scene)
        return;
    if (ColorEffect* effect = scene->GetColorEffect()) {
        m_bHadEffect = 1;
        m_effect = *effect;
        ReadEffect(*effect);
        EnableDlgItem(ToolCommand::kApplyAndHandOver, TRUE);
        EnableAddToLibrary(TRUE);
        EnableSliders(TRUE);
        // An effect already in the scene counts as modified, so the next store writes the panel's
        // state back over it.
        m_bModified = TRUE;
        ShowRange(true);
    } else if (IsGenerated()) {
        EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
        EnableAddToLibrary(FALSE);
        EnableSliders(FALSE);
        m_bModified = FALSE;
        m_nStart = 0;
        m_nEnd = SceneLength();
    } else {
        // A fresh effect drops whatever the previous scene left in the working one.
        m_effect = ColorEffect();
        EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
        EnableAddToLibrary(FALSE);
        EnableSliders(TRUE);
        m_bModified = FALSE;
        m_nStart = 0;
        m_nEnd = SceneLength();
        ShowRange(false);
    }
    ShowValues();
    // The end is bounded by the scene and then the start by the end: in a scene of 3000 ms, a
    // window from 3500 to 5000 becomes 3000 to 3000.
    m_nEnd = std::min(m_nEnd, SceneLength());
    m_nStart = std::clamp<LONG>(m_nStart, 0, m_nEnd);
    // Saved after the bounding, so that OnRevert returns to a window that fits the scene.
    m_savedValues = m_values;
    m_nSavedStart = m_nStart;
    m_nSavedEnd = m_nEnd;
    SeekPreview(InPoint() + m_nStart);
}

void CColorPanel::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    // The message is matched to its slider by window handle; one that matches no slider changes
    // nothing.
    const HWND from = bar ? bar->GetSafeHwnd() : nullptr;
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        KLSliderCtrl* slider = m_sliders[i].get();
        if (!slider || !slider->GetSlider() || slider->GetSlider()->GetHwnd() != from)
            continue;
        m_values[i] = std::clamp(slider->GetPos(), -LimitOf(static_cast<int>(i)), LimitOf(static_cast<int>(i)));
        slider->SetValueText(m_values[i]);
        if (static_cast<int>(i) == kSaturation)
            m_bMonochrome = m_values[i] == -kLevelLimit ? 1 : 0;
        if (code == SB_ENDSCROLL && m_pScene && !IsGenerated()) {
            m_bModified = TRUE;
            RedrawPreview();
        }
        return;
    }
    (void)position;
}

void CColorPanel::RedrawPreview()
{
    if (m_pScene && m_bModified) {
        // This test has to come before StoreInScene, which may give the scene its effect. When all
        // values are 0, that call sets the indicator back to 1.
        if (!m_pScene->GetColorEffect())
            SetModeIndicator(kIndicator, 0);
        StoreInScene(m_pScene);
    }
    RedrawPreviewVideo();
}

// Puts the working effect into the scene, or removes the scene's effect when all values are 0 or
// the scene is generated. The buttons, the indicator and the transport's range follow the same
// decision. m_bModified is not cleared, so a second call stores the same state again.
void CColorPanel::StoreInScene(Scene* scene)
{
    if (!scene || !m_bModified)
        return;
    const bool generated = scene->GetMediaKind() == Scene::kMediaColor;
    const bool active = IsActive();
    if (!generated && active) {
        EnableDlgItem(ToolCommand::kApplyAndHandOver, TRUE);
        EnableAddToLibrary(TRUE);
    } else {
        scene->RemoveColorEffect();
        EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
        EnableAddToLibrary(FALSE);
        SetModeIndicator(kIndicator, 1);
    }
    // Also done when the effect is removed, so that m_effect keeps up with the sliders and the
    // window.
    WriteEffect();
    if (!generated) {
        if (active || m_bMonochrome)
            scene->SetColorEffect(m_effect);
        else
            scene->RemoveColorEffect();
    }
    ShowRange(active);
}

LRESULT CColorPanel::OnMark(WPARAM id, LPARAM)
{
    if (!m_pScene || (id != static_cast<WPARAM>(kFirstMark) && id != static_cast<WPARAM>(kFirstMark + 1)))
        return 0;
    // A mark that would turn the window round moves the other end out of the way. With a window
    // from 1000 to 3000, a start mark at 4000 moves the end to the length of the player's range,
    // and an end mark at 500 moves the start to 0.
    const LONG position = PlayerOffset();
    if (id == static_cast<WPARAM>(kFirstMark)) {
        m_nStart = position;
        if (m_nEnd < position)
            m_nEnd = PlayerStop() - PlayerStart();
    } else {
        m_nEnd = position;
        if (m_nStart > position)
            m_nStart = 0;
    }
    m_bModified = TRUE;
    RedrawPreview();
    return 1;
}

void CColorPanel::ApplyPreset(int preset)
{
    m_values.fill(0);
    m_bMonochrome = 0;
    INT apply = 0, shifts[3] = {}, levels[3] = {};
    // The levels count only when the preset sets `apply`; otherwise saturation, brightness and
    // contrast stay at the 0 filled in above and the flag stays off.
    GetColorPresetValues(preset, &apply, shifts, levels);
    for (int i = 0; i < 3; ++i) {
        m_values[static_cast<size_t>(i)] = shifts[i];
        if (apply)
            m_values[static_cast<size_t>(i + 3)] = levels[i];
    }
    m_bMonochrome = apply ? (m_values[kSaturation] == -kLevelLimit ? 1 : 0) : 0;
    ShowValues();
    if (!m_pScene || IsGenerated())
        return;
    m_bModified = TRUE;
    RedrawPreview();
}

// Returns 0 on every path, so the result does not tell a caller whether the template was applied.
int CColorPanel::ApplyTemplate(void* record)
{
    if (!m_pScene || IsGenerated())
        return 0;
    std::unique_ptr<CEffectStoreLink> store =
        OpenEffectStore(kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*this));
    if (!store || !store->Reload())
        return 0;
    // The window the panel shows (a scene without a colour effect has it
    // only in the panel) goes into the working effect first, so that the
    // template takes the scene's times, not a fresh effect's empty ones.
    WriteEffect();
    const ColorEffect kept = m_effect;
    ColorEffect chosen = m_effect;
    if (!store->SelectTemplate(static_cast<const WCHAR*>(record)) || !store->GetCurrentSettings(chosen))
        return 0;
    // The kept times replace the template's before ReadEffect runs, so the panel gets its own
    // window back.
    chosen.CopyKeyTimes(kept);
    m_effect = chosen;
    ReadEffect(m_effect);
    ShowValues();
    m_bModified = TRUE;
    RedrawPreview();
    // Has to follow RedrawPreview, because StoreInScene enables the command for an active effect.
    EnableAddToLibrary(FALSE);
    return 0;
}

void CColorPanel::OnRemove()
{
    if (!m_pScene)
        return;
    m_pScene->RemoveColorEffect();
    SetModeIndicator(kIndicator, 1);
    // ApplyPreset may set m_bModified and redraw, so the flag is cleared only after it; the other
    // way round, the removal would leave the panel marked as modified.
    ApplyPreset(0);
    ShowValues();
    m_bModified = FALSE;
    m_nStart = 0;
    m_nEnd = SceneLength();
    EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
    EnableAddToLibrary(FALSE);
    if (CWnd* apply = GetDlgItem(ToolCommand::kApply))
        apply->SetFocus();
    SeekPreview(InPoint() + m_nStart);
    ShowRange(false);
}

void CColorPanel::OnRevert()
{
    if (!m_pScene)
        return;
    // Without an effect at the time of AttachScene, the state to return to is no effect at all.
    if (!m_bHadEffect) {
        OnRemove();
        return;
    }
    m_values = m_savedValues;
    m_bMonochrome = m_values[kSaturation] == -kLevelLimit ? 1 : 0;
    m_nStart = m_nSavedStart;
    m_nEnd = m_nSavedEnd;
    ShowValues();
    // Set before RedrawPreview, which would otherwise leave the restored values out of the scene.
    m_bModified = TRUE;
    SeekPreview(InPoint() + m_nStart);
    RedrawPreview();
}

int CColorPanel::CanAcceptDrop(int kind, LPARAM)
{
    if (IsGenerated())
        return 0;
    return kind == kPresetKind || kind == kTemplateKind ? 1 : 0;
}

int CColorPanel::AcceptDrop(int kind, LPARAM data)
{
    if (!CanAcceptDrop(kind, data))
        return 0;
    // The dragged number counts presets from 1 and ApplyPreset from 0: data 3 applies preset 2.
    if (kind == kPresetKind)
        ApplyPreset(static_cast<int>(data) - 1);
    else
        ApplyTemplate(reinterpret_cast<void*>(data));
    return 0;
}

CIplImage* CColorPanel::MakeThumbnail()
{
    CIplImage* thumbnail = LoadSampleThumbnail(kSampleBitmap, kThumbnailWidth, kThumbnailHeight);
    if (!thumbnail)
        return nullptr;
    // The renderer is attached to a copy, so the effect being edited is left without one.
    ColorEffect copy = m_effect;
    CResourceSwitch bitmaps(kResourceBitmaps);
    CIplImage full(kSampleBitmap);
    // The renderer is set up from the full sample bitmap, or from the thumbnail when that bitmap
    // does not load.
    if (copy.AttachRenderer(full.GetImage() ? &full : thumbnail, kThumbnailRate, 0) && copy.HasRenderer()) {
        CIplImage* drawn = copy.ApplyRenderer(thumbnail, 0);
        // The result may be a new picture or the one passed in. The old one is deleted only in the
        // first case; otherwise the returned picture would be freed.
        if (drawn && drawn != thumbnail) {
            delete thumbnail;
            thumbnail = drawn;
        }
    }
    copy.DetachRenderer();
    return thumbnail;
}

void CColorPanel::OnAddToLibrary()
{
    // Brings m_effect up to date first, since both the stored template and MakeThumbnail take it
    // from there.
    WriteEffect();
    AddEffectToLibrary(*this, kEffectKind, m_effect, [this] { return MakeThumbnail(); });
}

KLToolDialog* MakeColorPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    return new CColorPanel(owner, preview, largeFonts);
}
