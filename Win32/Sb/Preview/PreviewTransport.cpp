/*
 * Turns the transport's commands into calls on the active player and keeps the slider, the time
 * labels and the Play button in step with it. Commands arrive in OnPlayerCommand and
 * OnPointCommand, and the frame timer reports progress while a clip runs. Most paths end in
 * ShowPosition, which stores the time in m_dPosition; TellCuttingRoom and RefreshLabels read it
 * from there, so it has to be current before they run. Without an active player, play and
 * transport commands first try to load the strip's selection. StartPlayback begins a load through
 * a window message, and OnStripSelectionNotice gives up or replaces the previewed scene when the
 * selection moves.
 */
#include "Win32/Sb/Preview/PreviewArea.h"

// The preview area's transport: the player commands, the in and out points,
// play and pause, the frame timer with the position labels, seeking, the
// strip's selection notice and the player's graph events.

#include <algorithm>
#include <cmath>

#include "Platform/Win/Shell/Shell.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Sb/Preview/PreviewHost.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Utils/MessageBoxes.h"
#include "Win32/Sb/Preview/PreviewAreaShared.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

// Strings of the language module.
constexpr UINT kShellOpenFailed = 60412;

constexpr UINT kModePanelCommand = 1624;

// The compression FOURCCs of DV video, in the subtype's first field.
constexpr DWORD kDvsdLower = 'd' | 'v' << 8 | 's' << 16 | 'd' << 24;
// The first letter sits in the lowest byte, as in any FOURCC. Both spellings are listed because
// the comparison is by number and so case matters.
constexpr DWORD kDvsdUpper = 'D' | 'V' << 8 | 'S' << 16 | 'D' << 24;

} // namespace

using preview_area::kStartingTitle;
using preview_area::LanguageString;
using preview_area::PanelWindow;

// A running timer is killed first so that the new player's frame interval takes effect. The
// interval is raised to at least 1, which covers a player that reports 0. Without a player or a
// window no timer is started and the flag stays FALSE.
void CPreviewArea::StartTimer()
{
    if (m_bTimerRunning)
        KillTimer(kFrameTimer);
    m_bTimerRunning = FALSE;
    if (m_pActivePlayer && GetSafeHwnd()) {
        SetTimer(kFrameTimer, static_cast<UINT>(std::max(1, m_pActivePlayer->GetFrameInterval())), nullptr);
        m_bTimerRunning = TRUE;
    }
}

void CPreviewArea::StopTimer()
{
    if (m_bTimerRunning && GetSafeHwnd())
        KillTimer(kFrameTimer);
    m_bTimerRunning = FALSE;
}

void CPreviewArea::SetPlaying(BOOL playing)
{
    if (m_pControlPanel)
        m_pControlPanel->SetPlayState(playing != FALSE);
}

// Sends the stored m_dPosition cut to whole milliseconds, so callers show the new position first;
// otherwise the panel would receive the old one.
void CPreviewArea::TellCuttingRoom()
{
    Host().NotifyCuttingRoomPanel(PanelMessage::kPlayer, PanelMessage::kPositionReport, static_cast<LPARAM>(static_cast<INT>(m_dPosition)));
}

BOOL CPreviewArea::IsDvScene() const
{
    if (!m_pScene)
        return FALSE;
    GUID subtype{};
    if (!m_pScene->GetVideoFormatInfo(&subtype))
        return FALSE;
    return subtype.Data1 == kDvsdLower || subtype.Data1 == kDvsdUpper;
}

