/*
 * Turns an ordinary menu into an owner-drawn one and then answers the messages Windows sends for
 * it. PrepareItems copies the texts into the record table, measures them and stores the record's
 * index as item data; MeasureItem, DrawItem and MenuChar find the record again from that index
 * alone. Preparation therefore comes before tracking, and the records must not be renumbered while
 * the popup is up. ItemText is the shared way from item data to text, for drawing and for the
 * keyboard lookup.
 */
#include "Win32/Toolkit/PopupMenu.h"

#include <algorithm>
#include <cstring>

#include "Platform/Win/Controls/Mnemonic.h"
#include "Win32/Toolkit/SkinBitmaps.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr int kItemSkin = 554;
constexpr int kSeparatorTile = 611;
constexpr int kCheckOnBackground = 910;
constexpr int kCheckOnSelection = 939;
constexpr int kBackground = 473;
constexpr int kSeparatorInset = 5;
constexpr int kAcceleratorInset = 10;
constexpr int kCheckWidth = 11;
constexpr int kCheckLeft = 2;
constexpr int kCheckTop = 7;
// Item rectangles are limited to this corner.
constexpr LONG kMaxRight = 1000;
constexpr LONG kMaxBottom = 800;
constexpr COLORREF kDisabledText = 0x808080;
constexpr COLORREF kSelectedText = 0x000000;
// The state an item keeps when it becomes owner-drawn.
constexpr UINT kKeptState = MF_CHECKED | MF_GRAYED | MF_DISABLED;

// Puts a DC's font, text colour and background mode back as they were.
class DcState {
public:
    explicit DcState(CDC& dc)
        : m_dc(dc), m_font(GetCurrentObject(dc.m_hDC, OBJ_FONT)), m_colour(dc.GetTextColor()), m_mode(dc.GetBkMode())
    {
    }
    ~DcState()
    {
        // The old font goes back first of all because the skin's font must not stay selected in a
        // DC that belongs to the menu.
        m_dc.SelectObject(m_font);
        m_dc.SetTextColor(m_colour);
        m_dc.SetBkMode(m_mode);
    }
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;

private:
    CDC& m_dc;
    HGDIOBJ m_font;
    COLORREF m_colour;
    int m_mode;
};

} // namespace

KLMenu::KLMenu()
{
    std::memset(m_items, 0, sizeof m_items);
    CResourceSwitch bitmaps(kResourceBitmaps);
    m_itemSkin.SetBitmapId(kItemSkin);
    m_itemSkin.Load();
    m_brSelection.CreateSolidBrush(kSelectionColour);
}

KLMenu::~KLMenu() = default;

// Width and height both come from the widest text so far, not from separate maxima. The values
// only grow, so submenus share one size with the menu that opens them.
void KLMenu::Measure(CDC& dc, const char* text)
{
    const CSize extent = dc.GetTextExtent(text, static_cast<int>(std::strlen(text)));
    if (extent.cx > m_nItemWidth) {
        m_nItemWidth = extent.cx;
        m_nItemHeight = extent.cy;
    }
}

