// Menus as objects: the handle table, the item calls, MENU and MENUEX
// templates, the menu bar of windows and their system menus.

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "Platform/Win/Base/Utf.h"
#include "Platform/Win/Controls/Private/ControlsInternal.h"
#include "Platform/Win/Controls/Private/MenuInternal.h"
#include "Platform/Win/Controls/Private/TemplateReader.h"
#include "Platform/Win/Kernel/HandleTable.h"
#include "Platform/Win/Kernel/Resources.h"

namespace win::controls {

namespace {

// The recursive functions here test depth > kMaxDepth starting from 0, so depths 0 to 32 pass and
// 33 is refused. The limit bounds the stack when a template nests too deeply or when a menu has
// been made to contain itself.
constexpr int kMaxDepth = 32;
// The state bits that pass through GetMenuItemInfoA and SetMenuItemInfoA. MFS_GRAYED covers both
// MF_GRAYED and MF_DISABLED, so disabling survives the filter.
constexpr UINT kStateBits = MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT;
constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_RADIOCHECK |
                           MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;

struct Menu {
    std::vector<MenuItem> items;
    bool popup = true;
};

// The menus by handle, and the lock that guards what is in them and the
// system menus; never held while a message is sent. A menu leaves the table
// with g_lock held, so a menu found with g_lock held stays while it is held.
HandleTable<Menu> g_menus{HandleKind::Menu};
// Not recursive: code that holds it must not call the public menu calls that take it again, such
// as DestroyMenu, AppendMenuA or GetMenuItemCount. That is why several functions below close an
// inner scope before they go on.
std::mutex g_lock;
// The menu in an entry is owned by the entry. GetSystemMenu adds it on first use; whoever erases
// it, a revert or MenuWindowDestroyed, then destroys the menu.
std::map<HWND, HMENU> g_systemMenus;

// The shared_ptr from Find is gone when this returns, so the raw pointer lives on the table's own
// reference and must not be used after g_lock is released.
Menu* FindLocked(HMENU menu) { return g_menus.Find(menu).get(); }

// The menu a handle names (null for none), then g_lock: the handle is
// looked up first, so that a DestroyMenu on another thread never waits for
// a call that is still looking.
struct LockedMenu {
    explicit LockedMenu(HMENU handle) : menu(g_menus.Find(handle)), guard(g_lock) {}
    // Declared before guard on purpose. Members are initialised in this order, so the lookup
    // precedes the lock, and they are destroyed in reverse, so the lock is released before what
    // may be the last reference to the menu.
    std::shared_ptr<Menu> menu;
    std::lock_guard<std::mutex> guard;
};

HMENU NewMenu(bool popup)
{
    // Done before the first handle is made; creating menus, directly or from a template, comes
    // through here.
    EnsureRegistered();
    auto menu = std::make_shared<Menu>();
    menu->popup = popup;
    HMENU handle = g_menus.Add<HMENU>(std::move(menu));
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

// The item named by position or by command (searched through the
// submenus too), with the menu that holds it; Lock held.
MenuItem* FindItemLocked(Menu& menu, UINT item, UINT flags, Menu** holder = nullptr, int* index = nullptr, int depth = 0)
{
    // A position counts in this menu alone and never descends. MF_BYCOMMAND is 0, so flags without
    // MF_BYPOSITION mean a search by command.
    if (flags & MF_BYPOSITION) {
        if (item >= menu.items.size())
            return nullptr;
        if (holder)
            *holder = &menu;
        if (index)
            *index = static_cast<int>(item);
        return &menu.items[item];
    }
    if (depth > kMaxDepth)
        return nullptr;
    // Depth first in item order, and the first match wins: with a popup holding command 5 ahead of
    // a plain item 5, the one inside the popup is found. Items that open a submenu are not matched
    // by their own id. holder and index are written only on success.
    for (size_t i = 0; i < menu.items.size(); ++i) {
        MenuItem& candidate = menu.items[i];
        if (!candidate.submenu && candidate.id == item) {
            if (holder)
                *holder = &menu;
            if (index)
                *index = static_cast<int>(i);
            // The pointer goes into the vector of the holding menu, so inserting into or erasing
            // from that menu makes it invalid.
            return &candidate;
        }
        if (candidate.submenu)
            if (Menu* sub = FindLocked(candidate.submenu))
                if (MenuItem* found = FindItemLocked(*sub, item, flags, holder, index, depth + 1))
                    return found;
    }
    return nullptr;
}

void FailMenu() { SetLastError(ERROR_INVALID_MENU_HANDLE); }

// An item as AppendMenu, InsertMenu and ModifyMenu describe it.
MenuItem ItemFrom(UINT flags, UINT_PTR newItem, LPCSTR text)
{
    // Fields that the flags do not mention keep the defaults of MenuItem, which matters to
    // ModifyMenuA, where this item replaces the old one whole.
    MenuItem item;
    item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    // MF_HELP has the same value as MFT_RIGHTJUSTIFY, so an item added with it is the one
    // MeasureBar starts pushing to the right from.
    item.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
    if (flags & MF_POPUP)
        item.submenu = reinterpret_cast<HMENU>(newItem);
    else
        item.id = static_cast<UINT>(newItem);
    // An owner-drawn separator is measured and drawn by the owner like any
    // owner-drawn item, and carries its data.
    if (flags & MF_SEPARATOR)
        item.type |= MFT_SEPARATOR;
    // For an owner-drawn item the text argument is a value to hand back to the owner and is never
    // read as a string. It is tested before MF_BITMAP, so owner drawing wins when both are given.
    if (flags & MF_OWNERDRAW) {
        item.type |= MFT_OWNERDRAW;
        item.data = reinterpret_cast<ULONG_PTR>(text);
    } else if (flags & MF_SEPARATOR) {
        // A plain separator has neither text nor bitmap.
    } else if (flags & MF_BITMAP) {
        // With MF_BITMAP the text argument carries the bitmap handle itself, hence the casts.
        item.type |= MFT_BITMAP;
        item.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
    } else if (text) {
        item.text = text;
    }
    return item;
}

// MF_ flags of an item, as GetMenuState reports them.
UINT FlagsOf(const MenuItem& item)
{
    UINT flags = (item.type & kTypeBits) | (item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT));
    if (item.submenu)
        flags |= MF_POPUP;
    return flags;
}

bool Insert(HMENU handle, UINT position, UINT flags, MenuItem item)
{
    // Holds g_lock to the end of the function, so the submenu check, the search and the insertion
    // are one step for other threads.
    LockedMenu locked(handle);
    Menu* menu = locked.menu.get();
    if (!menu) {
        FailMenu();
        return false;
    }
    // A popup item is accepted only if its submenu is in the table at this moment.
    if (item.submenu && !FindLocked(item.submenu)) {
        FailMenu();
        return false;
    }
    Menu* holder = menu;
    int index = static_cast<int>(menu->items.size());
    // A position of -1 appends, whatever the flags say; AppendMenuA relies on this.
    if (position != static_cast<UINT>(-1)) {
        if (flags & MF_BYPOSITION) {
            // A position past the end is clamped: 9 in a menu of three items gives index 3, which
            // appends.
            index = static_cast<int>(std::min<size_t>(position, menu->items.size()));
        } else if (FindItemLocked(*menu, position, MF_BYCOMMAND, &holder, &index)) {
        } else {
            // When the command is not found, the item goes to the end of the menu that was named.
            // When it is found, the new item goes in front of it, in the submenu that holds it if
            // that is where it was.
            holder = menu;
            index = static_cast<int>(menu->items.size());
        }
    }
    holder->items.insert(holder->items.begin() + index, std::move(item));
    return true;
}

// The item of a menu, by command or position (g_lock held); null when the
// menu or the item is not there.
MenuItem* ItemLocked(Menu* menu, UINT item, UINT flags) { return menu ? FindItemLocked(*menu, item, flags) : nullptr; }

// False when the handle names no menu.
bool DestroyLocked(HMENU handle, int depth)
{
    if (depth > kMaxDepth)
        return false;
    // Removed from the table before the submenus are visited, so a menu that is reached a second
    // time is no longer found and the recursion ends. The shared_ptr keeps the items alive for the
    // loop. What the calls for submenus return is ignored: a submenu that is already gone does not
    // make the parent fail.
    const std::shared_ptr<Menu> menu = g_menus.Remove(handle);
    if (!menu)
        return false;
    for (const MenuItem& item : menu->items)
        if (item.submenu)
            DestroyLocked(item.submenu, depth + 1);
    return true;
}

// Reads one level of a MENU template: a flags word, a command id for plain items only, then the
// text. A popup's children follow its text directly and are read by recursion. The level ends at
// the item that carries MF_END, so a level has at least one item and data that runs out first is a
// failure.
bool ReadLevel(TemplateReader& in, std::vector<MenuTemplateItem>* items, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        WORD flags = 0;
        if (!in.Word(&flags))
            return false;
        MenuTemplateItem item;
        item.popup = (flags & MF_POPUP) != 0;
        if (!item.popup) {
            WORD id = 0;
            if (!in.Word(&id))
                return false;
            item.id = id;
        }
        if (!in.Text(&item.text))
            return false;
        item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        item.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP | MF_OWNERDRAW | MF_BITMAP);
        // This format has no separator flag of its own: a plain item with id 0 and empty text
        // stands for one. An owner-drawn item may have both and stay an ordinary item.
        if (!item.popup && item.id == 0 && item.text.empty() && !(flags & MF_OWNERDRAW))
            item.type |= MFT_SEPARATOR;
        if (item.popup && !ReadLevel(in, &item.children, depth + 1))
            return false;
        items->push_back(std::move(item));
        // Tested after the children are read, because a popup that is last in its level still has
        // them behind it, and their own MF_END closes just their level.
        if (flags & MF_END)
            return true;
    }
}

