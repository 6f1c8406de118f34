/*
 * Builds a control panel from a table of button rows and drives it afterwards by button id and by
 * bit mask. Create passes a property list to the element layer, and a derived CreateWindow puts
 * the panel together from StartTableBuild, a font loader, BuildRows and CreateShuttle, which share
 * one TableBuild. The children own the buttons and the shuttle, while m_pShuttle and the font
 * pointers given to buttons are only borrowed. Clicks and shuttle scrolls leave as messages to the
 * owner or main window. Text panes are painted straight onto the background by DrawPane.
 */
#include "Win32/Toolkit/CtrlPanel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GdiObjects.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/ButtonElementProperties.h"
#include "Win32/Toolkit/ElementGeometry.h"
#include "Win32/Toolkit/ElementMessage.h"
#include "Win32/Toolkit/PanelMessages.h"
#include "Win32/Toolkit/ShuttleMapping.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SliderElementProperties.h"
#include "Win32/Toolkit/WinPanel.h"

namespace {

using EP = ElementProperties;
using BP = ButtonElementProperties;
using SP = SliderElementProperties;

const CRGBColor kCaptionColour(255, 255, 255);
const CRGBColor kPaneTextColour(0, 0, 0);

// The kinds that FindButton may cast to ButtonElement; a new button kind has to be added here
// before the id-based operations will find it.
bool IsButtonKind(INT kind)
{
    return kind == PanelElement::kButtonKind || kind == PanelElement::kAnimateButtonKind ||
           kind == PanelElement::kBitmapButtonKind;
}

// (x, y, x + width, y + height), the inclusive rectangle the tables mean.
CGfxRect RowRect(LONG x, LONG y, LONG width, LONG height)
{
    return CGfxRect(x, y, x + width, y + height);
}

} // namespace

// The panel has no window yet, so the reference starts with a null one and StartTableBuild fills
// it in. Members are made in declaration order, so the bitmap module is already current when the
// loader is constructed.
QKLCtrlPanel::TableBuild::TableBuild(QKLCtrlPanel& panel) : panelRef(static_cast<CWnd*>(nullptr), &panel)
{
}

QKLCtrlPanel::QKLCtrlPanel() = default;

QKLCtrlPanel::~QKLCtrlPanel()
{
    m_pRows.reset();
    m_nRowCount = 0;
    m_pPanelFont.reset();
    m_strLabel1 = m_strLabel2 = m_strLabel3 = CGfxString();
    // Only the borrowed pointer is dropped here; the slider itself is deleted with the other
    // children by the base destructor, which runs after this body.
    m_pShuttle = nullptr;
}

// The array gets exactly the row count as its size, and Create later copies rows into it without
// reallocating. A negative count gives an empty table, and null rows leave every entry zeroed.
void QKLCtrlPanel::SetTable(const ButtonTableRow* rows, INT count)
{
    m_nRowCount = std::max<INT>(count, 0);
    m_pRows = std::make_unique<ButtonTableRow[]>(static_cast<size_t>(m_nRowCount));
    if (rows)
        std::copy(rows, rows + m_nRowCount, m_pRows.get());
}

void QKLCtrlPanel::SetPaneRect(INT pane, LONG x, LONG y, LONG width, LONG height)
{
    // The RECT is used as a plain record: right and bottom hold the width and height, not edges.
    // Code that reads m_rcPanes must go through RowRect to get a real rectangle.
    if (pane >= 0 && pane < kPaneCount)
        m_rcPanes[pane] = RECT{x, y, width, height};
}

bool QKLCtrlPanel::OnPanelMessage(ElementMessage*, LRESULT* result)
{
    if (result)
        *result = 0;
    return false;
}

bool QKLCtrlPanel::OnCommand(UINT id, UINT, void*)
{
    // Without a main window the command is dropped, yet it still counts as handled.
    if (HWND main = MainWindow())
        ::SendMessageA(main, WM_COMMAND, id, 0);
    return true;
}

