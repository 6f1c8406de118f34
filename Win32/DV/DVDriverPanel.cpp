/*
 * Gives two DV transport panels their common half: it lays out buttons, panes and shuttle, turns a
 * table button's click into a call of the derived class's Command, and passes messages and texts
 * outwards. CreateWindow has to succeed first, since it makes the shuttle and leaves the transport
 * and record buttons disabled until a derived panel enables them. Pane texts are stored before
 * they are drawn, so a text set without a window appears at the next paint. View status texts go
 * to the video player instead, with a copy kept here.
 */
#include "Win32/DV/DVDriverPanel.h"

#include "Win32/DV/DVPanelParts.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Left-aligned and clipped to the pane.
constexpr UINT kDriverPaneFormat = DT_SINGLELINE | DT_NOPREFIX;

} // namespace

CDVDriverPanel::CDVDriverPanel(c_VideoPlayer* videoPlayer, LONG shuttleMaximum, LONG shuttleStart)
    : m_pVideoPlayer(videoPlayer), m_lShuttleMaximum(shuttleMaximum), m_lShuttleStart(shuttleStart)
{
    SetTable(kRows.data(), static_cast<INT>(kRows.size()));
    // These RECT constants hold x, y, width and height, so their right and bottom members are
    // passed on as sizes. Rectangles 1 and 2 are deliberately given the same status area.
    SetPaneRect(0, kTimecodePane.left, kTimecodePane.top, kTimecodePane.right, kTimecodePane.bottom);
    SetPaneRect(1, kStatusPane.left, kStatusPane.top, kStatusPane.right, kStatusPane.bottom);
    SetPaneRect(2, kStatusPane.left, kStatusPane.top, kStatusPane.right, kStatusPane.bottom);
    SetPaneRect(3, kShuttleRect.left, kShuttleRect.top, kShuttleRect.right, kShuttleRect.bottom);
}

bool CDVDriverPanel::CreateWindow()
{
    TableBuild build(*this);
    if (!StartTableBuild(build, kBackground, FALSE) || !LoadPanelFont() || !CreateShuttle(build, m_lShuttleMaximum))
        return false;
    m_pShuttle->SetBitmaps(kShuttleTrackBitmap, kShuttleThumb, kShuttleThumb, 0, 0, nullptr, &build.key, &build.key,
                           nullptr, nullptr);
    SetShuttlePosition(m_lShuttleStart);
    if (!BuildRows(build, LabelUse::FontOnly, "CDVDriverPanel") || !LoadPanelFontNormal())
        return false;
    EnableTransportButtons(0);
    EnableButton(kRecord, false);
    return true;
}

bool CDVDriverPanel::OnCommand(UINT id, UINT, void*)
{
    // The base receives only ids that the table did not take, with code 0 and no extra data
    // whatever the caller passed.
    return RunRowCommand(kRows.data(), static_cast<INT>(kRows.size()), id, kRecord, [this](int row) { Command(row); }) ||
           QKLCtrlPanel::OnCommand(id, 0, nullptr);
}

void CDVDriverPanel::EnableTransportButtons(DWORD mask)
{
    EnableRowsByMask(*this, kRows.data(), kTransportRows, mask);
}

void CDVDriverPanel::SetTransportButtonStates(DWORD mask)
{
    PressRowsByMask(*this, kRows.data(), kTransportRows, mask);
}

LONG CDVDriverPanel::GetShuttlePositionValue() { return ShuttlePositionOf(m_pShuttle); }

void CDVDriverPanel::SetShuttlePosition(LONG position) { PlaceShuttle(m_pShuttle, position); }

LRESULT CDVDriverPanel::Notify(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND owner = OwnerHwnd();
    return owner ? ::SendMessageA(owner, message, wParam, lParam) : 0;
}

void CDVDriverPanel::PostNotify(UINT message)
{
    if (HWND owner = OwnerHwnd())
        ::PostMessageA(owner, message, 0, 0);
}

void CDVDriverPanel::PostToSelf(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* wnd = GetWnd(); wnd && wnd->GetSafeHwnd())
        ::PostMessageA(wnd->GetSafeHwnd(), message, wParam, lParam);
}

void CDVDriverPanel::ShowViewStatus(LPCSTR text)
{
    // A null text is remembered as an empty string, while the view still receives the null itself.
    m_strViewStatus = text ? text : "";
    if (m_pVideoPlayer)
        m_pVideoPlayer->SetViewStatus(text);
}

CString CDVDriverPanel::LoadMessageString(UINT id)
{
    CResourceSwitch language(0);
    CString text;
    text.LoadString(id);
    return text;
}

void CDVDriverPanel::ShowMessageBox(UINT id)
{
    CResourceSwitch language(0);
    AfxMessageBox(id);
}

void CDVDriverPanel::ShowPaneString(UINT stringId, INT pane) { SetPane(pane, LoadMessageString(stringId)); }

void CDVDriverPanel::ShowDeviceName(UINT id, DWORD vendor)
{
    CString text;
    // The loaded string is itself the format, so a translation may hold at most one conversion,
    // and that one for a 32-bit integer.
    text.Format(LoadMessageString(id), vendor);
    SetPane(5, text);
}

void CDVDriverPanel::SetPane(INT pane, LPCSTR text) { SetPaneText(CGfxString(text ? text : ""), pane); }

CString CDVDriverPanel::TimecodeText(DWORD packed)
{
    // The bytes are binary-coded decimal, which is why they are printed in hexadecimal: 0x01022315
    // gives hours 01, minutes 02, seconds 23 and frames 15, shown as "01:02:23:15".
    const BYTE frames = static_cast<BYTE>(packed), seconds = static_cast<BYTE>(packed >> 8),
               minutes = static_cast<BYTE>(packed >> 16), hours = static_cast<BYTE>(packed >> 24);
    CString text = "--:--:--:--";
    if (frames != 0xFF)
        text.Format("%2.2x:%2.2x:%2.2x:%2.2x", hours, minutes, seconds, frames);
    return text;
}

bool CDVDriverPanel::IsShuttleReleased(ElementMessage* message) const
{
    if (!message || message->GetMessage() != WM_HSCROLL)
        return false;
    // For WM_HSCROLL the lParam is the control's handle, and it is null when a window's own scroll
    // bar sends the message, so null must be ruled out before asking for the control id.
    HWND from = reinterpret_cast<HWND>(message->GetLParam());
    return from && ::GetDlgCtrlID(from) == kShuttleId && LOWORD(message->GetWParam()) == SB_ENDSCROLL;
}

void CDVDriverPanel::SetPaneText(const CGfxString& text, INT pane)
{
    if (pane != 4 && pane != 5)
        return;
    (pane == 4 ? m_strLabel1 : m_strLabel2) = text;
    if (HasWindow())
        DrawPaneNow(text, pane);
}

void CDVDriverPanel::DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane)
{
    // Text panes 4 and 5 map to rectangles 0 (timecode) and 1 (status) set in the constructor.
    if (pane == 4 || pane == 5)
        DrawPane(context, text, pane - 4, kDriverPaneFormat);
}

bool CDVDriverPanel::OnPaint(CDrawContext* context, const CGfxRect&)
{
    if (!HasWindow())
        return false;
    DrawPaneText(context, m_strLabel1, 4);
    DrawPaneText(context, m_strLabel2, 5);
    return true;
}
