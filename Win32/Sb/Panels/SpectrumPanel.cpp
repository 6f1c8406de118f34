/*
 * Edits the spectrum effect of the previewed scene: a style, a colour where the style has one, and
 * a slider value for entry, hold and exit. AttachScene copies the scene's effect into m_effect, or
 * builds a default, and keeps m_saved for OnRevert. Edits change m_effect and m_bActive first, set
 * m_bModified and then reach RedrawPreview, which returns unless a scene is attached and that flag
 * is set. RedrawPreview stores or removes the effect by m_bActive, so m_bActive must be right
 * before the call. ShowStyle ends in RedrawPreview, so showing a style also writes to the scene.
 */
#include "Win32/Sb/Panels/SpectrumPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/EffectKeyTimes.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Render/SpectrumStyles.h"
#include "Win32/Toolkit/SkinnedControls.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Toolkit/ToolFourButton.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr int kTop = 100;
// The three ids must stay consecutive and in this order: SelectKey walks from kEntryKey to
// kExitKey.
constexpr int kEntryKey = 3038;
constexpr int kHoldKey = 3039;
constexpr int kExitKey = 3040;

LONG Ms(const CMediaTime& time) { return static_cast<LONG>(time.GetMilliseconds()); }

void SetLabel(CWnd& dialog, int id, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%+d", value);
    // The + flag signs zero as well, which would read +0; 100 reads +100 and -100 reads -100.
    if (value == 0)
        std::snprintf(text, sizeof text, "0");
    dialog.SetDlgItemText(id, text);
}

} // namespace

SpectrumSliderMap SpectrumSliderMap::For(int minimum, int maximum)
{
    // A range of -50..50 gives lo -100 and base 0, 0..40 gives lo 0 and base 0, and 10..30 gives
    // lo 0 and base 10, so the low end of a positive range sits at position 0.
    return SpectrumSliderMap{minimum < 0 ? -kTop : 0, minimum > 0 ? minimum : 0, minimum, maximum};
}

int SpectrumSliderMap::PositionOf(int value) const
{
    // An empty range has nothing to show.
    if (maximum == minimum)
        return 0;
    // In 10..30 a value of 15 gives (15 - 10) * 100 / 20 = 25; in -50..50 a value of -20 gives -20
    // * 200 / 100 = -40. A plain cast would cut towards 0 instead of rounding.
    return static_cast<int>(std::floor(static_cast<double>(value - base) * (kTop - lo) / (maximum - minimum) + 0.5));
}

int SpectrumSliderMap::ValueAt(int position) const
{
    // This covers a reversed range as well as an empty one: std::clamp below needs minimum <=
    // maximum.
    if (maximum <= minimum)
        return minimum;
    const int value =
        static_cast<int>(std::floor(static_cast<double>(maximum - minimum) * position / (kTop - lo) + base + 0.5));
    return std::clamp(value, minimum, maximum);
}

BEGIN_MESSAGE_MAP(CSpectrumPanel, CModePanel)
    ON_WM_HSCROLL()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(PanelMessage::kPlayer, OnMark)
    ON_COMMAND(kEntryKey, OnEntryKey)
    ON_COMMAND(kHoldKey, OnHoldKey)
    ON_COMMAND(kExitKey, OnExitKey)
    ON_COMMAND(KLToolDialog::kSwatch, OnStyleColour)
    ON_COMMAND(CModePanel::kAddToLibrary, OnAddToLibrary)
    ON_COMMAND(ToolCommand::kClose, OnClosePanel)
END_MESSAGE_MAP()

CSpectrumPanel::CSpectrumPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts)
{
    m_nSelectedButton = kEntryKey;
    CreatePanel();
}

CSpectrumPanel::~CSpectrumPanel()
{
    // Destroying the window while the object is still a CSpectrumPanel lets its own OnDestroy run;
    // in a base destructor the message map would already be the base's.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CSpectrumPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    auto slider = std::make_unique<KLSliderCtrl>();
    if (slider->CreateOnDialogItem(kValueSlider, this, 0, kTop, 0, 0, 0, 0, 0)) {
        slider->m_hValueLabel = ::GetDlgItem(m_hWnd, kValueLabel);
        // Only a slider that was really created is kept, so a null m_pSlider means there is none,
        // and the code that uses it tests for that.
        m_pSlider = std::move(slider);
    }
    m_bModified = FALSE;
    m_effect.SetStyle(kSpectrumNoStyle);
    // m_pScene is still null, so the RedrawPreview inside returns early and only the controls are
    // set up.
    ShowStyle();
    ShowMarkStrip(4, true);
    SelectKey(0, kEntryKey);
    CreateStrip(false, kStripWindowId);
    if (m_pStrip)
        m_pStrip->SetButtonState(kEntryKey, 1);
    if (HWND picture = ::GetDlgItem(m_hWnd, kPicture)) {
        auto window = std::make_unique<KLPictureWnd>(picture);
        if (window->IsSubclassed()) {
            window->m_bDialogLook = TRUE;
            window->SetColor(0);
            m_pPicture = std::move(window);
        }
    }
    return TRUE;
}