bool QKLCtrlPanel::OnPaint(CDrawContext*, const CGfxRect&)
{
    return true;
}

bool QKLCtrlPanel::Create(CWnd* parent, UINT id, const RECT* bounds, INT rowCount, const ButtonTableRow* rows)
{
    m_pOwnerWnd = parent;
    if (rowCount > 0) {
        // A table of 12 rows asked for 8 keeps 8, and asked for 20 keeps 12, so the copy below
        // cannot run past the array. The smaller count stays: a second Create cannot widen the
        // table again.
        const INT kept = std::min(rowCount, m_nRowCount);
        if (rows)
            std::copy(rows, rows + kept, m_pRows.get());
        m_nRowCount = kept;
    }
    const RECT area = bounds ? *bounds : RECT{0, 0, 0, 0};
    WindowRef parentRef(parent);
    ElementProperties list;
    list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(id)));
    list.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(kPanelStyle)));
    // A Win32 rectangle excludes its right and bottom edges while element bounds include them, so
    // 0 to 300 becomes 0 to 299.
    list.SetProperty(EP::kBounds, CTaggedValue(CGfxRect(area.left, area.top, area.right - 1, area.bottom - 1)));
    list.SetProperty(EP::kParent, WindowRefValue(&parentRef));
    list.SetProperty(EP::kOwner, WindowRefValue(&parentRef));
    list.SetProperty(EP::kDrag, CTaggedValue(LONG{1}));
    list.SetProperty(EP::kFixed, CTaggedValue(LONG{0}));
    if (!PanelElement::Create(list)) {
        DiscardBuild();
        return false;
    }
    Show(true);
    return true;
}

void QKLCtrlPanel::DiscardBuild()
{
    // The order matters: the borrowed shuttle pointer goes before the children that own it, the
    // font after the buttons that were given it, and the panel's link back to this element before
    // the window is released.
    m_pShuttle = nullptr;
    DeleteChildren();
    m_pPanelFont.reset();
    if (WinPanel* panel = GetPanel())
        panel->m_pElement = nullptr;
    ReleaseWindow();
}

ButtonElement* QKLCtrlPanel::FindButton(INT id)
{
    PanelElement* child = m_children.FindByKey(id);
    // The kind is checked before the static cast, so the id of another sort of child, such as the
    // shuttle, answers null.
    if (!child || !IsButtonKind(child->GetKind()))
        return nullptr;
    return static_cast<ButtonElement*>(child);
}

INT QKLCtrlPanel::EnableButtons(DWORD mask, INT count)
{
    const INT rows = count < 0 ? m_nRowCount : std::min(count, m_nRowCount);
    // With mask 5 and enable mask 3 the result is 1: row 0 is enabled, rows 1 and 2 are disabled.
    // This call also switches buttons off, unlike a call that only adds.
    const DWORD allowed = mask & m_dwEnableMask;
    for (INT i = 0; i < rows; ++i) {
        if (ButtonElement* button = FindButton(m_pRows[i].id)) {
            // The shift wraps at 32, so row 32 shares bit 0 with row 0, and row 31 shares the top
            // bit with the shuttle.
            button->Enable(((allowed >> (i % 32)) & 1) != 0);
            button->Redraw();
        }
    }
    return rows;
}

void QKLCtrlPanel::ShowButton(INT id, bool show)
{
    if (ButtonElement* button = FindButton(id))
        button->Show(show);
}

// Draws nothing here, though DrawPaneNow relies on it: a panel with text panes overrides it and
// can leave the painting to DrawPane.
void QKLCtrlPanel::DrawPaneText(CDrawContext*, const CGfxString&, INT) {}

void QKLCtrlPanel::SetPaneText(const CGfxString&, INT) {}

void QKLCtrlPanel::SetShuttlePosition(double) {}

bool QKLCtrlPanel::SetShuttleRange(double, double)
{
    return false;
}

