// Menus on screen: popups as top-level "#32768" windows that take no
// activation, their layout and painting (owner-drawn items by their owner),
// and the menu loop that runs while a popup or the menu bar is tracked.
// The loop holds the mouse on the owner window and reads every message of
// the thread first: the mouse and the keys work the menus, everything else
// is dispatched as usual.

#include <algorithm>

#include "Platform/Win/Controls/Private/ControlsInternal.h"
#include "Platform/Win/Controls/Private/MenuInternal.h"
#include "Platform/Win/User/ModalLoop.h"

namespace win::controls {

namespace {

// Width of the frame around a popup's items. MeasurePopup leaves this much on each side, and
// OpenLevel lets a submenu overlap its parent by the same amount.
constexpr LONG kBorder = 3;
// The column at the left of a popup item that holds the check mark; the label starts behind it.
// kArrowArea is its counterpart at the right, for the submenu arrow.
constexpr LONG kCheckArea = 18;
constexpr LONG kArrowArea = 18;
constexpr LONG kAcceleratorGap = 16;
constexpr LONG kSeparatorHeight = 8;
constexpr UINT_PTR kShowTimer = 0x0E01;

// The item ID in owner-draw messages, where an item with a submenu is known by its menu handle.
// WM_MENUSELECT differs and uses the position for such items.
UINT ItemId(const MenuItem& item)
{
    return item.submenu ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(item.submenu)) : item.id;
}

// Cuts at the first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Text without a tab is all
// label, and the second part is empty.
std::pair<std::string, std::string> Split(const std::string& text)
{
    const size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

// Takes the DC's text colour, so the mark follows the label when the item is highlighted.
void DrawCheck(HDC dc, const RECT& area, bool radio)
{
    const LONG cx = area.left + kCheckArea / 2;
    const LONG cy = (area.top + area.bottom) / 2;
    HBRUSH brush = CreateSolidBrush(GetTextColor(dc));
    if (radio) {
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    } else {
        // The tick is seven columns, each one pixel wide and three high, set around the centre of
        // the check area.
        static constexpr POINT kTick[] = {{-3, 0}, {-2, 1}, {-1, 2}, {0, 1}, {1, 0}, {2, -1}, {3, -2}};
        for (POINT p : kTick) {
            RECT dot{cx + p.x, cy + p.y - 1, cx + p.x + 1, cy + p.y + 2};
            FillRect(dc, &dot, brush);
        }
    }
    // The radio branch has put the old brush back by now; a brush must not be deleted while it is
    // selected into a DC.
    DeleteObject(brush);
}

// A grayed item is reported as disabled too, while one that is only disabled is not reported as
// grayed.
UINT OwnerDrawState(const MenuItem& item, bool selected)
{
    UINT state = selected ? ODS_SELECTED : 0;
    if (item.state & MF_GRAYED)
        state |= ODS_GRAYED;
    if (item.state & (MF_GRAYED | MF_DISABLED))
        state |= ODS_DISABLED;
    if (item.state & MF_CHECKED)
        state |= ODS_CHECKED;
    if (item.state & MFS_DEFAULT)
        state |= ODS_DEFAULT;
    return state;
}

// One open popup. items is a copy taken when it opened, so indices stay steady if the owner
// changes the menu meanwhile. layout.items runs parallel to it, in coordinates of the popup
// window.
struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;
    std::vector<MenuItem> items;
    PopupLayout layout;
    int selected = -1;
};

// One menu session, from Run to its end. m_levels is the stack of open popups, the first at index
// 0 and the deepest last, each opened from an item of the one before. m_bar is set only when a
// menu bar is tracked; the popups then hang from its selected item.
class Tracker {
public:
    Tracker(HWND owner, UINT flags, bool system)
        : m_owner(owner), m_flags(flags), m_system(system), m_notify(!(flags & TPM_NONOTIFY))
    {
    }

    UINT Run(HMENU menu, POINT at, int barItem, bool openBarPopup);
    // Records the result and stops the loop, but closes nothing: the popups stay until Run comes
    // to clean up, so handlers further up the call stack can still use m_levels.
    void End(UINT result)
    {
        m_result = result;
        if (m_loop)
            m_loop->End(result);
    }
    const Level* LevelOf(HWND window) const
    {
        for (const Level& level : m_levels)
            if (level.window == window)
                return &level;
        return nullptr;
    }
    int BarItemFor(HWND window) const { return m_bar && window == m_owner ? m_barSelected : -1; }
    void Paint(HWND window);