// Reads one level of a MENUEX template. Type, state and id are double words, the flags are a word,
// and each item starts on a double word boundary. The level ends with MF_END, as in ReadLevel.
bool ReadLevelEx(TemplateReader& in, std::vector<MenuTemplateItem>* items, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        if (!in.AlignDword())
            return false;
        MenuTemplateItem item;
        DWORD id = 0;
        WORD flags = 0;
        if (!in.Dword(&item.type) || !in.Dword(&item.state) || !in.Dword(&id) || !in.Word(&flags) ||
            !in.Text(&item.text))
            return false;
        item.id = id;
        item.popup = (flags & 0x01) != 0;
        if (item.popup) {
            // A popup has a help id, itself aligned, between its text and its children. It is read
            // to get past it and is not kept.
            DWORD help = 0;
            if (!in.AlignDword() || !in.Dword(&help) || !ReadLevelEx(in, &item.children, depth + 1))
                return false;
        }
        items->push_back(std::move(item));
        if (flags & MF_END)
            return true;
    }
}

// Makes a menu from items already read, children first. The nested call takes g_lock to add its
// own items, so it has to finish before this level takes the lock for the item that opens it.
HMENU Build(const std::vector<MenuTemplateItem>& items, bool popup)
{
    HMENU menu = NewMenu(popup);
    if (!menu)
        return nullptr;
    for (const MenuTemplateItem& t : items) {
        MenuItem item;
        item.type = t.type;
        item.state = t.state;
        item.id = t.id;
        item.text = t.text;
        if (t.popup) {
            item.submenu = Build(t.children, true);
            // An item that opens a submenu carries no command here, so an id that a MENUEX
            // template gives to a popup is dropped.
            item.id = 0;
        }
        std::lock_guard<std::mutex> guard(g_lock);
        FindLocked(menu)->items.push_back(std::move(item));
    }
    return menu;
}