// Play, loop, seek and panel commands are answered at once. What remains must lie between kPause
// and kToEnd, and goes to RunPlayerCommand when a player is there or can be loaded from the strip.
LRESULT CPreviewArea::OnPlayerCommand(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case PanelMessage::kPlayPause:
        PlayPause();
        return 0;
    case PanelMessage::kLoopChanged:
        // The loop choice is kept in m_bLoop as well, so SyncTransport can give it to a player
        // that becomes active later.
        if (QKLPlayCtrlPanel* play = GetPlayPanel())
            m_bLoop = play->GetLoop();
        if (m_pActivePlayer)
            m_pActivePlayer->SetLoop(m_bLoop);
        return 0;
    case PanelMessage::kShuttleTracking:
    case PanelMessage::kShuttleReleased:
    case PanelMessage::kSeek:
        SeekCommand(wParam, static_cast<INT>(lParam));
        return 0;
    case kModePanelCommand:
        if (KLToolDialog* panel = OpenModePanel(); panel && panel->GetSafeHwnd())
            panel->SendMessage(WM_COMMAND, kModePanelCommand, 0);
        return 1;
    default:
        break;
    }
    if (wParam < PanelMessage::kPause || wParam > PanelMessage::kToEnd)
        return 0;
    if (!m_pActivePlayer) {
        PlayStripSelection();
        if (m_pActivePlayer) {
            // A player loaded just now has no earlier position to step or pause from, so every
            // command but kToEnd puts it at its start. A press on next frame, for example, shows
            // the first picture.
            RunPlayerCommand(wParam == PanelMessage::kToEnd ? PanelMessage::kToEnd : PanelMessage::kToStart);
        } else {
            if (wParam != PanelMessage::kPause)
                ShowPosition(0, TRUE);
            SetPlaying(FALSE);
            if (!m_pScene)
                EnableBothPanels(0, 0);
        }
        return 0;
    }
    RunPlayerCommand(wParam);
    return 0;
}

// Needs an active player; OnPlayerCommand checks this. The cases that move the player stop the
// timer themselves or through kToStart, so that no tick goes on updating the position of a player
// at rest.
void CPreviewArea::RunPlayerCommand(WPARAM command)
{
    CPlayControl* player = m_pActivePlayer;
    switch (command) {
    case PanelMessage::kPause:
        StopTimer();
        SetPlaying(FALSE);
        player->Pause();
        ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        break;
    case PanelMessage::kStop:
        player->Pause();
        player->Stop();
        // A player without its own position text skips this display, so the report below still
        // carries the previous time; the kToStart step then reports the start.
        if (player->HasPositionText())
            ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        SetPlaying(FALSE);
        // Stop ends as a rewind, so the clip is left on its first picture and not where it
        // stopped.
        RunPlayerCommand(PanelMessage::kToStart);
        break;
    case PanelMessage::kToStart:
        StopTimer();
        player->Pause();
        player->SeekFirst();
        ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        // For DV the move to the first picture is followed by a seek to the start time.
        // SeekCommand then shows and reports the position again, as the player gives it after that
        // seek.
        if (IsDvScene())
            SeekCommand(PanelMessage::kShuttleReleased, m_pActivePlayer->GetStart());
        SetPlaying(FALSE);
        break;
    case PanelMessage::kPreviousFrame:
    case PanelMessage::kNextFrame:
        StopTimer();
        if (command == PanelMessage::kPreviousFrame)
            player->SeekPrevious();
        else
            player->SeekNext();
        ShowPosition(player->GetPosition(), TRUE);
        SetPlaying(FALSE);
        TellCuttingRoom();
        break;
    case PanelMessage::kToEnd:
        StopTimer();
        player->SeekLast();
        ShowPosition(player->GetPosition(), TRUE);
        TellCuttingRoom();
        SetPlaying(FALSE);
        if (IsDvScene())
            SeekCommand(PanelMessage::kShuttleReleased, m_pActivePlayer->GetStop());
        break;
    default:
        break;
    }
}

// The requested time is stored first and then replaced by the player's own position, since a
// player may land elsewhere than asked.
void CPreviewArea::SeekCommand(WPARAM code, INT milliseconds)
{
    StopTimer();
    if (!m_pActivePlayer)
        return;
    m_dPosition = milliseconds;
    m_pActivePlayer->SeekTo(milliseconds);
    SetPlaying(FALSE);
    m_dPosition = m_pActivePlayer->GetPosition();
    // The slider is moved for kSeek alone. Tracking and release messages come from the slider,
    // which already stands where the user put it. The cutting room hears of a release but not of
    // each step of a drag.
    ShowPosition(m_dPosition, code == PanelMessage::kSeek);
    if (code == PanelMessage::kShuttleReleased)
        TellCuttingRoom();
}