    // The session that was running when this one began, or null. MenuPopupProc follows these
    // links.
    Tracker* m_outer = nullptr;

private:
    bool Filter(MSG& msg);
    bool OpenLevel(HMENU menu, int parentIndex, const RECT& anchor, bool below);
    void OpenSubmenu(size_t level, int item, bool selectFirst);
    void OpenBarPopup(bool selectFirst);
    void CloseFrom(size_t level);
    void Select(size_t level, int item);
    void SelectBar(int item, bool openPopup);
    void Redraw(size_t level);
    void RedrawBar();
    void MouseMove(POINT screen);
    void ButtonDown(POINT screen);
    void ButtonUp(POINT screen);
    bool KeyDown(UINT vk);
    void Character(char c);
    void Choose(size_t level, int item, bool selectFirst);
    void Step(size_t level, int direction);
    // The level and item under a point; level -1 for none.
    std::pair<int, int> Where(POINT screen) const;
    int BarItemAt(POINT screen) const;
    void SendMenuSelect(const Level& level, int item);

    HWND m_owner;
    UINT m_flags;
    bool m_system;
    bool m_notify;
    std::vector<Level> m_levels;
    HMENU m_bar = nullptr;
    std::vector<MenuItem> m_barItems;
    std::vector<RECT> m_barRects; // screen
    int m_barSelected = -1;
    // Points to a local of Run and is set only while the loop is running.
    ModalLoop* m_loop = nullptr;
    UINT m_result = 0;
    // The item whose submenu waits for the show timer, or -1 for both.
    int m_pendingLevel = -1;
    int m_pendingItem = -1;
};

// Innermost session of this thread. Each thread tracks its menus independently.
thread_local Tracker* t_tracker = nullptr;

// The owner may be destroyed by a handler while its menu is open; the answer is then 0.
LRESULT SendOwner(HWND owner, UINT message, WPARAM wParam, LPARAM lParam)
{
    return IsWindow(owner) ? SendMessageA(owner, message, wParam, lParam) : 0;
}

void Tracker::SendMenuSelect(const Level& level, int item)
{
    if (!m_notify)
        return;
    // Flags of 0xFFFF with no menu are the message's way of saying that nothing is selected.
    if (item < 0) {
        SendOwner(m_owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        return;
    }
    const MenuItem& entry = level.items[static_cast<size_t>(item)];
    UINT flags = (entry.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (entry.type & (MF_OWNERDRAW | MF_SEPARATOR));
    if (entry.submenu)
        flags |= MF_POPUP;
    if (m_system)
        flags |= MF_SYSMENU;
    // A submenu has no command to report, so its position in the menu goes out instead.
    const UINT id = entry.submenu ? static_cast<UINT>(item) : entry.id;
    SendOwner(m_owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(flags)),
              reinterpret_cast<LPARAM>(level.menu));
}

// Opens a popup on top of the stack and shows it. False means nothing was added: the menu could
// not be read, is empty, or got no window.
bool Tracker::OpenLevel(HMENU menu, int parentIndex, const RECT& anchor, bool below)
{
    // Has to come before the items are copied, as this is the owner's chance to fill the menu or
    // to enable and check its items.
    if (m_notify)
        SendOwner(m_owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(parentIndex, m_system ? 1 : 0));
    Level level;
    level.menu = menu;
    if (!CopyMenuItems(menu, &level.items) || level.items.empty())
        return false;
    level.layout = MeasurePopup(m_owner, menu, level.items);
    const LONG width = level.layout.size.cx;
    const LONG height = level.layout.size.cy;
    const LONG screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const LONG screenHeight = GetSystemMetrics(SM_CYSCREEN);
    LONG x = 0;
    LONG y = 0;
    if (m_levels.empty() && !below) {
        // The first popup of TrackPopupMenu: aligned on the point.
        x = anchor.left;
        y = anchor.top;
        // Without a flag the point is the left edge and the top. A popup 100 wide at x 300 starts
        // at 250 when centred and at 200 when right-aligned.
        if (m_flags & TPM_CENTERALIGN)
            x -= width / 2;
        else if (m_flags & TPM_RIGHTALIGN)
            x -= width;
        if (m_flags & TPM_VCENTERALIGN)
            y -= height / 2;
        else if (m_flags & TPM_BOTTOMALIGN)
            y -= height;
        if (x + width > screenWidth)
            x = screenWidth - width;
        if (y + height > screenHeight)
            y = std::max<LONG>(anchor.top - height, screenHeight - height);
    } else if (below) {
        x = anchor.left;
        y = anchor.bottom;
        // No room under the bar: the popup goes above the bar item instead.
        if (y + height > screenHeight)
            y = anchor.top - height;
        if (x + width > screenWidth)
            x = screenWidth - width;
    } else {
        // A submenu opens beside its item: right, or left where there is no room.
        x = anchor.right - kBorder;
        // The border is taken off so that the submenu's first item lines up with the item it
        // belongs to.
        y = anchor.top - kBorder;
        // On a screen 1024 wide, a parent from 800 to 1000 and a submenu of 100 give x 997, which
        // would end at 1097. It opens on the left instead, at 800 - 100 + 3 = 703.
        if (x + width > screenWidth)
            x = anchor.left - width + kBorder;
        if (y + height > screenHeight)
            y = screenHeight - height;
    }
    // The last word on the position: a popup too big for the screen keeps its upper left corner
    // visible.
    x = std::max<LONG>(0, x);
    y = std::max<LONG>(0, y);
    level.window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kMenuClass, "", WS_POPUP, x, y,
                                   width, height, m_owner, nullptr, nullptr, nullptr);
    if (!level.window)
        return false;
    // The level must be on the stack before the window is shown. UpdateWindow paints at once, and
    // MenuPopupProc finds what to paint by looking the window up in m_levels.
    m_levels.push_back(std::move(level));
    SetWindowPos(m_levels.back().window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateWindow(m_levels.back().window);
    return true;
}

// Closes the deepest popup first, down to the given depth; 0 closes all. Each level leaves the
// stack before the owner is told and the window destroyed, so code that runs during those calls no
// longer finds it.
void Tracker::CloseFrom(size_t from)
{
    while (m_levels.size() > from) {
        Level level = std::move(m_levels.back());
        m_levels.pop_back();
        if (m_notify)
            SendOwner(m_owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level.menu), m_system ? MF_SYSMENU << 16 : 0);
        if (IsWindow(level.window))
            DestroyWindow(level.window);
    }
    // A submenu waiting for its timer is forgotten once the popup it would open from is gone.
    if (m_pendingLevel >= static_cast<int>(m_levels.size()))
        m_pendingLevel = m_pendingItem = -1;
}

// Paints right away instead of waiting for the queue to run empty, so the highlight keeps up with
// the mouse.
void Tracker::Redraw(size_t level)
{
    if (level < m_levels.size()) {
        InvalidateRect(m_levels[level].window, nullptr, TRUE);
        UpdateWindow(m_levels[level].window);
    }
}

void Tracker::RedrawBar()
{
    if (m_bar)
        DrawMenuBar(m_owner);
}

// An unchanged selection does nothing, which spares the owner a WM_MENUSELECT for each mouse move
// inside one item. An item of -1 clears the selection.
void Tracker::Select(size_t level, int item)
{
    if (level >= m_levels.size() || m_levels[level].selected == item)
        return;
    m_levels[level].selected = item;
    Redraw(level);
    SendMenuSelect(m_levels[level], item);
}

// Replaces whatever is open below this level. With selectFirst, as the keyboard uses it, the new
// popup starts with its first item selected; the mouse leaves it without a selection.
void Tracker::OpenSubmenu(size_t level, int item, bool selectFirst)
{
    const MenuItem& entry = m_levels[level].items[static_cast<size_t>(item)];
    if (!entry.submenu || entry.Disabled())
        return;
    CloseFrom(level + 1);
    RECT windowRect{};
    GetWindowRect(m_levels[level].window, &windowRect);
    RECT anchor = m_levels[level].layout.items[static_cast<size_t>(item)];
    // From popup to screen coordinates. The sides are then widened to the whole parent window,
    // because the submenu opens at the window's edge and not at the item's.
    OffsetRect(&anchor, windowRect.left, windowRect.top);
    anchor.left = windowRect.left;
    anchor.right = windowRect.right;
    if (OpenLevel(entry.submenu, item, anchor, false) && selectFirst)
        Step(m_levels.size() - 1, 1);
}

// Shows the popup of the selected bar item. An item that is disabled or has no submenu stays
// highlighted with nothing below it.
void Tracker::OpenBarPopup(bool selectFirst)
{
    CloseFrom(0);
    if (m_barSelected < 0)
        return;
    const MenuItem& entry = m_barItems[static_cast<size_t>(m_barSelected)];
    if (!entry.submenu || entry.Disabled())
        return;
    if (OpenLevel(entry.submenu, m_barSelected, m_barRects[static_cast<size_t>(m_barSelected)], true) && selectFirst)
        Step(m_levels.size() - 1, 1);
}

void Tracker::SelectBar(int item, bool openPopup)
{
    // The item already selected needs work only if its popup is wanted and none is open.
    if (item == m_barSelected && (!openPopup || !m_levels.empty()))
        return;
    CloseFrom(0);
    m_barSelected = item;
    // The bar is highlighted and the owner told before the popup opens, so WM_MENUSELECT for the
    // bar item arrives ahead of WM_INITMENUPOPUP for its menu.
    HiliteOnly(m_bar, item);
    RedrawBar();
    if (m_notify && item >= 0) {
        const MenuItem& entry = m_barItems[static_cast<size_t>(item)];
        SendOwner(m_owner, WM_MENUSELECT,
                  MAKEWPARAM(static_cast<WORD>(entry.submenu ? item : entry.id),
                             static_cast<WORD>(MF_HILITE | (entry.submenu ? MF_POPUP : 0))),
                  reinterpret_cast<LPARAM>(m_bar));
    }
    if (openPopup)
        OpenBarPopup(false);
}

// Moves the selection of a level to the next item that is no separator.
void Tracker::Step(size_t level, int direction)
{
    if (level >= m_levels.size())
        return;
    const Level& l = m_levels[level];
    const int n = static_cast<int>(l.items.size());
    int at = l.selected;
    for (int k = 0; k < n; ++k) {
        // Wraps at both ends; adding n keeps the remainder from going negative. With 5 items, down
        // from 4 gives 10 % 5 = 0 and up from 0 gives 4 % 5 = 4. With nothing selected, down
        // starts at the first item and up at the last. Disabled items are not skipped, and a menu
        // of separators alone ends the loop without a selection.
        at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
        if (!l.items[static_cast<size_t>(at)].Separator()) {
            Select(level, at);
            return;
        }
    }
}

std::pair<int, int> Tracker::Where(POINT screen) const
{
    // Deepest first, because a submenu overlaps its parent and lies on top of it.
    for (int k = static_cast<int>(m_levels.size()) - 1; k >= 0; --k) {
        const Level& level = m_levels[static_cast<size_t>(k)];
        RECT r{};
        GetWindowRect(level.window, &r);
        if (!PtInRect(&r, screen))
            continue;
        POINT p{screen.x - r.left, screen.y - r.top};
        for (size_t i = 0; i < level.layout.items.size(); ++i)
            if (PtInRect(&level.layout.items[i], p))
                return {k, static_cast<int>(i)};
        // On the popup but on none of its items, such as the border. Callers must tell this from a
        // point outside all popups, which has level -1.
        return {k, -1};
    }
    return {-1, -1};
}

// The rectangles are empty when no bar is tracked, so the answer is then -1.
int Tracker::BarItemAt(POINT screen) const
{
    for (size_t i = 0; i < m_barRects.size(); ++i)
        if (PtInRect(&m_barRects[i], screen))
            return static_cast<int>(i);
    return -1;
}

// What a click or Enter does to an item: open its submenu, or end the session with its command. An
// item that is neither leaves the menu open.
void Tracker::Choose(size_t level, int item, bool selectFirst)
{
    const MenuItem& entry = m_levels[level].items[static_cast<size_t>(item)];
    if (entry.submenu) {
        // The submenu may be open already, from hovering for instance; opening it again would
        // close and rebuild it.
        if (level + 1 >= m_levels.size() || m_levels[level + 1].menu != entry.submenu)
            OpenSubmenu(level, item, selectFirst);
        return;
    }
    if (entry.Command())
        End(entry.id);
}

void Tracker::MouseMove(POINT screen)
{
    auto [level, item] = Where(screen);
    if (level >= 0) {
        if (item < 0)
            return;
        const size_t l = static_cast<size_t>(level);
        const MenuItem& entry = m_levels[l].items[static_cast<size_t>(item)];
        // True when the pointer is back on the item whose submenu is open. That submenu then
        // stays, and no timer is needed.
        const bool childIsThis = l + 1 < m_levels.size() && m_levels[l + 1].menu == entry.submenu;
        if (!childIsThis)
            CloseFrom(l + 1);
        Select(l, item);
        // Moves within the waiting item do not start the timer anew, so the delay counts from the
        // moment the item was entered.
        if (entry.submenu && !entry.Disabled() && !childIsThis && m_pendingItem != item) {
            m_pendingLevel = level;
            m_pendingItem = item;
            SetTimer(m_levels[l].window, kShowTimer, std::max<UINT>(1, GetInputTimings().menuShowDelay), nullptr);
        }
        return;
    }
    const int bar = BarItemAt(screen);
    if (bar >= 0 && bar != m_barSelected) {
        // With a popup open, sliding along the bar opens the neighbour's popup at once; otherwise
        // only the highlight moves.
        SelectBar(bar, !m_levels.empty());
        return;
    }
    // Off all menus, only the deepest popup loses its selection. Its parents keep theirs, which
    // mark the path to it.
    if (!m_levels.empty()) {
        Level& deepest = m_levels.back();
        if (deepest.selected >= 0)
            Select(m_levels.size() - 1, -1);
    }
}

// A press opens submenus and bar popups, while commands wait for the release. A press on the bar
// item whose popup is open, or outside all menus, ends the session without a command.
void Tracker::ButtonDown(POINT screen)
{
    auto [level, item] = Where(screen);
    if (level >= 0) {
        if (item >= 0 && m_levels[static_cast<size_t>(level)].items[static_cast<size_t>(item)].submenu)
            Choose(static_cast<size_t>(level), item, false);
        return;
    }
    const int bar = BarItemAt(screen);
    if (bar >= 0) {
        if (bar == m_barSelected && !m_levels.empty())
            End(0);
        else
            SelectBar(bar, true);
        return;
    }
    End(0);
}

// A release outside the items is ignored, so a menu opened by a press stays up when the button is
// let go.
void Tracker::ButtonUp(POINT screen)
{
    auto [level, item] = Where(screen);
    if (level >= 0 && item >= 0)
        Choose(static_cast<size_t>(level), item, false);
}

// True means the key was used. False makes Filter translate it, so that letters come back as
// WM_CHAR.
bool Tracker::KeyDown(UINT vk)
{
    const size_t deepest = m_levels.empty() ? 0 : m_levels.size() - 1;
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
        // On the bar with no popup open, either arrow opens the popup with its first item
        // selected.
        if (m_levels.empty() && m_bar)
            OpenBarPopup(true);
        else
            Step(deepest, vk == VK_DOWN ? 1 : -1);
        return true;
    case VK_RIGHT:
        if (!m_levels.empty()) {
            const Level& level = m_levels[deepest];
            if (level.selected >= 0 && level.items[static_cast<size_t>(level.selected)].submenu) {
                Choose(deepest, level.selected, true);
                return true;
            }
        }
        // Right on an item without a submenu goes to the next bar item, wrapping at the end and
        // opening its popup if one was open.
        if (m_bar && !m_barItems.empty())
            SelectBar((m_barSelected + 1) % static_cast<int>(m_barItems.size()), !m_levels.empty());
        return true;
    case VK_LEFT:
        // Left closes a submenu first. Only from the first popup, or the bare bar, does it go to
        // the previous bar item.
        if (m_levels.size() > 1) {
            CloseFrom(m_levels.size() - 1);
            return true;
        }
        if (m_bar && !m_barItems.empty()) {
            const int n = static_cast<int>(m_barItems.size());
            SelectBar((m_barSelected - 1 + n) % n, !m_levels.empty());
        }
        return true;
    case VK_RETURN:
        if (!m_levels.empty() && m_levels[deepest].selected >= 0)
            Choose(deepest, m_levels[deepest].selected, true);
        else if (m_bar && m_levels.empty())
            OpenBarPopup(true);
        return true;
    case VK_ESCAPE:
        // Escape goes back one step at a time: submenu, parent popup, then the bar alone, and the
        // next press ends the session. Without a bar, the first popup ends it directly.
        if (m_levels.size() > 1 || (m_bar && !m_levels.empty()))
            CloseFrom(m_levels.size() - 1);
        else
            End(0);
        return true;
    case VK_MENU:
    case VK_F10:
        End(0);
        return true;
    default:
        return false;
    }
}

