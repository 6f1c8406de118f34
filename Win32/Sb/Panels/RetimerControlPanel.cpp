/*
 * Drives one player in two modes, told apart by m_bRunning: previewing a clip while its range is
 * marked, and writing that range retimed. Button commands move the player or the marks, then
 * refresh the pressed states and the range marker and are passed on to the owner. The timer tick
 * carries the player's position back to the slider and pane 0, read as a clip time in preview and
 * as progress in a run. Opening a preview overwrites both marks, so code that must keep them saves
 * them first.
 */
#include "Win32/Sb/Panels/RetimerControlPanel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Win32/Sb/Preview/AMPlayControl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Utils/FileUtils.h"

namespace {

constexpr INT kPanes[] = {1, 2, 0};
// Rows 0 to 8: the transport and mark in, whose pressed states follow the
// last command.
constexpr INT kStateRows = 9;

// Scales a time to a slider step, rounding to the nearest by adding 0.5 before the cut. With a
// range of 0 to 3000 and a span of 100, time 2000 gives 66.67 + 0.5, so step 67. An empty or
// reversed range counts as 10 long, which avoids a division by zero.
LONG MarkerStep(double time, double start, double end, LONG span)
{
    const double length = end - start > 0.0 ? end - start : 10.0;
    return static_cast<LONG>(std::trunc((time - start) * span / length + 0.5));
}

} // namespace

CRetimerControlPanel::CRetimerControlPanel(LPCSTR clipPath, LONGLONG in, LONGLONG out, LONGLONG frame)
    : ClipPreviewPanel(clipPath, in, out, frame)
{
    SetTable(kRows.data(), static_cast<INT>(kRows.size()));
    SetPaneRect(0, 19, 34, 64, 16);
    SetPaneRect(1, 19, 58, 64, 16);
    SetPaneRect(2, 150, 58, 64, 16);
    SetPaneRect(3, 106, 30, 129, 22);
}

CRetimerControlPanel::~CRetimerControlPanel() = default;

const INT* CRetimerControlPanel::PaneOrder(INT* count) const
{
    *count = static_cast<INT>(std::size(kPanes));
    return kPanes;
}

bool CRetimerControlPanel::CreateWindow()
{
    if (!BuildPanel(kBackground, static_cast<INT>(kRows.size()), "CRetimerControlPanel"))
        return false;
    // The panes read zero until OpenPreview has a player to take times from.
    for (INT pane = 0; pane < 3; ++pane)
        SetPaneTime(pane, 0);
    EnableButton(kResetMarks, false);
    return true;
}

HRESULT CRetimerControlPanel::OpenPreview()
{
    if (FAILED(OpenPlayer(false)))
        return E_FAIL;
    // Start and stop are signed, the marks unsigned: without the clamp at 0 a negative value would
    // turn into a huge mark.
    m_nMarkIn = static_cast<DWORD>(std::max(0, m_pPlayer->GetStart()));
    m_nMarkOut = static_cast<DWORD>(std::max(0, m_pPlayer->GetStop()));
    SetPaneTime(1, m_nMarkIn);
    SetPaneTime(0, m_nMarkIn);
    SetPaneTime(2, m_nMarkOut);
    EnableButton(kResetMarks, false);
    SetShuttleRange(m_pPlayer->GetStart(), m_pPlayer->GetStop());
    SetShuttlePosition(m_pPlayer->GetPosition());
    // Comes after the range is set, because the marker steps are scaled by the range's start and
    // end.
    SetMarkedRange();
    return S_OK;
}

void CRetimerControlPanel::ShowMarks()
{
    SetPaneTime(1, m_nMarkIn);
    SetPaneTime(2, m_nMarkOut);
}

void CRetimerControlPanel::SetMarkedRange()
{
    SetShuttleMarker(kRangeMarker, static_cast<INT>(m_nMarkIn), static_cast<INT>(m_nMarkOut));
}

void CRetimerControlPanel::SetShuttleMarker(INT marker, INT from, INT to)
{
    // Marks can change while the slider has no window; the marker is then skipped, and the marks
    // themselves are unaffected.
    if (!m_pShuttle || !m_pShuttle->HasWindow())
        return;
    m_pShuttle->SetRangeMarker(marker, MarkerStep(from, m_dRangeStart, m_dRangeEnd, kSliderSpan),
                               MarkerStep(to, m_dRangeStart, m_dRangeEnd, kSliderSpan));
}

void CRetimerControlPanel::ClearShuttleMarker(INT marker)
{
    if (m_pShuttle && m_pShuttle->HasWindow())
        m_pShuttle->SetRangeMarker(marker, 0, 0);
}

