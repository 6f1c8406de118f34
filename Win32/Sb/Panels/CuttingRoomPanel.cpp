/*
 * Edits the basics of one scene, its length, sound, colour and thumbnail time, and starts the
 * split and the export of its clip, sound or stills. AttachScene sets the controls up for a scene,
 * and HasSetLength separates two kinds: stills and generated scenes take their length from the
 * edit box, while for clips the box only shows the length. A typed length goes through
 * DurationChanged to RedrawPreview, which updates the scene and the player and stores through
 * StoreInScene. m_bModified guards that path, so a change has to set it before RedrawPreview is
 * called.
 */
#include "Win32/Sb/Panels/CuttingRoomPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/ClipSoundExtract.h"
#include "Win32/Sb/Panels/ExtractStillDlg.h"
#include "Win32/Sb/Panels/PanelMessages.h"
#include "Win32/Sb/Preview/PlayControl.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/FloatSpin.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr int kArrowStyle = 1;
constexpr int kEditLimit = 6;
constexpr double kInitialSeconds = 5.0;
constexpr DWORD kSoundDialogFlags = 0xC806;
// The DV video subtypes ("dvsd" and "DVSD" as FOURCC) cannot be saved as
// a new clip.
constexpr DWORD kDvsdLower = 0x64737664;
constexpr DWORD kDvsdUpper = 0x44535644;

CString LanguageString(UINT id) { return CSBDoc::LoadLanguageString(id); }

// The length is tested first, so a text shorter than the ending fails at once; "clip.avi" does end
// with ".AVI".
bool EndsWithNoCase(const CString& text, LPCSTR ending)
{
    const int length = static_cast<int>(std::strlen(ending));
    return text.GetLength() >= length && text.Right(length).CompareNoCase(ending) == 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CCuttingRoomPanel, CModePanel)
    ON_WM_DESTROY()
    ON_MESSAGE(PanelMessage::kPlayer, OnPreviewReport)
    ON_MESSAGE(PanelMessage::kPoint, OnTrimReport)
    ON_EN_KILLFOCUS(CCuttingRoomPanel::kDurationEdit, OnDurationKillFocus)
    ON_BN_CLICKED(CCuttingRoomPanel::kSoundOn, OnSoundRadio)
    ON_BN_CLICKED(CCuttingRoomPanel::kSoundOff, OnSoundRadio)
    ON_COMMAND(KLToolDialog::kSwatch, OnSceneColour)
    ON_COMMAND(CCuttingRoomPanel::kThumbnail, OnThumbnail)
    ON_COMMAND(CCuttingRoomPanel::kSplit, OnSplit)
    ON_COMMAND(CCuttingRoomPanel::kSaveClip, OnSaveClip)
    ON_COMMAND(CCuttingRoomPanel::kExtractSound, OnExtractSound)
    ON_COMMAND(CCuttingRoomPanel::kExtractStills, OnExtractStills)
    ON_COMMAND(ToolCommand::kApply, OnApplyEdit)
END_MESSAGE_MAP()

CCuttingRoomPanel::CCuttingRoomPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts)
{
    // Set before the window is created, because OnInitDialog can reach AttachScene, which keeps
    // this colour for a generated scene without a material.
    m_crSwatch = kInitialSwatch;
    CreatePanel();
}