// Works depth first: a submenu is numbered completely before the next item of its parent. With
// first 0 and three items whose second opens a submenu of two, the parent's items get 0, 1 and 4,
// the submenu's get 2 and 3, and the result is 5.
int KLMenu::PrepareItems(CMenu* menu, int x, int y, int first)
{
    if (first == -1) {
        m_bActive = FALSE;
        return 0;
    }
    // An item whose submenu cannot be fetched ends here in the recursive call and uses no records
    // beyond its own.
    if (!menu || !menu->GetSafeHmenu() || first < 0)
        return 0;
    m_bActive = TRUE;
    // The count is -1 when Windows cannot read the menu; clamping it to 0 skips the loop.
    const int count = std::max(static_cast<int>(menu->GetMenuItemCount()), 0);
    // Only the outermost call starts at 0. Clearing the table in a submenu's call would wipe the
    // records its parent has just filled.
    if (first == 0) {
        m_x = x;
        m_y = y;
        m_nTopCount = count;
        for (ItemRecord& record : m_items) {
            record.last = 0;
            record.reserved = 0;
            record.separator = 0;
        }
    }
    CWnd* desktop = CWnd::GetDesktopWindow();
    // The DC serves only to measure text. Without one the items still become owner-drawn, but the
    // stored size does not change.
    CDC* dc = desktop ? desktop->GetDC() : nullptr;
    // Records used by the items so far and by their submenus: an item's
    // index counts every record used before it.
    int used = 0;
    for (int j = 0; j < count; ++j) {
        const int index = first + used;
        // The table is full: this item and the ones after it stay as they
        // are and the menu layer draws them.
        if (index >= kMaxItems)
            break;
        ItemRecord& record = m_items[index];
        const UINT state = menu->GetMenuState(static_cast<UINT>(j), MF_BYPOSITION);
        // A state of -1 means it could not be read; masking it directly would mark the item
        // checked, grayed and disabled at once.
        const UINT kept = state == static_cast<UINT>(-1) ? 0 : state & kKeptState;
        // With MF_OWNERDRAW, ModifyMenu takes this argument as the item data and not as a string
        // pointer, so the index travels as a pointer-sized number.
        const auto data = reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(index));
        ++used;
        // The popup test must come before the separator test. For a popup item GetMenuState puts
        // the submenu's item count in the high byte, so a submenu of eight items gives 0x800, the
        // same bit as MF_SEPARATOR.
        if (state != static_cast<UINT>(-1) && (state & MF_POPUP)) {
            // The text is copied before ModifyMenu replaces it with the item data. At most 39
            // characters fit beside the terminating null; longer texts are cut.
            menu->GetMenuString(static_cast<UINT>(j), record.text, kTextSize, MF_BYPOSITION);
            if (dc)
                Measure(*dc, record.text);
            CMenu* submenu = menu->GetSubMenu(j);
            menu->ModifyMenu(static_cast<UINT>(j), MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW | kept,
                             reinterpret_cast<UINT_PTR>(submenu ? submenu->GetSafeHmenu() : nullptr), data);
            // The submenu starts at the record after its opener, and its total moves the numbers
            // of the parent's later items.
            used += PrepareItems(submenu, x, y, index + 1);
        } else if (state != static_cast<UINT>(-1) && (state & MF_SEPARATOR)) {
            record.separator = 1;
            record.text[0] = '\0';
            menu->ModifyMenu(static_cast<UINT>(j), MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW,
                             menu->GetMenuItemID(j), data);
        } else {
            const UINT id = menu->GetMenuItemID(j);
            menu->GetMenuString(id, record.text, kTextSize, MF_BYCOMMAND);
            if (dc)
                Measure(*dc, record.text);
            menu->ModifyMenu(static_cast<UINT>(j), MF_BYPOSITION | MF_OWNERDRAW | kept, id, data);
        }
        record.reserved = 0;
        // Set for the final item of its own menu, so a submenu has a last item too; DrawItem
        // extends that item's rectangle.
        record.last = j == count - 1;
    }
    if (dc)
        desktop->ReleaseDC(dc);
    return used;
}

// Texts get 4 pixels more than the measured height and separators 6 less: a measured 16 gives 20
// and 10. Recent-file data lies beyond the table, so the bound is checked before the record is
// read.
void KLMenu::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct || lpMeasureItemStruct->CtlType != ODT_MENU)
        return;
    lpMeasureItemStruct->itemWidth = static_cast<UINT>(std::max(m_nItemWidth, 0));
    int height = m_nItemHeight + 4;
    const ULONG_PTR data = lpMeasureItemStruct->itemData;
    // A menu of separators alone measured no text: its lines keep a height.
    if (data < kMaxItems && m_items[data].separator)
        height = std::max(m_nItemHeight - 6, 2);
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(std::max(height, 1));
}

LRESULT KLMenu::MenuChar(UINT key, HMENU menu) const
{
    // 0 is MNC_IGNORE, so Windows treats the key as unmatched.
    if (!m_bActive || !menu)
        return 0;
    const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const int wanted = lower(static_cast<int>(key & 0xFF));
    const int count = GetMenuItemCount(menu);
    int found = -1;
    int matches = 0;
    for (int j = 0; j < count; ++j) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(j), MF_BYPOSITION);
        if (state == static_cast<UINT>(-1) || (state & (MF_SEPARATOR | MF_DISABLED | MF_GRAYED)))
            continue;
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        if (!GetMenuItemInfoA(menu, static_cast<UINT>(j), TRUE, &info))
            continue;
        // The temporary CString lives until the end of this full expression, so the pointer stays
        // valid for the call; it must not be stored for later.
        const char mnemonic = win::Mnemonic(static_cast<LPCSTR>(ItemText(info.dwItemData)));
        if (mnemonic != 0 && static_cast<unsigned char>(mnemonic) == wanted) {
            if (found < 0)
                found = j;
            ++matches;
        }
    }
    if (found < 0)
        return 0;
    // Windows reads the item's position from the low word and the action from the high word. A
    // single match at position 3 gives 3 with MNC_EXECUTE; with two matches the first is only
    // selected.
    return MAKELRESULT(found, matches == 1 ? MNC_EXECUTE : MNC_SELECT);
}

CString KLMenu::ItemText(ULONG_PTR data) const
{
    if (data >= kFirstRecentFile) {
        CString key;
        // Data 57616 gives "File1" and 57617 gives "File2". The key is also the default value, so
        // a missing entry shows its own name.
        key.Format("File%d", static_cast<int>(data - (kFirstRecentFile - 1)));
        CWinApp* app = AfxGetApp();
        CString path = app ? app->GetProfileString("Recent File List", key, key) : key;
        StripToFileName(path);
        return path;
    }
    // Data between the table's end and the first recent file has no text and gives an empty
    // string.
    return data < kMaxItems ? CString(m_items[data].text) : CString();
}