void Tracker::Character(char c)
{
    const char wanted = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (m_levels.empty()) {
        for (size_t i = 0; i < m_barItems.size(); ++i)
            if (Mnemonic(m_barItems[i].text) == wanted) {
                SelectBar(static_cast<int>(i), true);
                // Does nothing if the bar item opened no popup, since there is no level 0 then.
                Step(0, 1);
                return;
            }
        return;
    }
    const size_t deepest = m_levels.size() - 1;
    Level& level = m_levels[deepest];
    std::vector<int> matches;
    for (size_t i = 0; i < level.items.size(); ++i)
        if (Mnemonic(level.items[i].text) == wanted)
            matches.push_back(static_cast<int>(i));
    // A letter that belongs to one item chooses it at once. Shared by several, it only moves the
    // selection among them, as it cannot tell which is meant.
    if (matches.size() == 1) {
        Select(deepest, matches[0]);
        Choose(deepest, matches[0], true);
        return;
    }
    if (matches.size() > 1) {
        // The matches are in ascending order, as upper_bound requires. For items 1, 4 and 6 with 4
        // selected the next is 6, and from 6 it goes round to 1.
        auto next = std::upper_bound(matches.begin(), matches.end(), level.selected);
        Select(deepest, next == matches.end() ? matches[0] : *next);
        return;
    }
    // Nothing of the menu's: the owner may know what the key means.
    const LRESULT answer = SendOwner(m_owner, WM_MENUCHAR,
                                     MAKEWPARAM(static_cast<unsigned char>(c), m_system ? MF_SYSMENU : MF_POPUP),
                                     reinterpret_cast<LPARAM>(level.menu));
    // WM_MENUCHAR answers with the action in the high word and an item position in the low word.
    // The position comes from the owner, so it is checked against the item count before use.
    const WORD what = HIWORD(static_cast<DWORD>(answer));
    const int index = LOWORD(static_cast<DWORD>(answer));
    if (what == MNC_CLOSE) {
        End(0);
    } else if ((what == MNC_EXECUTE || what == MNC_SELECT) && index < static_cast<int>(level.items.size())) {
        Select(deepest, index);
        if (what == MNC_EXECUTE)
            Choose(deepest, index, true);
    } else {
        MessageBeep(0);
    }
}

