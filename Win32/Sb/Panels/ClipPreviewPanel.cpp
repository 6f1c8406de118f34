/*
 * Plays a clip in a video window of a dialog, with a shuttle and three text panes in a panel of
 * its own. CreateInDialog comes first, since it measures the rectangle TakeVideoWindow uses to
 * place the video; TakeVideoWindow in turn supplies the window OpenPlayer requires. A shuttle move
 * is turned into a time within the current range, sent to the owner and then given to the player.
 * In the other direction, SetShuttlePosition and SetPaneTime bring times back to the display.
 * Without a player, the shuttle still reports to the owner.
 */
#include "Win32/Sb/Panels/ClipPreviewPanel.h"

#include <algorithm>
#include <string_view>

#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/ShuttleMapping.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Toolkit/PanelMessages.h"

// 83456 ms gives 1 minute, 23 seconds and 456 ms, "01:23.456" before the decimal point is
// localized. Minutes do not roll over into hours: 3600000 ms gives 60 minutes.
void FormatPanelTime(DWORD milliseconds, CString& text)
{
    const long minutes = static_cast<long>(milliseconds / 60000);
    const long seconds = static_cast<long>(milliseconds / 1000 % 60);
    const long rest = static_cast<long>(milliseconds % 1000);
    text.Format("%02li:%02li.%03li", minutes, seconds, rest);
    LocalizeDecimalPointStr(text);
}

// The name is added to whatever the caption holds now, so a second call would add it again.
void AddClipNameToCaption(CWnd& dialog, LPCSTR clipPath)
{
    CString caption;
    dialog.GetWindowText(caption);
    CString file = clipPath;
    StripToFileName(file);
    CString joined;
    joined.Format("%s %s", static_cast<LPCSTR>(caption), static_cast<LPCSTR>(file));
    dialog.SetWindowText(joined);
}

void RedrawClipVideo(CWnd& dialog, int videoId)
{
    if (CWnd* video = dialog.GetDlgItem(videoId)) {
        video->Invalidate();
        // Paints at once instead of waiting until the message queue is empty.
        video->UpdateWindow();
    }
}

ClipPreviewPanel::ClipPreviewPanel(LPCSTR clipPath, LONGLONG in, LONGLONG out, LONGLONG frame)
    : m_strClipPath(clipPath ? clipPath : ""), m_rtIn(in), m_rtOut(out), m_rtFrame(frame)
{
}

ClipPreviewPanel::~ClipPreviewPanel()
{
    // The timer stops before the player goes, so no tick comes in between.
    KillPanelTimer();
    DeletePlayer();
}

bool ClipPreviewPanel::CreateInDialog(CWnd* dialog, UINT windowId, int placeholder)
{
    if (CWnd* place = dialog->GetDlgItem(placeholder)) {
        // The rectangle is kept in m_rcPlace, in the dialog's client coordinates, because
        // TakeVideoWindow needs it later.
        place->GetWindowRect(&m_rcPlace);
        dialog->ScreenToClient(&m_rcPlace);
        // Only its rectangle is wanted: shown, it would paint over the
        // panel whenever it is painted after it.
        place->ShowWindow(SW_HIDE);
    } else {
        dialog->GetClientRect(&m_rcPlace);
    }
    return Create(dialog, windowId, &m_rcPlace, 0, nullptr);
}

void ClipPreviewPanel::TakeVideoWindow(CWnd* dialog, int videoId)
{
    if (CWnd* video = dialog->GetDlgItem(videoId)) {
        // Centres the video across the place and, in height, between the dialog's top edge and the
        // place. A place 400 wide at left 10 with a video 320 wide would give x = 10 + 40 = 50. If
        // the strip above is lower than the video, y is negative.
        const LONG x = m_rcPlace.left + (m_rcPlace.Width() - kVideoWidth) / 2;
        const LONG y = (m_rcPlace.top - kVideoHeight) / 2;
        video->MoveWindow(x, y, kVideoWidth, kVideoHeight);
        SetVideoWindow(video);
    }
    SetDialog(dialog);
}

