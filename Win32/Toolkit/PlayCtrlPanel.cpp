/*
 * Builds a transport panel from button tables, maps its shuttle between slider positions and
 * times, and routes text to its panes. The constructor sets the layout, and CreateWindow then
 * makes the controls and four hidden strips. Clicks and shuttle scrolls go out through the base's
 * helpers, while owner calls come in through the setters. Position, range and marker calls share
 * the base's range start and end, so the same time can map to another position once the range
 * changes.
 */
#include "Win32/Toolkit/PlayCtrlPanel.h"

#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/PreviewAreaLink.h"
#include "Win32/Toolkit/ShuttleMapping.h"
#include "Win32/Toolkit/SliderElement.h"

namespace {

// The shuttle's positions run from 0 to this.
constexpr LONG kSpan = QKLPlayCtrlPanel::ShuttleMaximum;
// The mapping calls below pass only the upper end of the scale, so the lower end has to be zero.
static_assert(QKLPlayCtrlPanel::ShuttleMinimum == 0);

} // namespace

QKLPlayCtrlPanel::QKLPlayCtrlPanel()
{
    SetTable(kRows.data(), static_cast<INT>(kRows.size()));
    SetPaneRect(0, 34, 38, 64, 16);
    SetPaneRect(1, 34, 64, 98, 16);
    SetPaneRect(2, 124, 64, 188, 16);
    SetPaneRect(3, 130, 35, 129, 22);
}

QKLPlayCtrlPanel::~QKLPlayCtrlPanel() = default;

bool QKLPlayCtrlPanel::OnPanelMessage(ElementMessage* message, LRESULT* result)
{
    // The same span as in SetShuttlePosition, so both directions of the mapping use one scale.
    return ReportShuttleScroll(message, result, kSpan);
}

bool QKLPlayCtrlPanel::OnCommand(UINT id, UINT, void*)
{
    return SendTransportCommand(id);
}

bool QKLPlayCtrlPanel::CreateWindow()
{
    TableBuild build(*this);
    // The chain stops at the first step that fails, so the strips are attempted only after every
    // step here has succeeded.
    if (!StartTableBuild(build, kBackground, FALSE) || !LoadPanelFont() || !CreateShuttle(build) ||
        !BuildRows(build, LabelUse::AsText, "QKLControlPanel") || !LoadPanelFontNormal())
        return false;
    // The answer is dropped on purpose: a missing strip does not make the panel's creation fail.
    CreateStrips();
    LoadPanelFontNormal();
    EnableButtons(0, -1);
    return true;
}

bool QKLPlayCtrlPanel::CreateStrips()
{
    // All four strips share one rectangle, so each starts hidden and the modes choose which to
    // show.
    struct Strip {
        klFourButton& panel;
        INT id;
        const ButtonTableRow* rows;
        INT count;
    } const strips[] = {
        {m_oneButton, kOneButtonStripId, kOneButtonStrip.data(), static_cast<INT>(kOneButtonStrip.size())},
        {m_twoButton, kTwoButtonStripId, kTwoButtonStrip.data(), static_cast<INT>(kTwoButtonStrip.size())},
        {m_threeButton, kThreeButtonStripId, kThreeButtonStrip.data(), static_cast<INT>(kThreeButtonStrip.size())},
        {m_fourButton, kFourButtonStripId, kFourButtonStrip.data(), static_cast<INT>(kFourButtonStrip.size())},
    };
    bool all = true;
    for (const Strip& strip : strips) {
        // A strip that cannot be made stays without a window; its operations
        // then do nothing.
        if (!strip.panel.Create(m_pWnd, static_cast<UINT>(strip.id), &m_rcStrip, strip.count, strip.rows)) {
            all = false;
            continue;
        }
        strip.panel.Show(false);
        strip.panel.EnableToolTipsFor(true, GetLanguageResourceModule());
    }
    // The three-button strip therefore starts with two of its three buttons showing.
    m_threeButton.ShowButton(53377, false);
    return all;
}