bool QKLCtrlPanel::EnableShuttle(bool enable)
{
    if (!m_pShuttle || !m_pShuttle->HasWindow())
        return false;
    // The mask wins over the request: asking to enable with the top bit clear disables the shuttle
    // and answers false.
    const bool enabled = enable && (m_dwEnableMask & kShuttleBit) != 0;
    m_pShuttle->Enable(enabled);
    return enabled;
}

void QKLCtrlPanel::ShowShuttle(bool show)
{
    if (m_pShuttle && m_pShuttle->HasWindow())
        m_pShuttle->Show(show);
}

void QKLCtrlPanel::SetPlayState(bool) {}

INT QKLCtrlPanel::GetLoop()
{
    return 1;
}

void QKLCtrlPanel::SetLoop(INT) {}

void QKLCtrlPanel::EnableButton(INT id, bool enable)
{
    if (ButtonElement* button = FindButton(id)) {
        button->Enable(enable);
        button->Redraw();
    }
}

void QKLCtrlPanel::SetButtonState(INT id, INT value)
{
    if (ButtonElement* button = FindButton(id)) {
        button->SetProperty(BP::kChecked, CTaggedValue(static_cast<LONG>(value)), nullptr);
        button->Redraw();
    }
}

INT QKLCtrlPanel::GetButtonState(INT id)
{
    // Stays 0 when the id names no button or the button has no stored value, so a caller cannot
    // tell those cases from an unchecked button.
    LONG value = 0;
    if (ButtonElement* button = FindButton(id))
        if (const CTaggedValue* stored = button->GetProperty(BP::kChecked))
            stored->CopyLong(value);
    return value;
}

void QKLCtrlPanel::SetButtonLabel(INT id, UINT stringId)
{
    ButtonElement* button = FindButton(id);
    if (!button)
        return;
    CResourceLoader current;
    CGfxString text;
    int length = 0;
    current.LoadString(stringId, text, &length);
    button->SetProperty(EP::kText, CTaggedValue(text), nullptr);
    button->Redraw();
}

void QKLCtrlPanel::SetShuttleMarker(INT, INT, INT) {}

void QKLCtrlPanel::ClearShuttleMarker(INT) {}

// The four numbered marker calls forward to the two virtual ones that take a marker number, so a
// panel need override only those two.
void QKLCtrlPanel::SetShuttleMarker2(INT from, INT to)
{
    SetShuttleMarker(2, from, to);
}

void QKLCtrlPanel::ClearShuttleMarker2()
{
    ClearShuttleMarker(2);
}

void QKLCtrlPanel::SetShuttleMarker1(INT from, INT to)
{
    SetShuttleMarker(1, from, to);
}

void QKLCtrlPanel::ClearShuttleMarker1()
{
    ClearShuttleMarker(1);
}

INT QKLCtrlPanel::PanelRequest(INT)
{
    return 0;
}

INT QKLCtrlPanel::TransmitFileToTape(INT, const CGfxString&)
{
    return 0;
}

void QKLCtrlPanel::EnableButtonsByMask(DWORD mask)
{
    EnableButtons(mask, -1);
}

void QKLCtrlPanel::DisableMaskedButtons()
{
    // Rows with a set bit are skipped below rather than enabled, since the mask only says what may
    // be enabled, not what should be.
    if ((m_dwEnableMask & kShuttleBit) == 0)
        EnableShuttle(false);
    for (INT i = 0; i < m_nRowCount; ++i) {
        if ((m_dwEnableMask >> (i % 32)) & 1)
            continue;
        if (ButtonElement* button = FindButton(m_pRows[i].id)) {
            button->Enable(false);
            button->Redraw();
        }
    }
}

void QKLCtrlPanel::SetEnableMask(DWORD mask)
{
    // The new mask is cut from the saved mask, not from the current one, so calls do not add up:
    // setting 1 and then 3 leaves 3. A button disabled by the first call stays disabled until
    // EnableButtons or EnableButton turns it on.
    m_dwEnableMask = mask & m_dwSavedMask;
    DisableMaskedButtons();
}

