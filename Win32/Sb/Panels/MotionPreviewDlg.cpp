/*
 * Plays a private copy of the overlay scene and writes the frame picked by the user into the
 * effect as its overlay offset. SetOverlay and SetEffect have to come before the dialog is
 * initialised, because the copy, the player and the first labels are made there. Shuttle drags,
 * transport commands and timer ticks all end in ShowPosition, which stores the position that a
 * later mark-in reads. Player positions include the player's start, m_nStart, while the shuttle
 * and the offset count from zero, so each crossing adds or subtracts it.
 */
#include "Win32/Sb/Panels/MotionPreviewDlg.h"

#include <algorithm>

#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/TrimmerPanel.h"
#include "Win32/Utils/MediaTime.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

constexpr int kFirstFrame = 53423;
constexpr int kLastFrame = 53424;
constexpr int kPreviousFrame = 53425;
constexpr int kNextFrame = 53426;
constexpr int kGoToEnd = 53431;
constexpr int kHoldMarker = 1;
constexpr int kSpanMarker = 2;

// A time as the trimmer's labels have room for it: without its unit.
CString TimeText(double milliseconds)
{
    return CString(CMediaTime::FromMilliseconds(milliseconds).Format(FALSE).c_str());
}

} // namespace

// OnTransport receives every command id from 53423 to 53431, and its default case ignores those it
// has no action for.
BEGIN_MESSAGE_MAP(CMotionPreviewDlg, KLDialog)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(PanelMessage::kPoint, OnMarkMessage)
    ON_MESSAGE(PanelMessage::kPlayer, OnShuttle)
    ON_COMMAND_RANGE(kFirstFrame, kGoToEnd, OnTransport)
END_MESSAGE_MAP()

CMotionPreviewDlg::CMotionPreviewDlg(CWnd* panel) : KLDialog(kTemplate, panel) {}

// The player draws into control 3, which paints itself after the dialog:
// the control is painted first, then the player's picture over it.
void CMotionPreviewDlg::OnPaint()
{
    // Default validates the update region; without it Windows would keep sending WM_PAINT.
    Default();
    if (CWnd* screen = GetDlgItem(kPlayerPlace))
        screen->UpdateWindow();
    if (m_pPlayer)
        m_pPlayer->Redraw();
}

// Defined here, where the types held by the unique_ptr members are complete; the header only
// declares them.
CMotionPreviewDlg::~CMotionPreviewDlg() = default;

LONG CMotionPreviewDlg::KeySpan(int key) const
{
    if (!m_pEffect)
        return 0;
    // Measured from key 0, so the place of the effect in the scene drops out: keys at 2000 and
    // 7000 ms give 5000.
    return static_cast<LONG>(m_pEffect->GetKeyTime(key).GetMilliseconds() - m_pEffect->GetKeyTime0().GetMilliseconds());
}

LONG CMotionPreviewDlg::Offset() const
{
    return m_pEffect ? static_cast<LONG>(m_pEffect->m_tOverlayOffset.GetMilliseconds()) : 0;
}

CString CMotionPreviewDlg::GetLabel(int index) const
{
    return index >= 0 && index < 3 ? m_labels[index] : CString();
}

BOOL CMotionPreviewDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    CRect place;
    GetClientRect(&place);
    if (CWnd* placeholder = GetDlgItem(kTrimmerPlace)) {
        placeholder->GetWindowRect(&place);
        ScreenToClient(&place);
    }
    if (!m_pTrimmer) {
        auto trimmer = std::make_unique<QKLTrimmerPanel>();
        if (trimmer->Create(this, kTrimmerId, &place, 0, nullptr)) {
            trimmer->EnableButton(kSetEnd, false);
            // The trimmer is kept only if its window was created, which is why later uses test the
            // pointer.
            m_pTrimmer = std::move(trimmer);
        }
    }
    {
        CResourceSwitch language(kResourceLanguage);
        CString caption;
        if (caption.LoadString(kCaption))
            SetWindowText(caption);
    }
    if (CWnd* screen = GetDlgItem(kPlayerPlace)) {
        CRect r;
        screen->GetWindowRect(&r);
        ScreenToClient(&r);
        // Resized before the client rectangle is read, so that the player is built for the final
        // size.
        screen->MoveWindow(r.left, r.top, kPlayerWidth, kPlayerHeight);
        CRect client;
        screen->GetClientRect(&client);
        m_pPlayer = std::make_unique<RDXControl>(screen->GetSafeHwnd(), client);
        screen->ShowWindow(SW_SHOW);
    }
    if (m_pOverlay) {
        // From here m_pOverlay points to the dialog's own copy, and the caller's scene is no
        // longer used.
        m_pOwnedOverlay.reset(static_cast<Scene*>(m_pOverlay->Clone()));
        m_pOverlay = m_pOwnedOverlay.get();
    }
    if (m_pPlayer && m_pOverlay) {
        if (m_pTrimmer) {
            m_pTrimmer->SetShuttleRange(0, static_cast<double>(m_pOverlay->GetDuration().GetMilliseconds()));
            const INT kind = m_pOverlay->GetMediaKind();
            // A still or plain colour without effects offers no choice of start frame, so mark-in
            // is disabled.
            if (m_pOverlay->GetEffects().IsEmpty() && (kind == Scene::kMediaStill || kind == Scene::kMediaColor))
                m_pTrimmer->EnableButton(kSetStart, false);
        }
        m_pPlayer->SetScene(m_pOverlay);
        // Read after SetScene and before any seek, as the positions below depend on it: start 500
        // and offset 1500 seek to 2000.
        m_nStart = m_pPlayer->GetStart();
        ShowLabels();
        m_dPosition = static_cast<double>(m_nStart + Offset());
        m_pPlayer->SeekTo(static_cast<INT>(m_dPosition));
    }
    ShowPosition(m_dPosition);
    ShowRanges();
    return TRUE;
}