CCuttingRoomPanel::~CCuttingRoomPanel()
{
    // Destroyed here and not in the base destructor, where this class's message map, and with it
    // OnDestroy, would no longer apply.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CCuttingRoomPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    CheckRadioButton(kSoundOn, kSoundOff, m_bAudio ? kSoundOn : kSoundOff);
    HWND spin = ::GetDlgItem(m_hWnd, kDurationSpin);
    auto made = std::make_unique<KLFloatSpin>(spin, kDurationEdit, kSpinScale, kArrowStyle);
    // The spin is kept only when the control exists and the helper is active. Code that uses
    // m_pSpin therefore tests it and does without when it is null.
    if (spin && made->IsActive()) {
        SendDlgItemMessage(kDurationEdit, EM_LIMITTEXT, kEditLimit, 0);
        // One end of the range is 0, so RedrawPreview and StoreInScene raise what they read to
        // kShortest themselves.
        made->SetRange(kLongest, 0.0);
        made->SetValue(kInitialSeconds);
        m_pSpin = std::move(made);
    }
    CSBView* view = GetView();
    EnableDlgItem(kThumbnail, view && view->Strip().GetStripCurrentSlot() >= 0);
    EnableDlgItem(kSaveClip, FALSE);
    EnableDlgItem(kSplit, FALSE);
    StoryboardItem* item = GetOwnerViewItem();
    // The owner's item need not be a scene, so its kind is tested before the cast.
    m_pScene = item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
    // The room shows the view's item at once; the preview area attaches its
    // own copy when it has one.
    if (m_pScene)
        AttachScene(m_pScene);
    FocusItem(kExtractStills);
    // FALSE tells the dialog manager that the focus has been set here and is to stay there.
    return FALSE;
}

void CCuttingRoomPanel::OnDestroy()
{
    m_pSpin.reset();
    ShowTrimStrip(false);
    // The still dialog is modeless and belongs to this panel, so its window is destroyed before
    // the object is deleted.
    if (m_pStillDlg && m_pStillDlg->GetSafeHwnd())
        m_pStillDlg->DestroyWindow();
    m_pStillDlg.reset();
    CModePanel::OnDestroy();
}

bool CCuttingRoomPanel::IsGenerated() const { return m_pScene && m_pScene->GetMediaKind() == Scene::kMediaColor; }

// True when the user decides how long the scene lasts. False for a clip, and also without a scene,
// so a caller that needs a scene tests m_pScene as well.
bool CCuttingRoomPanel::HasSetLength() const
{
    return m_pScene && (m_pScene->GetMediaKind() == Scene::kMediaStill || IsGenerated());
}

void CCuttingRoomPanel::FocusItem(int id)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetFocus();
}

void CCuttingRoomPanel::ShowTrimStrip(bool show)
{
    // Without a transport panel there is no strip to switch, and the call does nothing.
    QKLPlayCtrlPanel* panel = PlayPanel();
    if (!panel)
        return;
    klFourButton& strip = panel->GetThreeButtonStrip();
    strip.Show(show);
}

