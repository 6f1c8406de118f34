/*
 * Lays out, paints and drives the media library's child window, and hands a chosen category to its
 * item view. Create builds the skin first, because the item view is placed in a rectangle that
 * BuildSkin computes; a later change of size is noticed in OnPaint, which builds again. Painting,
 * hit testing and tooltips read the same rectangles, so they agree on where things are. Mouse
 * handlers change the tab and button state, and a tab click goes through SelectTab and
 * ShowCategory to the item view. OnDestroy stops the conversions while the window still exists;
 * the destructor then writes the library before it frees the categories.
 */
#include "Win32/Library/LibraryWnd.h"

#include "Platform/Win/Kernel/Sync.h"
#include "Platform/Win/Shell/Shell.h"
#include "Win32/Library/AudioConversion.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryItemView.h"
#include "Win32/Library/LibraryParentItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Media/CQKLAudioPlayer.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/FileUtils.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace {

// Kernel objects are found by name, so creating one under a name already in use opens the existing
// object, with whatever state it has by then.
constexpr LPCSTR kConversionSemaphore = "AudioConversion";
constexpr LPCSTR kConversionStopEvent = "AudioConversionStopEvent";

// The six button pictures, in the order the first skin build loads them.
struct ButtonPicture {
    CLibraryWnd::Button button;
    LPCSTR stream;
};
constexpr ButtonPicture kButtonPictures[] = {
    {CLibraryWnd::kAdd, "LibButtonAdd.MIB"},
    {CLibraryWnd::kDropdown, "LibButtonDropdown.MIB"},
    {CLibraryWnd::kLibrary, "LibButtonLibrary.MIB"},
    {CLibraryWnd::kViewIcon, "LibButtonViewIcon.MIB"},
    {CLibraryWnd::kViewIconText, "LibButtonViewIconText.MIB"},
    {CLibraryWnd::kViewReport, "LibButtonViewReport.MIB"},
};

// The buttons' tooltips: tool id and language string (tool 1 is the path
// box, whose text is the library's path).
struct ButtonTip {
    UINT_PTR tool;
    CLibraryWnd::Button button;
    UINT text;
};
// The dropdown button has no row, so it gets no tip of its own. The rectangles are not kept here
// because they move with each BuildSkin.
constexpr ButtonTip kButtonTips[] = {
    {2, CLibraryWnd::kAdd, 60454},        {3, CLibraryWnd::kViewIcon, 60455},
    {4, CLibraryWnd::kViewIconText, 60456}, {5, CLibraryWnd::kViewReport, 60457},
    {6, CLibraryWnd::kLibrary, 32850},
};
constexpr UINT_PTR kPathTool = 1;

// Distances from the left edge of the tabs picture to each tab: steps of 114 in the wide picture
// and 83 in the small one. The small picture's tabs need their own offsets, or overlays, captions
// and hit tests would miss them.
constexpr int kWideTabOffsets[3] = {41, 155, 269};
constexpr int kSmallTabOffsets[3] = {41, 124, 207};

// The tab sets by editing mode: the category shown (null: see the mode's
// rule), the current tab, and each position's caption and category.
struct TabPosition {
    UINT caption;
    LPCSTR category;
};
struct TabSet {
    int mode;
    LPCSTR shown;
    int currentTab;
    TabPosition tabs[3];
};
// A caption of 0 with an empty category marks an unused position: it gets no caption, SelectTab
// refuses it and OnPaint draws it in its third state. Each mode has one row; mode 6 has none and
// falls back to kOtherModeTabs.
constexpr TabSet kTabSets[] = {
    {0, "ToolsTextMotion", 1, {{32859, "ToolsTextFX"}, {32860, "ToolsTextMotion"}, {35022, "CustomText"}}},
    {1, nullptr, 0, {{32851, "Video"}, {32861, "ToolsMotion"}, {35022, "CustomMotion"}}},
    {2, "ToolsTransition", 1, {{32851, "Video"}, {32857, "ToolsTransition"}, {0, ""}}},
    {3, "ToolsVideoFX", 1, {{32851, "Video"}, {32858, "ToolsVideoFX"}, {35022, "CustomFX"}}},
    {4, "Audio", 1, {{32851, "Video"}, {32853, "Audio"}, {0, ""}}},
    {5, "ToolsColorFX", 1, {{32851, "Video"}, {32856, "ToolsColorFX"}, {35022, "CustomColor"}}},
    {7, nullptr, 0, {{32851, "Video"}, {32853, "Audio"}, {0, ""}}},
    {-1, nullptr, 0, {{32851, "Video"}, {32853, "Audio"}, {0, ""}}},
};
// For modes without a row. SetModeTabs then changes the captions and categories only; the category
// shown and the current tab stay as they were.
constexpr TabPosition kOtherModeTabs[3] = {{32851, "Video"}, {32853, "Audio"}, {0, ""}};

