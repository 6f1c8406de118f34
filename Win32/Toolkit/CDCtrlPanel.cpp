/*
 * Turns button clicks, list choices, slider moves, MCI notifications and timer ticks into calls on
 * a CD player, and shows the outcome in the buttons, panes and slider. The checked states of Stop
 * and Pause are the panel's own record of its mode, which later commands read back. CreateWindow
 * builds the controls and starts the timer, but the player comes only from ResetPlayer, so the
 * code checks for one before each call. On a tick the player's position goes to the slider, and
 * seeks start from the position stored there.
 */
#include "Win32/Toolkit/CDCtrlPanel.h"

#include <algorithm>

#include "Platform/Mm/Mm.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/PreviewAreaLink.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"

namespace {

// The drives are rescanned when this reaches 0; one for every CD panel.
INT g_rescanCountdown = 0;

// A local static is built on first use, so a factory can be installed even from another file's
// static initialisation.
CDAudioPlayerFactory& Factory()
{
    static CDAudioPlayerFactory factory;
    return factory;
}

} // namespace

CDAudioPlayerFactory SetCDAudioPlayerFactory(CDAudioPlayerFactory factory)
{
    // The old factory is moved out before the new one goes in, so a caller can keep it and put it
    // back later.
    CDAudioPlayerFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

CDAudioPlayerFactory GetCDAudioPlayerFactory() { return Factory(); }

INT QKLCDCtrlPanel::GetRescanCountdown() { return g_rescanCountdown; }
void QKLCDCtrlPanel::SetRescanCountdown(INT ticks) { g_rescanCountdown = ticks; }

QKLCDCtrlPanel::QKLCDCtrlPanel()
{
    SetTable(kRows.data(), static_cast<INT>(kRows.size()));
    // Rectangles 0 and 1 serve panes 4 and 5; DrawPaneText takes 4 off the pane number.
    SetPaneRect(0, 26, 38, 64, 16);
    SetPaneRect(1, 26, 64, 113, 16);
    SetPaneRect(2, 26, 64, 113, 16);
    SetPaneRect(3, 130, 35, 129, 22);
    m_strLabel1.Assign("0");
    m_strLabel2.Assign("0");
    m_strLabel3.Assign("0");
}

QKLCDCtrlPanel::~QKLCDCtrlPanel()
{
    // The player goes first because it reaches back into the panel and its lists, which must still
    // exist while it shuts down.
    m_pPlayer.reset();
    // KillTimer needs the window's handle; if the window has already gone, its timer went with it.
    if (m_nTimerId && GetWnd() && GetWnd()->GetSafeHwnd())
        ::KillTimer(GetWnd()->GetSafeHwnd(), m_nTimerId);
    m_nTimerId = 0;
    m_pTrackList.reset();
    m_pDriveList.reset();
}

bool QKLCDCtrlPanel::CreateWindow()
{
    TableBuild build(*this);
    // The steps run in this order and stop at the first failure.
    if (!StartTableBuild(build, kBackground, FALSE) || !LoadPanelFont() || !CreateShuttle(build, kShuttleRange) ||
        !CreateLists() || !BuildRows(build, LabelUse::AsText, "QKLControlPanel")) {
        // A failure may come after one or both lists were made, so both are dropped.
        m_pTrackList.reset();
        m_pDriveList.reset();
        return false;
    }
    m_nTimerId = ::SetTimer(GetWnd()->GetSafeHwnd(), kTimerId, kTimerMilliseconds, nullptr);
    if (!LoadPanelFontNormal())
        return false;
    EnableButtonsByMask(0);
    // OnCommand takes Stop's state as the sign of being stopped, so it must be set before the
    // first click.
    SetButtonState(kStop, 1);
    EnableButton(kLoop, false);
    return true;
}

bool QKLCDCtrlPanel::CreateLists()
{
    // The entries refer to the members themselves, so the loop fills m_pDriveList and m_pTrackList
    // directly.
    struct List {
        std::unique_ptr<CComboBox>& list;
        INT id;
        const RECT& rect;
    } const lists[] = {{m_pDriveList, kDriveList, kDriveListRect}, {m_pTrackList, kTrackList, kTrackListRect}};
    CFont* font = GetSkinState().GetUIFont();
    for (const List& l : lists) {
        l.list = std::make_unique<CComboBox>();
        if (!l.list->Create(kListStyle | WS_CHILD, l.rect, GetWnd(), static_cast<UINT>(l.id)))
            return false;
        // The combo box uses the font without owning it, so the font must outlive the list.
        if (font && font->GetSafeHandle())
            l.list->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->GetSafeHandle()), TRUE);
    }
    return true;
}