void CCuttingRoomPanel::ShowClipLength()
{
    if (!m_pScene)
        return;
    char text[64] = {};
    // Two decimals, with a negative length shown as 0: 2.5 seconds gives "2.50" before the decimal
    // sign is localized.
    std::snprintf(text, sizeof text, "%.2f", std::max(0.0, m_pScene->GetDuration().GetSeconds()));
    CString shown(text);
    LocalizeDecimalPointStr(shown);
    CWnd* box = GetDlgItem(kDurationEdit);
    if (!box)
        return;
    // The box is greyed for a clip and draws its text over what lies
    // beneath it: the panel draws its face there again first, or the new
    // length lands on the old one.
    const bool visible = (box->GetStyle() & WS_VISIBLE) != 0;
    if (visible) {
        CRect place;
        box->GetWindowRect(&place);
        ScreenToClient(&place);
        box->ShowWindow(SW_HIDE);
        // RDW_UPDATENOW paints at once, while the box is hidden; a paint left for later would come
        // after the new text is shown. A box that was hidden to begin with skips this and stays
        // hidden.
        RedrawWindow(&place, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    box->SetWindowText(shown);
    if (visible)
        box->ShowWindow(SW_SHOW);
}

void CCuttingRoomPanel::AttachScene(Scene* scene)
{
    m_pScene = scene;
    // The split, sound and swatch controls start out disabled or hidden, so the branches below
    // only turn on what the scene allows.
    EnableDlgItem(kSplit, FALSE);
    EnableDlgItem(kSoundOn, FALSE);
    EnableDlgItem(kSoundOff, FALSE);
    ShowDlgItem(kSwatch, SW_HIDE);
    if (scene) {
        const Material* material = scene->GetMaterial();
        EnableDlgItem(kExtractSound, material && material->HasAudioFormat());
        m_bAudio = scene->HasAudio() ? 1 : 0;
        CheckRadioButton(kSoundOn, kSoundOff, m_bAudio ? kSoundOn : kSoundOff);
        if (IsGenerated()) {
            // Without a material the swatch keeps the colour it had.
            m_crSwatch = material ? material->GetColor() : m_crSwatch;
            ShowDlgItem(kSwatch, SW_SHOW);
            if (CWnd* swatch = GetDlgItem(kSwatch))
                swatch->Invalidate();
        } else {
            EnableDlgItem(kSoundOn, TRUE);
            EnableDlgItem(kSoundOff, TRUE);
        }
        if (HasSetLength()) {
            if (m_pSpin) {
                // The box takes over the scene's length and becomes editable; the trim strip goes,
                // since the length is not set by marks here.
                m_pSpin->SetValue(scene->GetDuration().GetSeconds());
                m_pSpin->Enable(TRUE);
            }
            ShowTrimStrip(false);
        } else {
            // Greyed first, so that the length is drawn as a greyed box
            // draws it.
            if (m_pSpin)
                m_pSpin->Enable(FALSE);
            else
                EnableDlgItem(kDurationEdit, FALSE);
            ShowClipLength();
            ShowTrimStrip(true);
        }
        const CString path = scene->GetMediaPath();
        GUID subtype{};
        // A video subtype GUID carries its FOURCC in Data1, so comparing that field is enough.
        // When the format cannot be read, dv is false and the file's ending decides alone.
        const bool dv = scene->GetVideoFormatInfo(&subtype) && (subtype.Data1 == kDvsdLower || subtype.Data1 == kDvsdUpper);
        EnableDlgItem(kSaveClip, EndsWithNoCase(path, ".AVI") && !dv);
    } else {
        EnableDlgItem(kExtractSound, FALSE);
        EnableDlgItem(kSaveClip, FALSE);
    }
    // Attaching is not an edit. With the flag left set, the next RedrawPreview would store the
    // controls into the newly attached scene.
    m_bModified = FALSE;
    UpdateSplit();
}

void CCuttingRoomPanel::UpdateSplit()
{
    BOOL enable = FALSE;
    if (m_pScene && m_pScene->GetEffects().IsEmpty() && !HasSetLength() && m_pPreview) {
        const INT frame = m_pPreview->GetCurrentFrame();
        // The cut has to leave frames on both sides: with an in frame of 10 and an out frame of
        // 20, frames 11 to 18 can be split. Scenes with effects, scenes with a set length and a
        // panel without a preview are ruled out before this.
        enable = m_pScene->GetInFrame() < frame && frame < m_pScene->GetOutFrame() - 1;
    }
    EnableDlgItem(kSplit, enable);
}

LRESULT CCuttingRoomPanel::OnPreviewReport(WPARAM code, LPARAM)
{
    // The current frame decides whether a split is possible, so the button is worked out again at
    // each position report.
    if (code == PanelMessage::kPositionReport)
        UpdateSplit();
    return 0;
}

LRESULT CCuttingRoomPanel::OnTrimReport(WPARAM code, LPARAM)
{
    // Codes up to kClearBoth are taken as changes to the trim, after which the clip's length is
    // read again. A set length does not depend on the marks.
    if (code <= PanelMessage::kClearBoth && m_pScene && !HasSetLength())
        ShowClipLength();
    return 0;
}

BOOL CCuttingRoomPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The spin takes its own step first (reflected), then the panel hears
    // of the new value.
    const BOOL handled = CModePanel::OnNotify(wParam, lParam, pResult);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS && header->hwndFrom == ::GetDlgItem(m_hWnd, kDurationSpin)) {
        DurationChanged();
        return TRUE;
    }
    return handled;
}