void CSpectrumPanel::OnDestroy()
{
    ShowMarkStrip(4, false);
    DestroyStrip();
    // The picture window goes before the thumbnail it was handed.
    m_pPicture.reset();
    m_pThumbnail.reset();
    m_pSlider.reset();
    CModePanel::OnDestroy();
}

LONG CSpectrumPanel::SceneLength() const
{
    // A negative duration is raised to 0, because AttachScene limits the key times to this length
    // and would otherwise push them below the start.
    return m_pScene ? static_cast<LONG>(std::max<LONGLONG>(0, m_pScene->GetDuration().GetMilliseconds())) : 0;
}

LONG CSpectrumPanel::InPoint() const { return m_pScene ? Ms(m_pScene->GetInPoint()) : 0; }

// Keys 1 and 2 share the hold value, as the level does not change between them. The result refers
// into m_effect, so OnHScroll edits the effect by writing through it.
int& CSpectrumPanel::ValueOfKey()
{
    if (m_nKey == 0)
        return m_effect.m_nLevelStart;
    if (m_nKey == 3)
        return m_effect.m_nLevelEnd;
    return m_effect.m_nLevelHold;
}

// The style, its picture and the slider.

void CSpectrumPanel::ShowStyle()
{
    if (m_effect.StyleHasColor()) {
        m_crSwatch = m_effect.m_crColor;
        ShowDlgItem(kSwatch, SW_SHOW);
        if (CWnd* swatch = GetDlgItem(kSwatch))
            swatch->Invalidate(FALSE);
    } else {
        ShowDlgItem(kSwatch, SW_HIDE);
    }
    // Dropping the cached thumbnail makes ShowPicture load the one for the current style.
    m_pThumbnail.reset();
    ShowPicture();
    UpdateSlider();
    // RedrawPreview does nothing without this flag. AttachScene, which loads rather than edits,
    // sets it again after calling here.
    m_bModified = TRUE;
    RedrawPreview();
}

void CSpectrumPanel::ShowPicture()
{
    if (!m_pPicture)
        return;
    // The thumbnail is loaded once and kept until the next ShowStyle, since OnPaint comes through
    // here on each repaint.
    if (!m_pThumbnail) {
        const INT bitmap = SpectrumStyleBitmapId(m_effect.m_nStyle);
        if (bitmap > 0)
            m_pThumbnail.reset(LoadSampleThumbnail(static_cast<UINT>(bitmap), kThumbnailWidth, kThumbnailHeight));
    }
    if (m_pThumbnail)
        m_pPicture->SetImage(m_pThumbnail.get());
    else
        m_pPicture->SetColor(kNoPicture);
}

void CSpectrumPanel::UpdateSlider()
{
    const SpectrumSliderMap map = SpectrumSliderMap::For(m_effect.m_nLevelMin, m_effect.m_nLevelMax);
    const int position = map.PositionOf(ValueOfKey());
    if (m_pSlider) {
        m_pSlider->SetRange(map.lo, kTop);
        m_pSlider->SetPos(position);
        // The text is the slider position, not the stored value: in a 10..30 range a stored 15
        // reads as 25.
        m_pSlider->SetValueText(position);
    }
    SetLabel(*this, kLowLabel, map.lo);
    SetLabel(*this, kHighLabel, kTop);
}

// The panel's own painting fills its whole client area, the picture's
// place with it: the picture is drawn again after it.
void CSpectrumPanel::OnPaint()
{
    CModePanel::OnPaint();
    ShowPicture();
}