struct SystemItem {
    UINT id;
    const char* text;
};
// In the order shown. A null text marks the separator, which is what MakeSystemMenu tests.
constexpr SystemItem kSystemItems[] = {
    {static_cast<UINT>(SC_RESTORE), "&Restore"},   {static_cast<UINT>(SC_MOVE), "&Move"},
    {static_cast<UINT>(SC_SIZE), "&Size"},         {static_cast<UINT>(SC_MINIMIZE), "Mi&nimize"},
    {static_cast<UINT>(SC_MAXIMIZE), "Ma&ximize"}, {0, nullptr},
    {static_cast<UINT>(SC_CLOSE), "&Close\tAlt+F4"},
};

// Built with the public calls, which take g_lock one by one, so it must be called without the
// lock.
HMENU MakeSystemMenu()
{
    HMENU menu = CreatePopupMenu();
    for (const SystemItem& item : kSystemItems) {
        if (item.text)
            AppendMenuA(menu, MF_STRING, item.id, item.text);
        else
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    SetMenuDefaultItem(menu, static_cast<UINT>(SC_CLOSE), FALSE);
    return menu;
}

} // namespace

// The bar lies directly above the client area and is as wide as it. With the client top at 120 on
// the screen and a menu height of 20 it runs from 100 to 120.
RECT BarOnScreen(HWND window)
{
    RECT windowRect{};
    RECT client{};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &client);
    // Two points, so both corners of the rectangle are converted to screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const LONG height = GetSystemMetrics(SM_CYMENU);
    LONG top = client.top - height;
    // The sunken edge lies between the bar and the client area, so the bar moves up by 2: in the
    // example above, from 98 to 118.
    if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)
        top -= 2;
    return RECT{client.left, top, client.right, top + height};
}

// A snapshot taken under g_lock, so that callers can measure, draw and send messages to the owner
// without holding the lock. Submenus are copied as handles, not as their contents.
bool CopyMenuItems(HMENU menu, std::vector<MenuItem>* items)
{
    LockedMenu locked(menu);
    Menu* m = locked.menu.get();
    if (!m)
        return false;
    *items = m->items;
    return true;
}