// The window whose relink question the library's items ask.
CLibraryWnd* g_relinkWindow = nullptr;

// A plain function, because the items ask through a function pointer and know no window. With no
// window alive the question counts as cancelled.
int RelinkThroughWindow(CString& path)
{
    return g_relinkWindow ? g_relinkWindow->RelinkMissingMedia(path) : kRelinkCancel;
}

// A parent entry leads back to the first tab of the window.
void ShowFirstTab(CSBView*)
{
    // SelectTab counts positions from 0, unlike TabHitTest, which answers 1 for the first tab.
    if (g_relinkWindow)
        g_relinkWindow->SelectTab(0);
}

// Draws `text` in white or `colour` on the surface through its device
// context, with the application's UI font and a transparent background.
void DrawSurfaceText(HDC dc, const CString& text, RECT rect, UINT format, COLORREF colour)
{
    ::SetTextColor(dc, colour);
    ::DrawTextA(dc, text, -1, &rect, format);
}

} // namespace

BEGIN_MESSAGE_MAP(CLibraryWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_DROPFILES()
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAcceptDropMessage)
    ON_MESSAGE(DragMessage::kDrop, OnDropMessage)
    ON_MESSAGE(kGraphEventMessage, OnAudioGraphEventMessage)
    ON_MESSAGE(kConversionStatusMessage, OnConversionStatus)
END_MESSAGE_MAP()

CLibraryWnd::CLibraryWnd()
{
    m_dropdown.SetLibraryWindow(this);
    // Count 1 of 1 means free: the first conversion takes it and the next one waits. If the
    // semaphore exists already, these counts are ignored and its present count stands.
    m_hConversionSemaphore = ::CreateSemaphoreA(nullptr, 1, 1, kConversionSemaphore);
    // The event's handle is made inheritable, so a child process started with handle inheritance
    // can wait on the same stop signal.
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof(inheritable);
    inheritable.bInheritHandle = TRUE;
    // Manual reset (TRUE) keeps the event set once it is signalled, so that each waiter sees it
    // and not just the first one released.
    m_hConversionStopEvent = ::CreateEventA(&inheritable, TRUE, FALSE, kConversionStopEvent);
    // The event outlives a closed library window while audio clips hold it;
    // this window's conversions start with it clear.
    if (m_hConversionStopEvent)
        ::ResetEvent(m_hConversionStopEvent);
    // The window constructed last answers the items' questions; the destructor checks for this
    // before it takes the callbacks away.
    g_relinkWindow = this;
    SetLibraryRelinkMissingMedia(&RelinkThroughWindow);
    SetLibraryShowFirstTab(&ShowFirstTab);
}

// The order matters: the preview stops before its player is deleted, the item view goes before the
// categories it shows, and the library is saved while the categories still exist.
CLibraryWnd::~CLibraryWnd()
{
    StopAudioPreview();
    delete m_pAudioPlayer;
    m_pAudioPlayer = nullptr;
    delete m_pItemView;
    m_pItemView = nullptr;
    // Every close writes the library, a program ended by a signal too; a
    // library that cannot be written is told once the windows are gone.
    m_bClosing = true;
    // An empty path means that no library file was ever named, so there is nothing to write to.
    if (!m_strLibraryPath.IsEmpty())
        SaveLibraryFile(m_strLibraryPath);
    DeleteCategories();
    // Still set only when OnDestroy did not run, for instance when the window was never created;
    // OnDestroy closes the handle and clears it.
    if (m_hConversionSemaphore)
        ::CloseHandle(m_hConversionSemaphore);
    if (m_hConversionStopEvent)
        ::CloseHandle(m_hConversionStopEvent);
    // A newer window may have installed itself meanwhile. Its callbacks must stay, so only the
    // window that is still registered removes them.
    if (g_relinkWindow == this) {
        g_relinkWindow = nullptr;
        SetLibraryRelinkMissingMedia(nullptr);
        SetLibraryShowFirstTab(nullptr);
    }
}