void CSpectrumPanel::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    const HWND from = bar ? bar->GetSafeHwnd() : nullptr;
    // The sender is matched by window handle, so scroll messages from another bar are ignored.
    if (!m_pSlider || !m_pSlider->GetSlider() || m_pSlider->GetSlider()->GetHwnd() != from)
        return;
    const SpectrumSliderMap map = SpectrumSliderMap::For(m_effect.m_nLevelMin, m_effect.m_nLevelMax);
    const int position = std::clamp(m_pSlider->GetPos(), map.lo, kTop);
    const int value = map.ValueAt(position);
    int& stored = ValueOfKey();
    if (value != stored) {
        stored = value;
        m_bModified = TRUE;
    }
    m_pSlider->SetValueText(position);
    // Until the release only m_effect and the text have changed. A release at 0 neither switches
    // an inactive effect on nor an active one off.
    if (code == SB_ENDSCROLL) {
        if (position != 0)
            m_bActive = 1;
        RedrawPreview();
    }
}

// Loading, storing and refreshing.

void CSpectrumPanel::AttachScene(Scene* scene)
{
    m_pScene = scene;
    // Detaching stops here: m_effect and the flags keep their last values, and RedrawPreview
    // returns as long as m_pScene is null.
    if (!scene)
        return;
    m_bHadEffect = 0;
    m_bActive = 0;
    m_bModified = FALSE;
    const LONG length = SceneLength();
    if (SpectrumEffect* had = scene->GetSpectrumEffect()) {
        // Both flags are set before ShowStyle, which writes to the scene: with m_bActive still 0
        // it would remove the very effect being loaded.
        m_bHadEffect = m_bActive = 1;
        m_effect = *had;
        ShowStyle();
        // Key times past the scene's end are pulled back to it: with a length of 4000 ms, times of
        // 0, 1000, 5000 and 6000 become 0, 1000, 4000 and 4000. Key 0 is also kept from passing
        // key 3.
        const LONG k3 = std::min(Ms(m_effect.GetKeyTime3()), length);
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(std::min(Ms(m_effect.GetKeyTime1()), length)), 1);
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(std::min(Ms(m_effect.GetKeyTime2()), length)), 2);
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(std::min(Ms(m_effect.GetKeyTime0()), k3)), 0);
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(k3), 3);
    } else {
        m_effect = SpectrumEffect();
        m_effect.SetStyle(kSpectrumNoStyle);
        ShowStyle();
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(0), 0);
        // The default keys split the scene in thirds: 9000 ms gives 0, 3000, 6000 and 9000.
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(length / 3), 1);
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(length * 2 / 3), 2);
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(length), 3);
    }
    EnableDlgItem(ToolCommand::kApplyAndHandOver, m_bActive);
    EnableAddToLibrary(m_bActive);
    // ShowStyle has just set the flag. Clearing it for a scene without an effect keeps the
    // RedrawPreview inside OnEntryKey from doing anything.
    m_bModified = m_bActive;
    // Saved after the key times were fitted, so Revert returns to times that lie within the scene.
    m_saved = m_effect;
    OnEntryKey();
    if (m_bActive)
        RedrawPreview();
    // OnEntryKey has shown the markers whatever the state, so they are hidden again here for an
    // inactive effect.
    ShowKeyMarkers(m_bActive != 0);
    // What loading stored is the scene's own effect, no edit.
    m_bEdited = FALSE;
}

void CSpectrumPanel::StoreInScene(Scene* scene)
{
    if (!scene)
        return;
    // An inactive panel takes the effect off the scene, and a scene that has none is left alone.
    if (m_bActive)
        scene->SetSpectrumEffect(m_effect);
    else if (scene->GetSpectrumEffect())
        scene->RemoveSpectrumEffect();
}

void CSpectrumPanel::RedrawPreview()
{
    // The flag is tested but not cleared in this method, so after one edit later calls store the
    // effect again.
    if (!m_pScene || !m_bModified)
        return;
    StoreInScene(m_pScene);
    m_bEdited = TRUE;
    ShowKeyMarkers(m_bActive != 0);
    const BOOL active = m_bActive ? TRUE : FALSE;
    EnableDlgItem(ToolCommand::kApplyAndHandOver, active);
    EnableAddToLibrary(active);
    for (int id : {kEntryKey, kExitKey, kHoldKey}) {
        EnableDlgItem(id, active);
        if (m_pStrip)
            m_pStrip->EnableButton(id, active != FALSE);
    }
    if (m_pStrip) {
        m_pStrip->SetButtonState(kEntryKey, active && m_nKey == 0 ? 1 : 0);
        m_pStrip->SetButtonState(kExitKey, active && m_nKey == 3 ? 1 : 0);
        // Key 2 needs no case: SelectKey is called with 0, 1 or 3, and key 1 stands for the whole
        // hold.
        m_pStrip->SetButtonState(kHoldKey, active && m_nKey == 1 ? 1 : 0);
    }
    if (m_pSlider)
        m_pSlider->Enable(m_bActive != 0);
    SetModeIndicator(kIndicator, m_bActive ? 0 : 1);
    RedrawPreviewVideo();
}