// Moves the highlight in one pass. An index that matches no item, such as -1, clears it
// everywhere.
void HiliteOnly(HMENU menu, int index)
{
    LockedMenu locked(menu);
    if (Menu* m = locked.menu.get())
        for (size_t i = 0; i < m->items.size(); ++i)
            m->items[i].state = static_cast<int>(i) == index ? (m->items[i].state | MFS_HILITE)
                                                             : (m->items[i].state & ~MFS_HILITE);
}

HFONT MenuFont() { return DefaultControlFont(); }

// Lays the items out in one row from the left and returns one rectangle per item, with the same
// indices. The results are in the coordinates of bar: screen coordinates when they come from
// BarOnScreen. It sends messages to the window, so g_lock must not be held.
std::vector<RECT> MeasureBar(HWND window, HMENU menu, const std::vector<MenuItem>& items, const RECT& bar)
{
    std::vector<RECT> rects;
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    LONG x = bar.left;
    // The size of the list means that no item is right-justified.
    size_t rightFrom = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        LONG width = 0;
        if (item.OwnerDrawn()) {
            // The owner is told the command, or for an item that opens a submenu the low bits of
            // its handle. The width it answers is used; the height is not, since every rectangle
            // spans the bar.
            MEASUREITEMSTRUCT measure{ODT_MENU, 0, item.submenu ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(item.submenu)) : item.id,
                                      0, 0, item.data};
            SendMessageA(window, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
            width = static_cast<LONG>(measure.itemWidth);
        } else {
            RECT text{0, 0, 0, 0};
            // DT_CALCRECT only measures and draws nothing.
            DrawTextA(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
            width = text.right + 16;
        }
        if ((item.type & MFT_RIGHTJUSTIFY) && rightFrom == items.size())
            rightFrom = i;
        rects.push_back(RECT{x, bar.top, x + width, bar.bottom});
        x += width;
    }
    if (rightFrom < items.size()) {
        // From the first right-justified item on, everything moves by the same amount so that the
        // last item ends at the right edge. With widths 50, 60 and 40 from 0, a bar ending at 400
        // and the third item flagged, the shift is 250 and that item lands at 360 to 400. Without
        // room to spare nothing moves.
        const LONG shift = bar.right - rects.back().right;
        if (shift > 0)
            for (size_t i = rightFrom; i < rects.size(); ++i)
                OffsetRect(&rects[i], shift, 0);
    }
    (void)menu;
    // The DC gets its own font back before it is released.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return rects;
}

void PaintMenuBar(HWND window, HDC dc, const RECT& bar, bool)
{
    // Filled before the menu is looked up, so a bar without a usable menu still gets its
    // background.
    FillSysColor(dc, bar, COLOR_MENU);
    HMENU menu = GetMenu(window);
    std::vector<MenuItem> items;
    if (!menu || !CopyMenuItems(menu, &items))
        return;
    // Measured from the same snapshot that is drawn, so the rectangles match the items even if the
    // menu changes while the owner answers.
    std::vector<RECT> rects = MeasureBar(window, menu, items, bar);
    const int tracked = TrackedBarItem(window);
    for (size_t i = 0; i < items.size(); ++i)
        DrawMenuItem(window, dc, menu, items[i], rects[i], static_cast<int>(i) == tracked, true, ODA_DRAWENTIRE);
}

bool MenuBarButtonDown(HWND window, LRESULT hit, POINT screen)
{
    if (hit == HTSYSMENU) {
        RECT r{};
        GetWindowRect(window, &r);
        // The corner passed along does not place the menu: MenuCommand works out its own point and
        // compares the value with a space only.
        MenuCommand(window, SC_MOUSEMENU, MAKELPARAM(static_cast<DWORD>(r.left), static_cast<DWORD>(r.top)));
        return true;
    }
    HMENU menu = GetMenu(window);
    std::vector<MenuItem> items;
    if (!menu || !CopyMenuItems(menu, &items) || items.empty())
        return true;
    RECT bar = BarOnScreen(window);
    std::vector<RECT> rects = MeasureBar(window, menu, items, bar);
    for (size_t i = 0; i < rects.size(); ++i) {
        // PtInRect leaves out the right and bottom edges, so a point on the border of two
        // neighbours belongs to the right one alone.
        if (!PtInRect(&rects[i], screen))
            continue;
        const UINT chosen = TrackMenu(window, menu, 0, screen, false, static_cast<int>(i), true);
        // 0 means that nothing was chosen, so an item whose command is 0 posts no message.
        if (chosen)
            PostMessageA(window, WM_COMMAND, chosen, 0);
        return true;
    }
    return true;
}

