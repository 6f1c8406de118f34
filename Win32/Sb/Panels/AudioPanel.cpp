/*
 * Runs the audio mode's panel: it lists a scene's tracks, edits the chosen clip and plays the mix.
 * Three numberings meet here, list rows, table records and the player's emitters; RecordOfRow and
 * m_ClipOfRecord translate between them. An edit changes the clip in the table and WriteBack
 * carries it to the scene. The player learns of it either live, through one emitter, or by
 * RefreshControls(TRUE), which stops and reloads it. m_pUndo holds the audio as attached, for
 * Revert. Buffers and levels come back from the player as window messages.
 */
#include "Win32/Sb/Panels/AudioPanel.h"

#include <algorithm>
#include <vector>

#include "Platform/Mm/Mm.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/SBDocHost.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SceneAudio.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/AudioTrimDlg.h"
#include "Win32/Sb/Panels/WaveOutPlayer.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/PopupMenuService.h"
#include "Win32/Toolkit/SkinnedCommonDialogs.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr int kStepButtons = 1;

INT Ms(const CMediaTime& time) { return static_cast<INT>(time.GetMilliseconds()); }

// The scene's media has sound to play.
BOOL MediaHasSound(const Scene* scene)
{
    // A null scene counts as silent. Both the material's format and the scene itself must report
    // sound.
    const Material* material = scene ? scene->GetMaterial() : nullptr;
    return material && material->HasAudioFormat() && scene->HasAudio() ? TRUE : FALSE;
}

} // namespace

BEGIN_MESSAGE_MAP(CAudioPanel, CModePanel)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_HSCROLL()
    ON_COMMAND(CAudioPanel::kFadeIn, OnFadeIn)
    ON_COMMAND(CAudioPanel::kFadeOut, OnFadeOut)
    ON_COMMAND(CAudioPanel::kLoop, OnLoop)
    ON_COMMAND(CAudioPanel::kAudible, OnAudible)
    ON_COMMAND(CAudioPanel::kTrim, OnTrim)
    ON_COMMAND(CAudioPanel::kFollow, OnFollow)
    ON_LBN_SELCHANGE(CAudioPanel::kList, OnSelectionChange)
    ON_LBN_SETFOCUS(CAudioPanel::kList, OnListFocus)
    ON_MESSAGE(MM_WOM_OPEN, OnWaveOpenClose)
    ON_MESSAGE(MM_WOM_CLOSE, OnWaveOpenClose)
    ON_MESSAGE(MM_WOM_DONE, OnWaveDone)
    ON_MESSAGE(PanelMessage::kPlayer, OnTransportButton)
    ON_MESSAGE(WM_AUDIO_LEVEL, OnLevel)
    ON_MESSAGE(EditingMessage::kAudioPanelResume, OnDeferredRebuild)
END_MESSAGE_MAP()

CAudioPanel::CAudioPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts)
    : CModePanel(kMode, owner, preview, largeFonts), m_pTable(std::make_unique<AudioTrackTable>())
{
    // -1 marks a record without an emitter in the player.
    m_ClipOfRecord.fill(-1);
    m_pTransport = preview ? preview->GetPlayPanel() : nullptr;
    if (CreatePanel()) {
        for (int id : {kLoop, kFadeIn, kFadeOut, kAudible})
            EnableDlgItem(id, FALSE);
    }
}

CAudioPanel::~CAudioPanel()
{
    // The window goes first, while the members still exist, because OnDestroy works with the
    // player, the list and the slider.
    if (GetSafeHwnd())
        DestroyWindow();
    // The player goes before the table: its emitters stream WAV files that the table is about to
    // delete.
    m_pPlayer.reset();
    // The table deletes its temporary WAV files.
    m_pTable.reset();
    if (m_pUndo) {
        m_pUndo->DeleteConvertedFiles();
        m_pUndo.reset();
    }
    if (m_pScene)
        m_pScene->DeleteConvertedAudio();
    m_pScene = nullptr;
    m_pOverlay = nullptr;
}

KLToolDialog* MakeAudioPanel(CWnd* owner, CPreviewArea* preview, BOOL largeFonts, BOOL)
{
    return new CAudioPanel(owner, preview, largeFonts);
}

BOOL CAudioPanel::OnInitDialog()
{
    CModePanel::OnInitDialog();
    m_List.LoadBitmaps();
    if (m_List.SubclassDlgItem(kList, this)) {
        m_List.SetOwnerPanel(this);
        m_List.SendMessage(LB_SETITEMHEIGHT, 0, AudioTrackListBox::kRowHeight);
    }
    m_pSlider = std::make_unique<KLSliderCtrl>();
    if (!m_pSlider->CreateOnDialogItem(kVolume, this, 0, kSliderMaximum, 0, 0, 0, 0, kStepButtons))
        m_pSlider.reset();
    CheckDlgButton(kFollow, m_bFollow ? BST_CHECKED : BST_UNCHECKED);
    if (m_pPreview && m_pTransport) {
        klFourButton& strip = m_pTransport->GetOneButtonStrip();
        // Sends the strip's button presses to this panel, where OnTransportButton takes them.
        // OnDestroy undoes this and the change to the loop button.
        strip.SetOwnerWindow(this);
        strip.Show(true);
        m_pTransport->EnableButton(QKLPlayCtrlPanel::kLoopButton, false);
    }
    return TRUE;
}