// Keys.

void CSpectrumPanel::SelectKey(int key, int button)
{
    m_nKey = key;
    m_nSelectedButton = static_cast<UINT>(button);
    UpdateSlider();
    for (int id = kEntryKey; id <= kExitKey; ++id)
        if (CWnd* item = GetDlgItem(id))
            item->Invalidate(FALSE);
}

// Key times count from the scene's in point: with an in point of 2000 ms, a key at 3000 ms is
// sought at 5000 ms.
void CSpectrumPanel::SeekKey(int key) { SeekPreview(InPoint() + Ms(m_effect.GetKeyTime(key))); }

void CSpectrumPanel::OnEntryKey()
{
    SelectKey(0, kEntryKey);
    // Rearms OnHoldKey, so that its next press goes to the first hold time.
    m_nHoldToggle = 1;
    if (GetPreview() && GetPreview()->GetRdxControl()) {
        SeekKey(0);
        RedrawPreview();
    }
    ShowKeyMarkers(true);
}

void CSpectrumPanel::OnExitKey()
{
    SelectKey(3, kExitKey);
    m_nHoldToggle = 1;
    if (GetPreview() && GetPreview()->GetRdxControl()) {
        SeekKey(3);
        RedrawPreview();
    }
    ShowKeyMarkers(true);
}

void CSpectrumPanel::OnHoldKey()
{
    // Presses alternate between the ends of the hold. The first selects the hold value and seeks
    // key 1; the next only seeks key 2, as the hold value is still selected. The toggle is 0 only
    // between those two presses, because the entry and exit keys put it back to 1.
    const int was = m_nHoldToggle;
    m_nHoldToggle = was == 1 ? 0 : 1;
    if (was == 1) {
        SelectKey(1, kHoldKey);
        SeekKey(1);
    } else {
        SeekKey(2);
    }
    m_bActive = 1;
    m_bModified = TRUE;
    RedrawPreview();
    ShowKeyMarkers(true);
}

void CSpectrumPanel::ShowKeyMarkers(bool show)
{
    if (GetPreview() && m_pScene)
        ShowEffectKeyRanges(*this, m_effect, InPoint(), show);
}

LRESULT CSpectrumPanel::OnMark(WPARAM id, LPARAM)
{
    if (id < static_cast<WPARAM>(kFirstMark) || id > static_cast<WPARAM>(kLastMark))
        return 0;
    if (!GetPreview() || !GetPreview()->GetRdxControl())
        return 0;
    // m_bActive is not touched: on an inactive effect a mark moves the times in m_effect, but
    // RedrawPreview does not put the effect on the scene.
    ApplyKeyMark(m_effect, static_cast<int>(id), PlayerOffset());
    m_bModified = TRUE;
    RedrawPreview();
    return 1;
}

// Styles, templates, colour, Remove and Revert.

void CSpectrumPanel::ApplyPreset(int style)
{
    if (!IsSpectrumStyle(style))
        return;
    // Decided before ShowStyle, which stores or removes the effect by this flag.
    m_bActive = style != kSpectrumNoStyle ? 1 : 0;
    m_effect.SetStyle(style);
    ShowStyle();
}

int CSpectrumPanel::ApplyTemplate(void* record)
{
    std::unique_ptr<CEffectStoreLink> store =
        OpenEffectStore(kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*this));
    if (!store || !store->Reload())
        return 0;
    // The template is read into a copy, so a failed read leaves m_effect as it was. The panel's
    // key times are then copied over the template's, which changes the look but not the timing.
    const SpectrumEffect kept = m_effect;
    SpectrumEffect chosen = m_effect;
    if (!store->SelectTemplate(static_cast<const WCHAR*>(record)) || !store->GetCurrentSettings(chosen))
        return 0;
    chosen.CopyKeyTimes(kept);
    m_effect = chosen;
    m_bActive = 1;
    ShowStyle();
    m_bModified = TRUE;
    // This has to follow ShowStyle, whose RedrawPreview enables the button. It stays off until
    // RedrawPreview next runs.
    EnableAddToLibrary(FALSE);
    return 0;
}

void CSpectrumPanel::OnStyleColour()
{
    KLSpectrumDialog dialog(m_effect.m_crColor, 0, this);
    INT_PTR answer;
    {
        // The inner block ends the resource switch as soon as the dialog has closed.
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer != IDOK)
        return;
    m_crSwatch = m_effect.m_crColor = dialog.GetColour();
    m_bModified = TRUE;
    RedrawPreview();
    if (CWnd* swatch = GetDlgItem(kSwatch))
        swatch->Invalidate(FALSE);
}

