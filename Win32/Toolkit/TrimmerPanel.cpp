/*
 * Fills a table-driven control panel with the trimmer's buttons, text panes and shuttle. The
 * constructor sets the table and pane places, AddStopButton may replace the table, and
 * CreateWindow then builds from it, so table changes belong before creation. Afterwards times go
 * through the shuttle helpers, which map them onto shuttle positions using the range start and end
 * that the position, range and marker methods share.
 */
#include "Win32/Toolkit/TrimmerPanel.h"

#include <algorithm>
#include <utility>

#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/ShuttleMapping.h"
#include "Win32/Toolkit/SliderElement.h"

namespace {

using SP = SliderElementProperties;

} // namespace

QKLTrimmerPanel::QKLTrimmerPanel()
{
    SetTable(kRows.data(), static_cast<INT>(kRows.size()));
    SetPaneRect(0, 19, 34, 64, 16);
    SetPaneRect(1, 19, 58, 64, 16);
    SetPaneRect(2, 150, 58, 64, 16);
    SetPaneRect(3, 106, 30, 129, 22);
}

QKLTrimmerPanel::~QKLTrimmerPanel() = default;

void QKLTrimmerPanel::AddStopButton()
{
    // The whole table is set anew with the stop row last; a row's place on the panel comes from
    // its coordinates, not from its index.
    std::array<ButtonTableRow, kRows.size() + 1> rows{};
    std::copy(kRows.begin(), kRows.end(), rows.begin());
    rows.back() = kStopRow;
    SetTable(rows.data(), static_cast<INT>(rows.size()));
}

bool QKLTrimmerPanel::OnPanelMessage(ElementMessage* message, LRESULT* result)
{
    return ReportShuttleScroll(message, result, kShuttleSpan);
}

bool QKLTrimmerPanel::OnCommand(UINT id, UINT, void*)
{
    return SendTransportCommand(id);
}

bool QKLTrimmerPanel::CreateWindow()
{
    TableBuild build(*this);
    // The steps run in this order and the first failure ends creation. The shuttle has to exist
    // before its maximum is set below.
    if (!StartTableBuild(build, kBackground, FALSE) || !LoadPanelFont() || !CreateShuttle(build))
        return false;
    m_pShuttle->SetProperty(SP::kMaximum, CTaggedValue(kShuttleSpan), nullptr);
    if (!BuildRows(build, LabelUse::AsText, "QKLTrimmerPanel"))
        return false;
    LoadPanelFontNormal();
    EnableButtonsByMask(0xFFFF);
    SetButtonState(kPlay, 0);
    SetButtonState(kPause, 1);
    return true;
}

bool QKLTrimmerPanel::OnPaint(CDrawContext* context, const CGfxRect&)
{
    // Panes count from 0 and labels from 1, so pane 2 shows label 3.
    if (HasWindow())
        for (INT pane = 0; pane < 3; ++pane)
            DrawPaneText(context, GetLabel(pane + 1), pane);
    return true;
}

void QKLTrimmerPanel::DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane)
{
    if (pane >= 0 && pane <= 2)
        DrawPane(context, text, pane, kCentredPaneFormat);
}

void QKLTrimmerPanel::SetPaneText(const CGfxString& text, INT pane)
{
    if (!HasWindow() || pane < 0 || pane > 2)
        return;
    // The text is stored before it is drawn, so that a later OnPaint can show it again.
    CGfxString* labels[] = {&m_strLabel1, &m_strLabel2, &m_strLabel3};
    *labels[pane] = text;
    DrawPaneNow(text, pane);
}

void QKLTrimmerPanel::SetShuttlePosition(double time)
{
    // Widening comes first, so the position is worked out in a range that already holds the time.
    // It happens even without a shuttle window, and the range is then ready for later calls.
    shuttle::Widen(m_dRangeStart, m_dRangeEnd, time);
    if (!m_pShuttle || !m_pShuttle->HasWindow())
        return;
    const LONG position = shuttle::PositionOf(time, m_dRangeStart, m_dRangeEnd, kShuttleSpan);
    m_pShuttle->SetProperty(SP::kPosition, CTaggedValue(position), nullptr);
}

bool QKLTrimmerPanel::SetShuttleRange(double start, double end)
{
    shuttle::SetRange(m_dRangeStart, m_dRangeEnd, start, end);
    return EnableShuttle(true);
}

void QKLTrimmerPanel::SetPlayState(bool playing)
{
    // The preview transport's play, pause, end and start buttons; none is
    // in this panel's table, so nothing changes unless a caller gave rows
    // with those ids.
    const std::pair<INT, INT> states[] = {{53363, playing ? 1 : 0}, {53364, playing ? 0 : 1}, {53369, 0}, {53367, 0}};
    for (const auto& [id, state] : states)
        SetButtonState(id, state);
}

INT QKLTrimmerPanel::GetLoop()
{
    return GetButtonState(kLoopButton);
}

void QKLTrimmerPanel::SetLoop(INT loop)
{
    SetButtonState(kLoopButton, loop);
}

void QKLTrimmerPanel::SetShuttleMarker(INT marker, INT from, INT to)
{
    if (!m_pShuttle || !m_pShuttle->HasWindow())
        return;
    // Both ends are converted with the range as it stands now, so the range should be set before
    // its markers.
    m_pShuttle->SetRangeMarker(marker, shuttle::MarkerAt(from, m_dRangeStart, m_dRangeEnd, kShuttleSpan),
                               shuttle::MarkerAt(to, m_dRangeStart, m_dRangeEnd, kShuttleSpan));
}

void QKLTrimmerPanel::ClearShuttleMarker(INT marker)
{
    if (m_pShuttle && m_pShuttle->HasWindow())
        m_pShuttle->SetRangeMarker(marker, 0, 0);
}