void CMotionPreviewDlg::OnDestroy()
{
    KillTimer(kTimer);
    m_pTrimmer.reset();
    // The effect belongs to the motion panel: its renderer is forgotten
    // through the effect, never deleted behind its back.
    if (m_pEffect)
        m_pEffect->DetachRenderer();
    // The player goes before the scene copy it was given to show.
    m_pPlayer.reset();
    m_pOwnedOverlay.reset();
    m_pOverlay = nullptr;
    KLDialog::OnDestroy();
}

void CMotionPreviewDlg::ShowPosition(double milliseconds)
{
    m_dPosition = milliseconds;
    m_nPosition = static_cast<LONG>(milliseconds);
    m_labels[0] = TimeText(milliseconds);
    if (!m_pTrimmer)
        return;
    // The shuttle range begins at 0, so position 2000 with start 500 puts the shuttle at 1500.
    m_pTrimmer->SetShuttlePosition(milliseconds - m_nStart);
    m_pTrimmer->SetPaneText(CGfxString(m_labels[0]), 0);
}

void CMotionPreviewDlg::ShowLabels()
{
    m_labels[1] = TimeText(Offset());
    m_labels[2] = TimeText(Offset() + KeySpan(3));
    if (m_pTrimmer) {
        m_pTrimmer->SetPaneText(CGfxString(m_labels[1]), 1);
        m_pTrimmer->SetPaneText(CGfxString(m_labels[2]), 2);
    }
}

void CMotionPreviewDlg::ShowRanges()
{
    if (!m_pTrimmer)
        return;
    if (!m_pEffect) {
        m_pTrimmer->ClearShuttleMarker(kSpanMarker);
        m_pTrimmer->ClearShuttleMarker(kHoldMarker);
        return;
    }
    // With offset 1000 and keys 500, 4000 and 5000 ms after key 0, the span is 1000 to 6000 and
    // the hold 1500 to 5000.
    const LONG offset = Offset();
    m_pTrimmer->SetShuttleMarker(kSpanMarker, offset, offset + KeySpan(3));
    m_pTrimmer->SetShuttleMarker(kHoldMarker, offset + KeySpan(1), offset + KeySpan(2));
}

void CMotionPreviewDlg::SetPaused()
{
    if (!m_pTrimmer)
        return;
    m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPlay, 0);
    m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPause, 1);
}

void CMotionPreviewDlg::TakePlayerPosition()
{
    if (m_pPlayer)
        ShowPosition(m_pPlayer->GetPosition());
}

void CMotionPreviewDlg::OnTransport(UINT id)
{
    if (!m_pPlayer)
        return;
    switch (static_cast<int>(id)) {
    case kFirstFrame:
        m_pPlayer->SeekFirst();
        break;
    case kLastFrame:
        m_pPlayer->SeekLast();
        break;
    case kPreviousFrame:
        m_pPlayer->SeekPrevious();
        break;
    case kNextFrame:
        m_pPlayer->SeekNext();
        break;
    case QKLTrimmerPanel::kPlay:
        SetTimer(kTimer, kTimerPeriod, nullptr);
        m_pPlayer->Play();
        if (m_pTrimmer) {
            m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPlay, 1);
            m_pTrimmer->SetButtonState(QKLTrimmerPanel::kPause, 0);
        }
        return;
    case QKLTrimmerPanel::kPause:
        // The timer is left running here; the next tick that finds the player stopped ends it.
        m_pPlayer->Pause();
        TakePlayerPosition();
        SetPaused();
        return;
    case QKLTrimmerPanel::kSeekToMarkIn:
        m_pPlayer->SeekTo(static_cast<INT>(m_nStart + Offset()));
        break;
    case kGoToEnd:
        m_pPlayer->SeekTo(static_cast<INT>(m_nStart + Offset() + KeySpan(3)));
        break;
    default:
        return;
    }
    // Seeks and steps share this ending: the position is read back from the player, which decides
    // where it landed. Play and pause return earlier.
    TakePlayerPosition();
    SetPaused();
}

void CMotionPreviewDlg::OnTimer(UINT_PTR id)
{
    if (id != kTimer || !m_pPlayer)
        return;
    if (m_pPlayer->IsPlaying()) {
        m_pPlayer->OnTimer();
        TakePlayerPosition();
        return;
    }
    // Playback has ended, so the last position is taken once more before the timer stops.
    TakePlayerPosition();
    KillTimer(kTimer);
    SetPaused();
}

LRESULT CMotionPreviewDlg::OnMarkMessage(WPARAM code, LPARAM)
{
    // Only the mark-in button without Shift sets the start.
    if (code != PanelMessage::kMarkIn || !m_pEffect)
        return 0;
    // The start is taken off and the result held at 0 or above: position 4200 with start 1200
    // stores 3000. The labels and markers are derived from the offset, so both are redrawn.
    m_pEffect->m_tOverlayOffset = CMediaTime::FromMilliseconds(std::max<LONG>(0, m_nPosition - m_nStart));
    ShowLabels();
    ShowRanges();
    return 0;
}

LRESULT CMotionPreviewDlg::OnShuttle(WPARAM code, LPARAM milliseconds)
{
    if (code != PanelMessage::kShuttleTracking && code != PanelMessage::kShuttleReleased)
        return 0;
    const double position = static_cast<double>(milliseconds) + m_nStart;
    if (m_pPlayer)
        m_pPlayer->SeekTo(static_cast<INT>(position));
    ShowPosition(position);
    SetPaused();
    return 0;
}