bool ClipPreviewPanel::BuildPanel(UINT background, INT rows, const char* traceName)
{
    // A row count that does not match the panel's own is refused before anything is built.
    if (m_nRowCount != rows)
        return false;
    TableBuild build(*this);
    // The steps run in this order and the first failure ends the build, so the timer starts only
    // for a complete panel.
    if (!StartTableBuild(build, background, FALSE) || !LoadPanelFontNormal() || !CreateShuttle(build, kSliderSpan) ||
        !BuildRows(build, LabelUse::AsText, traceName))
        return false;
    // The id is kept so that OnPanelMessage can tell this timer from others; if SetTimer fails it
    // is 0 and no tick is accepted.
    m_nTimerId = ::SetTimer(GetWnd()->GetSafeHwnd(), kTimerId, kTimerMilliseconds, nullptr);
    EnableToolTipsFor(true, GetLanguageResourceModule());
    return true;
}

void ClipPreviewPanel::KillPanelTimer()
{
    // When the window is already gone its timer went with it, so only the id is cleared.
    if (m_nTimerId && GetWnd() && GetWnd()->GetSafeHwnd())
        ::KillTimer(GetWnd()->GetSafeHwnd(), m_nTimerId);
    m_nTimerId = 0;
}

HRESULT ClipPreviewPanel::OpenPlayer(bool sceneScan, bool quiet)
{
    if (!m_pVideoWnd || !m_pVideoWnd->GetSafeHwnd())
        return E_FAIL;
    // A second call reuses the existing player and merely sets it up again with the clip.
    if (!m_pPlayer) {
        RECT client{};
        m_pVideoWnd->GetClientRect(&client);
        m_pPlayer = std::make_unique<CAMPlayControl>(m_pVideoWnd, client);
        // The video stays hidden while the clip loads and is shown after setup has succeeded.
        m_pPlayer->SetVideoVisible(FALSE);
        m_pPlayer->m_hMessageDrain = m_pDialog ? m_pDialog->GetSafeHwnd() : nullptr;
    }
    m_pPlayer->SetLoop(FALSE);
    // A player that loads nothing is none: the operations that need one
    // then do nothing.
    if (!m_pPlayer->SetupPlayer(m_strClipPath, m_rtIn, m_rtOut, m_rtFrame, FALSE, TRUE, FALSE, quiet ? TRUE : FALSE,
                                sceneScan ? TRUE : FALSE)) {
        m_pPlayer.reset();
        return E_FAIL;
    }
    NotifyDialog();
    m_pPlayer->SetVideoVisible(TRUE);
    // A preview shows its first frame at once (a scan shows what it scans).
    if (!sceneScan)
        m_pPlayer->SeekFirst();
    return S_OK;
}

void ClipPreviewPanel::NotifyDialog()
{
    // Nothing is registered without both a player and a dialog window, so TakeVideoWindow has to
    // set the dialog before OpenPlayer runs.
    HWND dialog = m_pDialog ? m_pDialog->GetSafeHwnd() : nullptr;
    if (!m_pPlayer || !dialog)
        return;
    m_pPlayer->SetNotifyWindow(dialog, kGraphEventMessage, 0);
    m_pPlayer->SetEndTarget(dialog, PlaybackMessage::kEnded, 0);
}

void ClipPreviewPanel::DeletePlayer()
{
    if (!m_pPlayer)
        return;
    // The player cleans up and hides its video before the object is destroyed.
    m_pPlayer->CleanupAndHide();
    m_pPlayer.reset();
}

LRESULT ClipPreviewPanel::OnGraphNotify(LPARAM lParam)
{
    if (m_pPlayer && lParam != kIgnoredEvents)
        m_pPlayer->ProcessEvents();
    return 0;
}

// Posted, so the owner acts on it after the current message has been handled.
void ClipPreviewPanel::PostToOwner(UINT id)
{
    if (HWND owner = OwnerHwnd())
        ::PostMessageA(owner, PanelMessage::kPlayer, id, 0);
}

bool ClipPreviewPanel::OnPanelMessage(ElementMessage* message, LRESULT* result)
{
    if (result)
        *result = 0;
    if (!message)
        return false;
    switch (message->GetMessage()) {
    case WM_TIMER:
        // Ticks of other timers are reported as unhandled and left to other handlers.
        if (m_nTimerId == 0 || message->GetWParam() != m_nTimerId)
            return false;
        OnTimerTick();
        return true;
    case WM_HSCROLL:
        return OnSliderScroll(message);
    default:
        return false;
    }
}