void CLibraryWnd::SetOwnerView(CSBView* view)
{
    // Kept even without an item view: Create passes it on when it makes one, so this may be called
    // before or after Create.
    m_pView = view;
    if (m_pItemView)
        m_pItemView->SetOwnerView(view);
}

BOOL CLibraryWnd::Create(CWnd* parent, const RECT& rect, UINT id)
{
    return Create(nullptr, "Library", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id, nullptr);
}

BOOL CLibraryWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                         CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    // Made before BuildSkin, which registers the tools: ReplaceTool does nothing while the tooltip
    // has no window.
    m_toolTip.Create(this, TTS_ALWAYSTIP);
    BuildSkin();
    auto* view = new CLibraryItemView;
    if (m_pView)
        view->SetOwnerView(m_pView);
    // The item view takes the next control id, so the parent's numbering must leave nID + 1 free.
    // m_pItemView is set only after success, which lets the other methods test it for null.
    if (view->Create(lpszClassName, lpszWindowName, dwStyle, m_rcItemView, this, nID + 1, pContext)) {
        m_pItemView = view;
        m_pItemView->SetBackground(m_pBackground.Get());
    } else {
        // Without "LibUI" there is no item view: the window stays blank.
        delete view;
    }
    m_toolTip.Activate(TRUE);
    DragAcceptFiles(TRUE);
    // Must follow the item view's creation, since without one SetModeTabs only notes the mode.
    // Mode -1 shows "Video" at the start, with the first tab current.
    SetModeTabs(-1);
    SetTimer(kSaveTimer, kSaveCheckMilliseconds, nullptr);
    return TRUE;
}

BOOL CLibraryWnd::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip control sees mouse messages only when they are relayed to it. FALSE afterwards
    // lets the message go on to its normal handling.
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.RelayEvent(pMsg);
    return FALSE;
}

CLibraryCategory* CLibraryWnd::GetCategory(const CString& name)
{
    // A search by name that never fails: an unknown name adds an empty category to the library, so
    // don't use this just to test whether one exists. The vector holds pointers, so those handed
    // out earlier stay valid when it grows.
    for (CLibraryCategory* category : m_categories)
        if (category->GetName().CompareNoCase(name) == 0)
            return category;
    m_categories.push_back(new CLibraryCategory(name));
    return m_categories.back();
}

void CLibraryWnd::DeleteCategories()
{
    // Pointers got from GetCategory dangle after this, the item view's category among them, so
    // nothing may use the old ones afterwards.
    for (CLibraryCategory* category : m_categories)
        delete category;
    m_categories.clear();
}

LibraryButton* CLibraryWnd::ButtonAt(int index)
{
    // The order must match the Button enumeration, because the index is the enumerator's value. It
    // is not checked; callers pass 0 to kButtonCount - 1.
    LibraryButton* buttons[kButtonCount] = {&m_btnAdd,      &m_btnDropdown,     &m_btnLibrary,
                                            &m_btnViewIcon, &m_btnViewIconText, &m_btnViewReport};
    return buttons[index];
}

// Skin ---------------------------------------------------------------------