void CAudioPanel::OnDestroy()
{
    // Released while the window still exists: the player was made with this panel as its target,
    // and ReleasePlayer repaints the meter control.
    ReleasePlayer();
    if (m_pPreview && m_pTransport) {
        klFourButton& strip = m_pTransport->GetOneButtonStrip();
        strip.Show(false);
        strip.SetOwnerWindow(nullptr);
        m_pTransport->EnableButton(QKLPlayCtrlPanel::kLoopButton, true);
    }
    if (m_List.GetSafeHwnd())
        m_List.UnsubclassWindow();
    // The track list goes with the panel: the storyboard takes the frame's
    // edits again, as at the start.
    if (CSBViewShell::Get().GetEditFocus() == CSBViewShell::kEditFocusAudioTracks)
        CSBViewShell::Get().SetEditFocus(CSBViewShell::kEditFocusStrip);
    m_pSlider.reset();
    CModePanel::OnDestroy();
}

void CAudioPanel::DoDataExchange(CDataExchange* pDX)
{
    CModePanel::DoDataExchange(pDX);
    DDX_Check(pDX, kLoop, m_bLoopBox);
    DDX_Check(pDX, kFadeIn, m_bFadeInBox);
    DDX_Check(pDX, kFadeOut, m_bFadeOutBox);
    DDX_Check(pDX, kAudible, m_bAudibleBox);
    DDX_Check(pDX, kFollow, m_bFollow);
}

// ---------------------------------------------------------------------------
// Rows, records and the selection.

int CAudioPanel::SelectedRow() const { return m_List.GetSafeHwnd() ? m_List.GetCurSel() : -1; }

BOOL CAudioPanel::HasRows() const { return m_List.GetSafeHwnd() && m_List.GetCount() > 0; }

INT CAudioPanel::GetRowCount() { return m_List.GetSafeHwnd() ? m_List.GetCount() : 0; }

// Gives -1 when no row is chosen, so a caller has to test the result before it indexes the table.
INT CAudioPanel::GetSelectedRecord() const
{
    const int row = SelectedRow();
    return row < 0 ? -1 : RecordOfRow(row, m_bOwnSound);
}

BOOL CAudioPanel::IsSelectedFixed() const
{
    const int row = SelectedRow();
    return row >= 0 && IsFixedRow(row, m_bOwnSound, m_bOverlaySound);
}

BOOL CAudioPanel::IsSelectedCarried() const
{
    const INT record = GetSelectedRecord();
    return record >= 0 && m_pTable->IsCarried(record);
}

// Null when no row is chosen or the record holds no clip. Do not keep the pointer across
// AttachPreviewScene, which may replace the whole table.
AudioClip* CAudioPanel::SelectedClip()
{
    const INT record = GetSelectedRecord();
    if (record < 0 || record >= AudioTrackTable::kMaxRecords)
        return nullptr;
    return m_pTable->GetRecord(record).GetClip();
}

// Turns a record into the player's emitter index. The two differ because RebuildPlayer skips empty
// records.
INT CAudioPanel::ClipIndexOf(INT record) const
{
    if (record < 0 || record >= AudioTrackTable::kMaxRecords)
        return -1;
    return m_ClipOfRecord[static_cast<size_t>(record)];
}

// Keeps m_pCurrentList in step with the chosen row. SetClipFlag and GetDuration read that pointer,
// so a selection made directly on the list box would leave them at the old track.
void CAudioPanel::SelectRow(int row)
{
    if (!m_List.GetSafeHwnd())
        return;
    m_List.SetCurSel(row);
    const INT record = GetSelectedRecord();
    m_pCurrentList =
        record >= 0 && record < AudioTrackTable::kMaxRecords ? &m_pTable->GetRecord(record).m_List : nullptr;
}

void CAudioPanel::FillList()
{
    if (!m_List.GetSafeHwnd())
        return;
    ::LockWindowUpdate(m_List.GetSafeHwnd());
    // The list's drawing is locked while its rows are remade, so the steps in between are not
    // seen. One window at a time can be locked, so the unlock must always follow.
    m_pTable->FillList(m_List);
    ::LockWindowUpdate(nullptr);
}

// ---------------------------------------------------------------------------
// Attaching and the undo copy.

void CAudioPanel::DetachScene()
{
    ReleasePlayer();
    if (m_List.GetSafeHwnd())
        m_List.ResetContent();
    // The table and the undo copy are left alone, so attaching the same scene again finds both.
    m_pScene = nullptr;
    m_pOverlay = nullptr;
    m_bOwnSound = FALSE;
    m_bOverlaySound = FALSE;
    m_pCurrentList = nullptr;
}

void CAudioPanel::AttachPreviewScene(Scene* scene, int slot)
{
    if (m_pTransport)
        m_pTransport->EnableButton(QKLPlayCtrlPanel::kLoopButton, false);
    DetachScene();
    SetModified(FALSE);
    if (!scene)
        return;
    m_pScene = scene;
    // Another scene starts from a fresh table (the old one deletes its
    // temporary files); the same scene again keeps its extracted sound.
    if (scene != m_pTableScene) {
        m_pTable = std::make_unique<AudioTrackTable>();
        // Remembered apart from m_pScene, which DetachScene has just cleared, so that the next
        // attach can still tell whether the scene is the same.
        m_pTableScene = scene;
    }
    CSBView* view = GetView();
    CSBDoc* document = view ? view->GetDocument() : nullptr;
    m_pTable->SetStoryboard(document ? document->GetStoryboard() : nullptr);
    m_pTable->Load(scene, slot);
    Stop();
    FillList();
    // Holds when the list has no window, since SelectRow then returns early. Otherwise
    // SelectRow(0) below sets the list again from the row.
    m_pCurrentList = &m_pTable->GetRecord(0).m_List;
    if (!m_pUndo)
        m_pUndo = std::make_unique<SceneAudio>(*scene->GetAudio());
    m_nSceneStart = Ms(scene->GetInPoint());
    m_nSceneEnd = Ms(scene->GetOutPoint());
    if (const AudioClip* own = m_pTable->GetRecord(0).GetClip())
        m_nSceneEnd = std::min(m_nSceneEnd, own->GetOutPoint());
    // Must be set before SelectRow below, because the step from row to record depends on it: row 0
    // is record 0 with own sound and record 1 without.
    m_bOwnSound = MediaHasSound(scene);
    // The first overlay of the scene's motion effect, as the table takes it.
    Scene* overlay = scene->GetOverlayAt(1);
    m_pOverlay = overlay && MediaHasSound(overlay) ? overlay : nullptr;
    m_bOverlaySound = m_pOverlay != nullptr;
    SelectRow(0);
    if (m_List.GetSafeHwnd())
        m_List.SetFocus();
    RefreshControls(TRUE);
    ShowSelectedTrack();
    // Disabled last, since at this point the scene holds just what was attached.
    EnableDlgItem(ToolCommand::kRestoreTransport, FALSE);
}