bool MenuCommand(HWND window, WPARAM command, LPARAM lParam)
{
    // Works on the root window, so a request that reaches a child opens the menus of its top-level
    // window.
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top)
        return false;
    // The system uses the low four bits of the command for itself, so they are masked off: 0xF093
    // still compares equal to SC_MOUSEMENU, 0xF090. A space as the key also asks for the system
    // menu.
    const bool system = (command & 0xFFF0) == SC_MOUSEMENU || lParam == ' ';
    if (system) {
        // A window without a system menu counts as handled, with nothing shown.
        if (!(GetWindowLongA(top, GWL_STYLE) & WS_SYSMENU))
            return true;
        RECT r{};
        GetWindowRect(top, &r);
        // Just inside the frame and below the caption: a window at 100, 50 with a frame of 4 and a
        // caption of 19 gives 104, 73.
        POINT at{r.left + GetSystemMetrics(SM_CXFRAME), r.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME)};
        const UINT chosen = TrackMenu(top, GetSystemMenu(top, FALSE), 0, at, true, -1, false);
        if (chosen)
            PostMessageA(top, WM_SYSCOMMAND, chosen, 0);
        return true;
    }
    HMENU menu = GetMenu(top);
    std::vector<MenuItem> items;
    if (!menu || !CopyMenuItems(menu, &items) || items.empty())
        return true;
    // Without a key the first item is selected and its submenu stays closed; with a matching key
    // that item is opened at once.
    int start = 0;
    bool open = false;
    if (lParam) {
        // Only A to Z are folded to lower case, so F becomes f before it is compared with the
        // mnemonics.
        const char wanted = static_cast<char>(lParam >= 'A' && lParam <= 'Z' ? lParam + 32 : lParam);
        start = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (Mnemonic(items[i].text) == wanted) {
                start = static_cast<int>(i);
                break;
            }
        if (start < 0) {
            MessageBeep(0);
            return true;
        }
        open = true;
    }
    const UINT chosen = TrackMenu(top, menu, 0, POINT{}, false, start, open);
    if (chosen)
        PostMessageA(top, WM_COMMAND, chosen, 0);
    return true;
}

// Must run while the window still answers GetWindowLongA, since its style and its menu are read
// from it.
void MenuWindowDestroyed(HWND window)
{
    HMENU system = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_systemMenus.find(window);
        if (it != g_systemMenus.end()) {
            // The entry is taken out under the lock and the menu destroyed after it, because
            // DestroyMenu takes g_lock itself.
            system = it->second;
            g_systemMenus.erase(it);
        }
    }
    if (system)
        DestroyMenu(system);
    // A window's menu bar goes with it.
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
        // The slot of GWLP_ID holds the menu of a top-level window but the control id of a child,
        // hence the style test. IsMenu skips a bar that was destroyed earlier.
        HMENU bar = reinterpret_cast<HMENU>(GetWindowLongPtrA(window, GWLP_ID));
        if (bar && IsMenu(bar))
            DestroyMenu(bar);
    }
}

} // namespace win::controls

namespace win {

bool ReadMenuTemplate(const void* data, size_t size, std::vector<MenuTemplateItem>* items)
{
    // Four bytes are the two header words that both formats begin with.
    if (!data || !items || size < 4)
        return false;
    controls::TemplateReader in(static_cast<const BYTE*>(data), size);
    WORD version = 0;
    WORD offset = 0;
    if (!in.Word(&version) || !in.Word(&offset))
        return false;
    // The list is emptied once the header is read. After a later failure it may hold part of a
    // level, so it is meaningful only when the result is true.
    items->clear();
    if (version == 0)
        return in.Skip(offset) && controls::ReadLevel(in, items, 0);
    // An offset below 2 is refused before the subtraction, which would otherwise wrap to a huge
    // unsigned number.
    if (version == 1) {
        // The offset counts from the word that holds it.
        return offset >= 2 && in.Skip(static_cast<size_t>(offset) - 2) && controls::ReadLevelEx(in, items, 0);
    }
    return false;
}

} // namespace win

using namespace win;
using namespace win::controls;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu)
{
    // Taken once for the whole tree, so no other thread holding g_lock sees it half destroyed.
    // Items elsewhere that open this menu are not touched and keep the handle.
    std::lock_guard<std::mutex> guard(g_lock);
    if (!DestroyLocked(menu, 0)) {
        FailMenu();
        return FALSE;
    }
    return TRUE;
}

// Does not take g_lock, so it can be called with or without it. The answer may be out of date as
// soon as another thread destroys the menu.
BOOL IsMenu(HMENU menu) { return g_menus.Find(menu) != nullptr; }