void CCuttingRoomPanel::OnDurationKillFocus()
{
    if (m_pSpin)
        m_pSpin->GetValue();
    DurationChanged();
}

void CCuttingRoomPanel::DurationChanged()
{
    // A clip's length is not the box's to change, so only stills and generated scenes go on.
    if (!m_pScene || !HasSetLength())
        return;
    // The field losing the focus with the scene's own length in it changes
    // nothing: the new scene the cutting room starts from stays untouched,
    // and nothing asks whether to keep it.
    if (!m_bModified && m_pSpin &&
        std::abs(std::max(kShortest, m_pSpin->GetValue()) - m_pScene->GetDuration().GetSeconds()) < 0.0005)
        return;
    // Reached when the length differs by at least half a millisecond, when an earlier edit is
    // pending, or when there is no spin to compare: against 5 seconds, 5.0004 has returned above
    // and 5.01 gets here.
    m_bModified = TRUE;
    RedrawPreview();
}

// Brings the scene, the player and the render layer up to date with a pending edit, then redraws
// the video. The redraw also happens when nothing was modified.
void CCuttingRoomPanel::RedrawPreview()
{
    if (m_pScene && m_bModified) {
        if (HasSetLength() && m_pSpin) {
            const double seconds = std::max(kShortest, m_pSpin->GetValue());
            if (seconds != m_pScene->GetDuration().GetSeconds()) {
                m_pScene->SetDuration(CMediaTime::FromMilliseconds(seconds * 1000.0));
                if (m_pPreview) {
                    // The stop is rounded to the nearest millisecond: 2.3456 seconds gives 2346,
                    // where plain truncation would give 2345.
                    if (CPlayControl* player = m_pPreview->GetActivePlayer())
                        player->SetStop(static_cast<INT>(seconds * 1000.0 + 0.5));
                    // Follows SetStop, so that the transport is brought into line with the
                    // player's new end.
                    m_pPreview->SyncTransport();
                }
            }
        }
        StoreInScene(m_pScene);
        // Rebuilt after StoreInScene, so that the layer works from the settings just written.
        if (CSceneRenderLayer* layer = m_pScene->GetHeldRenderLayer())
            layer->Rebuild();
    }
    if (m_pPreview && m_pPreview->GetSafeHwnd())
        m_pPreview->RedrawVideo();
}

void CCuttingRoomPanel::StoreInScene(Scene* scene)
{
    if (!scene || !m_bModified)
        return;
    // The kind comes from the scene passed in, which need not be the attached one. A clip gets
    // only the sound setting; a still also gets the length, and a generated scene the length and
    // the colour.
    const INT kind = scene->GetMediaKind();
    if (kind == Scene::kMediaStill || kind == Scene::kMediaColor) {
        // Without a spin the scene keeps its own length, though raised to kShortest like a typed
        // one.
        const double seconds = m_pSpin ? m_pSpin->GetValue() : scene->GetDuration().GetSeconds();
        scene->SetDuration(CMediaTime::FromMilliseconds(std::max(kShortest, seconds) * 1000.0));
        if (kind == Scene::kMediaColor && scene->GetMaterial())
            scene->GetMaterial()->SetColor(&m_crSwatch);
    }
    scene->SetAudioEnabled(m_bAudio);
}

void CCuttingRoomPanel::OnSoundRadio()
{
    const int audio = IsDlgButtonChecked(kSoundOn) ? 1 : 0;
    // Both radio buttons report here, so a click on the one already chosen returns without
    // restarting playback.
    if (audio == m_bAudio || !m_pScene)
        return;
    m_bAudio = audio;
    m_bModified = TRUE;
    // Written to the scene before StartPlayback, so that the restarted playback finds the new
    // setting.
    m_pScene->SetAudioEnabled(m_bAudio);
    m_pScene->SetChanged(1);
    if (m_pPreview)
        m_pPreview->StartPlayback(TRUE);
}