bool CRetimerControlPanel::OnCommand(UINT id, UINT, void*)
{
    // Without a player the command moves nothing, but the button states are still refreshed and
    // the owner still hears of it.
    CAMPlayControl* player = m_pPlayer.get();
    if (player) {
        switch (id) {
        case kSeekFirst:
            player->SeekFirst();
            break;
        case kSeekLast:
            player->SeekLast();
            break;
        case kPrevious:
            player->SeekPrevious();
            break;
        case kNext:
            player->SeekNext();
            break;
        case kPlay:
            player->Play();
            break;
        case kPause:
            player->Pause();
            break;
        case kSeekMarkIn:
            player->SeekTo(static_cast<INT>(m_nMarkIn));
            break;
        case kSeekMarkOut:
            player->SeekTo(static_cast<INT>(m_nMarkOut));
            break;
        case kMarkIn:
            m_nMarkIn = static_cast<DWORD>(std::max(0, player->GetPosition()));
            SetPaneTime(1, m_nMarkIn);
            EnableButton(kResetMarks, true);
            break;
        case kMarkOut:
            m_nMarkOut = static_cast<DWORD>(std::max(0, player->GetPosition()));
            // Keeps mark in at or below mark out, which the unsigned subtraction in StartRetime
            // relies on. With mark in at 5000, a mark out at 3000 gives the range 3000 to 5000.
            if (m_nMarkOut < m_nMarkIn)
                std::swap(m_nMarkIn, m_nMarkOut);
            ShowMarks();
            EnableButton(kResetMarks, true);
            break;
        case kResetMarks:
            m_nMarkIn = static_cast<DWORD>(std::max(0, player->GetStart()));
            m_nMarkOut = static_cast<DWORD>(std::max(0, player->GetStop()));
            ShowMarks();
            EnableButton(kResetMarks, false);
            break;
        default:
            break;
        }
    }
    UpdateButtonStates(id);
    PostToOwner(id);
    return true;
}

void CRetimerControlPanel::UpdateButtonStates(UINT id)
{
    // Rows past the ninth, mark out and reset, keep their state. After Play only the Play row is
    // pressed; any command other than Play or Pause releases both.
    for (INT i = 0; i < std::min(kStateRows, m_nRowCount); ++i) {
        const INT row = m_pRows[i].id;
        const bool pressed = (row == kPlay && id == kPlay) || (row == kPause && id == kPause);
        SetButtonState(row, pressed ? 1 : 0);
    }
    // Redraws the range after each command, which is how a changed mark reaches the slider.
    SetMarkedRange();
}

void CRetimerControlPanel::OnTimerTick()
{
    // Suspend drops the player without stopping the timer, so a tick can arrive with none.
    if (!m_pPlayer)
        return;
    const INT position = m_pPlayer->GetPosition();
    if (m_bRunning) {
        // The player's position in a retime is the source time it reached,
        // from the mark in on; the slider and the percentage show the part
        // of the marked range done.
        const double done = static_cast<double>(position) - static_cast<double>(m_nMarkIn);
        // Taken as a double because the unsigned difference would wrap below the mark in. With
        // marks 2000 and 6000, position 3000 is 1000 done, shown as 25.00%.
        SetShuttlePosition(std::clamp(done, 0.0, static_cast<double>(m_nRetimeDuration)));
        if (m_nRetimeDuration == 0)
            return;
        const double percent = std::clamp(done / m_nRetimeDuration * 100.0, 0.0, 100.0);
        CString text;
        text.Format("%4.2f%%", percent);
        LocalizeDecimalPointStr(text);
        SetPaneText(CGfxString(text), 0);
        return;
    }
    SetShuttlePosition(position);
    SetPaneTime(0, static_cast<DWORD>(std::max(0, position)));
    // Mark in is offered only up to the mark out, so setting it needs no swap.
    EnableButton(kMarkIn, static_cast<DWORD>(std::max(0, position)) <= m_nMarkOut);
    EnableButton(kMarkOut, true);
}

HRESULT CRetimerControlPanel::StartRetime(LPCSTR outputPath, int interpolation, float factor, float frameRate,
                                          int compression)
{
    if (!m_pPlayer)
        return E_POINTER;
    m_nRetimeDuration = m_nMarkOut - m_nMarkIn;
    const float start = static_cast<float>(m_nMarkIn * 0.001);
    const float stop = static_cast<float>(m_nMarkOut * 0.001);
    // The slider now counts the part done, from 0 to the range's length, instead of clip time. If
    // building the graph fails, this stays so until StopRetime reopens the preview.
    SetShuttleRange(0, m_nRetimeDuration);
    SetShuttlePosition(0);
    ClearShuttleMarker(kRangeMarker);
    if (!m_pPlayer->SetupTimeWarpGraph(outputPath, interpolation, factor, frameRate, compression, start, stop))
        return E_FAIL;
    // Set only once the graph exists, so a failed start leaves the timer in its preview branch.
    m_bRunning = true;
    NotifyDialog();
    m_pPlayer->SetVideoVisible(TRUE);
    m_pPlayer->Play();
    return S_OK;
}

void CRetimerControlPanel::StopRetime()
{
    m_bRunning = false;
    // OpenPreview resets both marks to the player's start and stop, so they are saved here and put
    // back afterwards.
    const DWORD markIn = m_nMarkIn;
    const DWORD markOut = m_nMarkOut;
    DeletePlayer();
    OpenPreview();
    m_nMarkIn = markIn;
    m_nMarkOut = markOut;
    ShowMarks();
    SetMarkedRange();
}

void CRetimerControlPanel::ReleasePlayer()
{
    // Ends the ticks along with the player, as no preview follows; Suspend leaves the timer for
    // Resume.
    KillPanelTimer();
    DeletePlayer();
}

void CRetimerControlPanel::Suspend()
{
    m_bRunning = false;
    DeletePlayer();
}

void CRetimerControlPanel::Resume()
{
    // An existing player is left alone, so a repeated resume message does not reset the marks.
    if (!m_pPlayer)
        OpenPreview();
}