bool ClipPreviewPanel::OnSliderScroll(ElementMessage* message)
{
    // The sender is checked by its control id, so scrolling by any other control is not taken for
    // the shuttle.
    HWND from = reinterpret_cast<HWND>(message->GetLParam());
    if (!m_pShuttle || !from || ::GetDlgCtrlID(from) != kShuttleId)
        return false;
    LONG position = 0;
    // The position comes from the slider's stored property, not from the scroll message; without
    // that property it stays 0, the left end.
    if (const CTaggedValue* stored = m_pShuttle->GetProperty(SliderElementProperties::kPosition))
        stored->CopyLong(position);
    // The clamp keeps the time inside the range: in a range from 2 to 6, half the span gives 4.
    position = std::clamp<LONG>(position, 0, kSliderSpan);
    // The right end is the range's end exactly.
    const double time =
        position == kSliderSpan ? m_dRangeEnd : m_dRangeStart + (m_dRangeEnd - m_dRangeStart) * position / kSliderSpan;
    // The end of scrolling is reported as a release and everything before it as tracking, which
    // lets the owner tell a drag from its final position.
    const WPARAM code =
        LOWORD(message->GetWParam()) == SB_ENDSCROLL ? PanelMessage::kShuttleReleased : PanelMessage::kShuttleTracking;
    ::SendMessageA(OwnerHwnd(), PanelMessage::kPlayer, code, shuttle::Milliseconds(time));
    // The owner has finished with the message by now, because it was sent and not posted.
    if (m_pPlayer)
        m_pPlayer->SeekTo(static_cast<INT>(shuttle::Milliseconds(time)));
    return true;
}

bool ClipPreviewPanel::OnPaint(CDrawContext* context, const CGfxRect&)
{
    if (!HasWindow())
        return true;
    INT count = 0;
    const INT* order = PaneOrder(&count);
    // The order holds pane numbers from 0, while GetLabel counts from 1.
    for (INT i = 0; i < count; ++i)
        DrawPaneText(context, GetLabel(order[i] + 1), order[i]);
    return true;
}

void ClipPreviewPanel::DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane)
{
    if (pane >= 0 && pane <= 2)
        DrawPane(context, text, pane, kCentredPane);
}

void ClipPreviewPanel::SetPaneText(const CGfxString& text, INT pane)
{
    if (pane < 0 || pane > 2)
        return;
    CGfxString* labels[] = {&m_strLabel1, &m_strLabel2, &m_strLabel3};
    // Texts are compared by content, so setting the same time again causes no redraw.
    if (std::string_view(labels[pane]->GetString()) == text.GetString())
        return;
    *labels[pane] = text;
    // Before the window exists the text is only stored, and OnPaint draws it later.
    if (HasWindow())
        DrawPaneNow(text, pane);
}

void ClipPreviewPanel::SetPaneTime(INT pane, DWORD milliseconds)
{
    CString text;
    FormatPanelTime(milliseconds, text);
    SetPaneText(CGfxString(text), pane);
}

CString ClipPreviewPanel::GetPaneText(INT pane) const
{
    return pane >= 0 && pane <= 2 ? CString(GetLabel(pane + 1).GetString()) : CString();
}

void ClipPreviewPanel::SetShuttlePosition(double time)
{
    // The range is dealt with before the window test, so it is kept up even when there is no
    // shuttle to move, and the position below is worked out against the result.
    shuttle::Widen(m_dRangeStart, m_dRangeEnd, time);
    if (!m_pShuttle || !m_pShuttle->HasWindow())
        return;
    const LONG position = shuttle::PositionOf(time, m_dRangeStart, m_dRangeEnd, kSliderSpan);
    m_pShuttle->SetProperty(SliderElementProperties::kPosition, CTaggedValue(position), nullptr);
}

bool ClipPreviewPanel::SetShuttleRange(double start, double end)
{
    shuttle::SetRange(m_dRangeStart, m_dRangeEnd, start, end);
    // The result tells whether the shuttle was enabled; the range has been set in either case.
    return EnableShuttle(true);
}