void CCuttingRoomPanel::OnSceneColour()
{
    if (!IsGenerated())
        return;
    COLORREF chosen = m_crSwatch;
    {
        // The inner block ends the dialog and the resource switch before the scene, the view and
        // the preview are touched. Any result but IDOK leaves the colour as it was.
        CResourceSwitch language(kResourceLanguage);
        KLSpectrumDialog dialog(m_crSwatch, 0, this);
        if (dialog.DoModal() != IDOK)
            return;
        chosen = dialog.GetColour();
    }
    m_crSwatch = chosen;
    if (Material* material = m_pScene->GetMaterial())
        material->SetColor(&m_crSwatch);
    m_pScene->SetThumbnailTime(0);
    if (CSBView* view = GetView())
        view->SetSlotSceneColor(m_crSwatch);
    m_bModified = TRUE;
    if (m_pPreview)
        m_pPreview->StartPlayback(TRUE);
    if (CWnd* swatch = GetDlgItem(kSwatch))
        swatch->Invalidate();
}

void CCuttingRoomPanel::OnThumbnail()
{
    if (!m_pScene)
        return;
    CPlayControl* player = m_pPreview ? m_pPreview->GetActivePlayer() : nullptr;
    // The preview's position is the time of the picture it shows.
    const double t = std::max(0.0, static_cast<double>(player ? player->GetPosition() : 0));
    // The position in milliseconds is passed on in seconds: 2500 becomes 2.5. Without a player the
    // time is 0.
    m_pScene->SetThumbnailTime(t * 0.001);
    m_pScene->SetChanged(1);
    // The attached scene may be the preview's own copy, so the view's slot is given the time as
    // well.
    if (CSBView* view = GetView())
        view->SetSlotThumbnailTime(t * 0.001);
    FocusItem(kThumbnail);
}

void CCuttingRoomPanel::OnSplit()
{
    if (!m_pScene)
        return;
    // Pending edits go into the scene before the split is asked for, so that it starts from the
    // current settings.
    StoreInScene(m_pScene);
    // Posted and not sent, so this handler has returned before the split begins, which matters if
    // the split closes the panel.
    if (m_pParent && m_pParent->GetSafeHwnd())
        m_pParent->PostMessage(EditingMessage::kSplitScene, 0, 0);
}

void CCuttingRoomPanel::OnSaveClip()
{
    CSBView* view = GetView();
    if (!view)
        return;
    // The handle is copied because the panel could be destroyed during the save; reading m_hWnd
    // afterwards would then touch a deleted object.
    const HWND self = m_hWnd;
    view->SaveClipAs();
    if (::IsWindow(self))
        FocusItem(kSaveClip);
}

void CCuttingRoomPanel::OnApplyEdit()
{
    KLToolDialog::OnApply();
    // OnInitDialog leaves this button disabled while the view has no current slot; an apply turns
    // it on, provided the window is still there.
    if (::IsWindow(m_hWnd))
        EnableDlgItem(kThumbnail, TRUE);
}

// Enter arrives here as the default command. It presses the focused button if that is one of the
// four below and is ignored otherwise; the base handler is not called, so Enter does not close the
// panel.
void CCuttingRoomPanel::OnOK()
{
    HWND focus = ::GetFocus();
    const int id = focus && ::IsChild(m_hWnd, focus) ? ::GetDlgCtrlID(focus) : 0;
    switch (id) {
    case ToolCommand::kApply:
    case kSaveClip:
    case kSplit:
    case kExtractStills:
        // A WM_COMMAND with a zero high word and no control handle reaches the same ON_COMMAND
        // handlers as the button itself.
        PostMessage(WM_COMMAND, static_cast<WPARAM>(id));
        break;
    default:
        break;
    }
}