void QKLCtrlPanel::ResetEnableMask()
{
    m_dwEnableMask = m_dwSavedMask;
    DisableMaskedButtons();
}

void QKLCtrlPanel::SetOwnerWindow(CWnd* owner)
{
    m_pOwnerWnd = owner;
}

void QKLCtrlPanel::EnableToolTipsFor(bool enable, HINSTANCE module)
{
    WinPanel* panel = GetPanel();
    if (!panel || !GetHwnd())
        return;
    // The module is stored before the tips are switched on, so it is in place for the first tip.
    panel->m_hToolTipModule = module;
    panel->EnableToolTips(enable ? TRUE : FALSE);
}

bool QKLCtrlPanel::StartTableBuild(TableBuild& build, UINT background, BOOL fit)
{
    // The call is qualified because CreateWindow is virtual: an unqualified call would run the
    // derived panel's override, and one that uses this helper would call itself without end.
    if (!ContainerElement::CreateWindow())
        return false;
    // This must come before any row is described, because DescribeRow and CreateShuttle hand out
    // this reference as parent and owner.
    build.panelRef = WindowRef(m_pWnd, this);
    if (background != 0 && !SetBackgroundBitmap(background, &build.loader, nullptr, fit))
        return false;
    SizeToBackground();
    return true;
}

void QKLCtrlPanel::DescribeRow(TableBuild& build, ButtonElementProperties& list, const ButtonTableRow& row,
                               LabelUse labels)
{
    list.SetProperty(EP::kParent, WindowRefValue(&build.panelRef));
    list.SetProperty(EP::kOwner, WindowRefValue(&build.panelRef));
    list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(row.id)));
    list.SetProperty(EP::kBounds, CTaggedValue(RowRect(row.x, row.y, row.width, row.height)));
    if (row.autoRepeat != 0) {
        list.SetProperty(BP::kAutoRepeat, CTaggedValue(LONG{1}));
        list.SetProperty(BP::kRepeatInterval, CTaggedValue(static_cast<LONG>(kRepeatMilliseconds)));
    }
    list.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(kButtonStyle)));
    list.SetProperty(BP::kStateCount, CTaggedValue(static_cast<LONG>(row.states)));
    if (row.label != 0 && labels == LabelUse::AsText) {
        // Captions live in the language module and bitmaps in the bitmap module. The switch is
        // undone straight after the string is read, so that later loads in the same build find the
        // bitmap module current.
        build.modules.Switch(kResourceLanguage);
        CResourceLoader language;
        CGfxString caption;
        int length = 0;
        language.LoadString(static_cast<UINT>(row.label), caption, &length);
        build.modules.Switch(kResourceBitmaps);
        list.SetProperty(EP::kText, CTaggedValue(caption));
    }
}

QKLCtrlPanel::RowResult QKLCtrlPanel::BuildRow(TableBuild& build, INT index, const ButtonTableRow& row,
                                               LabelUse labels, const char* traceName)
{
    ButtonElementProperties list;
    DescribeRow(build, list, row, labels);
    // The unique pointer owns the button until AddChild, so each earlier return deletes it,
    // including a skip after its window has been made.
    auto button = std::make_unique<BitmapButtonElement>();
    if (!button->Create(list))
        return RowResult::Failed;
    const CColor* key = &build.key;
    if (!button->LoadBitmaps(static_cast<UINT>(row.up), static_cast<UINT>(row.down), static_cast<UINT>(row.focus),
                             static_cast<UINT>(row.disabled), key, key, key, key)) {
        TRACE("%s: Unable to load bitmaps (button %d)\n", traceName, index);
        return RowResult::Skipped;
    }
    button->SizeToBackground();
    // Kept because release empties the unique pointer, while the font still has to be set on the
    // button once it is a child.
    BitmapButtonElement* added = button.get();
    if (!AddChild(button.release()))
        return RowResult::Failed;
    // The button gets the bare font pointer, so a panel with labelled rows has to load its font
    // before it builds them. Labels used as FontOnly take this step too, though DescribeRow gives
    // them no text.
    if (row.label != 0)
        added->SetFont(m_pPanelFont.get(), kCaptionColour, TRUE);
    return RowResult::Added;
}