void CAudioPanel::StoreInScene(Scene*)
{
    // The scene holds every edit already.
    m_pUndo.reset();
}

void CAudioPanel::UpdateRevertButton()
{
    if (!m_pUndo || !m_pScene)
        return;
    // Either sign is enough: a table that differs from the undo copy, or the panel's own modified
    // mark.
    const BOOL differs = m_pTable->DiffersFromUndo(m_pScene, *m_pUndo) != 0;
    EnableDlgItem(ToolCommand::kRestoreTransport, differs || IsModified());
}

void CAudioPanel::WriteBack()
{
    if (m_pScene)
        m_pTable->WriteBack(m_pScene);
}

void CAudioPanel::ShowModeIndicator()
{
    if (m_pScene)
        SetModeIndicator(kModeIndicator, m_pScene->GetAudio()->HasCustomAudio() ? 0 : 1);
}

// ---------------------------------------------------------------------------
// Controls.

void CAudioPanel::ClearCheckBoxes()
{
    // The member flags are cleared along with the buttons, or the next UpdateData(FALSE) would set
    // the old checks again.
    m_bLoopBox = m_bFadeInBox = m_bFadeOutBox = m_bAudibleBox = 0;
    for (int id : {kLoop, kFadeIn, kFadeOut, kAudible}) {
        CheckDlgButton(id, BST_UNCHECKED);
        EnableDlgItem(id, FALSE);
    }
}

// With rebuild TRUE the sound stops and the player is loaded again from the table. With FALSE the
// controls alone follow the selection and the sound runs on, as OnSelectionChange needs.
void CAudioPanel::RefreshControls(BOOL rebuild)
{
    if (rebuild)
        Stop();
    ShowModeIndicator();
    BOOL anyTracks = m_pTable->HasAnyClip();
    // Tracks in the view's own scene count too, so the button stays enabled when the table has
    // been emptied but that scene still holds tracks.
    if (StoryboardItem* item = GetOwnerViewItem())
        if (Scene* current = dynamic_cast<Scene*>(item))
            anyTracks = anyTracks || current->GetAudio()->GetTrackCount() > 0;
    EnableDlgItem(ToolCommand::kApplyAndHandOver, anyTracks);
    EnableMarkButton(TRUE);
    const BOOL rows = HasRows();
    const BOOL fixed = IsSelectedFixed();
    const BOOL carried = IsSelectedCarried();
    // Stays null without a chosen record, which sets the slider to 0 further down.
    AudioClip* clip = nullptr;
    if (SelectedRow() >= 0) {
        const INT record = GetSelectedRecord();
        if (record >= 0 && record < AudioTrackTable::kMaxRecords) {
            m_pCurrentList = &m_pTable->GetRecord(record).m_List;
            // Positions in the list count from 1, so this is its first clip.
            clip = m_pCurrentList->GetAt(1);
        }
        m_bLoopBox = clip && clip->GetRepeat() ? 1 : 0;
        m_bFadeInBox = clip && clip->GetFadeIn() ? 1 : 0;
        m_bFadeOutBox = clip && clip->GetFadeOut() ? 1 : 0;
        m_bAudibleBox = clip && clip->GetPanelFlag() ? 1 : 0;
    }
    // A fixed row can be neither looped nor trimmed. A carried clip also loses its fade-in and
    // keeps fade-out and audible.
    EnableDlgItem(kLoop, rows && !fixed && !carried);
    EnableDlgItem(kTrim, rows && !fixed && !carried);
    EnableDlgItem(kFadeIn, rows && !carried);
    EnableDlgItem(kFadeOut, rows);
    EnableDlgItem(kAudible, rows);
    if (m_pSlider)
        m_pSlider->SetPos(clip ? SliderFromVolume(clip->GetVolume()) : 0);
    if (rebuild)
        RebuildPlayer();
    // Pushes the check box flags set above to the buttons, so it has to come after them.
    UpdateData(FALSE);
}

// The flag is one more condition, not the final state: fixed and carried tracks keep the button
// off. Seek and GetPosition pass whether the position lies before the scene's end.
void CAudioPanel::EnableMarkButton(BOOL flag)
{
    if (!m_pTransport)
        return;
    const BOOL enable = HasRows() && !IsSelectedFixed() && !IsSelectedCarried() && flag;
    m_pTransport->GetOneButtonStrip().EnableButton(kSetStart, enable ? true : false);
}

CString CAudioPanel::MediaTimeText(INT milliseconds) const
{
    CString text;
    // A negative time is shown as zero.
    CMediaTime::FromMilliseconds(std::max(0, milliseconds)).Format(text, FALSE);
    return text;
}