void CLibraryWnd::BuildSkin()
{
    CRect client;
    GetClientRect(&client);
    const LONG width = client.Width();
    const LONG height = client.Height();
    // Created before the store is opened, so that even without a store the background has the
    // client's size and OnPaint does not build again at each paint.
    m_pBackground = LibraryImageFactory::CreateSurface(width, height);
    const com::ComPtr<IStorage> store = LibraryImageFactory::OpenUIStore();
    if (!store)
        return;
    IDXSurface* background = m_pBackground.Get();
    // The button pictures do not depend on the window's size and are loaded once. The add button's
    // picture stands for all six: while it is missing, each build tries to load them again.
    if (!m_btnAdd.m_pPicture) {
        for (const ButtonPicture& each : kButtonPictures) {
            LibraryPicture picture = LibraryImageFactory::LoadStreamImage(store.Get(), each.stream);
            if (picture)
                ButtonAt(each.button)->SetPicture(picture, this, 4);
        }
    }

    LibraryPicture back = LibraryImageFactory::LoadStreamImage(store.Get(), "LibBack.MIB");
    LibraryImageFactory::DrawScaled(background, 0, 0, width, height, back.Get(), true, false, true);

    LibraryPicture shade = LibraryImageFactory::LoadStreamImage(store.Get(), "LibShade.MIB");
    const LONG shadeHeight = LibraryImageFactory::GetSize(shade.Get()).cy;
    const LONG shadeTop = height - shadeHeight;
    if (shade) {
        LibraryPicture tile = LibraryImageFactory::LoadResourceImage(kBackgroundBitmap);
        const SIZE tileSize = LibraryImageFactory::GetSize(tile.Get());
        // A tile without a size would leave the loops below with a step of 0, and they would never
        // end.
        if (tileSize.cx > 0 && tileSize.cy > 0) {
            // Tiles the strip under the tabs and cuts the last column and row to fit. With a width
            // of 500 and tiles 200 wide, x runs 0, 200, 400 and the last cell is min(200, 100) =
            // 100 wide.
            for (LONG y = shadeTop; y < height; y += tileSize.cy)
                for (LONG x = 0; x < width; x += tileSize.cx)
                    LibraryImageFactory::DrawCell(background, x, y, tile.Get(), false, true,
                                                  std::min(tileSize.cx, width - x), std::min(tileSize.cy, height - y),
                                                  0, 0);
        }
        LibraryPicture left = LibraryImageFactory::LoadResourceImage(kShadeLeftBitmap);
        LibraryImageFactory::DrawCell(background, 0, shadeTop, left.Get(), false, true, 0, 0, 0, 0);
        LibraryImageFactory::DrawScaled(background, 0, shadeTop, width, shadeHeight, shade.Get(), true, true, true);
    }

    LibraryPicture frame = LibraryImageFactory::LoadStreamImage(store.Get(), "LibFrame.MIB");
    LibraryImageFactory::DrawFrame(background, 0, 0, width, shadeTop, frame.Get(), true, true);

    LibraryPicture tabs = LibraryImageFactory::LoadStreamImage(store.Get(), "LibTabs.MIB");
    bool small = false;
    // Tabs wider than the client give way to the small set. The flag also picks the matching
    // offsets here and the matching overlay pictures further down; the three must change together.
    if (LibraryImageFactory::GetSize(tabs.Get()).cx > width) {
        tabs = LibraryImageFactory::LoadStreamImage(store.Get(), "LibTabsSmall.MIB");
        small = true;
    }
    std::copy(std::begin(small ? kSmallTabOffsets : kWideTabOffsets), std::end(small ? kSmallTabOffsets : kWideTabOffsets),
              m_tabOffsets);
    const SIZE tabsSize = LibraryImageFactory::GetSize(tabs.Get());
    // Centres the tabs and stands them on the shade strip. A client 600 wide with tabs 400 wide
    // gives left 100 and right 500.
    m_rcTabs.left = (width - tabsSize.cx) / 2;
    m_rcTabs.right = m_rcTabs.left + tabsSize.cx;
    m_rcTabs.bottom = shadeTop;
    m_rcTabs.top = m_rcTabs.bottom - tabsSize.cy;
    LibraryImageFactory::DrawCell(background, m_rcTabs.left, m_rcTabs.top, tabs.Get(), true, true, 0, 0, 0, 0);

    // What remains between the label row and the tabs. With the tabs' top at 320 in a client 600
    // wide, the item view spans 20 to 580 across and 40 to 305 down.
    m_rcItemView.SetRect(20, 40, width - 20, m_rcTabs.top - 15);

    LibraryPicture pathBack = LibraryImageFactory::LoadStreamImage(store.Get(), "PathBack.MIB");
    // The right edge of 50 is provisional: measuring the text replaces it. Without a device
    // context it stays, and the path box then starts at 55.
    CRect label(m_rcItemView.left, 0, 50, m_rcItemView.top - 5);
    // The lock lives only for this block, so the device context is given up before more pictures
    // are drawn on the same surface.
    if (com::ComPtr<IDXDCLock> lock = LibraryImageFactory::GetSurfaceDC(background)) {
        const HDC dc = lock->GetDC();
        CFont* font = GetSkinState().GetUIFont();
        const HGDIOBJ previous = font ? ::SelectObject(dc, font->GetSafeHandle()) : nullptr;
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(dc, &metrics);
        // Makes room for one line of the UI font above the item view. With a font 13 high the
        // label runs from 40 - 13 - 10 = 17 down to 35.
        label.top = m_rcItemView.top - metrics.tmHeight - 10;
        ::SetBkMode(dc, TRANSPARENT);
        const CString text = CLibraryItem::LoadLanguageString(kLabelString);
        ::DrawTextA(dc, text, -1, &label, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
        DrawSurfaceText(dc, text, label, DT_SINGLELINE | DT_VCENTER, RGB(255, 255, 255));
        if (previous)
            ::SelectObject(dc, previous);
    }
    const LONG pathHeight = LibraryImageFactory::GetSize(pathBack.Get()).cy;
    // Placed after the measured label, with its bottom on the label's bottom, so a longer word in
    // another language pushes the box and the buttons after it to the right.
    m_rcPath.SetRect(label.right + 5, label.bottom - pathHeight, label.right + 152, label.bottom);
    LibraryImageFactory::DrawScaled(background, m_rcPath.left, m_rcPath.top, m_rcPath.Width(), m_rcPath.Height(),
                                    pathBack.Get(), true, false, true);

    static constexpr LPCSTR kWideTabs[3] = {"LibTab_1.MIB", "LibTab_2.MIB", "LibTab_3.MIB"};
    static constexpr LPCSTR kSmallTabs[3] = {"LibTabSmall_1.MIB", "LibTabSmall_2.MIB", "LibTabSmall_3.MIB"};
    for (int i = 0; i < 3; ++i)
        m_tabImages[i] = LibraryImageFactory::LoadStreamImage(store.Get(), small ? kSmallTabs[i] : kWideTabs[i]);

    // The surface made above replaces the one the item view was given before. During the first
    // build there is no item view yet, and Create hands the background over.
    if (m_pItemView)
        m_pItemView->SetBackground(background);
    m_pBackBuffer = LibraryImageFactory::CreateSurface(width, height);

    const int dropdownWidth = m_btnDropdown.m_pictureSize.cx;
    // Shortened only after its picture was drawn, so the dropdown button lies on the right end of
    // that picture. A box from 55 to 202 with a button 17 wide ends at 185, and the button starts
    // there.
    m_rcPath.right -= dropdownWidth;
    // Each button is placed from the rectangle of the one before it, so these calls must keep
    // their order. The library button alone is aligned to the item view's right edge.
    m_btnDropdown.MoveTo(m_rcPath.right, m_rcPath.top + (m_rcPath.Height() - m_btnDropdown.m_nStateHeight) / 2);
    m_btnAdd.MoveTo(m_btnDropdown.m_rect.right + 10, m_rcPath.top);
    m_btnViewIcon.MoveTo(m_btnAdd.m_rect.right + 40, m_rcPath.top);
    m_btnViewIconText.MoveTo(m_btnViewIcon.m_rect.right + 5, m_rcPath.top);
    m_btnViewReport.MoveTo(m_btnViewIconText.m_rect.right + 5, m_rcPath.top);
    m_btnLibrary.MoveTo(m_rcItemView.right - m_btnLibrary.m_pictureSize.cx, m_rcPath.top);

    // Each build replaces the tools, so that resizing never piles them up.
    ReplaceTool(kPathTool, m_strLibraryPath, m_rcPath);
    // Comes after the buttons are placed, since the tools take their rectangles from them.
    for (const ButtonTip& tip : kButtonTips)
        ReplaceTool(tip.tool, CLibraryItem::LoadLanguageString(tip.text), ButtonAt(tip.button)->m_rect);
}

void CLibraryWnd::ReplaceTool(UINT_PTR id, LPCSTR text, const RECT& rect)
{
    if (!m_toolTip.GetSafeHwnd())
        return;
    m_toolTip.DelTool(this, id);
    m_toolTip.AddTool(this, text, &rect, id);
}

// Changes only the text; the tool's rectangle stays as the last BuildSkin set it.
void CLibraryWnd::ShowPathTip()
{
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.UpdateTipText(m_strLibraryPath, this, kPathTool);
}

// Painting -------------------------------------------------------------------

BOOL CLibraryWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CLibraryWnd::OnPaint()
{
    // Constructed even when there is nothing to draw, because it validates the update region;
    // without that, Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const SIZE built = LibraryImageFactory::GetSize(m_pBackground.Get());
    // No size message is handled, so a resize is found here by comparing the background with the
    // client. The item view must then follow its new rectangle.
    if (!m_pBackground || built.cx != client.Width() || built.cy != client.Height()) {
        BuildSkin();
        if (m_pItemView && m_pItemView->GetSafeHwnd())
            m_pItemView->MoveWindow(m_rcItemView, TRUE);
    }
    IDXSurface* buffer = m_pBackBuffer.Get();
    if (!buffer)
        return;
    LibraryImageFactory::DrawCell(buffer, 0, 0, m_pBackground.Get(), false, true, 0, 0, 0, 0);

    const bool tabsShown = dc.RectVisible(&m_rcTabs) != FALSE;
    const bool pathShown = dc.RectVisible(&m_rcPath) != FALSE;
    if (tabsShown) {
        for (int i = 0; i < 3; ++i) {
            // The current tab gets no overlay: the tabs picture in the background shows through at
            // its place.
            if (i == m_nCurrentTab || !m_tabImages[i])
                continue;
            const SIZE size = LibraryImageFactory::GetSize(m_tabImages[i].Get());
            const LONG band = size.cy / 3;
            // Each picture stacks three states of equal height: 0 normal, 1 under the pointer, 2
            // without a category. The hover tab counts from 1, hence i + 1. In a picture 90 high
            // the band is 30, and the hover state is cut from y = 30.
            const int state = m_tabCategories[i].IsEmpty() ? 2 : (m_nHoverTab == i + 1 ? 1 : 0);
            LibraryImageFactory::DrawCell(buffer, m_rcTabs.left + m_tabOffsets[i], m_rcTabs.top,
                                          m_tabImages[i].Get(), true, true, size.cx, band, 0, band * state);
        }
    }
    if (tabsShown || pathShown) {
        if (com::ComPtr<IDXDCLock> lock = LibraryImageFactory::GetSurfaceDC(buffer)) {
            const HDC surfaceDC = lock->GetDC();
            CFont* font = GetSkinState().GetUIFont();
            const HGDIOBJ previous = font ? ::SelectObject(surfaceDC, font->GetSafeHandle()) : nullptr;
            ::SetBkMode(surfaceDC, TRANSPARENT);
            for (int i = 0; i < 3; ++i) {
                if (m_tabCaptions[i].IsEmpty())
                    continue;
                const RECT caption{m_rcTabs.left + m_tabOffsets[i] + 8, m_rcTabs.top + 5, m_rcTabs.right,
                                   m_rcTabs.bottom - 10};
                DrawSurfaceText(surfaceDC, m_tabCaptions[i], caption, DT_SINGLELINE | DT_END_ELLIPSIS,
                                RGB(255, 255, 255));
            }
            if (pathShown) {
                // A copy, because StripToFileName changes its argument and the member must keep
                // the full path for saving and for the tooltip.
                CString name = m_strLibraryPath;
                StripToFileName(name);
                const RECT box{m_rcPath.left + 3, m_rcPath.top, m_rcPath.right, m_rcPath.bottom};
                DrawSurfaceText(surfaceDC, name, box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, RGB(0, 0, 0));
            }
            if (previous)
                ::SelectObject(surfaceDC, previous);
        }
    }
    for (int i = 0; i < kButtonCount; ++i) {
        const LibraryButton& button = *ButtonAt(i);
        if (button.m_pPicture && dc.RectVisible(&button.m_rect))
            button.Draw(buffer, true, true);
    }
    // Everything reaches the screen in one copy, which avoids flicker together with OnEraseBkgnd
    // erasing nothing.
    LibraryImageFactory::CopyToDC(buffer, dc.GetSafeHdc(), client.left, client.top);
}

// Tabs -----------------------------------------------------------------------

void CLibraryWnd::SetModeTabs(INT mode)
{
    // Noted before the early return, so GetModeTabs is right even when there is no item view to
    // switch.
    m_nModeTabs = mode;
    if (!m_pItemView)
        return;
    const TabSet* set = nullptr;
    for (const TabSet& each : kTabSets)
        if (each.mode == mode)
            set = &each;
    const TabPosition* tabs = set ? set->tabs : kOtherModeTabs;
    if (set) {
        CLibraryCategory* shown = m_pItemView->GetCategory();
        const CString shownName = shown ? shown->GetName() : CString();
        // Modes without a fixed category keep a fitting one. Mode 1 keeps "Scenes"; modes 7 and -1
        // keep "Scenes" or "Video". Anything else becomes "Video": with "Audio" shown, a change to
        // mode 7 shows "Video".
        if (set->shown)
            ShowCategory(set->shown);
        else if (mode == 1 ? shownName != "Scenes" : shownName != "Scenes" && shownName != "Video")
            ShowCategory("Video");
        // Set directly and not through SelectTab, which would show the tab's own category and so
        // replace a "Scenes" that was just kept.
        m_nCurrentTab = set->currentTab;
    }
    for (int i = 0; i < 3; ++i) {
        m_tabCaptions[i] = tabs[i].caption ? CLibraryItem::LoadLanguageString(tabs[i].caption) : CString();
        m_tabCategories[i] = tabs[i].category;
    }
    if (GetSafeHwnd())
        Invalidate(TRUE);
    if (m_pItemView->GetSafeHwnd())
        m_pItemView->Invalidate(TRUE);
}

int CLibraryWnd::SelectTab(int index)
{
    // A position out of range or without a category changes nothing. The index comes back either
    // way, so the result does not tell whether the tab was selected.
    if (index < 0 || index > 2 || m_tabCategories[index].IsEmpty())
        return index;
    m_nCurrentTab = index;
    ShowCategory(m_tabCategories[index]);
    if (GetSafeHwnd())
        Invalidate(TRUE);
    return index;
}

void CLibraryWnd::ShowCategory(const CString& name)
{
    // The category is made if it is missing, even when there is no item view to show it.
    CLibraryCategory* category = GetCategory(name);
    if (m_pItemView)
        m_pItemView->SetCategory(category);
}

// Answers 1 to 3 so that 0 can mean no tab; callers subtract 1 for the index. Where two tab
// pictures overlap, the left one wins because the loop stops at the first hit.
int CLibraryWnd::TabHitTest(int x, int y) const
{
    const POINT point{x, y};
    if (!m_rcTabs.PtInRect(point))
        return 0;
    for (int i = 0; i < 3; ++i) {
        const CRect tab(m_rcTabs.left + m_tabOffsets[i], m_rcTabs.top,
                        m_rcTabs.left + m_tabOffsets[i] + LibraryImageFactory::GetSize(m_tabImages[i].Get()).cx,
                        m_rcTabs.bottom);
        if (tab.PtInRect(point))
            return i + 1;
    }
    return 0;
}

// Mouse ----------------------------------------------------------------------

void CLibraryWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    const int tab = TabHitTest(point.x, point.y);
    if (tab > 0)
        SelectTab(tab - 1);
    for (int i = 0; i < kButtonCount; ++i) {
        LibraryButton& button = *ButtonAt(i);
        // Pressing only arms the button. Its action waits for the release in ButtonReleased, so
        // the user can still drag off it to cancel.
        if (button.m_pPicture && button.m_rect.PtInRect(point) && button.m_bEnabled)
            button.m_bPressed = true;
        button.UpdateState();
    }
    SetFocus();
    CWnd::OnLButtonDown(nFlags, point);
}

void CLibraryWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Each button hears of the release, not just the one under the pointer, so that one pressed
    // and then dragged away from does not stay pressed.
    for (int i = 0; i < kButtonCount; ++i)
        ButtonReleased(i, point);
    CWnd::OnLButtonUp(nFlags, point);
}

void CLibraryWnd::ButtonReleased(int index, CPoint point)
{
    LibraryButton& button = *ButtonAt(index);
    if (!button.m_pPicture)
        return;
    // Read before it is cleared: the action runs only when the press began on this button and the
    // pointer is still over it at the release.
    const bool wasPressed = button.m_bPressed;
    button.m_bPressed = false;
    button.TrackPoint(point.x, point.y);
    if (!wasPressed || !button.m_bHover)
        return;
    switch (index) {
    case kAdd:
        // The hover state goes before the import starts, so that the button does not look hot
        // while the dialog has the pointer.
        button.m_bHover = false;
        button.UpdateState();
        ImportMediaFiles();
        break;
    case kDropdown:
        OpenDropdown();
        break;
    case kLibrary: {
        CPoint corner(button.m_rect.left, button.m_rect.bottom);
        ClientToScreen(&corner);
        GetLibraryViewHost().ShowPopupMenu(kLibraryMenu, corner.x, corner.y, 0xFFFF);
        button.m_bHover = false;
        button.UpdateState();
        break;
    }
    default:
        if (m_pItemView) {
            // Relies on the three view buttons being consecutive in the enumeration: kViewIcon
            // gives 0, kViewIconText 1 and kViewReport 2.
            m_pItemView->SetViewMode(LibraryViewModeOf(index - kViewIcon));
            m_pItemView->UpdateLayout(true);
        }
        break;
    }
}