bool QKLCtrlPanel::BuildRows(TableBuild& build, LabelUse labels, const char* traceName)
{
    // A skipped row does not stop the build and keeps its place in the table, so mask bit i still
    // means row i for the buttons after it.
    for (INT i = 0; i < m_nRowCount; ++i)
        if (BuildRow(build, i, m_pRows[i], labels, traceName) == RowResult::Failed)
            return false;
    return true;
}

bool QKLCtrlPanel::MakePanelFont(bool normalWeight)
{
    // The old font goes first, so a failure leaves the panel with no font rather than the previous
    // one. Buttons already built would keep a pointer to the deleted font, so this belongs before
    // the rows.
    m_pPanelFont.reset();
    LOGFONTA logFont{};
    CFont* uiFont = GetSkinState().GetUIFont();
    if (uiFont && uiFont->GetSafeHandle() && uiFont->GetLogFont(&logFont)) {
        if (normalWeight)
            logFont.lfWeight = FW_NORMAL;
        auto font = std::make_unique<CGdiFont>(&logFont);
        // The font is kept only when GDI really made one; otherwise the unique pointer deletes the
        // object and the trace below reports it.
        if (font->GetHandle())
            m_pPanelFont = std::move(font);
    }
    if (!m_pPanelFont)
        TRACE("QKLCtrlPanel: Unable to load font.\n");
    return m_pPanelFont != nullptr;
}

bool QKLCtrlPanel::LoadPanelFont()
{
    return MakePanelFont(false);
}

bool QKLCtrlPanel::LoadPanelFontNormal()
{
    return MakePanelFont(true);
}

bool QKLCtrlPanel::SendTransportCommand(UINT id)
{
    // The message of each button, its command, and its command while Shift
    // is held.
    struct TransportButton {
        INT id;
        UINT message;
        WPARAM plain;
        WPARAM shifted;
    };
    // Equal plain and shifted commands mean that Shift makes no difference. Button 53380 sends
    // kMarkIn as a point message, or kClearIn with Shift held; 53363 sends kPlayPause either way.
    static constexpr TransportButton kButtons[] = {
        {53363, PanelMessage::kPlayer, PanelMessage::kPlayPause, PanelMessage::kPlayPause},
        {53364, PanelMessage::kPlayer, PanelMessage::kPause, PanelMessage::kPause},
        {53375, PanelMessage::kPlayer, PanelMessage::kStop, PanelMessage::kStop},
        {53367, PanelMessage::kPlayer, PanelMessage::kToStart, PanelMessage::kToStart},
        {53373, PanelMessage::kPlayer, PanelMessage::kPreviousFrame, PanelMessage::kPreviousFrame},
        {53371, PanelMessage::kPlayer, PanelMessage::kNextFrame, PanelMessage::kNextFrame},
        {53369, PanelMessage::kPlayer, PanelMessage::kToEnd, PanelMessage::kToEnd},
        {kLoopButton, PanelMessage::kPlayer, PanelMessage::kLoopChanged, PanelMessage::kLoopChanged},
        {53380, PanelMessage::kPoint, PanelMessage::kMarkIn, PanelMessage::kClearIn},
        {53381, PanelMessage::kPoint, PanelMessage::kMarkOut, PanelMessage::kClearOut},
        {53377, PanelMessage::kPoint, PanelMessage::kClearBoth, PanelMessage::kClearBoth},
    };
    HWND owner = OwnerHwnd();
    const auto* found = std::find_if(std::begin(kButtons), std::end(kButtons),
                                     [id](const TransportButton& b) { return b.id == static_cast<INT>(id); });
    // Ids outside the table go to the panel's owner, whereas the default OnCommand sends them to
    // the main window.
    if (found == std::end(kButtons)) {
        ::SendMessageA(owner, WM_COMMAND, id, 0);
        return true;
    }
    // Toggled before the message goes out, so an owner that asks GetLoop while handling it sees
    // the new state.
    if (found->id == kLoopButton)
        SetLoop(GetLoop() ? 0 : 1);
    // The high bit of the key state means the key is down; the low bit is only its toggle state
    // and is masked off.
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    ::SendMessageA(owner, found->message, shift ? found->shifted : found->plain, 0);
    return true;
}