void CAudioPanel::UpdateTransportRange()
{
    if (m_pPreview)
        m_pPreview->SyncTransport();
    const BOOL carried = IsSelectedCarried();
    if (m_pSlider)
        m_pSlider->Enable(!carried);
    const AudioClip* clip = SelectedClip();
    if (carried) {
        const AudioClip* own = m_pTable->GetRecord(0).GetClip();
        if (own && clip) {
            const INT from = own->GetInPoint();
            // A carried clip is measured from the in point of the scene's own sound and not from
            // the scene's start, and it ends no later than that sound does.
            SetTransportRange(kInnerRange, from, std::min(from + clip->GetLength(), own->GetOutPoint()));
        }
    } else if (IsSelectedFixed() || !clip) {
        SetTransportRange(kInnerRange, m_nSceneStart, m_nSceneEnd);
    } else {
        if (m_pTransport)
            m_pTransport->GetOneButtonStrip().SetPaneText(CGfxString(MediaTimeText(clip->GetStartOffset())), 1);
        const INT from = m_nSceneStart + clip->GetStartOffset();
        // With a scene from 1000 to 9000 and a start offset of 2000, a clip of 3000 gives 3000 to
        // 6000. A clip of 8000 is cut at 9000, and a repeating one runs to 9000 whatever its
        // length.
        const INT to = clip->GetRepeat() ? m_nSceneEnd : std::min(from + clip->GetLength(), m_nSceneEnd);
        SetTransportRange(kInnerRange, from, to);
    }
}

void CAudioPanel::UpdateClipLabels()
{
    if (!m_pTransport)
        return;
    const AudioClip* clip = SelectedClip();
    // A clip that is not valid is treated like no clip, so no stale times remain in the panes.
    if (!clip || !clip->IsValid()) {
        // No track chosen: no points of a track shown.
        m_pTransport->GetOneButtonStrip().SetPaneText(CGfxString(""), 1);
        m_pTransport->GetOneButtonStrip().SetPaneText(CGfxString(""), 2);
        return;
    }
    // Each point in a label of its own: the two in one label were more
    // than it shows.
    m_pTransport->GetOneButtonStrip().SetPaneText(CGfxString(MediaTimeText(clip->GetInPoint())), 1);
    m_pTransport->GetOneButtonStrip().SetPaneText(CGfxString(MediaTimeText(clip->GetOutPoint())), 2);
}

// The list's rows were made again or another row was chosen by the panel
// itself (no selection notice comes then): the transport shows the chosen
// track's range and points, not the last track's.
void CAudioPanel::ShowSelectedTrack()
{
    UpdateTransportRange();
    UpdateClipLabels();
}

// ---------------------------------------------------------------------------
// The player.

void CAudioPanel::RebuildPlayer()
{
    CWaitCursor wait;
    // Borrowed pointers in record order. A clip's place in this vector is its emitter index from
    // here on.
    std::vector<const AudioClip*> clips;
    m_ClipOfRecord.fill(-1);
    const INT selected = GetSelectedRecord();
    INT current = 0;
    for (INT record = 0; record < AudioTrackTable::kMaxRecords; ++record) {
        AudioClip* clip = m_pTable->GetRecord(record).GetClip();
        if (!clip)
            continue;
        // A compressed clip is converted once: the path kept in the clip stops a second conversion
        // at the next rebuild.
        if (clip->IsCompressed() && clip->GetConvertedPath().IsEmpty())
            clip->ConvertToTempWav();
        if (record == selected)
            current = static_cast<INT>(clips.size());
        // Taken before push_back, so the size is the index the clip is about to get. If records 0,
        // 2 and 5 hold clips, they map to 0, 1 and 2 and the rest stay at -1.
        m_ClipOfRecord[static_cast<size_t>(record)] = static_cast<INT>(clips.size());
        clips.push_back(clip);
    }
    if (clips.empty()) {
        ReleasePlayer();
        return;
    }
    if (!m_pPlayer) {
        m_pPlayer = std::make_unique<CWaveOutPlayer>(this);
        if (!m_pPlayer->IsUsable()) {
            // A player without a working device is dropped at once. The panel then acts as one
            // without sound, since its calls test m_pPlayer first.
            m_pPlayer.reset();
            return;
        }
    }
    // An existing player is loaded again rather than replaced. If the load fails it goes too, so
    // that no half-loaded mix can be played.
    if (!m_pPlayer->Load(clips, current)) {
        m_pPlayer.reset();
        m_nPlayerEnd = 0;
        return;
    }
    m_nPlayerEnd = m_pPlayer->GetEnd();
    if (const AudioClip* clip = SelectedClip(); clip && m_pSlider)
        m_pSlider->SetPos(SliderFromVolume(clip->GetVolume()));
}

// Without a player, GetStart and GetStop fall back to the scene's own range, so the transport
// keeps a usable span.
void CAudioPanel::ReleasePlayer()
{
    m_pPlayer.reset();
    m_nPlayerEnd = 0;
    RepaintMeterBackground();
}

LRESULT CAudioPanel::OnWaveOpenClose(WPARAM, LPARAM) { return 0; }

LRESULT CAudioPanel::OnWaveDone(WPARAM device, LPARAM header)
{
    // A buffer message may still be in the queue when the player has gone, and it is then dropped.
    if (m_pPlayer)
        m_pPlayer->OnBufferDone(reinterpret_cast<WAVEHDR*>(header), reinterpret_cast<HWAVEOUT>(device));
    return 0;
}