void CLibraryWnd::OpenDropdown()
{
    CPoint corner(m_rcPath.left, m_rcPath.bottom);
    ClientToScreen(&corner);
    m_dropdown.Open(this, corner);
}

void CLibraryWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    // The window follows the pointer over its frame, tabs and buttons and
    // lets it go over the item view or outside, or where another window
    // covers it (a dialog, a menu): the pointer is then over that window,
    // whose clicks are its own. A pointer that is already there when the
    // move arrives is never captured at all.
    CRect client;
    GetClientRect(&client);
    CPoint screen = point;
    ClientToScreen(&screen);
    const bool followed =
        client.PtInRect(point) && !m_rcItemView.PtInRect(point) && ::WindowFromPoint(screen) == GetSafeHwnd();
    if (!CWnd::GetCapture()) {
        if (followed)
            SetCapture();
    } else if (!followed && ::GetCapture() == GetSafeHwnd()) {
        ::ReleaseCapture();
    }
    const int tab = TabHitTest(point.x, point.y);
    // Repaints only when the tab under the pointer changes, not at each move.
    if (tab != m_nHoverTab) {
        m_nHoverTab = tab;
        Invalidate(TRUE);
    }
    // Buttons the pointer has left are told too, so that they can drop their hover state.
    for (int i = 0; i < kButtonCount; ++i)
        ButtonAt(i)->TrackPoint(point.x, point.y);
    CWnd::OnMouseMove(nFlags, point);
}