void QKLCDCtrlPanel::ShowStopped(bool shuttle)
{
    SetButtonState(kStop, 1);
    SetButtonState(kPlay, 0);
    SetButtonState(kPause, 0);
    EnableButton(kSeekBack, false);
    EnableButton(kSeekForward, false);
    if (shuttle)
        EnableShuttle(false);
}

LONG QKLCDCtrlPanel::ShuttlePosition()
{
    LONG position = 0;
    if (m_pShuttle)
        if (const CTaggedValue* stored = m_pShuttle->GetProperty(SliderElementProperties::kPosition))
            stored->CopyLong(position);
    // A missing property leaves 0, and a stored value outside the range is held at its ends, so
    // callers can add or take a step without checking.
    return std::clamp<LONG>(position, 0, kShuttleRange);
}

void QKLCDCtrlPanel::MoveSelection(CComboBox* list, int delta)
{
    if (!list || !list->GetSafeHwnd())
        return;
    const int count = list->GetCount();
    if (count <= 0)
        return;
    // The ends do not wrap: with 12 tracks and index 11 selected, +1 gives 12, held at 11. With
    // nothing selected GetCurSel is -1, and either step ends at 0. SetCurSel sends no
    // CBN_SELCHANGE, so the player is not told to select the track a second time.
    list->SetCurSel(std::clamp(list->GetCurSel() + delta, 0, count - 1));
}

bool QKLCDCtrlPanel::OnCommand(UINT id, UINT, void*)
{
    ::SendMessageA(OwnerHwnd(), kEchoMessage, id, 0);
    ICDAudioPlayer* player = m_pPlayer.get();
    // Read before the switch, since the cases change the button states.
    const bool stopped = GetButtonState(kStop) != 0;
    switch (static_cast<INT>(id)) {
    case kPlay:
        if (player)
            player->Play();
        SetButtonState(kPause, 0);
        SetButtonState(kStop, 0);
        SetButtonState(kPlay, 1);
        EnableButton(kSeekBack, true);
        EnableButton(kSeekForward, true);
        EnableShuttle(true);
        return true;
    case kPause:
        // While stopped there is nothing to pause: the player is not called, and Play and Pause
        // are both cleared.
        if (stopped) {
            SetButtonState(kPause, 0);
            SetButtonState(kPlay, 0);
            EnableButton(kSeekBack, false);
            EnableButton(kSeekForward, false);
            return true;
        }
        if (player)
            player->Pause();
        SetButtonState(kPlay, 0);
        SetButtonState(kPause, 1);
        // With Stop cleared the seek commands work while paused too.
        SetButtonState(kStop, 0);
        EnableButton(kSeekBack, true);
        EnableButton(kSeekForward, true);
        return true;
    case kStop:
        if (player)
            player->Stop();
        ShowStopped(true);
        return true;
    case kPrevious:
    case kNext:
        if (player)
            id == kPrevious ? player->PreviousTrack() : player->NextTrack();
        MoveSelection(m_pTrackList.get(), id == kPrevious ? -1 : 1);
        // Changing track while paused ends the pause, but the slider is left as it was.
        if (GetButtonState(kPause))
            ShowStopped(false);
        return true;
    case kSeekForward:
        // Held at the track's end as the back seek is held at its start.
        if (!stopped && player)
            player->SeekToPercent(std::min<LONG>(ShuttlePosition() + kSeekStep, kShuttleRange));
        return true;
    case kSeekBack:
        // From 1 percent a step of 2 gives -1, held at 0; forward from 99 gives 101, held at 100.
        // Each repeat of a held button starts again from the slider's stored position.
        if (!stopped && player)
            player->SeekToPercent(std::max<LONG>(ShuttlePosition() - kSeekStep, 0));
        return true;
    default:
        return false;
    }
}