LRESULT CAudioPanel::OnDeferredRebuild(WPARAM drop, LPARAM)
{
    // The preview gives up the sound (the program goes to the background,
    // or the preview rebuilds its players): the player goes, to be made
    // again by the next resume.
    if (drop == EditingMessage::kAudioPanelGiveUpSound) {
        Stop();
        ReleasePlayer();
        return 0;
    }
    // Posting the message again, instead of waiting here, lets the other queued messages run
    // between two tries.
    if (!DeferredRebuildIsDue()) {
        PostMessage(EditingMessage::kAudioPanelResume, EditingMessage::kAudioPanelPlayAgain, 0);
        return 0;
    }
    RebuildPlayer();
    CanEditPoints();
    UpdateTransportRange();
    if (m_pPreview)
        m_pPreview->AudioPlayerRebuilt();
    return 0;
}

// ---------------------------------------------------------------------------
// The level meter.

void CAudioPanel::RepaintMeterBackground()
{
    // Does nothing when the window is gone, so ReleasePlayer can be called at any time.
    CWnd* meter = GetSafeHwnd() ? GetDlgItem(kMeter) : nullptr;
    if (!meter)
        return;
    HBITMAP bitmap = LoadBitmapA(GetBitmapResourceModule(), MAKEINTRESOURCEA(kMeterBitmap));
    if (!bitmap)
        return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof(info), &info);
    // The control takes the bitmap's size, so the copy below needs no scaling.
    meter->SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HDC dc = ::GetDC(meter->GetSafeHwnd());
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory context before DeleteObject, which fails on a bitmap
    // that is still selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    ::ReleaseDC(meter->GetSafeHwnd(), dc);
    DeleteObject(bitmap);
}

void CAudioPanel::OnPaint()
{
    // The default painting comes first, as it would otherwise cover the meter's background.
    Default();
    RepaintMeterBackground();
}