// The active player is asked first, and if it takes the message the scene's points stay as they
// are. Otherwise SetPoints handles it, and the labels are refreshed when it reports a change.
LRESULT CPreviewArea::OnPointCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_pActivePlayer && m_pActivePlayer->HandlePanelMessage(wParam, lParam))
        return 0;
    if (wParam <= PanelMessage::kClearBoth && SetPoints(static_cast<INT>(wParam)))
        RefreshLabels();
    return 0;
}

// Moves or clears the in and out points in the player and, outside audio mode, in the scene too.
// Returns TRUE when the scene's points were written or an audio mark was cleared. Playback stops
// even when the player does not allow editing, because that is tested afterwards.
BOOL CPreviewArea::SetPoints(INT command)
{
    StopTimer();
    SetPlaying(FALSE);
    CPlayControl* player = m_pActivePlayer;
    if (!player || !player->CanEditPoints())
        return FALSE;
    if (player->GetPlayState() == CPlayControl::kPlaying)
        player->Pause();
    INT p = player->GetPosition();
    const BOOL audio = Mode() == EditingMode::Audio;
    BOOL changed = FALSE;
    const WPARAM point = static_cast<WPARAM>(command);
    if (point == PanelMessage::kMarkIn || point == PanelMessage::kClearIn) {
        // In audio mode a clear goes to the player's own marks and returns before the scene, the
        // slider or the position is touched.
        if (point == PanelMessage::kClearIn && audio) {
            player->MarkIn(p);
            return TRUE;
        }
        if (point == PanelMessage::kClearIn && player->GetStart() != 0)
            p = 0;
        // Keeps the in point before the out point: with points at 1000 and 5000, a mark at 6000
        // falls back to 1000 and changes nothing. The out point is held after the in point in the
        // same way below.
        if (p >= player->GetStop())
            p = player->GetStart();
        player->SetStart(p);
        if (!audio && m_pScene) {
            m_pScene->SetInPoint(CMediaTime::FromMilliseconds(p));
            changed = TRUE;
        }
    } else if (point == PanelMessage::kMarkOut || point == PanelMessage::kClearOut) {
        if (point == PanelMessage::kClearOut && audio) {
            player->MarkOut(p);
            return TRUE;
        }
        if (point == PanelMessage::kClearOut && player->GetStop() <= player->GetDuration() - 1)
            p = player->GetDuration();
        if (p <= player->GetStart())
            p = player->GetStop();
        player->SetStop(p);
        if (!audio && m_pScene) {
            m_pScene->SetOutPoint(CMediaTime::FromMilliseconds(p));
            changed = TRUE;
        }
    } else if (point == PanelMessage::kClearBoth) {
        if (audio) {
            player->MarkIn(0);
            player->MarkOut(0);
            return TRUE;
        }
        player->SetStart(0);
        if (m_pScene)
            m_pScene->SetInPoint(CMediaTime::FromMilliseconds(0));
        p = player->GetDuration();
        player->SetStop(p);
        player->SeekLast();
        if (m_pScene)
            m_pScene->SetOutPoint(CMediaTime::FromMilliseconds(p));
        changed = m_pScene != nullptr;
        // The points now span the whole clip, and p is set to 0 so that the final seek shows its
        // beginning. For a clip of 8000 ms the range becomes 0 to 8000 and the position 0.
        p = 0;
    }
    // The slider gets the new range before the seek, so the position shown next is measured
    // against the new points.
    SyncTransport();
    SeekCommand(PanelMessage::kShuttleReleased, p);
    if (Mode() == EditingMode::CuttingRoom)
        if (KLToolDialog* panel = Host().GetModePanel(EditingMode::CuttingRoom))
            panel->SendMessage(PanelMessage::kPoint, static_cast<WPARAM>(command), 0);
    return changed;
}