HMENU LoadMenuFromBytes(const void* data, size_t size)
{
    // The whole template is read before any menu is made, so bad data leaves no handles behind.
    std::vector<MenuTemplateItem> items;
    if (!ReadMenuTemplate(data, size, &items)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return Build(items, false);
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    ResourceBytes bytes = FindMenuTemplate(instance, name);
    if (!bytes)
        return nullptr;
    return LoadMenuFromBytes(bytes.data, bytes.size);
}

HMENU LoadMenuIndirectA(const void* menuTemplate)
{
    if (!menuTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The caller gives no length but the reader needs one: the size of the resource that contains
    // the address, or 65536 bytes when there is none.
    ResourceBytes holding = ResourceHolding(nullptr, menuTemplate);
    // A template outside every resource is read no further than this.
    constexpr size_t kUnboundedTemplateLimit = 64 * 1024;
    return LoadMenuFromBytes(menuTemplate, holding ? holding.size : kUnboundedTemplateLimit);
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR text)
{
    return Insert(menu, static_cast<UINT>(-1), flags, ItemFrom(flags, newItem, text)) ? TRUE : FALSE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCSTR text)
{
    return Insert(menu, position, flags, ItemFrom(flags, newItem, text)) ? TRUE : FALSE;
}

// Replaces the item whole. State that the new flags do not repeat is lost: leaving out MF_CHECKED
// unchecks the item, and a default mark goes too.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCSTR text)
{
    HMENU dropped = nullptr;
    {
        LockedMenu locked(menu);
        Menu* m = locked.menu.get();
        if (!m) {
            FailMenu();
            return FALSE;
        }
        MenuItem* item = FindItemLocked(*m, position, flags);
        if (!item)
            return FALSE;
        MenuItem replacement = ItemFrom(flags, newItem, text);
        // A submenu the item no longer opens is destroyed with the change.
        if (item->submenu && item->submenu != replacement.submenu)
            dropped = item->submenu;
        *item = std::move(replacement);
    }
    // Outside the scope above, because DestroyMenu takes g_lock again.
    if (dropped)
        DestroyMenu(dropped);
    return TRUE;
}

// Takes the item out but leaves its submenu alive, so the caller can use it again or must destroy
// it. DeleteMenu is the call that destroys it as well.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    LockedMenu locked(menu);
    Menu* m = locked.menu.get();
    if (!m) {
        FailMenu();
        return FALSE;
    }
    Menu* holder = nullptr;
    int index = 0;
    if (!FindItemLocked(*m, position, flags, &holder, &index))
        return FALSE;
    // holder is the menu where the item was found, which in a search by command may be a submenu
    // of the one named.
    holder->items.erase(holder->items.begin() + index);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU submenu = nullptr;
    {
        LockedMenu locked(menu);
        Menu* m = locked.menu.get();
        if (!m) {
            FailMenu();
            return FALSE;
        }
        Menu* holder = nullptr;
        int index = 0;
        MenuItem* item = FindItemLocked(*m, position, flags, &holder, &index);
        if (!item)
            return FALSE;
        // Read before the erase, which makes item invalid; the submenu is then destroyed once the
        // lock is released.
        submenu = item->submenu;
        holder->items.erase(holder->items.begin() + index);
    }
    if (submenu)
        DestroyMenu(submenu);
    return TRUE;
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    LockedMenu locked(menu);
    MenuItem* found = ItemLocked(locked.menu.get(), item, flags);
    if (!found)
        return static_cast<DWORD>(-1);
    // The previous bits are the result, so 0 means the item was enabled, while -1 means it was not
    // found. MF_ENABLED is 0: flags with neither bit enable the item.
    const DWORD previous = found->state & (MF_GRAYED | MF_DISABLED);
    found->state = (found->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    LockedMenu locked(menu);
    MenuItem* found = ItemLocked(locked.menu.get(), item, flags);
    if (!found)
        return static_cast<DWORD>(-1);
    const DWORD previous = found->state & MF_CHECKED;
    found->state = (flags & MF_CHECKED) ? (found->state | MF_CHECKED) : (found->state & ~MF_CHECKED);
    return previous;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    BOOL found = FALSE;
    // A range whose first is above its last changes nothing and gives FALSE.
    for (UINT i = first; i <= last; ++i) {
        const DWORD previous = CheckMenuItem(menu, i, flags | (i == check ? MF_CHECKED : MF_UNCHECKED));
        found = found || (previous != static_cast<DWORD>(-1) && i == check);
        if (i == check) {
            // Locked again for the type, since CheckMenuItem takes and releases g_lock on its own.
            LockedMenu locked(menu);
            Menu* m = locked.menu.get();
            if (MenuItem* item = m ? FindItemLocked(*m, i, flags) : nullptr)
                item->type |= MFT_RADIOCHECK;
        }
        // Leaves before the increment: if last is the largest UINT, i would wrap to 0 and the loop
        // would never end.
        if (i == last)
            break;
    }
    return found;
}

int GetMenuItemCount(HMENU menu)
{
    LockedMenu locked(menu);
    Menu* m = locked.menu.get();
    if (!m) {
        FailMenu();
        return -1;
    }
    return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position)
{
    LockedMenu locked(menu);
    Menu* m = locked.menu.get();
    // -1 answers a missing menu, a bad position and, below, an item that opens a submenu and so
    // has no command.
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const MenuItem& item = m->items[static_cast<size_t>(position)];
    return item.submenu ? static_cast<UINT>(-1) : item.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    LockedMenu locked(menu);
    MenuItem* found = ItemLocked(locked.menu.get(), item, flags);
    if (!found)
        return static_cast<UINT>(-1);
    UINT state = FlagsOf(*found);
    // For an item that opens a submenu, the second byte holds the number of its items: three items
    // and MF_POPUP give 0x310. The count stops at 255 so that it stays within that byte.
    if (found->submenu)
        if (Menu* sub = controls::FindLocked(found->submenu))
            state |= static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) << 8;
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags)
{
    LockedMenu locked(menu);
    MenuItem* found = ItemLocked(locked.menu.get(), item, flags);
    // Emptied before the item is checked, so a caller that ignores the result still reads an empty
    // string.
    if (text && size > 0)
        text[0] = '\0';
    if (!found)
        return 0;
    // Without a buffer the answer is the length in bytes, not counting the terminator.
    if (!text || size <= 0)
        return static_cast<int>(found->text.size());
    return static_cast<int>(CopyUtf8Cut(found->text, text, static_cast<size_t>(size)));
}

HMENU GetSubMenu(HMENU menu, int position)
{
    LockedMenu locked(menu);
    Menu* m = locked.menu.get();
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].submenu;
}