bool QKLPlayCtrlPanel::IsShown(klFourButton& strip)
{
    HWND window = strip.GetHwnd();
    // IsWindowVisible also looks at the parents, so a strip counts as hidden while the panel
    // itself is hidden.
    return window && ::IsWindowVisible(window);
}

bool QKLPlayCtrlPanel::OnPaint(CDrawContext* context, const CGfxRect&)
{
    if (!HasWindow())
        return true;
    DrawPaneText(context, m_strLabel1, 0);
    if (!IsShown(m_threeButton))
        DrawPaneText(context, m_strLabel3, 1);
    CPreviewAreaLink& previewArea = CPreviewAreaLink::Get();
    if (m_pOwnerWnd && previewArea.IsPreviewArea(m_pOwnerWnd))
        previewArea.Refresh(m_pOwnerWnd, 1);
    return true;
}

void QKLPlayCtrlPanel::DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane)
{
    if (pane == 0 || pane == 1)
        DrawPane(context, text, pane);
}

void QKLPlayCtrlPanel::SetPaneText(const CGfxString& text, INT pane)
{
    // Text given before the window exists is dropped, not kept for later.
    if (!HasWindow())
        return;
    switch (pane) {
    case 0:
        m_strLabel1 = text;
        DrawPaneNow(text, 0);
        break;
    case 1:
    case 2:
        // Both strips get the text whether or not they are showing; the panel keeps no copy.
        m_threeButton.SetPaneText(text, pane);
        m_twoButton.SetPaneText(text, pane);
        break;
    case 3:
        m_strLabel3 = text;
        m_fourButton.SetPaneText(text, 1);
        // Label 3 borrows the panel's own pane 1, so it is drawn at once only when none of these
        // strips is up.
        if (!IsShown(m_threeButton) && !IsShown(m_twoButton) && !IsShown(m_fourButton))
            DrawPaneNow(text, 1);
        break;
    default:
        break;
    }
}

void QKLPlayCtrlPanel::SetShuttlePosition(double time)
{
    // Widening comes first, and happens even without a shuttle: with a range of 0 to 1000, a time
    // of 1500 moves the end to 1500 and the thumb to the far end.
    shuttle::Widen(m_dRangeStart, m_dRangeEnd, time);
    if (!m_pShuttle || !m_pShuttle->HasWindow())
        return;
    const LONG position = shuttle::PositionOf(time, m_dRangeStart, m_dRangeEnd, kSpan);
    m_pShuttle->SetProperty(SliderElementProperties::kPosition, CTaggedValue(position), nullptr);
}

bool QKLPlayCtrlPanel::SetShuttleRange(double start, double end)
{
    shuttle::SetRange(m_dRangeStart, m_dRangeEnd, start, end);
    return EnableShuttle(true);
}

void QKLPlayCtrlPanel::SetPlayState(bool playing)
{
    // Play and pause are always set opposite: false gives play 0 and pause 1, so stopped looks the
    // same as paused.
    SetButtonState(53363, playing ? 1 : 0);
    SetButtonState(53364, playing ? 0 : 1);
    SetButtonState(53369, 0);
    SetButtonState(53367, 0);
}

INT QKLPlayCtrlPanel::GetLoop()
{
    return GetButtonState(kLoopButton);
}

void QKLPlayCtrlPanel::SetLoop(INT loop)
{
    SetButtonState(kLoopButton, loop);
}

void QKLPlayCtrlPanel::SetShuttleMarker(INT marker, INT from, INT to)
{
    if (!m_pShuttle || !m_pShuttle->HasWindow())
        return;
    // The times are mapped against the present range and not stored here, so set the marker again
    // after the range changes.
    m_pShuttle->SetRangeMarker(marker, shuttle::MarkerAt(from, m_dRangeStart, m_dRangeEnd, kSpan),
                               shuttle::MarkerAt(to, m_dRangeStart, m_dRangeEnd, kSpan));
}

void QKLPlayCtrlPanel::ClearShuttleMarker(INT marker)
{
    if (m_pShuttle && m_pShuttle->HasWindow())
        m_pShuttle->SetRangeMarker(marker, 0, 0);
}