// Toggles between play and pause. A RealMedia file with no mode open is handed to the shell
// instead, and without a player the strip's selection is loaded first.
void CPreviewArea::PlayPause()
{
    const EditingMode mode = Mode();
    const BOOL material = m_pScene && m_pScene->GetMaterial() != nullptr;
    if (material && mode == EditingMode::None && PassThroughKind() == kPassThroughRealMedia) {
        const HINSTANCE result = ShellExecuteA(GetSafeHwnd(), "open", m_pScene->GetMediaPath(), nullptr, nullptr,
                                               SW_SHOWNORMAL);
        // ShellExecute reports success by a value above 32; lower ones are error codes, not
        // handles.
        if (reinterpret_cast<INT_PTR>(result) <= 32)
            ShowResourceMessage(kShellOpenFailed);
        return;
    }
    // Real-time pacing is for a scene with material and no mode open; in every other case the
    // editor's rate applies. This is set before Play so that it holds from the first frame.
    if (m_pRdxControl) {
        if (!material || mode != EditingMode::None)
            SetEditorPlaybackRate(IsEditorRate());
        else
            m_pRdxControl->SetRealTimePacing(TRUE);
    }
    if (!m_pActivePlayer) {
        if (PlayStripSelection() && m_pActivePlayer) {
            // The second call finds m_pActivePlayer set and goes past this block, so the recursion
            // is one level deep.
            PlayPause();
            return;
        }
        SetPlaying(FALSE);
        if (!m_pActivePlayer && !m_pScene)
            EnableBothPanels(0, 0);
        return;
    }
    CPlayControl* player = m_pActivePlayer;
    if (!m_bFullScreen)
        player->SetFullScreenMode(FALSE);
    if (player->GetPlayState() == CPlayControl::kPlaying) {
        StopTimer();
        player->Pause();
        // The time where it paused, the time of the picture it holds.
        ShowPosition(player->GetPosition(), TRUE);
    } else {
        // A player that stopped at its end plays again from its start: run
        // from the end it would end at once and show nothing. A clip's end
        // is its last picture, which begins up to a frame before its stop.
        const INT frame = std::max(1, player->GetFrameInterval());
        // With a 40 ms frame and a stop at 5000, a position of 4970 gives 5010 and rewinds, while
        // 4900 gives 4940 and plays on. A player of length 0 is not rewound.
        if (player->GetLength() > 0 && player->GetPosition() + frame > player->GetStop())
            player->SeekFirst();
        player->Play();
        if (player->HasPositionText())
            ShowPosition(player->GetPosition(), TRUE);
        if (player->NeedsFrameTimer())
            StartTimer();
    }
    // The button follows the state the player reports, so a Play that did not take effect leaves
    // it showing Play.
    SetPlaying(player->GetPlayState() == CPlayControl::kPlaying);
}

// While the player runs, a tick lets it do its own work first and then shows the position that
// results. Once it has stopped by itself, one last tick shows the final time, ends the timer and
// resets the button.
void CPreviewArea::OnTimer(UINT_PTR id)
{
    if (id != kFrameTimer) {
        CWnd::OnTimer(id);
        return;
    }
    CPlayControl* player = m_pActivePlayer;
    if (!player) {
        StopTimer();
        SetPlaying(FALSE);
        return;
    }
    if (player->GetPlayState() == CPlayControl::kPlaying) {
        player->OnTimer();
        ShowPosition(player->GetPosition(), TRUE);
        return;
    }
    ShowPosition(player->GetPosition(), TRUE);
    StopTimer();
    SetPlaying(FALSE);
    if (m_bFullScreen && player->GetFullScreenMode())
        m_bFullScreen = FALSE;
}

void CPreviewArea::SetLabelText(INT label, const CString& text)
{
    if (m_pControlPanel)
        m_pControlPanel->SetPaneText(CGfxString(text), label);
}

// Label 0 shows the time since the in point, except in the cutting room, where it counts from the
// clip's beginning. With the in point at 1000, a position of 3500 reads as 2.5 seconds, or 3.5 in
// the cutting room. A position before the in point reads as zero.
void CPreviewArea::ShowPosition(double milliseconds, BOOL moveSlider)
{
    m_dPosition = milliseconds;
    if (moveSlider && m_pControlPanel)
        m_pControlPanel->SetShuttlePosition(milliseconds);
    CPlayControl* player = m_pActivePlayer;
    if (player && player->HasPositionText()) {
        CString text;
        SetLabelText(0, player->GetPositionText(text));
        return;
    }
    const double start = player && Mode() != EditingMode::CuttingRoom ? player->GetStart() : 0;
    SetLabelText(0, FormatTime(std::max(0.0, milliseconds - start)));
}