bool QKLCtrlPanel::ReportShuttleScroll(ElementMessage* message, LRESULT* result, LONG span)
{
    if (result)
        *result = 0;
    if (!message || message->GetMessage() != WM_HSCROLL || !m_pShuttle)
        return false;
    // A control's scroll message carries its window handle in lParam, while a window's own scroll
    // bar sends 0. The id check then turns away any other slider on the panel.
    HWND from = reinterpret_cast<HWND>(message->GetLParam());
    if (!from || ::GetDlgCtrlID(from) != kShuttleId)
        return false;
    // The position is read from the slider's property, not from the message's wParam, which serves
    // only for the scroll code.
    LONG position = 0;
    if (const CTaggedValue* stored = m_pShuttle->GetProperty(SliderElementProperties::kPosition))
        stored->CopyLong(position);
    // Keeps the position inside the scale before it becomes a time: with a span of 200, 230 counts
    // as 200 and -5 as 0.
    position = std::clamp<LONG>(position, 0, span);
    const WPARAM code = LOWORD(message->GetWParam()) == SB_ENDSCROLL ? PanelMessage::kShuttleReleased : PanelMessage::kShuttleTracking;
    const double time = shuttle::TimeAt(position, m_dRangeStart, m_dRangeEnd, span);
    ::SendMessageA(OwnerHwnd(), PanelMessage::kPlayer, code, shuttle::Milliseconds(time));
    return true;
}

bool QKLCtrlPanel::CreateShuttle(TableBuild& build, LONG maximum)
{
    const RECT& pane = m_rcPanes[3];
    SliderElementProperties list;
    list.SetProperty(EP::kControlId, CTaggedValue(static_cast<LONG>(kShuttleId)));
    list.SetProperty(EP::kStyle, CTaggedValue(static_cast<LONG>(kShuttleStyle)));
    // Right and bottom of the pane are its width and height, as SetPaneRect stored them. A panel
    // with a shuttle must therefore set pane 3 before this runs.
    list.SetProperty(EP::kBounds, CTaggedValue(RowRect(pane.left, pane.top, pane.right, pane.bottom)));
    list.SetProperty(EP::kParent, WindowRefValue(&build.panelRef));
    list.SetProperty(EP::kOwner, WindowRefValue(&build.panelRef));
    list.SetProperty(SP::kOrientation, CTaggedValue(LONG{0}));
    list.SetProperty(SP::kMinimum, CTaggedValue(ShuttleMinimum));
    list.SetProperty(SP::kMaximum, CTaggedValue(maximum));
    list.SetProperty(SP::kPosition, CTaggedValue(LONG{0}));
    auto slider = std::make_unique<SliderElement>();
    if (!slider->Create(list) ||
        !slider->SetBitmaps(kShuttleTrack, kShuttleThumb, kShuttleThumb, 0, 0, nullptr, &build.key, &build.key,
                            nullptr, nullptr))
        return false;
    SliderElement* shuttle = slider.get();
    if (!AddChild(slider.release()))
        return false;
    // Set only once the slider is a child, so a failure above never leaves the pointer at a
    // deleted slider.
    m_pShuttle = shuttle;
    shuttle->SetProperty(SP::kMinimum, CTaggedValue(ShuttleMinimum), nullptr);
    shuttle->SetProperty(SP::kMaximum, CTaggedValue(maximum), nullptr);
    shuttle->SetProperty(SP::kPosition, CTaggedValue(LONG{0}), nullptr);
    // The shuttle starts disabled and stays so until EnableShuttle is called with the mask's top
    // bit set.
    shuttle->Enable(false);
    return true;
}