void KLMenu::DrawSeparator(CDC& dc, const CRect& rect)
{
    // The background is painted before the tile is loaded, so a missing tile leaves a plain gap
    // and not old pixels.
    if (CFrameBitmap* background = GetSkinFrameBitmap(kBackground))
        background->DrawFill(&dc, &rect);
    CBitmap tile;
    if (!LoadSkinBitmap(tile, kSeparatorTile))
        return;
    const CSize size = SkinBitmapSize(tile);
    // A width of zero would keep the loop below from ever advancing.
    if (size.cx <= 0 || size.cy <= 0)
        return;
    const int left = rect.left + kSeparatorInset;
    const int right = rect.right - kSeparatorInset;
    const int top = rect.top + (rect.Height() - size.cy) / 2;
    // The last tile is cut to the space left: from 5 to 95 with a tile 40 wide, copies start at 5,
    // 45 and 85, the last one 10 wide.
    for (int x = left; x < right; x += size.cx)
        CopySkinBitmap(dc, tile, CPoint(x, top), CSize(std::min<int>(size.cx, right - x), size.cy));
}

// Paints in layers: selection or background, then check mark, label and accelerator. Separators
// leave early because they have neither text nor a selected look.
void KLMenu::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || lpDrawItemStruct->CtlType != ODT_MENU)
        return;
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    if (!dc)
        return;
    const UINT itemState = lpDrawItemStruct->itemState;
    const ULONG_PTR data = lpDrawItemStruct->itemData;
    CRect rect = lpDrawItemStruct->rcItem;
    rect.right = std::min(rect.right, kMaxRight);
    rect.bottom = std::min(rect.bottom, kMaxBottom);
    if (data < kMaxItems && m_items[data].separator) {
        DrawSeparator(*dc, rect);
        return;
    }
    const CString text = ItemText(data);
    if (data < kMaxItems && m_items[data].last)
        rect.bottom += 2;

    const bool selected = (itemState & ODS_SELECTED) != 0;
    // Disabled wins over selected, so a disabled item under the cursor keeps its gray text on the
    // selection colour.
    const COLORREF textColour = (itemState & ODS_DISABLED) ? kDisabledText
                                : selected                 ? kSelectedText
                                                           : GetSkinState().m_crDialogText;
    {
        // The inner block ends this object's life before the final SetTextColor; in the same scope
        // its destructor would put the old colour back over it.
        DcState saved(*dc);
        CSkinState& skin = GetSkinState();
        if (skin.m_fontUI.m_hObject)
            dc->SelectObject(skin.m_fontUI.m_hObject);
        if (selected) {
            dc->FillRect(&rect, &m_brSelection);
            m_itemSkin.DrawFrame(dc, &rect);
        } else if (CFrameBitmap* background = GetSkinFrameBitmap(kBackground)) {
            background->DrawFill(dc, &rect);
        }
        TEXTMETRICA metrics{};
        dc->GetTextMetrics(&metrics);
        CRect textRect = rect;
        // Leaves room for the check mark, which covers x 2 to 12 from the item's left edge. An
        // average character width of 7 starts the text at 20.
        textRect.left += 2 * metrics.tmAveCharWidth + 6;
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(textColour);

        // A tab parts the label from the accelerator, as in ordinary menu texts. Find returns -1
        // without one, and the whole text is then the label.
        const int tab = text.Find('\t');
        const CString label = tab < 0 ? text : text.Left(tab);
        const CString accelerator = tab < 0 ? CString() : text.Mid(tab + 1);

        if (itemState & ODS_CHECKED) {
            CBitmap check;
            if (LoadSkinBitmap(check, selected ? kCheckOnSelection : kCheckOnBackground)) {
                const CRect& item = lpDrawItemStruct->rcItem;
                CopySkinBitmap(*dc, check, CPoint(item.left + kCheckLeft, item.top + kCheckTop),
                               CSize(kCheckWidth, m_nItemHeight - 7));
            }
        }
        // DrawText underlines the letter after '&' itself, so the label keeps its marker.
        // DT_VCENTER takes effect only together with DT_SINGLELINE.
        dc->DrawText(label, &textRect, DT_VCENTER | DT_SINGLELINE);
        if (tab >= 0) {
            CRect acceleratorRect = textRect;
            acceleratorRect.right -= kAcceleratorInset;
            dc->DrawText(accelerator, &acceleratorRect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
    }
    // The menu draws a submenu's arrow after the item, in the text colour
    // left in the DC: the item's own.
    dc->SetTextColor(textColour);
}