void CPreviewArea::RefreshLabels()
{
    if (!PanelWindow(m_pControlPanel.get()))
        return;
    CPlayControl* player = m_pActivePlayer;
    if (player && player->HasPositionText()) {
        for (INT label = 0; label < 4; ++label)
            SetLabelText(label, " ");
        return;
    }
    const double start = player ? player->GetStart() : 0;
    const double stop = player ? player->GetStop() : 0;
    const double origin = Mode() == EditingMode::CuttingRoom ? 0 : start;
    // The labels are position, in point, out point and length. With points 1000 and 5000 and a
    // stored position of 6000, the position is held at 5000 and the labels stand for 4, 1, 5 and 4
    // seconds. Without a player all four are zero.
    const double values[] = {std::min(std::max(start, m_dPosition), stop) - origin, start, stop, stop - start};
    for (INT label = 0; label < 4; ++label)
        SetLabelText(label, FormatTime(values[label]));
}

// Rounds down to whole milliseconds, so a label does not run ahead of the player, and treats
// negative times as zero.
CString CPreviewArea::FormatTime(double milliseconds)
{
    CString text;
    CMediaTime::FromMilliseconds(std::floor(std::max(0.0, milliseconds))).Format(text, FALSE);
    text.TrimRight();
    LocalizeDecimalPointStr(text);
    return text;
}

// Brings the panel in line with the active player, for instance after its points changed. Without
// a player the range and the position become 0. The range is set before the position, which
// belongs inside it.
void CPreviewArea::SyncTransport()
{
    INT start = 0, stop = 0, position = 0;
    if (CPlayControl* player = m_pActivePlayer) {
        player->SetLoop(m_bLoop);
        start = player->GetStart();
        stop = player->GetStop();
        position = player->GetPosition();
    }
    if (m_pControlPanel)
        m_pControlPanel->SetShuttleRange(start, stop);
    ShowPosition(position, TRUE);
    Refresh(FALSE);
}

// The labels are refreshed in any case; the flag decides only whether the video panel is also
// repainted, which then happens before the call returns.
void CPreviewArea::Refresh(BOOL redrawVideo)
{
    if (redrawVideo && m_pVideoPlayer->GetSafeHwnd()) {
        m_pVideoPlayer->InvalidateRect(nullptr, TRUE);
        m_pVideoPlayer->UpdateWindow();
    }
    RefreshLabels();
}

void CPreviewArea::RedrawVideo()
{
    if (m_pVideoPlayer->GetSafeHwnd()) {
        CRect area = m_pVideoPlayer->GetVideoAreaRect();
        m_pVideoPlayer->InvalidateRect(&area, FALSE);
    }
    RedrawActivePlayer();
}

void CPreviewArea::RedrawActivePlayer()
{
    if (m_pActivePlayer)
        m_pActivePlayer->Redraw();
}

// Moves whichever player shows the picture, the renderer first if its surface is shown. Unlike
// SeekCommand it calls nothing that updates the slider, the labels or m_dPosition, so that is left
// to the caller.
void CPreviewArea::SeekTo(INT milliseconds)
{
    if (m_pRdxControl && m_pRdxControl->IsSurfaceShown()) {
        m_pRdxControl->SeekTo(milliseconds);
        m_pRdxControl->Redraw();
    } else if (m_pAMPlayer) {
        m_pAMPlayer->SeekTo(milliseconds);
    }
}

void CPreviewArea::PositionOnScene(TransitionEffect* effect)
{
    if (m_pRdxControl && m_pRdxControl->IsSurfaceShown())
        m_pRdxControl->UpdateTransition(effect);
    if (!effect || !m_pRdxControl)
        return;
    const INT position = m_pRdxControl->GetPosition();
    // The slider spans the overlap of the two scenes: 1.5 seconds become a range of 0 to 1500.
    if (m_pControlPanel)
        m_pControlPanel->SetShuttleRange(0, std::floor(effect->GetOverlapDuration() * 1000.0));
    ShowPosition(position, TRUE);
    RefreshLabels();
}