// Sees each message of the loop first. True means the menu has used it up; false lets it be
// dispatched as usual.
bool Tracker::Filter(MSG& msg)
{
    // Something else has taken the mouse, so the menu gives way and the message goes on to its
    // window.
    if (GetCapture() != m_owner) {
        End(0);
        return false;
    }
    const bool rightButtonChooses = (m_flags & TPM_RIGHTBUTTON) != 0;
    switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        // msg.pt is in screen coordinates for client and non-client messages alike, unlike lParam.
        MouseMove(msg.pt);
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        ButtonDown(msg.pt);
        return true;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        ButtonUp(msg.pt);
        return true;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        // Without TPM_RIGHTBUTTON the release is swallowed and chooses nothing.
        if (rightButtonChooses)
            ButtonUp(msg.pt);
        return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!KeyDown(static_cast<UINT>(msg.wParam)))
            TranslateMessage(&msg);
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return true;
    case WM_CHAR:
    case WM_SYSCHAR:
        Character(static_cast<char>(msg.wParam));
        return true;
    case WM_TIMER:
        if (msg.wParam == kShowTimer) {
            // The timer would repeat, so it is stopped at its first tick. The submenu opens only
            // if its item is still selected in the popup that set the timer; the pointer may have
            // moved on.
            KillTimer(msg.hwnd, kShowTimer);
            if (m_pendingLevel >= 0 && static_cast<size_t>(m_pendingLevel) < m_levels.size() &&
                m_levels[static_cast<size_t>(m_pendingLevel)].window == msg.hwnd &&
                m_levels[static_cast<size_t>(m_pendingLevel)].selected == m_pendingItem)
                OpenSubmenu(static_cast<size_t>(m_pendingLevel), m_pendingItem, false);
            m_pendingLevel = m_pendingItem = -1;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Runs the session and returns the chosen command, or 0. A negative barItem means a free popup at
// the point; otherwise menu is the owner's bar and tracking starts on that item.
UINT Tracker::Run(HMENU menu, POINT at, int barItem, bool openBarPopup)
{
    m_outer = t_tracker;
    t_tracker = this;
    const bool popupMode = barItem < 0;
    if (!popupMode) {
        m_bar = menu;
        // The bar is copied and measured once, so its items and rectangles hold for the whole
        // session.
        CopyMenuItems(menu, &m_barItems);
        m_barRects = MeasureBar(m_owner, menu, m_barItems, BarOnScreen(m_owner));
    }
    if (m_notify) {
        SendOwner(m_owner, WM_ENTERMENULOOP, popupMode ? TRUE : FALSE, 0);
        SendOwner(m_owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    }
    // Needed before the loop starts: Filter ends the session as soon as the owner does not hold
    // the capture.
    SetCapture(m_owner);
    bool shown = true;
    if (popupMode)
        shown = OpenLevel(menu, 0, RECT{at.x, at.y, at.x, at.y}, false);
    else
        SelectBar(barItem, openBarPopup);
    // If the popup could not be opened, or a handler destroyed the owner, the loop is skipped. The
    // cleanup still runs, so an owner told that a menu loop began also hears that it ended.
    if (shown && IsWindow(m_owner)) {
        ModalLoop loop(nullptr);
        m_loop = &loop;
        loop.m_filter = [this](MSG& msg) { return Filter(msg); };
        loop.m_idle = [this] {
            if (m_notify)
                SendOwner(m_owner, WM_ENTERIDLE, MSGF_MENU,
                          reinterpret_cast<LPARAM>(m_levels.empty() ? m_owner : m_levels.back().window));
        };
        loop.Run(m_owner, 0);
        // The loop is about to go out of scope, and a later End must not reach it.
        m_loop = nullptr;
    }
    CloseFrom(0);
    if (m_bar) {
        m_barSelected = -1;
        HiliteOnly(m_bar, -1);
        RedrawBar();
    }
    // Another window may have taken the capture in the meantime, and it must not lose it here.
    if (GetCapture() == m_owner)
        ReleaseCapture();
    if (m_notify) {
        SendOwner(m_owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendOwner(m_owner, WM_EXITMENULOOP, popupMode ? TRUE : FALSE, 0);
    }
    // Makes an outer session current again. This object lives on the stack of TrackMenu, so the
    // pointer to it must not outlive this call.
    t_tracker = m_outer;
    return m_result;
}

void Tracker::Paint(HWND window)
{
    const Level* level = LevelOf(window);
    PAINTSTRUCT paint{};
    // BeginPaint also validates the window; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &paint);
    if (!dc)
        return;
    RECT client = ClientRect(window);
    FillSysColor(dc, client, COLOR_MENU);
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    if (level) {
        for (size_t i = 0; i < level->items.size(); ++i)
            DrawMenuItem(m_owner, dc, level->menu, level->items[i], level->layout.items[i],
                         static_cast<int>(i) == level->selected, false, ODA_DRAWENTIRE);
    }
    EndPaint(window, &paint);
}

} // namespace

PopupLayout MeasurePopup(HWND owner, HMENU, const std::vector<MenuItem>& items)
{
    PopupLayout layout;
    HDC dc = GetDC(owner);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The font's height plus 6, but at least 18. Owner-drawn items are offered the same height as
    // a proposal.
    const LONG textHeight = std::max<LONG>(tm.tmHeight + 6, 18);
    LONG labels = 0;
    LONG accelerators = 0;
    LONG ownerWidth = 0;
    std::vector<LONG> heights;
    for (const MenuItem& item : items) {
        // An owner-drawn separator is not caught here: its size is up to the owner as well.
        if (item.Separator() && !item.OwnerDrawn()) {
            heights.push_back(kSeparatorHeight);
            continue;
        }
        if (item.OwnerDrawn()) {
            MEASUREITEMSTRUCT measure{ODT_MENU, 0, ItemId(item), 0, static_cast<UINT>(textHeight), item.data};
            SendOwner(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
            // Room for a check mark comes on top of what the owner asks for.
            ownerWidth = std::max<LONG>(ownerWidth, static_cast<LONG>(measure.itemWidth) + GetSystemMetrics(SM_CXMENUCHECK) - 1);
            heights.push_back(static_cast<LONG>(measure.itemHeight));
            continue;
        }
        // Labels and accelerators are measured as two columns, each as wide as its widest entry,
        // so that the accelerators line up.
        auto [label, accelerator] = Split(item.text);
        RECT r{0, 0, 0, 0};
        DrawTextA(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
        labels = std::max(labels, r.right);
        if (!accelerator.empty()) {
            RECT a{0, 0, 0, 0};
            DrawTextA(dc, accelerator.c_str(), -1, &a, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
            accelerators = std::max(accelerators, a.right);
        }
        heights.push_back(textHeight);
    }
    SelectObject(dc, old);
    ReleaseDC(owner, dc);
    // Labels of 80 and accelerators of 40 give 18 + 80 + 16 + 40 + 18 = 172. Without accelerators
    // the gap goes too, leaving 116.
    const LONG textWidth = kCheckArea + labels + (accelerators ? kAcceleratorGap + accelerators : 0) + kArrowArea;
    const LONG inner = std::max(textWidth, ownerWidth);
    // The items are stacked from below the top border, all equally wide. A separator after one
    // item of 18 covers 21 to 29. An inner width of 172 makes the window 178 wide.
    LONG y = kBorder;
    for (LONG height : heights) {
        layout.items.push_back(RECT{kBorder, y, kBorder + inner, y + height});
        y += height;
    }
    layout.size = SIZE{inner + 2 * kBorder, y + kBorder};
    return layout;
}

// Draws one item, in a popup or in the bar. Both fill the background here, so an item can be
// redrawn without clearing it first.
void DrawMenuItem(HWND owner, HDC dc, HMENU menu, const MenuItem& item, const RECT& r, bool selected, bool inBar,
                  UINT action)
{
    if (item.OwnerDrawn()) {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemID = ItemId(item);
        draw.itemAction = action;
        draw.itemState = OwnerDrawState(item, selected);
        // For menus this field carries the menu handle, not a window.
        draw.hwndItem = reinterpret_cast<HWND>(menu);
        draw.hDC = dc;
        draw.rcItem = r;
        draw.itemData = item.data;
        SendOwner(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
        // The arrow of an item that opens a submenu is the menu's, drawn
        // over whatever the owner drew, in the text colour it left in the DC.
        if (item.submenu && !inBar)
            DrawArrow(dc, RECT{r.right - kArrowArea, r.top, r.right, r.bottom}, 3, !item.Disabled(), true);
        return;
    }
    const bool disabled = item.Disabled();
    // A separator is not highlighted, even if it is the selected item.
    FillSysColor(dc, r, selected && !item.Separator() ? COLOR_HIGHLIGHT : COLOR_MENU);
    if (item.Separator()) {
        const LONG middle = (r.top + r.bottom) / 2;
        // A dark line directly above a light one looks like a groove.
        FillSysColor(dc, RECT{r.left + 1, middle - 1, r.right - 1, middle}, COLOR_3DSHADOW);
        FillSysColor(dc, RECT{r.left + 1, middle, r.right - 1, middle + 1}, COLOR_3DHILIGHT);
        return;
    }
    HGDIOBJ old = SelectObject(dc, MenuFont());
    const int mode = SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    if (item.type & MFT_BITMAP) {
        BITMAP info{};
        if (item.bitmap && GetObjectA(item.bitmap, sizeof info, &info)) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ previous = SelectObject(memory, item.bitmap);
            BitBlt(dc, r.left + (inBar ? 4 : kCheckArea), (r.top + r.bottom - info.bmHeight) / 2, info.bmWidth,
                   info.bmHeight, memory, 0, 0, SRCCOPY);
            SelectObject(memory, previous);
            DeleteDC(memory);
        }
    } else if (inBar) {
        // The disabled look is asked for only while the item is not selected.
        DrawControlText(dc, item.text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, disabled && !selected);
    } else {
        auto [label, accelerator] = Split(item.text);
        RECT left{r.left + kCheckArea, r.top, r.right - kArrowArea, r.bottom};
        // On the highlight a disabled item is written in plain grey, so the disabled style is left
        // off in the calls below.
        if (disabled && selected)
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawControlText(dc, label, left, DT_LEFT | DT_VCENTER | DT_SINGLELINE, disabled && !selected);
        if (!accelerator.empty())
            DrawControlText(dc, accelerator, left, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                            disabled && !selected);
        if (item.state & MF_CHECKED)
            DrawCheck(dc, r, (item.type & MFT_RADIOCHECK) != 0);
        if (item.submenu)
            DrawArrow(dc, RECT{r.right - kArrowArea, r.top, r.right, r.bottom}, 3, !disabled);
    }
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

// Does not return until the menu is gone; the thread's messages are handled inside Run meanwhile.
UINT TrackMenu(HWND owner, HMENU menu, UINT flags, POINT at, bool systemMenu, int barItem, bool openBarPopup)
{
    Tracker tracker(owner, flags, systemMenu);
    return tracker.Run(menu, at, barItem, openBarPopup);
}

// The bar item highlighted by the innermost session, or -1 if that session does not track this
// window's bar.
int TrackedBarItem(HWND window) { return t_tracker ? t_tracker->BarItemFor(window) : -1; }

LRESULT CALLBACK MenuPopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // A handler may open a menu while another is up. The outer session's popups still need
        // painting then, so the search goes through all sessions.
        for (Tracker* t = t_tracker; t; t = t->m_outer) {
            if (t->LevelOf(window)) {
                t->Paint(window);
                return 0;
            }
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        // A click on a popup must not activate it, so that the owner stays the active window.
        return MA_NOACTIVATE;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace win::controls

using namespace win;
using namespace win::controls;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const UINT chosen = TrackMenu(owner, menu, flags, POINT{x, y}, false, -1, false);
    // The caller wants the command as the return value, so no WM_COMMAND is sent. 0 means that
    // nothing was chosen.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    // Posted, not sent, so the command is handled after the menu has been taken down and this call
    // has returned.
    if (chosen)
        PostMessageA(owner, WM_COMMAND, chosen, 0);
    return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Ends the innermost session of the calling thread without a command. The popups close when its
// loop returns to Run.
BOOL EndMenu()
{
    if (!t_tracker)
        return FALSE;
    t_tracker->End(0);
    return TRUE;
}