namespace {

// The item of Get/SetMenuItemInfo (g_lock held); null, with the last error
// set, when the menu or the item is not there.
MenuItem* InfoItemLocked(Menu* m, UINT item, BOOL byPosition)
{
    MenuItem* found = m ? FindItemLocked(*m, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND) : nullptr;
    if (!found)
        SetLastError(m ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
    return found;
}

} // namespace

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info)
{
    if (!info)
        return FALSE;
    LockedMenu locked(menu);
    MenuItem* found = InfoItemLocked(locked.menu.get(), item, byPosition);
    if (!found)
        return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        info->fType = found->type;
    if (info->fMask & MIIM_STATE)
        info->fState = found->state & kStateBits;
    if (info->fMask & MIIM_ID)
        info->wID = found->id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = found->submenu;
    if (info->fMask & MIIM_CHECKMARKS) {
        info->hbmpChecked = found->checked;
        info->hbmpUnchecked = found->unchecked;
    }
    if (info->fMask & MIIM_DATA)
        info->dwItemData = found->data;
    if (info->fMask & MIIM_BITMAP)
        info->hbmpItem = found->bitmap;
    // cch goes both ways: the size of the buffer on the way in, what CopyUtf8Cut returns on the
    // way out. Without a buffer it becomes the full length without the terminator, so a caller can
    // ask first and then allocate one byte more.
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData && info->cch > 0) {
            info->cch = static_cast<UINT>(CopyUtf8Cut(found->text, info->dwTypeData, info->cch));
        } else {
            info->cch = static_cast<UINT>(found->text.size());
        }
    }
    return TRUE;
}