void CCuttingRoomPanel::OnExtractSound()
{
    if (!m_pScene)
        return;
    CString extension = LanguageString(kSoundExtension);
    const CString filter = LanguageString(kSoundFilter);
    // The dot is removed because the file dialog takes its default extension without one, and the
    // name below adds its own.
    extension.TrimLeft('.');
    if (extension.IsEmpty() || filter.IsEmpty())
        return;
    CString name = m_pScene->GetMediaPath();
    StripToFileName(name);
    const int dot = name.ReverseFind('.');
    // "holiday.avi" is cut to "holiday" before the new extension is added. A name whose only dot
    // comes first is kept whole, since cutting it would leave nothing.
    if (dot > 0)
        name = name.Left(dot);
    name += "." + extension;
    const CString folder = CSBViewShell::Get().GetStandardFolder("MEDIA");
    CString target;
    {
        CResourceSwitch language(kResourceLanguage);
        KLFileDialog dialog(FALSE, extension, name, kSoundDialogFlags, filter, this);
        // The structure holds only a pointer to the text, so `folder` has to outlive DoModal; that
        // is why it is a named variable outside the block.
        dialog.m_ofn.lpstrInitialDir = folder;
        if (dialog.DoModal() != IDOK)
            return;
        target = dialog.GetPathName();
    }
    RememberLastMediaFolder(target);
    if (!target.IsEmpty()) {
        CWaitCursor wait;
        ExtractSoundTo(target);
    }
    FocusItem(kExtractSound);
}

BOOL CCuttingRoomPanel::ExtractSoundTo(const CString& target)
{
    if (!m_pScene)
        return FALSE;
    const Material* material = m_pScene->GetMaterial();
    // Failed is the starting value, so a scene without a material or without sound ends in the
    // failure message with no extraction tried.
    SoundExtractOutcome outcome = SoundExtractOutcome::Failed;
    if (material && material->HasAudioFormat()) {
        const LONGLONG start = m_pScene->GetInPoint().GetReferenceTime();
        // Milliseconds times 10000 give the 100-nanosecond units the extraction takes: 1500 ms
        // becomes 15000000.
        const LONGLONG stop = m_pScene->GetOutPoint().GetMilliseconds() * 10000;
        outcome = ExtractClipSound(m_pScene->GetMediaPath(), start, stop, target);
    }
    switch (outcome) {
    case SoundExtractOutcome::Saved:
        // Only a saved file is passed on to the library; the other outcomes show a message naming
        // the target.
        if (CSBView* view = GetView())
            view->CallLibrary(target, 1, 0);
        return TRUE;
    case SoundExtractOutcome::TargetIsClip:
        ShowPanelMessage(kTargetIsClip, target, MB_ICONSTOP);
        return FALSE;
    case SoundExtractOutcome::Failed:
        ShowPanelMessage(kSoundFailed, target, MB_ICONSTOP);
        return FALSE;
    }
    return FALSE;
}

void CCuttingRoomPanel::OnExtractStills()
{
    // The dialog is made on first use and kept, so later calls only give it the current scene and
    // show it again.
    if (!m_pStillDlg) {
        auto dialog = std::make_unique<CExtractStillDlg>(this);
        dialog->SetOwnerView(GetView());
        dialog->SetClip(m_pScene);
        CResourceSwitch language(kResourceLanguage);
        // When creation fails, the local pointer deletes the dialog and m_pStillDlg stays null, so
        // the next click tries again.
        if (!dialog->Create(kStillDialog, this))
            return;
        m_pStillDlg = std::move(dialog);
    } else {
        m_pStillDlg->SetClip(m_pScene);
    }
    m_pStillDlg->ShowWindow(SW_SHOW);
}

// This panel takes no drops: both answers are 0 whatever is dragged.
int CCuttingRoomPanel::CanAcceptDrop(int, LPARAM) { return 0; }
int CCuttingRoomPanel::AcceptDrop(int, LPARAM) { return 0; }

KLToolDialog* MakeCuttingRoomPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    return new CCuttingRoomPanel(owner, preview, largeFonts);
}