void CSpectrumPanel::OnRemove()
{
    CWaitCursor wait;
    if (m_pScene) {
        // Cleared first, so that the RedrawPreview inside ShowStyle does not store the effect
        // again. m_saved is left alone, and OnRevert can still bring back an effect the scene came
        // with.
        m_bActive = 0;
        m_pScene->RemoveSpectrumEffect();
        m_effect.SetStyle(kSpectrumNoStyle);
        // The hold times stay; the effect's span becomes the whole scene.
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(0), 0);
        m_effect.SetKeyTime(CMediaTime::FromMilliseconds(SceneLength()), 3);
        ShowStyle();
        SetModeIndicator(kIndicator, 1);
    }
    OnEntryKey();
    EnableDlgItem(ToolCommand::kApplyAndHandOver, FALSE);
    EnableAddToLibrary(FALSE);
    // Must come after OnEntryKey, which shows the markers.
    ShowKeyMarkers(false);
    UpdateSlider();
    if (CWnd* revert = GetDlgItem(ToolCommand::kRestoreTransport))
        revert->SetFocus();
}

void CSpectrumPanel::OnClosePanel()
{
    // Only Apply puts the edit into the storyboard: an edit left unapplied
    // goes from the previewed scene before the mode closes, as Escape does,
    // so that the scene the view keeps is the one the storyboard had.
    if (m_bEdited)
        OnRevert();
    OnCloseTool();
}

void CSpectrumPanel::OnRevert()
{
    // A scene that came without an effect has nothing in m_saved to restore, so reverting means
    // removing.
    if (!m_bHadEffect) {
        OnRemove();
        return;
    }
    m_bActive = 1;
    m_effect = m_saved;
    m_bModified = TRUE;
    EnableDlgItem(ToolCommand::kApplyAndHandOver, TRUE);
    EnableAddToLibrary(TRUE);
    if (m_pScene)
        m_pScene->SetSpectrumEffect(m_effect);
    ShowStyle();
    SetModeIndicator(kIndicator, 0);
    ShowKeyMarkers(true);
    OnEntryKey();
}

// Drops and the library.

int CSpectrumPanel::CanAcceptDrop(int kind, LPARAM) { return kind == kStyleKind || kind == kTemplateKind ? 1 : 0; }

int CSpectrumPanel::AcceptDrop(int kind, LPARAM data)
{
    // A style drop carries the style number plus 2: data 2 gives style 0, and data 1 gives -1,
    // which is no style.
    if (kind == kStyleKind)
        ApplyPreset(static_cast<int>(data) - 2);
    else if (kind == kTemplateKind)
        ApplyTemplate(reinterpret_cast<void*>(data));
    return 0;
}

SpectrumEffect CSpectrumPanel::LibraryCopy() const
{
    SpectrumEffect copy = m_effect;
    const int largest = std::max({copy.m_nLevelStart, copy.m_nLevelHold, copy.m_nLevelEnd});
    const int smallest = std::min({copy.m_nLevelStart, copy.m_nLevelHold, copy.m_nLevelEnd});
    // Levels of 0, -40 and -10 have 0 as their largest, so -40 is taken; 10, 30 and 20 give 30.
    // The clamp that follows is skipped for a reversed range, where std::clamp is undefined.
    const int shown = largest != 0 ? largest : smallest;
    copy.m_nLevelStart = copy.m_nLevelMax >= copy.m_nLevelMin ? std::clamp(shown, copy.m_nLevelMin, copy.m_nLevelMax)
                                                               : copy.m_nLevelMin;
    return copy;
}

CIplImage* CSpectrumPanel::MakeThumbnail()
{
    // Only the thumbnail is made from the altered copy; OnAddToLibrary hands over m_effect itself
    // with its entry value unchanged.
    SpectrumEffect copy = LibraryCopy();
    return RenderEffectThumbnail(kSampleBitmap, kThumbnailWidth, kThumbnailHeight, copy);
}

void CSpectrumPanel::OnAddToLibrary()
{
    if (!m_pScene)
        return;
    AddEffectToLibrary(*this, kEffectKind, m_effect, [this] { return MakeThumbnail(); });
}

KLToolDialog* MakeSpectrumPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    // The constructor has already run CreatePanel when the pointer is returned. The last argument
    // has no effect here.
    return new CSpectrumPanel(owner, preview, largeFonts);
}