namespace {

// A centred text as the pane shows it: blanks at its end take no room (a
// counter's padding would push its digits out), and a text still wider than
// its pane starts at the pane's left, so that what is cut is its end, never
// its first characters.
CGfxString FittedPaneText(CDrawContext* context, const CGfxString& text, const CGfxRect& area, UINT* format)
{
    if (!(*format & DT_CENTER))
        return text;
    std::string shown = text.GetString();
    // Only blanks at the end go: "12  " is centred as "12", while leading blanks still take room.
    // A text of blanks alone becomes empty.
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    CGfxString trimmed(shown.c_str());
    CGfxSize size;
    // The width is measured with the font now selected in the context, so DrawPane has to select
    // the panel font before it calls this.
    if (context->GetTextExtent(trimmed, size) && size.cx > area.Width())
        *format &= ~static_cast<UINT>(DT_CENTER);
    return trimmed;
}

} // namespace

void QKLCtrlPanel::DrawPane(CDrawContext* context, const CGfxString& text, INT pane, UINT format)
{
    if (!context || pane < 0 || pane >= kPaneCount)
        return;
    const RECT& r = m_rcPanes[pane];
    const CGfxRect area = RowRect(r.left, r.top, r.right, r.bottom);
    // DT_NOCLIP draws past the rectangle; the clip keeps a long text in its
    // pane.
    HDC dc = context->GetHDC();
    // Intersecting can only narrow a clip region, so the saved state is what brings the caller's
    // clip back at the end.
    const int saved = ::SaveDC(dc);
    const RECT clip = ToWin32Rect(area);
    ::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    CGdiFont* previousFont = m_pPanelFont ? context->SelectFont(m_pPanelFont.get()) : nullptr;
    const CRGBColor previousColour = context->SetTextColor(kPaneTextColour);
    const int previousMode = context->SetBkMode(TRANSPARENT);
    // Text is drawn transparently, so the background has to be painted again first or the old text
    // would show through the new. The pane's own corner is the source origin, which keeps the
    // bitmap in line with its surroundings.
    Paint(context, area, CGfxPoint(r.left, r.top));
    // A text set at the pane's left keeps off the box's edge, which would
    // otherwise take its first character's first pixels.
    CGfxRect textArea = area;
    // Both numbers shrink by the inset because the third is a width: a pane at x 10 with width 60
    // gives a text area from 12 to 70, so the right edge stays put.
    if (!(format & (DT_CENTER | DT_RIGHT)))
        textArea = RowRect(r.left + kPaneTextInset, r.top, r.right - kPaneTextInset, r.bottom);
    context->DrawText(FittedPaneText(context, text, textArea, &format), textArea, format);
    // The previous font is put back so that the panel font is not left selected in a DC that may
    // outlive it.
    if (previousFont)
        context->SelectFont(previousFont);
    context->SetTextColor(previousColour);
    context->SetBkMode(previousMode);
    ::RestoreDC(dc, saved);
}

void QKLCtrlPanel::DrawPaneNow(const CGfxString& text, INT pane)
{
    // Without a drawing context nothing is drawn. The context is borrowed and has to be released
    // after the virtual DrawPaneText returns, so an override must not keep it.
    if (CDrawContext* context = GetDrawContext()) {
        DrawPaneText(context, text, pane);
        ReleaseDrawContext(context);
    }
}

HWND QKLCtrlPanel::MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

HWND QKLCtrlPanel::OwnerHwnd() const
{
    return m_pOwnerWnd ? m_pOwnerWnd->GetSafeHwnd() : nullptr;
}