// Life -----------------------------------------------------------------------

void CLibraryWnd::OnDestroy()
{
    // Set first, because the conversion worker reads it through IsClosing.
    m_bClosing = true;
    CloseAudioConversions();
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // The stop signal must come before the wait below. The other way round, the window would wait
    // for a conversion that had not been told to stop.
    if (m_hConversionStopEvent)
        ::SetEvent(m_hConversionStopEvent);
    if (m_hConversionSemaphore) {
        // Once a running conversion has let it go, the count goes back, so
        // that another library window of the process is not kept waiting.
        if (::WaitForSingleObject(m_hConversionSemaphore, INFINITE) == WAIT_OBJECT_0)
            ::ReleaseSemaphore(m_hConversionSemaphore, 1, nullptr);
        ::CloseHandle(m_hConversionSemaphore);
        // Cleared so that the destructor does not close the handle a second time. The event's
        // handle stays open until then.
        m_hConversionSemaphore = nullptr;
    }
    CWnd::OnDestroy();
}

void CLibraryWnd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kSaveTimer)
        SaveChanges();
    else
        CWnd::OnTimer(nIDEvent);
}

// Seams ----------------------------------------------------------------------

BOOL CLibraryWnd::IsCommandAllowed(UINT id)
{
    // The mode column's two library buttons follow the rules of the
    // library's own menu items for them.
    switch (id) {
    // Detecting scenes and changing the speed of a clip have their own conditions; any other id is
    // refused.
    case 32786:
        return CanDetectScenes();
    case 32789:
        return CanRetime();
    default:
        return FALSE;
    }
}

void CLibraryWnd::OnDropFiles(HDROP hDropInfo)
{
    // The file list is freed right after this call, so AddDroppedFiles must finish with the handle
    // before it returns and must not free it itself.
    AddDroppedFiles(hDropInfo);
    ::DragFinish(hDropInfo);
}

// These three only forward to virtual methods, so a derived class can change the answer without a
// message map of its own.
LRESULT CLibraryWnd::OnCanAcceptDropMessage(WPARAM wParam, LPARAM lParam) { return OnCanAcceptDrop(wParam, lParam); }
LRESULT CLibraryWnd::OnDropMessage(WPARAM wParam, LPARAM lParam) { return OnDrop(wParam, lParam); }
LRESULT CLibraryWnd::OnAudioGraphEventMessage(WPARAM wParam, LPARAM lParam)
{
    return OnAudioGraphEvent(wParam, lParam);
}