namespace {

// Changes just the fields that the mask names. MIIM_TYPE comes first because it covers several at
// once; the narrower masks after it override what it set, as MIIM_DATA does for the data of an
// owner-drawn item.
void ApplyInfo(MenuItem& item, const MENUITEMINFOA& info)
{
    if (info.fMask & MIIM_TYPE) {
        item.type = info.fType & kTypeBits;
        if (!(item.type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)))
            item.text = info.dwTypeData ? info.dwTypeData : "";
        if (item.type & MFT_OWNERDRAW)
            item.data = reinterpret_cast<ULONG_PTR>(info.dwTypeData);
    }
    if (info.fMask & MIIM_FTYPE)
        item.type = info.fType & kTypeBits;
    if (info.fMask & MIIM_STRING)
        item.text = info.dwTypeData ? info.dwTypeData : "";
    if (info.fMask & MIIM_STATE)
        item.state = info.fState & kStateBits;
    if (info.fMask & MIIM_ID)
        item.id = info.wID;
    if (info.fMask & MIIM_SUBMENU)
        item.submenu = info.hSubMenu;
    if (info.fMask & MIIM_CHECKMARKS) {
        item.checked = info.hbmpChecked;
        item.unchecked = info.hbmpUnchecked;
    }
    if (info.fMask & MIIM_DATA)
        item.data = info.dwItemData;
    if (info.fMask & MIIM_BITMAP)
        item.bitmap = info.hbmpItem;
}

} // namespace

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    if (!info)
        return FALSE;
    LockedMenu locked(menu);
    MenuItem* found = InfoItemLocked(locked.menu.get(), item, byPosition);
    if (!found)
        return FALSE;
    ApplyInfo(*found, *info);
    return TRUE;
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    if (!info)
        return FALSE;
    MenuItem made;
    // Starts from a default item and needs no lock yet; Insert checks the submenu and places the
    // item.
    ApplyInfo(made, *info);
    return Insert(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, std::move(made)) ? TRUE : FALSE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    LockedMenu locked(menu);
    Menu* m = locked.menu.get();
    if (!m) {
        FailMenu();
        return FALSE;
    }
    // The old mark is cleared before the new item is looked up, so a menu has at most one default,
    // and none after a failed lookup or after -1.
    for (MenuItem& entry : m->items)
        entry.state &= ~MFS_DEFAULT;
    if (item == static_cast<UINT>(-1))
        return TRUE;
    Menu* holder = nullptr;
    MenuItem* found = FindItemLocked(*m, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &holder);
    // The search by command also looks into submenus, but the default belongs to this menu's own
    // items, so a match further down is refused.
    if (!found || holder != m)
        return FALSE;
    found->state |= MFS_DEFAULT;
    return TRUE;
}

BOOL GetMenuItemRect(HWND window, HMENU menu, UINT position, LPRECT rect)
{
    if (!rect)
        return FALSE;
    std::vector<MenuItem> items;
    if (!CopyMenuItems(menu, &items) || position >= items.size())
        return FALSE;
    // Answers for the bar of the window, in screen coordinates; any other menu gives FALSE.
    if (window && GetMenu(window) == menu) {
        std::vector<RECT> rects = MeasureBar(window, menu, items, BarOnScreen(window));
        *rect = rects[position];
        return TRUE;
    }
    return FALSE;
}

LONG GetMenuCheckMarkDimensions()
{
    return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

namespace {

// GetMenuItemCount answers -1 for a dead handle, which counts as no items.
bool HoldsItems(HMENU menu) { return menu && GetMenuItemCount(menu) > 0; }

void ChangeFrame(HWND window)
{
    // SWP_FRAMECHANGED makes the window recalculate its frame though its size stays; the other
    // flags keep position, size, order and activation as they are.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

BOOL SetMenu(HWND window, HMENU menu)
{
    if (!IsWindow(window) || (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (menu && !IsMenu(menu)) {
        FailMenu();
        return FALSE;
    }
    // GetMenu and MenuWindowDestroyed read the handle back from this slot. A null menu takes the
    // bar away. The menu that was there before is not destroyed and is left to the caller.
    SetWindowLongPtrA(window, GWLP_ID, reinterpret_cast<LONG_PTR>(menu));
    // Set before ChangeFrame, so that the new frame is calculated with the band as it now is.
    win::user::SetMenuBand(window, HoldsItems(menu));
    ChangeFrame(window);
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    if (!IsWindow(window) || (GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
        return nullptr;
    auto menu = reinterpret_cast<HMENU>(GetWindowLongPtrA(window, GWLP_ID));
    // A menu destroyed while still attached is reported as none.
    return menu && IsMenu(menu) ? menu : nullptr;
}

BOOL DrawMenuBar(HWND window)
{
    const HMENU menu = GetMenu(window);
    if (!menu)
        return FALSE;
    // A bar that gained its first items or lost its last takes or gives
    // back its band.
    if (win::user::SetMenuBand(window, HoldsItems(menu)))
        ChangeFrame(window);
    // The calls that change items do not repaint, so a caller changes the bar and then calls
    // DrawMenuBar. RDW_FRAME takes effect only together with RDW_INVALIDATE.
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE);
    return TRUE;
}

HMENU GetSystemMenu(HWND window, BOOL revert)
{
    if (!IsWindow(window))
        return nullptr;
    HMENU existing = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_systemMenus.find(window);
        if (it != g_systemMenus.end()) {
            existing = it->second;
            if (revert)
                g_systemMenus.erase(it);
        }
    }
    // A revert drops the window's own copy and returns null; the next call without revert builds a
    // fresh standard menu.
    if (revert) {
        if (existing)
            DestroyMenu(existing);
        return nullptr;
    }
    if (existing)
        return existing;
    // Called with g_lock released, because the calls that fill the menu take it.
    HMENU made = MakeSystemMenu();
    std::lock_guard<std::mutex> guard(g_lock);
    g_systemMenus[window] = made;
    return made;
}