LRESULT CAudioPanel::OnLevel(WPARAM, LPARAM frame)
{
    if (!frame)
        return 0;
    // lParam is the address of one frame, the left sample and then the right, so that memory must
    // still be valid when the message is handled.
    const auto* samples = reinterpret_cast<const int16_t*>(frame);
    if (!m_Meter.AddSample(samples[0], samples[1]))
        return 0;
    ++m_nMeterDraws;
    CWnd* meter = GetDlgItem(kMeter);
    HDC dc = meter ? ::GetDC(meter->GetSafeHwnd()) : nullptr;
    if (dc) {
        m_Meter.Draw(dc);
        ::ReleaseDC(meter->GetSafeHwnd(), dc);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The preview's player.

void CAudioPanel::OnTimer()
{
    if (!m_pPlayer)
        return;
    INT position = m_pPlayer->GetPosition();
    const INT end = GetStop();
    // One millisecond short counts as the end, as the position may not reach the last one exactly.
    // Setting it to the end after Stop brings the picture to the end point and not to where the
    // player stood.
    if (position >= end - 1) {
        Stop();
        position = end;
    }
    if (m_bFollow && m_pPreview)
        m_pPreview->SeekTo(position);
}

void CAudioPanel::Play()
{
    if (m_pPreview)
        m_pPreview->SyncTransport();
    if (m_pPlayer)
        m_pPlayer->Play(GetStop());
    // Set even without a player, so the state tells what was asked for and not whether sound is
    // heard.
    m_nPlayState = kPlaying;
    RepaintMeterBackground();
}

void CAudioPanel::Pause()
{
    RepaintMeterBackground();
    // Read before m_nPlayState changes below. The picture is moved only if the sound was running,
    // so a second Pause does not seek again.
    const BOOL playing = m_nPlayState == kPlaying;
    if (m_pPlayer)
        m_pPlayer->Pause();
    m_nPlayState = kPaused;
    // The picture followed the sound only on the frame timer's last tick:
    // it is brought to where the sound paused, the time the preview shows.
    if (playing && m_pPlayer && m_bFollow && m_pPreview)
        m_pPreview->SeekTo(GetPosition());
}

void CAudioPanel::Stop()
{
    RepaintMeterBackground();
    if (m_pPlayer)
        m_pPlayer->Stop();
    m_nPlayState = kStopped;
}

// The first argument tells the player where to go: 1 first, 2 last, 3 next, 0 previous and 4 the
// given time. The time matters for 4, so the others pass 0.
void CAudioPanel::SeekFirst() { Seek(1, 0); }
void CAudioPanel::SeekLast() { Seek(2, 0); }
void CAudioPanel::SeekNext() { Seek(3, 0); }
void CAudioPanel::SeekPrevious() { Seek(0, 0); }
void CAudioPanel::SeekTo(INT milliseconds) { Seek(4, milliseconds); }

// Stops the player before moving it and ends in the paused state, whatever the state was before.
// The player writes the place it reached into position, which starts out as the range's start.
INT CAudioPanel::Seek(INT type, INT milliseconds)
{
    const INT start = GetStart();
    const INT end = GetStop();
    INT result = 0;
    if (m_pPlayer) {
        Stop();
        INT position = start;
        result = m_pPlayer->Seek(type, milliseconds, start, end, &position, kStep);
        EnableMarkButton(position < m_nSceneEnd);
        if (m_bFollow && m_pPreview)
            m_pPreview->SeekTo(position);
    }
    m_nPlayState = kPaused;
    RepaintMeterBackground();
    return result;
}

// Besides returning the position, it updates the mark button, so polling it keeps the button right
// as the sound moves.
INT CAudioPanel::GetPosition()
{
    if (!m_pPlayer)
        return 0;
    // The upper limit is at least the start because std::clamp needs its limits in order, even
    // when the stop lies before the start.
    const INT position = std::clamp(m_pPlayer->GetPosition(), GetStart(), std::max(GetStart(), GetStop()));
    EnableMarkButton(position < m_nSceneEnd);
    return position;
}

INT CAudioPanel::GetLength() { return GetStop() - GetStart(); }

// Three cases: a usable player gives its own range, an unusable one gives 0, and without a player
// the scene's range is used. GetStop follows the same pattern.
INT CAudioPanel::GetStart()
{
    if (m_pPlayer)
        return m_pPlayer->IsUsable() ? m_pPlayer->GetStart() : 0;
    return m_nSceneStart;
}

INT CAudioPanel::GetStop()
{
    if (m_pPlayer)
        return m_pPlayer->IsUsable() ? m_pPlayer->GetEnd() : 0;
    return m_nSceneEnd;
}

// The chosen clip's full length, not its trimmed one. Without a clip, the end of the loaded mix is
// given.
INT CAudioPanel::GetDuration()
{
    if (m_pCurrentList && m_pCurrentList->GetCount() > 0)
        if (const AudioClip* clip = m_pCurrentList->GetAt(1))
            return clip->GetFullLength();
    return m_nPlayerEnd;
}

BOOL CAudioPanel::CanEditPoints() { return HasRows() && !IsSelectedFixed() ? TRUE : FALSE; }

void CAudioPanel::Redraw()
{
    if (RDXControl* player = m_pPreview ? m_pPreview->GetRdxControl() : nullptr)
        player->Redraw();
}

// ---------------------------------------------------------------------------
// Handlers.

// The track list with the keyboard focus takes the frame's cut, copy and
// paste, as a storyboard cell or the library does.
void CAudioPanel::OnListFocus() { CSBViewShell::Get().SetEditFocus(CSBViewShell::kEditFocusAudioTracks); }

void CAudioPanel::OnSelectionChange()
{
    SelectRow(SelectedRow());
    RefreshControls(FALSE);
    // An empty record or no selection passes -1 as the emitter.
    if (m_pPlayer)
        m_pPlayer->SelectEmitter(ClipIndexOf(GetSelectedRecord()));
    UpdateTransportRange();
    UpdateClipLabels();
}

void CAudioPanel::OnHScroll(UINT code, UINT, CScrollBar*)
{
    // These codes cover dragging and the end of a movement; other scroll codes change nothing.
    if (code != SB_THUMBPOSITION && code != SB_THUMBTRACK && code != SB_ENDSCROLL)
        return;
    if (!m_pSlider)
        return;
    // The slider's 0 to 128 becomes 0 to 1024 in steps of 8, so position 64 is volume 512. The
    // emitter takes the new volume at once, and the mix is not loaded again while the user drags.
    const INT volume = VolumeFromSlider(m_pSlider->GetPos());
    if (AudioClip* clip = SelectedClip()) {
        clip->SetVolume(std::clamp(volume, 0, SceneAudio::kUnityVolume));
        if (m_pPlayer)
            m_pPlayer->SetVolume(clip->GetVolume(), ClipIndexOf(GetSelectedRecord()));
    }
    SetModified(TRUE);
    WriteBack();
    UpdateRevertButton();
    ShowModeIndicator();
}

// Shared by the fade-in, fade-out and loop boxes: the button's state is written to the clip,
// passed to the player, and then stored in the scene.
void CAudioPanel::SetClipFlag(int control)
{
    AudioClip* clip = SelectedClip();
    if (!clip || !m_pCurrentList)
        return;
    const INT on = IsDlgButtonChecked(control) == BST_CHECKED ? 1 : 0;
    // The clip itself: the list's fade setters count from 0, so position 1
    // of a one-clip list would change nothing.
    if (control == kFadeIn)
        clip->SetFadeIn(on);
    else if (control == kFadeOut)
        clip->SetFadeOut(on);
    else
        clip->SetRepeat(on);
    SetModified(TRUE);
    const INT index = ClipIndexOf(GetSelectedRecord());
    // A track that is sounding is changed in place so that it plays on. In the other case the
    // player is loaded again, which would cut off the sound.
    const BOOL playing = m_pPlayer && m_pPlayer->GetEmitter(index) && m_pPlayer->IsCurrentPlaying();
    if (playing && control == kLoop)
        m_pPlayer->ToggleCurrentLoop();
    else if (playing)
        m_pPlayer->ReloadEnvelope(*clip);
    else
        RefreshControls(TRUE);
    m_List.Invalidate();
    WriteBack();
    UpdateRevertButton();
    // Repeating moves the end of the clip's range to the scene's end, so the transport must be set
    // again. Fades do not change the range.
    if (control == kLoop)
        UpdateTransportRange();
}

void CAudioPanel::OnFadeIn() { SetClipFlag(kFadeIn); }
void CAudioPanel::OnFadeOut() { SetClipFlag(kFadeOut); }
void CAudioPanel::OnLoop() { SetClipFlag(kLoop); }

void CAudioPanel::OnAudible()
{
    AudioClip* clip = SelectedClip();
    if (!clip)
        return;
    clip->SetPanelFlag(IsDlgButtonChecked(kAudible) == BST_CHECKED ? 1 : 0);
    SetModified(TRUE);
    // Mutes or opens one emitter, so the other tracks play on without a rebuild.
    if (m_pPlayer)
        m_pPlayer->SetAudible(clip->GetPanelFlag(), ClipIndexOf(GetSelectedRecord()));
    m_List.Invalidate();
    WriteBack();
    UpdateRevertButton();
}

void CAudioPanel::OnFollow() { m_bFollow = IsDlgButtonChecked(kFollow) == BST_CHECKED ? 1 : 0; }

void CAudioPanel::OnTrim()
{
    AudioClip* clip = SelectedClip();
    if (!clip)
        return;
    // The panel's player is gone while the dialog is open. RefreshControls(TRUE) below makes it
    // again after OK and Cancel alike.
    ReleasePlayer();
    EnableDlgItem(kTrim, FALSE);
    CAudioTrimDlg dialog(this, clip);
    // The time left in the scene after the clip's start: a scene from 1000 to 9000 with an offset
    // of 2000 leaves 6000.
    dialog.m_nRoom = m_nSceneEnd - m_nSceneStart - clip->GetStartOffset();
    if (dialog.DoModal() == IDOK && dialog.GetClipCopy()) {
        const AudioClip& trimmed = *dialog.GetClipCopy();
        // A moved in point drops the fade-in, and a moved out point drops the fade-out. Each
        // comparison must come before its setter, or the two values would always be equal.
        if (trimmed.GetInPoint() != clip->GetInPoint())
            clip->SetFadeIn(0);
        clip->SetInPoint(trimmed.GetInPoint());
        if (trimmed.GetOutPoint() != clip->GetOutPoint())
            clip->SetFadeOut(0);
        clip->SetOutPoint(trimmed.GetOutPoint());
        WriteBack();
        UpdateRevertButton();
    }
    // Comes before RefreshControls, which then decides by the selected row whether the button
    // really stays enabled.
    EnableDlgItem(kTrim, TRUE);
    RefreshControls(TRUE);
    UpdateTransportRange();
    RedrawPreview();
    UpdateClipLabels();
}

LRESULT CAudioPanel::OnTransportButton(WPARAM id, LPARAM)
{
    if (id != static_cast<WPARAM>(kSetStart))
        return 0;
    RDXControl* video = m_pPreview ? m_pPreview->GetRdxControl() : nullptr;
    // Without a video player the mark falls on the scene's start, which gives an offset of 0.
    const INT position = video ? video->GetPosition() : m_nSceneStart;
    const INT record = GetSelectedRecord();
    AudioClip* clip = SelectedClip();
    // The scene's own sound and the overlay's cannot be moved, so for them the button just redraws
    // the preview.
    if (clip && !m_pTable->IsOwnOrOverlay(record)) {
        // The clip keeps an offset from the scene's start while the emitter is given the position
        // itself: 3500 in a scene that starts at 1000 is stored as 2500.
        clip->SetStartOffset(position - m_nSceneStart);
        if (m_pPlayer && m_pPlayer->SetEmitterStart(position, ClipIndexOf(record)))
            Stop();
        WriteBack();
        UpdateRevertButton();
        SetModified(TRUE);
        RefreshControls(TRUE);
        // The rebuild above stopped the sound, so the transport is brought back to the place just
        // marked.
        Seek(4, position);
        UpdateTransportRange();
    }
    RedrawPreview();
    return 1;
}

// ---------------------------------------------------------------------------
// Tracks.

BOOL CAudioPanel::AddAudioFile(LPCSTR path)
{
    // A file the view hands over (opened or dropped in the audio mode) is
    // heard at once, as one the panel's own browse or drop adds.
    if (!AddFile(path))
        return FALSE;
    SetModified(TRUE);
    RefreshControls(TRUE);
    ShowSelectedTrack();
    return TRUE;
}

// Updates the table, the list and the scene, but not the player. The caller must follow with
// RefreshControls(TRUE) before the new track can be heard.
BOOL CAudioPanel::AddFile(LPCSTR path)
{
    INT row = 0;
    if (!path || !m_pTable->AddFile(&row, CString(path)))
        return FALSE;
    FillList();
    // The table reports the row the new clip landed in. The list must have been filled before that
    // row can be chosen.
    SelectRow(row);
    SetFocus();
    WriteBack();
    UpdateRevertButton();
    return TRUE;
}

// Same steps as AddFile and the same duty for the caller, with a clip in place of a path.
BOOL CAudioPanel::AddClip(const AudioClip* clip)
{
    INT row = 0;
    if (!clip || !m_pTable->AddClip(&row, clip, 0))
        return FALSE;
    FillList();
    SelectRow(row);
    SetFocus();
    WriteBack();
    UpdateRevertButton();
    return TRUE;
}

void CAudioPanel::BrowseAudioFile()
{
    CString extension, filter;
    {
        // The language module is needed for the two strings alone, so the switch ends with this
        // block, before the dialog opens.
        CResourceSwitch language(kResourceLanguage);
        extension.LoadString(kExtensionString);
        filter.LoadString(kFilterString);
    }
    KLFileDialog dialog(TRUE, extension, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR, filter,
                        this);
    if (dialog.DoModal() == IDOK) {
        AddFile(dialog.GetPathName());
        RefreshControls(TRUE);
        SetModified(TRUE);
        ShowSelectedTrack();
    }
    SetFocus();
}

void CAudioPanel::CutTrack()
{
    const INT record = GetSelectedRecord();
    if (record < 0 || !HasRows())
        return;
    INT before = 0, after = 0;
    if (m_List.GetSafeHwnd())
        ::LockWindowUpdate(m_List.GetSafeHwnd());
    // The table refuses the scene's own sound, the overlay's and carried
    // clips.
    const INT removed = m_pTable->Remove(record, &before, &after);
    if (removed)
        m_pTable->FillList(m_List);
    if (m_List.GetSafeHwnd())
        ::LockWindowUpdate(nullptr);
    if (!removed) {
        // After a refusal the selection goes back to the first row. The scene and the modified
        // mark stay as they were.
        SelectRow(0);
        RefreshControls(TRUE);
        ShowSelectedTrack();
        return;
    }
    WriteBack();
    // The old row number means another track now, or none, so the choice starts again from the
    // top.
    SelectRow(0);
    m_pCurrentList = &m_pTable->GetRecord(0).m_List;
    SetModified(TRUE);
    RefreshControls(TRUE);
    UpdateRevertButton();
    ShowSelectedTrack();
}

void CAudioPanel::CopyTrack()
{
    if (const AudioClip* clip = SelectedClip())
        m_pTable->SetClipBuffer(clip);
}

void CAudioPanel::PasteTrack()
{
    const AudioClip* buffered = m_pTable->GetBufferedClip();
    // Checked here too, because IsCommandEnabled asks only whether a clip is buffered, not whether
    // it is valid.
    if (!buffered || !buffered->IsValid())
        return;
    AddClip(buffered);
    SetModified(TRUE);
    RefreshControls(TRUE);
    ShowSelectedTrack();
}

void CAudioPanel::SendToLibrary()
{
    const AudioClip* clip = SelectedClip();
    CSBView* view = GetView();
    if (clip && view && !clip->GetSourcePath().IsEmpty())
        view->CallLibrary(clip->GetSourcePath(), 0, 0);
}

void CAudioPanel::ShowProperties()
{
    const INT record = GetSelectedRecord();
    if (record < 0)
        return;
    const AudioTrackRecord& chosen = m_pTable->GetRecord(record);
    CSBDocHost& host = CSBDocHost::Get();
    // Own and overlay sound are shown as properties of their scenes, other tracks as properties of
    // the clip. One of the two arguments is therefore null in each call.
    if (chosen.m_bOwn)
        host.RunAudioProperties(this, m_pScene, nullptr);
    else if (chosen.m_bOverlay)
        host.RunAudioProperties(this, m_pOverlay, nullptr);
    else if (AudioClip* clip = SelectedClip())
        host.RunAudioProperties(this, nullptr, clip);
}

void CAudioPanel::ShowTrackMenu(CPoint screen)
{
    // Every item of the menu is kept (0xFFFF): its commands come back
    // through the frame, whose update rules enable them.
    CPopupMenuService::Get().DoPopupMenuById(kTrackMenu, POINT{screen.x, screen.y}, 0xFFFF);
}

void CAudioPanel::RunCommand(UINT id)
{
    // Asks the same rules that enable the menu items, so a command that arrives in another way is
    // refused under the same conditions.
    if (!IsCommandEnabled(id))
        return;
    switch (id) {
    case kCut:
    case kCutAlso:
        CutTrack();
        break;
    case kCopy:
        CopyTrack();
        break;
    case kPaste:
        PasteTrack();
        break;
    case kBrowse:
    case kBrowseAlso:
        BrowseAudioFile();
        break;
    case kSendToLibrary:
        SendToLibrary();
        break;
    case kProperties:
        ShowProperties();
        break;
    default:
        break;
    }
}

BOOL CAudioPanel::IsCommandEnabled(UINT id)
{
    const INT rows = GetRowCount();
    switch (id) {
    case kCut:
    case kCutAlso:
    case kCopy:
        // The fixed rows belong to the scene or its overlay and carried clips are held too, so
        // none of them can be cut or copied.
        return rows > 0 && !IsSelectedFixed() && !IsSelectedCarried();
    case kPaste: {
        const AudioClip* buffered = m_pTable->GetBufferedClip();
        return buffered != nullptr;
    }
    case kBrowse:
    case kBrowseAlso:
        // A file chosen with no free track record would be refused.
        return rows < AudioTrackTable::kMaxRecords && m_pTable->HasFreeTrack();
    case kSendToLibrary:
        // The first row is left out, and so is a list with a single row.
        return rows > 1 && SelectedRow() != 0;
    case kProperties:
        return rows >= 1;
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------------------
// Remove, Revert and drops.

void CAudioPanel::OnRemove()
{
    ClearCheckBoxes();
    Stop();
    // Released before the tracks are cleared, because the player was loaded with pointers to the
    // table's clips.
    ReleasePlayer();
    if (!m_pScene)
        return;
    m_pScene->GetAudio()->Reset();
    // The scene's audio is reset above and the table cleared here. The list is filled again only
    // when the table reports a change.
    if (m_pTable->ClearTracks())
        FillList();
    SelectRow(0);
    RefreshControls(TRUE);
    ShowSelectedTrack();
    // What Remove took out differs from the audio as attached: Revert gives
    // it back.
    UpdateRevertButton();
}

void CAudioPanel::OnRevert()
{
    // Without the copy taken at attaching there is nothing to go back to. StoreInScene drops that
    // copy, so Revert does nothing after it.
    if (!m_pUndo)
        return;
    ClearCheckBoxes();
    // The edits went into the attached scene (the preview's working copy):
    // that is the audio block restored and attached again.
    Scene* scene = m_pScene;
    if (!scene)
        return;
    *scene->GetAudio() = *m_pUndo;
    // The same scene is attached again, so the table object is kept; its edited tracks are cleared
    // before Load reads the restored ones.
    m_pTable->ClearTracks();
    AttachPreviewScene(scene, m_pTable->GetSlot());
}

// Asks for a free record as well as the right kind, so a full table refuses the file before it is
// dropped.
int CAudioPanel::CanAcceptDrop(int kind, LPARAM)
{
    return kind == DragKind::kAudioFile && m_pTable->HasFreeTrack() ? 1 : 0;
}

int CAudioPanel::AcceptDrop(int kind, LPARAM data)
{
    if (!m_pTable->HasFreeTrack()) {
        // A refused drop still has to be taken over: the path was allocated for the receiver, and
        // resetting the pointer frees it.
        if (kind == DragKind::kAudioFile)
            TakeDropped<DragKind::kAudioFile>(data).reset();
        return 0;
    }
    INT result = 0;
    if (kind == DragKind::kAudioFile && data) {
        // Owns the path from here on, so it is freed on the early return as well.
        std::unique_ptr<CString> path = TakeDropped<DragKind::kAudioFile>(data);
        result = AddFile(*path);
        if (!result)
            return 0;
        SetModified(TRUE);
        RefreshControls(TRUE);
    }
    CanEditPoints();
    ShowSelectedTrack();
    return result;
}