bool QKLCDCtrlPanel::OnPanelMessage(ElementMessage* message, LRESULT* result)
{
    // Set before the null check, so the caller gets a defined result on every path.
    if (result)
        *result = 0;
    if (!message)
        return false;
    ICDAudioPlayer* player = m_pPlayer.get();
    const WPARAM wParam = message->GetWParam();
    switch (message->GetMessage()) {
    case WM_COMMAND: {
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return false;
        const INT from = LOWORD(wParam);
        CComboBox* list = from == kTrackList ? m_pTrackList.get() : from == kDriveList ? m_pDriveList.get() : nullptr;
        if (!list)
            return false;
        if (player)
            from == kTrackList ? player->SelectTrack(list->GetCurSel()) : player->OpenCDDrive(list->GetCurSel());
        // A track or drive chosen while paused also ends the pause, and here the slider is
        // disabled as well.
        if (GetButtonState(kPause))
            ShowStopped(true);
        return false;
    }
    case MM_MCINOTIFY:
        // Only the end or failure of the play; a play superseded by a seek
        // goes on.
        if (wParam == MCI_NOTIFY_SUCCESSFUL || wParam == MCI_NOTIFY_FAILURE) {
            if (player)
                player->Stop();
            SetButtonState(kPause, 0);
            SetButtonState(kPlay, 0);
            SetButtonState(kStop, 1);
            EnableButtonsByMask(kDiscButtons);
            // A play that failed has lost its disc (taken out, or its image
            // gone): a scan shows the user what is left.
            if (wParam == MCI_NOTIFY_FAILURE && player)
                player->OpenCDDrive(-1);
        }
        return true;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return true;
    case WM_HSCROLL: {
        // The handle is null when the message comes from a window's own scroll bar; only the
        // shuttle may seek.
        HWND from = reinterpret_cast<HWND>(message->GetLParam());
        if (!from || ::GetDlgCtrlID(from) != kShuttleId)
            return false;
        if (player)
            player->SeekToPercent(ShuttlePosition());
        return true;
    }
    case kCaptureStarted:
        // Play must come before SetBusy: OnCommand enables the seek buttons and the slider, which
        // SetBusy then locks. The echo to the owner is sent as for a click.
        if (!player || !player->IsPlaying())
            OnCommand(kPlay, 0, nullptr);
        SetBusy(true);
        return false;
    case kDeviceArrived:
        // Every CD panel's timer counts this down, so with one idle panel the scan comes at the
        // fourth tick, and sooner with more.
        g_rescanCountdown = kArrivalTicks;
        return false;
    default:
        return false;
    }
}

void QKLCDCtrlPanel::OnTimer(UINT_PTR timerId)
{
    // A busy panel stops at the first test and leaves the countdown alone, so it starts no scan
    // during a capture. The countdown begins at 0, so the first tick gives -1 and scans at once.
    if (!m_bBusy && --g_rescanCountdown <= 0) {
        if (m_pPlayer)
            m_pPlayer->OpenCDDrive(-1);
        g_rescanCountdown = kRescanTicks;
    }
    // The position is asked for only on the panel's own timer and once the disc is flagged ready.
    if (m_bCDReady && m_nTimerId != 0 && timerId == m_nTimerId && m_pPlayer) {
        CString text;
        int percent = 0;
        m_pPlayer->GetPositionText(text, percent);
        SetShuttlePercent(percent);
        SetPaneText(CGfxString(text), 4);
    }
}

void QKLCDCtrlPanel::SetBusy(bool busy)
{
    m_bBusy = busy ? 1 : 0;
    // 255 has its eight low bits set, one for each row of kRows.
    EnableButtons(busy ? 0 : 255, -1);
    EnableShuttle(!busy);
    for (CComboBox* list : {m_pTrackList.get(), m_pDriveList.get()})
        if (list && list->GetSafeHwnd())
            list->EnableWindow(!busy);
}

bool QKLCDCtrlPanel::ResetPlayer()
{
    // The old player is destroyed before the new one is made, so the two never exist together.
    // Without a factory, or when it returns null, the panel is left with no player.
    m_pPlayer.reset();
    if (const CDAudioPlayerFactory& factory = Factory())
        m_pPlayer = factory(this);
    return m_pPlayer != nullptr;
}

void QKLCDCtrlPanel::SetShuttlePercent(INT percent)
{
    const LONG position = std::clamp<LONG>(percent, 0, kShuttleRange);
    // ShuttlePosition reads this same property back, so the next seek starts from what was set
    // here.
    if (m_pShuttle && m_pShuttle->HasWindow())
        m_pShuttle->SetProperty(SliderElementProperties::kPosition, CTaggedValue(position), nullptr);
}

void QKLCDCtrlPanel::SetPaneText(const CGfxString& text, INT pane)
{
    // Without a window the text is not stored either, so it has to be set again once the window
    // exists.
    if (!HasWindow() || (pane != 4 && pane != 5))
        return;
    (pane == 4 ? m_strLabel1 : m_strLabel2) = text;
    // The label keeps the text for OnPaint; this draws it without waiting for a paint message.
    DrawPaneNow(text, pane);
}

void QKLCDCtrlPanel::DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane)
{
    if (pane == 4 || pane == 5)
        DrawPane(context, text, pane - 4);
}

bool QKLCDCtrlPanel::OnPaint(CDrawContext* context, const CGfxRect&)
{
    if (!HasWindow())
        return false;
    DrawPaneText(context, m_strLabel1, 4);
    DrawPaneText(context, m_strLabel2, 5);
    CPreviewAreaLink& previewArea = CPreviewAreaLink::Get();
    if (m_pOwnerWnd && previewArea.IsPreviewArea(m_pOwnerWnd))
        previewArea.Refresh(m_pOwnerWnd, 1);
    return true;
}