void CPreviewArea::StartPlayback(BOOL send)
{
    // A second start while one is pending is ignored, so the load message is not issued twice.
    // This method sets the flag but does not clear it.
    if (m_bStartPending)
        return;
    WaitCursor(TRUE);
    m_bStartPending = TRUE;
    const CString starting = LanguageString(kStartingTitle);
    SetTitle(starting);
    Host().SetToolbarStatus(starting);
    // Remembers the slot under edit, which OnStripSelectionNotice compares with the new selection.
    if (Mode() == EditingMode::Transitions && Host().GetModePanel(EditingMode::Transitions))
        m_nEditedSlot = Host().GetEditedTransitionSlot();
    // Sending loads the players before this returns; posting returns first and leaves the load to
    // the message loop.
    if (send)
        SendMessage(kLoadPlayers, 0, 0);
    else
        PostMessage(kLoadPlayers, 0, 0);
}

// The strip's selection moved: a previewed scene the new selection leaves
// behind is given back (through the keep-scene question), and the
// buttons follow the selection.
LRESULT CPreviewArea::OnStripSelectionNotice(WPARAM wParam, LPARAM)
{
    // The host may set cancelled, and then the scene stays previewed and full screen is left as it
    // was. Other notices just update the buttons.
    if (wParam == EditingMessage::kNoticeFromStrip) {
        INT first = 0, last = 0;
        BOOL cancelled = FALSE;
        const BOOL selection = Host().GetStripSelection(&first, &last);
        if (!selection || Host().IsSelectionEmpty()) {
            if (m_pScene)
                Host().QueryKeepPreviewedScene(this, &cancelled, 1);
        } else if (first != last) {
            Host().QueryKeepPreviewedScene(this, &cancelled, 1);
            if (!cancelled)
                m_bFullScreen = FALSE;
        } else if (Storyboard::IsTransitionIndex(first)) {
            // The slot the transitions mode edited counts only while that
            // mode is open: afterwards its transition cell clears the
            // preview as every other transition cell does, instead of
            // leaving the scene shown before it.
            const INT edited = Mode() == EditingMode::Transitions ? m_nEditedSlot : -1;
            if (first != edited) {
                Host().QueryKeepPreviewedScene(this, &cancelled, 1);
                if (!cancelled)
                    m_bFullScreen = FALSE;
            }
        } else if (!m_pScene || !m_pDoc || m_pSourceItem != m_pDoc->GetItem(first)) {
            Host().QueryKeepPreviewedScene(this, &cancelled, 1);
            if (!cancelled)
                PreviewSelectedScene(first);
            // PreviewSelectedScene has dealt with the buttons or set a new scene by now, so the
            // common update below is skipped.
            return 0;
        }
    }
    UpdateButtons();
    return 0;
}

// A scene picked on the strip shows at once, on its first picture with its
// length, as its double-click shows it; Play then plays it from there.
// The previewed scene has gone back by then, and with it any mode.
void CPreviewArea::PreviewSelectedScene(INT slot)
{
    StoryboardItem* item = m_pDoc ? m_pDoc->GetItem(slot) : nullptr;
    // A scene that is still previewed, an empty cell or an open mode leaves the preview as it is,
    // and only the buttons follow the selection.
    if (!m_pScene && item && item->GetKind() == StoryboardItem::kKindScene && Mode() == EditingMode::None)
        SetPreviewScene(item, 1);
    else
        UpdateButtons();
}

LRESULT CPreviewArea::OnGraphNotify(WPARAM, LPARAM lParam)
{
    // A notice can still be in the queue after its player has gone.
    if (!m_pAMPlayer)
        return 0;
    if (lParam == kLoopNotice) {
        // The clip's player went back to its start and plays on by itself;
        // a player the loop left paused is started again.
        if (m_pAMPlayer->GetPlayState() != CPlayControl::kPlaying)
            PlayPause();
    } else
        m_pAMPlayer->ProcessEvents();
    return 0;
}
