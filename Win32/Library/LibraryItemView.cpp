#include "Win32/Library/LibraryItemView.h"

#include <algorithm>

#include "Platform/Mfc/WinApp.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

// Whether a mode lays its items out as a grid of icons.
bool IsIconMode(LibraryViewMode mode)
{
    return mode == LibraryViewMode::Icons || mode == LibraryViewMode::IconsWithNames;
}

struct PictureStream {
    LibraryPicture CLibraryItemView::*member;
    LPCSTR stream;
};

bool Meets(const CRect& a, const CRect& b)
{
    CRect common;
    return common.IntersectRect(&a, &b) != FALSE;
}

LONG WidthOf(IDXSurface* picture) { return LibraryImageFactory::GetSize(picture).cx; }

// Text on a surface through the GDI, with the small UI font, a transparent
// background and white: the part of the surface within `region` (the
// paint's clip box) is locked on the first text, so a paint without text
// costs nothing and one with text only its clip box.
class SurfaceText {
public:
    SurfaceText(IDXSurface* surface, const RECT& region) : m_pSurface(surface)
    {
        const SIZE size = LibraryImageFactory::GetSize(surface);
        m_region = RECT{std::max<LONG>(region.left, 0), std::max<LONG>(region.top, 0), std::min(region.right, size.cx),
                        std::min(region.bottom, size.cy)};
    }
    ~SurfaceText()
    {
        if (m_previous)
            ::SelectObject(m_dc, m_previous);
    }
    SurfaceText(const SurfaceText&) = delete;
    SurfaceText& operator=(const SurfaceText&) = delete;
    void Draw(const CString& text, RECT rect, UINT format)
    {
        if (!Open())
            return;
        ::OffsetRect(&rect, -m_region.left, -m_region.top);
        ::DrawTextA(m_dc, text, -1, &rect, format);
    }
    int TextHeight()
    {
        TEXTMETRICA metrics{};
        if (Open())
            ::GetTextMetricsA(m_dc, &metrics);
        return metrics.tmHeight < 0 ? -metrics.tmHeight : metrics.tmHeight;
    }

private:
    bool Open()
    {
        if (m_dc)
            return true;
        if (m_region.left >= m_region.right || m_region.top >= m_region.bottom)
            return false;
        m_lock = LibraryImageFactory::GetSurfaceDC(m_pSurface, &m_region);
        if (!m_lock)
            return false;
        m_dc = m_lock->GetDC();
        if (CFont* font = GetSkinState().GetUIFont())
            m_previous = ::SelectObject(m_dc, font->GetSafeHandle());
        ::SetBkMode(m_dc, TRANSPARENT);
        ::SetTextColor(m_dc, RGB(255, 255, 255));
        return true;
    }

    IDXSurface* m_pSurface;
    RECT m_region;
    com::ComPtr<IDXDCLock> m_lock;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

} // namespace

BEGIN_MESSAGE_MAP(CLibraryItemView, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEWHEEL()
    ON_WM_CAPTURECHANGED()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_KILLFOCUS()
    ON_WM_SETFOCUS()
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAcceptDrop)
    ON_MESSAGE(DragMessage::kDrop, OnDrop)
    ON_MESSAGE(DragMessage::kTake, OnTakeDragData)
    ON_MESSAGE(DragMessage::kNotDropped, OnDragEnded)
END_MESSAGE_MAP()

CLibraryItemView::CLibraryItemView() = default;
CLibraryItemView::~CLibraryItemView() = default;

BOOL CLibraryItemView::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                              CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    if (!m_hResizeCursor)
        m_hResizeCursor = ::LoadCursorA(GetBitmapResourceModule(), MAKEINTRESOURCEA(kResizeCursor));
    const com::ComPtr<IStorage> store = LibraryImageFactory::OpenUIStore();
    if (!store)
        return FALSE;
    m_btnUp.SetPicture(LibraryImageFactory::LoadStreamImage(store.Get(), "LibScrollUp.MIB"), this, 4);
    m_btnDown.SetPicture(LibraryImageFactory::LoadStreamImage(store.Get(), "LibScrollDown.MIB"), this, 4);
    static const PictureStream kPictures[] = {
        {&CLibraryItemView::m_pThumb, "LibScrollThumb.MIB"},
        {&CLibraryItemView::m_pSelection, "LibSelection.MIB"},
        {&CLibraryItemView::m_pItemFrame, "LibItemFrame.MIB"},
        {&CLibraryItemView::m_pItemExt, "LibItemExt.MIB"},
        {&CLibraryItemView::m_pTrack, "LibScrollTrack.MIB"},
        {&CLibraryItemView::m_pTrackSelected, "LibScrollTrackSel.MIB"},
        {&CLibraryItemView::m_pHeader, "LibHeader.MIB"},
        {&CLibraryItemView::m_pReportBack, "LibReportBack.MIB"},
        {&CLibraryItemView::m_pSceneTag, "SceneTag.MIB"},
        {&CLibraryItemView::m_pReportSceneButton, "ReportSceneButton.MIB"},
    };
    for (const PictureStream& each : kPictures)
        this->*each.member = LibraryImageFactory::LoadStreamImage(store.Get(), each.stream);
    if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    CRect client;
    GetClientRect(&client);
    m_btnUp.MoveTo(client.right - m_btnUp.m_pictureSize.cx, 0);
    m_btnDown.MoveTo(client.right - m_btnDown.m_pictureSize.cx, client.bottom - m_btnDown.m_nStateHeight);
    SetTimer(kHoverTimer, kHoverPeriod);
    return TRUE;
}

BOOL CLibraryItemView::PreTranslateMessage(MSG* pMsg)
{
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.RelayEvent(pMsg);
    return FALSE;
}

void CLibraryItemView::SetBackground(IDXSurface* background)
{
    m_pBackground = background;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

// Categories and modes ----------------------------------------------------------

void CLibraryItemView::SetCategory(CLibraryCategory* category)
{
    if (category == m_pCategory)
        return;
    CWinApp* app = AfxGetApp();
    if (m_pCategory && app)
        app->WriteProfileInt(kProfileSection, m_pCategory->GetName(), static_cast<int>(m_viewMode));
    m_nScrollOffset = 0;
    m_btnUp.m_bEnabled = false;
    m_btnUp.UpdateState();
    m_btnDown.m_bEnabled = true;
    m_btnDown.UpdateState();
    m_pCategory = category;
    if (!category) {
        UpdateLayout(true);
        return;
    }
    if (!category->GetOwner()) {
        const int standard = category->GetName().CompareNoCase("Video") == 0 ? 0 : 1;
        SetViewMode(LibraryViewModeOf(
            app ? static_cast<int>(app->GetProfileInt(kProfileSection, category->GetName(), standard)) : standard));
    }
    m_nAnchor = -1;
    m_nCaret = category->GetName() == "Scenes" ? 1 : 0;
    category->ClearSelection();
    if (m_nCaret < category->GetCount())
        category->GetAt(m_nCaret)->ModifyFlags(1, 0);
    if (GetSafeHwnd())
        SetFocus();
    UpdateLayout(true);
}

LibraryViewMode LibraryViewModeOf(int number)
{
    return number < 0 || number > static_cast<int>(LibraryViewMode::List) ? LibraryViewMode::Icons
                                                                          : static_cast<LibraryViewMode>(number);
}

void CLibraryItemView::SetViewMode(LibraryViewMode mode)
{
    m_viewMode = mode;
    m_nRowHeight = ComputeRowHeight();
    m_nScrollOffset = 0;
    m_btnUp.m_bEnabled = false;
    m_btnUp.UpdateState();
    m_btnDown.m_bEnabled = true;
    m_btnDown.UpdateState();
}

int CLibraryItemView::ComputeRowHeight()
{
    if (m_viewMode == LibraryViewMode::Icons || m_viewMode == LibraryViewMode::List)
        return kIconRowHeight;
    LibraryPicture probe = m_pItemExt ? m_pItemExt : LibraryImageFactory::CreateSurface(8, 8);
    SurfaceText text(probe.Get(), RECT{0, 0, 8, 8});
    const int height = text.TextHeight();
    if (m_viewMode == LibraryViewMode::IconsWithNames)
        return 2 * std::max(height, 8) + kIconRowHeight;
    return height < 8 ? 13 : height + 5;
}

// Geometry ---------------------------------------------------------------------

int CLibraryItemView::TrackWidth() const { return WidthOf(m_pTrack.Get()); }

int CLibraryItemView::GetColumns()
{
    if (!GetSafeHwnd())
        return 0;
    CRect client;
    GetClientRect(&client);
    const int usable = client.Width() - TrackWidth() - 5;
    return usable > 0 ? usable / kCellWidth : 0;
}

void CLibraryItemView::GetItemRect(int index, CRect& rect, bool thumbnailOnly)
{
    if (!m_pCategory || index < 0 || index >= m_pCategory->GetCount() || m_nRowHeight <= 0 || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int usable = client.Width() - TrackWidth();
    switch (m_viewMode) {
    case LibraryViewMode::Icons:
    case LibraryViewMode::IconsWithNames: {
        const int columns = GetColumns();
        if (columns <= 0)
            return;
        const int x = (index % columns) * kCellWidth + 5;
        const int y = (index / columns) * m_nRowHeight - m_nScrollOffset;
        if (thumbnailOnly)
            rect.SetRect(x, y + 5, x + 80, y + 65);
        else
            rect.SetRect(x, y + 5, x + kCellWidth, y + m_nRowHeight + 5);
        break;
    }
    case LibraryViewMode::Report: {
        if (thumbnailOnly) {
            rect.SetRect(0, 0, 0, 0);
            break;
        }
        const int top = (index + 1) * m_nRowHeight - m_nScrollOffset;
        rect.SetRect(0, top, usable, top + m_nRowHeight);
        break;
    }
    default: {
        const int y = index * m_nRowHeight - m_nScrollOffset + 5;
        if (thumbnailOnly)
            rect.SetRect(5, y, 85, y + 60);
        else
            rect.SetRect(5, y, usable, y + m_nRowHeight);
        break;
    }
    }
}

int CLibraryItemView::HitTest(int x, int y)
{
    if (!m_pCategory || m_nRowHeight <= 0 || !GetSafeHwnd())
        return -1;
    CRect client;
    GetClientRect(&client);
    client.right -= TrackWidth();
    if (client.IsRectEmpty() || !client.PtInRect(CPoint(x, y)))
        return -1;
    const int count = m_pCategory->GetCount();
    const int s = m_nScrollOffset;
    int index = -1;
    switch (m_viewMode) {
    case LibraryViewMode::Report:
        index = (y + s) / m_nRowHeight - 1;
        break;
    case LibraryViewMode::List:
        index = (y + s - 5) < 0 ? -1 : (y + s - 5) / m_nRowHeight;
        break;
    default: {
        const int columns = GetColumns();
        if (columns <= 0 || x - 5 < 0 || y + s - 5 < 0)
            return -1;
        const int column = (x - 5) / kCellWidth;
        if (column >= columns)
            return -1;
        index = column + columns * ((y + s - 5) / m_nRowHeight);
        break;
    }
    }
    return index >= 0 && index < count ? index : -1;
}

void CLibraryItemView::UpdateLayout(bool invalidate)
{
    if (!GetSafeHwnd())
        return;
    if (invalidate)
        Invalidate(TRUE);
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.DestroyWindow();
    m_itemButtons.clear();
    if (m_pCategory) {
        const int count = m_pCategory->GetCount();
        m_toolTip.Create(this, TTS_ALWAYSTIP);
        for (int i = 0; i < count; ++i) {
            m_itemButtons.push_back(std::make_unique<LibraryButton>());
            CLibraryItem* item = m_pCategory->GetAt(i);
            const CString tip = m_viewMode == LibraryViewMode::Icons ? item->GetName() : item->GetPath();
            CRect full(0, 0, 0, 0);
            GetItemRect(i, full, false);
            if (!tip.IsEmpty() && m_toolTip.GetSafeHwnd())
                m_toolTip.AddTool(this, tip, &full, static_cast<UINT_PTR>(i + 1));
            CLibraryCategory* sub = item->GetSubCategory();
            if (!sub || sub->IsEmpty() || sub == m_pCategory)
                continue;
            LibraryButton& button = *m_itemButtons.back();
            if (m_viewMode == LibraryViewMode::Report) {
                button.SetPicture(m_pReportSceneButton, this, 4);
                button.MoveTo(full.left + 2, full.top + (m_nRowHeight - button.m_nStateHeight) / 2);
            } else {
                CRect thumb(0, 0, 0, 0);
                GetItemRect(i, thumb, true);
                button.SetPicture(m_pSceneTag, this, 2);
                button.MoveTo(thumb.right - button.m_pictureSize.cx, thumb.bottom - button.m_pictureSize.cy / 2);
            }
        }
    }
    SetFocus();
    m_rcThumb.left = 100000;
}

int CLibraryItemView::ContentHeight()
{
    if (!m_pCategory || m_pCategory->GetCount() == 0 || m_nRowHeight <= 0)
        return 0;
    const int count = m_pCategory->GetCount();
    int rows = count;
    if (IsIconMode(m_viewMode)) {
        const int columns = std::max(GetColumns(), 1);
        rows = (count + columns - 1) / columns;
    }
    return rows * m_nRowHeight + (m_viewMode == LibraryViewMode::Report ? m_nRowHeight : 0);
}

// Painting ---------------------------------------------------------------------

BOOL CLibraryItemView::OnEraseBkgnd(CDC*) { return TRUE; }

void CLibraryItemView::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const SIZE size = LibraryImageFactory::GetSize(m_pSurface.Get());
    if (!m_pSurface || size.cx != client.Width() || size.cy != client.Height())
        m_pSurface = LibraryImageFactory::CreateSurface(client.Width(), client.Height());
    IDXSurface* surface = m_pSurface.Get();
    if (!surface)
        return;
    CRect clip;
    dc.GetClipBox(&clip);
    if (!m_pBackground) {
        if (auto pixels = LibraryImageFactory::LockPixels(surface)) {
            const std::vector<DXSAMPLE> grey(static_cast<size_t>(client.Width()), DXSAMPLE{175, 175, 175, 255});
            for (LONG y = 0; y < client.Height(); ++y) {
                pixels->MoveToRow(static_cast<ULONG>(y));
                pixels->Pack(grey.data(), static_cast<ULONG>(grey.size()), FALSE);
            }
        }
    } else {
        CRect mine;
        GetWindowRect(&mine);
        CRect parent(mine);
        if (CWnd* owner = GetParent())
            owner->GetWindowRect(&parent);
        LibraryImageFactory::DrawCell(surface, 0, 0, m_pBackground.Get(), false, true, client.Width(),
                                      client.Height(), mine.left - parent.left, mine.top - parent.top);
    }
    if (m_pCategory) {
        const int rowHeight = m_nRowHeight;
        if (IsIconMode(m_viewMode))
            PaintIcons(client, clip);
        else if (m_viewMode == LibraryViewMode::Report)
            PaintReport(client, clip);
        else
            PaintList(client, clip);
        if (rowHeight != m_nRowHeight)
            UpdateLayout(false);
    }
    for (const auto& button : m_itemButtons)
        if (button->m_bVisible && button->m_pPicture)
            button->Draw(surface, true, true);
    PaintScrollBar(client, clip);
    LibraryImageFactory::CopyToDC(surface, dc.GetSafeHdc(), 0, 0);
}

void CLibraryItemView::NineSlice(IDXSurface* picture, const CRect& rect)
{
    LibraryImageFactory::DrawFrame(m_pSurface.Get(), rect.left, rect.top, rect.Width(), rect.Height(), picture,
                                   false, true);
}

void CLibraryItemView::DrawItem(CLibraryItem* item, const CRect& rect, bool hovered)
{
    if (item->GetFlags() & 1) {
        const SIZE size = LibraryImageFactory::GetSize(m_pSelection.Get());
        LibraryImageFactory::DrawCell(m_pSurface.Get(), rect.left - (size.cx - rect.Width()) / 2,
                                      rect.top - (size.cy - rect.Height()) / 2, m_pSelection.Get(), true, true, 0, 0,
                                      0, 0);
    }
    item->DrawToSurface(m_pSurface.Get(), rect.left, rect.top, rect.right, rect.bottom, hovered);
}

void CLibraryItemView::PaintIcons(CRect client, const CRect& clip)
{
    const int count = m_pCategory->GetCount();
    const int columns = GetColumns();
    if (count == 0 || columns <= 0 || m_nRowHeight <= 0)
        return;
    const bool subLevel = m_pCategory->GetOwner() != nullptr;
    const SIZE frame = LibraryImageFactory::GetSize(m_pItemFrame.Get());
    struct Cell {
        int index;
        CRect thumb;
    };
    std::vector<Cell> cells;
    int index = 0;
    for (int y = client.top - m_nScrollOffset + 5; y < client.bottom && index < count; y += m_nRowHeight) {
        for (int k = 0; k < columns && index < count; ++k, ++index) {
            const int x = client.left + 5 + kCellWidth * k;
            if (y + m_nRowHeight < client.top)
                continue;
            cells.push_back({index, CRect(x, y, x + 80, y + 60)});
        }
    }
    for (const Cell& cell : cells) {
        if (subLevel && cell.index == 0)
            continue;
        CRect ring(cell.thumb);
        ring.InflateRect((frame.cx - 80) / 2, (frame.cy - 60) / 2);
        if (Meets(ring, clip))
            NineSlice(m_pItemFrame.Get(), ring);
        if (m_viewMode == LibraryViewMode::IconsWithNames) {
            const CRect plate(ring.left, cell.thumb.top + 60, ring.right, cell.thumb.top + m_nRowHeight - 5);
            if (Meets(plate, clip))
                NineSlice(m_pItemExt.Get(), plate);
        }
    }
    if (m_viewMode == LibraryViewMode::IconsWithNames) {
        SurfaceText text(m_pSurface.Get(), clip);
        for (const Cell& cell : cells) {
            const CRect name(cell.thumb.left, cell.thumb.top + 62, cell.thumb.left + 80,
                             cell.thumb.top + m_nRowHeight - 8);
            if (Meets(cell.thumb, clip) && Meets(name, clip))
                text.Draw(m_pCategory->GetAt(cell.index)->GetName(), name,
                          DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    for (const Cell& cell : cells)
        if (Meets(cell.thumb, clip))
            DrawItem(m_pCategory->GetAt(cell.index), cell.thumb, cell.index == m_nHover);
}

void CLibraryItemView::PaintList(CRect client, const CRect& clip)
{
    m_nRowHeight = kIconRowHeight;
    const int count = m_pCategory->GetCount();
    {
        SurfaceText text(m_pSurface.Get(), clip);
        int y = client.top - m_nScrollOffset + 5;
        for (int i = 0; i < count && y + m_nRowHeight < client.bottom; ++i, y += m_nRowHeight) {
            const CRect name(client.left + 90, y, client.right, y + 60);
            if (Meets(name, clip))
                text.Draw(m_pCategory->GetAt(i)->GetName(), name,
                          DT_SINGLELINE | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    int y = client.top - m_nScrollOffset + 5;
    for (int i = 0; i < count && y + m_nRowHeight < client.bottom; ++i, y += m_nRowHeight) {
        const CRect thumb(client.left + 5, y, client.left + 85, y + 60);
        if (Meets(thumb, clip))
            DrawItem(m_pCategory->GetAt(i), thumb, i == m_nHover);
    }
}

void CLibraryItemView::PaintReport(CRect client, const CRect& clip)
{
    if (m_nRowHeight <= 0)
        return;
    const int width = client.Width();
    const int columns = m_pCategory->GetColumnCount();
    std::vector<int> edges{0};
    for (int j = 0; j < columns; ++j)
        edges.push_back(static_cast<int>(m_pCategory->GetColumnWidth(j) * width + edges.back()));
    NineSlice(m_pReportBack.Get(), client);
    for (int j = 0; j < columns; ++j) {
        const CRect header(edges[j], 0, edges[j + 1], m_nRowHeight);
        if (Meets(header, clip))
            NineSlice(m_pHeader.Get(), header);
    }
    const int count = m_pCategory->GetCount();
    const SIZE selection = LibraryImageFactory::GetSize(m_pSelection.Get());
    for (int i = 0; i < count; ++i) {
        const int y = (i + 1) * m_nRowHeight - m_nScrollOffset;
        if (y > client.bottom)
            break;
        if (y < m_nRowHeight || !(m_pCategory->GetAt(i)->GetFlags() & 1))
            continue;
        const CRect row(0, y, width, y + m_nRowHeight);
        if (!Meets(row, clip) || selection.cx <= 0 || selection.cy <= 0)
            continue;
        for (int x = 0; x < width; x += selection.cx)
            LibraryImageFactory::DrawCell(m_pSurface.Get(), x, y, m_pSelection.Get(), false, true,
                                          std::min<LONG>(selection.cx, width - x),
                                          std::min<LONG>(selection.cy, m_nRowHeight), 0, 0);
    }
    SurfaceText text(m_pSurface.Get(), clip);
    constexpr UINT kCellFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    for (int j = 0; j < columns; ++j) {
        const CRect title(edges[j] + 5, 0, edges[j + 1] - 5, m_nRowHeight);
        if (Meets(title, clip))
            text.Draw(m_pCategory->GetColumnTitle(j), title, kCellFormat);
    }
    for (int i = 0; i < count; ++i) {
        const int y = (i + 1) * m_nRowHeight - m_nScrollOffset;
        if (y > client.bottom)
            break;
        if (y < m_nRowHeight)
            continue;
        CLibraryItem* item = m_pCategory->GetAt(i);
        const bool hasButton = i < static_cast<int>(m_itemButtons.size()) && m_itemButtons[i]->m_pPicture;
        const int indent = item->GetKind() == 3 ? 10 : 0;
        for (int j = 0; j < columns; ++j) {
            CRect cell(edges[j] + 5 + indent, y, edges[j + 1], y + m_nRowHeight);
            if (j == 0 && hasButton)
                cell.left += WidthOf(m_pReportSceneButton.Get());
            CRect shown;
            if (shown.IntersectRect(&cell, &clip) && shown.Height() > m_nRowHeight - 4)
                text.Draw(m_pCategory->GetCellText(j, i), cell, kCellFormat);
        }
    }
}

void CLibraryItemView::PaintScrollBar(CRect client, const CRect& clip)
{
    if (!m_pCategory || m_pCategory->GetCount() == 0 || m_nRowHeight <= 0)
        return;
    if (m_nHover >= 0) {
        CRect hovered(0, 0, 0, 0);
        GetItemRect(m_nHover, hovered, true);
        if (hovered == clip)
            return;
    }
    const int total = ContentHeight();
    const int page = (client.Height() / m_nRowHeight) * m_nRowHeight;
    if (total <= page)
        return;
    IDXSurface* surface = m_pSurface.Get();
    const int width = client.Width();
    const int trackTop = m_btnUp.m_nStateHeight;
    const int trackBottom = client.bottom - m_btnDown.m_nStateHeight;
    const int length = std::max(0, trackBottom - trackTop);
    const SIZE track = LibraryImageFactory::GetSize(m_pTrack.Get());
    if (track.cx > 0 && track.cy > 0)
        for (int y = trackTop; y < trackBottom; y += track.cy)
            LibraryImageFactory::DrawCell(surface, width - track.cx, y, m_pTrack.Get(), false, true, track.cx,
                                          std::min<LONG>(track.cy, trackBottom - y), 0, 0);
    const SIZE thumb = LibraryImageFactory::GetSize(m_pThumb.Get());
    const int thumbLength =
        std::max(static_cast<int>(static_cast<LONGLONG>(length) * page / total), static_cast<int>(thumb.cy));
    const int travel = length - thumbLength;
    m_dPixelsPerTrackPixel = travel > 0 ? static_cast<double>(total - page) / travel : 1.0;
    const int thumbTop = trackTop + static_cast<int>(static_cast<LONGLONG>(travel) * m_nScrollOffset / (total - page));
    m_rcThumb.SetRect(width - thumb.cx, thumbTop, width, thumbTop + thumbLength);
    const int band = thumb.cy / 5;
    if (band >= 1) {
        const int fill = (thumbLength - 3 * band) / 2;
        auto tile = [&](int sourceBand, int top, int height) {
            for (int y = top; y < top + height; y += band)
                LibraryImageFactory::DrawCell(surface, m_rcThumb.left, y, m_pThumb.Get(), true, true, thumb.cx,
                                              std::min(band, top + height - y), 0, band * sourceBand);
        };
        int y = thumbTop;
        tile(0, y, band);
        tile(1, y += band, fill);
        tile(2, y += fill, band);
        tile(3, y += band, fill);
        tile(4, y + fill, band);
    }
    (void)clip;
    m_btnUp.Draw(surface, true, true);
    m_btnDown.Draw(surface, true, true);
}

// Messages ---------------------------------------------------------------------

void CLibraryItemView::OnHoverTick()
{
    if (!m_pCategory || m_nRowHeight <= 0 || m_nHover < 0)
        return;
    CRect thumb(0, 0, 0, 0);
    GetItemRect(m_nHover, thumb, true);
    InvalidateRect(&thumb, FALSE);
}

void CLibraryItemView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kHoverTimer)
        OnHoverTick();
}

void CLibraryItemView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    CRect client;
    GetClientRect(&client);
    m_btnUp.MoveTo(client.right - m_btnUp.m_pictureSize.cx, 0);
    m_btnDown.MoveTo(client.right - m_btnDown.m_pictureSize.cx, client.bottom - m_btnDown.m_nStateHeight);
    UpdateLayout(true);
}

void CLibraryItemView::OnDestroy()
{
    KillTimer(kHoverTimer);
    if (m_hResizeCursor) {
        ::DestroyCursor(m_hResizeCursor);
        m_hResizeCursor = nullptr;
    }
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.DestroyWindow();
    CWnd::OnDestroy();
}

// Scrolling ------------------------------------------------------------------

int CLibraryItemView::Columns()
{
    // A view too narrow for one column steps and scrolls as if it had one.
    return IsIconMode(m_viewMode) ? std::max(GetColumns(), 1) : 1;
}

int CLibraryItemView::MaxScroll()
{
    CRect client;
    GetClientRect(&client);
    if (m_nRowHeight <= 0)
        return 0;
    const int page = (client.Height() / m_nRowHeight) * m_nRowHeight;
    return std::max(0, ContentHeight() - page);
}

void CLibraryItemView::SetArrows(bool up, bool down)
{
    m_btnUp.m_bEnabled = up;
    m_btnUp.UpdateState();
    m_btnDown.m_bEnabled = down;
    m_btnDown.UpdateState();
}

void CLibraryItemView::ScrollStep()
{
    if (!m_pCategory || m_pCategory->GetCount() == 0 || m_nRowHeight <= 0 || !GetSafeHwnd())
        return;
    if (IsIconMode(m_viewMode) && GetColumns() <= 0)
        return;
    const int r = m_nScrollOffset % m_nRowHeight;
    int step = m_nDirection * 10;
    if (r + step < 0 && r != 0)
        step = -r;
    else if (r + step >= m_nRowHeight)
        step = m_nRowHeight - r;
    CRect last(0, 0, 0, 0);
    GetItemRect(m_pCategory->GetCount() - 1, last, false);
    CRect client;
    GetClientRect(&client);
    if (m_nScrollOffset == 0 && step < 0) {
        SetArrows(false, true);
        return;
    }
    if (r == 0 && last.bottom <= client.bottom && step > 0) {
        SetArrows(true, false);
        return;
    }
    m_nScrollOffset += step;
    if (m_nScrollOffset == 0)
        SetArrows(false, true);
    else if (last.bottom - step <= client.bottom)
        SetArrows(true, false);
    else
        SetArrows(true, true);
    UpdateLayout(true);
}

void CLibraryItemView::EnsureVisible(int index, int rows)
{
    if (!m_pCategory || index < 0 || index >= m_pCategory->GetCount() || m_nRowHeight <= 0 || !GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    if (m_viewMode == LibraryViewMode::Report)
        client.top += m_nRowHeight;
    CRect item(0, 0, 0, 0);
    GetItemRect(index, item, false);
    CRect shown;
    shown.IntersectRect(&item, &client);
    const bool edge = index == 0 || index == m_pCategory->GetCount() - 1;
    if (!item.IsRectEmpty() && shown.Height() >= item.Height() - 4) {
        m_nDirection = 0;
        m_bArrowHeld = 0;
        return;
    }
    if (index == 0) {
        m_nScrollOffset = 0;
    } else {
        CRect first(0, 0, 0, 0);
        CRect last(0, 0, 0, 0);
        GetItemRect(0, first, false);
        GetItemRect(m_pCategory->GetCount() - 1, last, false);
        const int most = std::max(0, static_cast<int>(last.bottom - first.top) - client.Height());
        const int row = index / Columns();
        if (index == m_pCategory->GetCount() - 1)
            m_nScrollOffset = most;
        else if (rows != 0)
            m_nScrollOffset = std::min(m_nScrollOffset + rows * m_nRowHeight, most);
        else
            m_nScrollOffset = std::min(row * m_nRowHeight, most);
    }
    m_nDirection = 0;
    ScrollStep();
    SetArrows(m_nScrollOffset > 0, m_nScrollOffset < MaxScroll());
    UpdateLayout(true);
    if (!edge)
        m_bArrowHeld = 0;
}

BOOL CLibraryItemView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    if (!m_pCategory || m_nRowHeight <= 0)
        return TRUE;
    const int most = MaxScroll();
    m_nScrollOffset = std::clamp(m_nScrollOffset - zDelta / WHEEL_DELTA * m_nRowHeight, 0, most);
    m_nDirection = 0;
    ScrollStep();
    SetArrows(m_nScrollOffset > 0, m_nScrollOffset < most);
    UpdateLayout(true);
    return TRUE;
}

// Mouse -----------------------------------------------------------------------

bool CLibraryItemView::IsReportHeader(int y) const
{
    return m_viewMode == LibraryViewMode::Report && y >= 0 && y < m_nRowHeight;
}

std::vector<int> CLibraryItemView::GetColumnEdges()
{
    CRect client;
    GetClientRect(&client);
    std::vector<int> edges{0};
    const int columns = m_pCategory ? m_pCategory->GetColumnCount() : 0;
    for (int j = 0; j < columns; ++j)
        edges.push_back(static_cast<int>(m_pCategory->GetColumnWidth(j) * client.Width() + edges.back()));
    return edges;
}

bool CLibraryItemView::IsOnColumnDivider(int x, int y)
{
    if (m_viewMode != LibraryViewMode::Report || !m_pCategory)
        return false;
    if (m_bColumnResizing)
        return true;
    if (y <= 0 || y >= m_nRowHeight)
        return false;
    const std::vector<int> edges = GetColumnEdges();
    for (size_t i = 1; i + 1 < edges.size(); ++i)
        if (std::abs(x - edges[i]) < 5)
            return true;
    return false;
}

void CLibraryItemView::SelectionChanged()
{
    Invalidate(TRUE);
    GetLibraryViewHost().UpdateCommandButtons(m_pView);
}

bool CLibraryItemView::PressOutsideItems(UINT, CPoint point)
{
    for (LibraryButton* arrow : {&m_btnUp, &m_btnDown}) {
        if (arrow->m_pPicture && arrow->m_rect.PtInRect(point) && arrow->m_bEnabled) {
            arrow->m_bPressed = true;
            arrow->m_bHover = true;
            arrow->UpdateState();
            m_nDirection = arrow == &m_btnUp ? -1 : 1;
            m_bArrowHeld = 1;
            SetCapture();
            ScrollStep();
            return true;
        }
        arrow->UpdateState();
    }
    if (m_rcThumb.PtInRect(point)) {
        m_bThumbDragging = 1;
        m_nGrabOffset = point.y - m_rcThumb.top;
        SetCapture();
        return true;
    }
    if (IsOnColumnDivider(point.x, point.y)) {
        const std::vector<int> edges = GetColumnEdges();
        m_bColumnResizing = 1;
        for (size_t i = 0; i + 2 < edges.size(); ++i)
            if (std::abs(point.x - edges[i + 1]) < 5)
                m_nDivider = static_cast<int>(i);
        SetCapture();
        return true;
    }
    if (IsReportHeader(point.y)) {
        const std::vector<int> edges = GetColumnEdges();
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            if (edges[i] < point.x && point.x < edges[i + 1]) {
                const CString name = m_pCategory->GetName();
                int order = static_cast<int>(i);
                if (name.Left(5) == "Tools")
                    order = 4;
                else if (name == "Scenes" && i > 0)
                    order = static_cast<int>(i) + 5;
                if (order != m_pCategory->GetSortOrder()) {
                    m_pCategory->Sort(order);
                    UpdateLayout(true);
                    m_pCategory->SetModified(true);
                }
                break;
            }
        }
        return true;
    }
    if (point.x <= m_rcThumb.left) {
        m_pCategory->ClearSelection();
        m_nAnchor = -1;
        SelectionChanged();
    } else {
        m_nDirection = point.y < m_rcThumb.top ? -1 : 1;
        m_bTrackClicked = 1;
    }
    return true;
}

void CLibraryItemView::GoToParent(CLibraryItem* parentEntry)
{
    // Entry 1 of a sub-level is the item that owns it.
    CLibraryItem* owner = m_pCategory->GetAt(1);
    parentEntry->Activate(m_pView);
    if (!m_pCategory)
        return;
    m_pCategory->ClearSelection();
    for (int i = 0; i < m_pCategory->GetCount(); ++i) {
        if (owner && m_pCategory->GetAt(i) == owner) {
            owner->ModifyFlags(1, 0);
            m_nCaret = i;
            m_nAnchor = i;
        }
    }
    SelectionChanged();
}

void CLibraryItemView::PressItem(UINT flags, CPoint point, int index)
{
    CPoint screen(point);
    ClientToScreen(&screen);
    CLibraryItem* item = m_pCategory->GetAt(index);
    if (::DragDetect(GetSafeHwnd(), screen)) {
        m_nDragged = index;
        m_pDragged = item;
        const int kind = item->GetDragKind();
        if (kind >= 0)
            GetLibraryViewHost().BeginDrag(m_pView, kind, this);
        return;
    }
    for (size_t i = 0; i < m_itemButtons.size(); ++i) {
        LibraryButton& button = *m_itemButtons[i];
        if (!button.m_pPicture)
            continue;
        if (button.m_rect.PtInRect(point) && button.m_bEnabled) {
            button.m_bPressed = true;
            button.UpdateState();
            m_pCategory->ClearSelection();
            CLibraryItem* owner = m_pCategory->GetAt(static_cast<int>(i));
            owner->ModifyFlags(1, 0);
            CLibraryCategory* sub = owner->GetSubCategory();
            if (sub && !sub->IsEmpty()) {
                SetCategory(sub);
                return;
            }
        } else {
            button.UpdateState();
        }
    }
    const bool control = (flags & MK_CONTROL) != 0;
    const bool shift = (flags & MK_SHIFT) != 0;
    if (!control)
        m_pCategory->ClearSelection();
    m_nCaret = index;
    if (item->GetKind() == 5) {
        GoToParent(item);
        return;
    }
    if (shift) {
        if (m_nAnchor < 0) {
            m_nAnchor = index;
        } else {
            const int from = index < m_nAnchor ? index + 1 : m_nAnchor;
            const int to = index < m_nAnchor ? m_nAnchor : index - 1;
            for (int i = from; i <= to && i < m_pCategory->GetCount(); ++i)
                m_pCategory->GetAt(i)->ModifyFlags(1, 0);
        }
    }
    if (control && (item->GetFlags() & 1))
        item->ModifyFlags(0, 1);
    else
        item->ModifyFlags(1, 0);
    if (!shift)
        m_nAnchor = index;
    SelectionChanged();
}

void CLibraryItemView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    if (::GetFocus() != GetSafeHwnd())
        SetFocus();
    const int hit = HitTest(point.x, point.y);
    if (hit < 0 || IsReportHeader(point.y))
        PressOutsideItems(nFlags, point);
    else
        PressItem(nFlags, point, hit);
    CWnd::OnLButtonDown(nFlags, point);
}

void CLibraryItemView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    for (LibraryButton* arrow : {&m_btnUp, &m_btnDown}) {
        arrow->m_bPressed = false;
        arrow->TrackPoint(point.x, point.y);
    }
    bool ended = true;
    if (m_bColumnResizing) {
        m_bColumnResizing = 0;
    } else if (m_bArrowHeld) {
        m_bArrowHeld = 0;
    } else if (m_bThumbDragging) {
        m_bThumbDragging = 0;
        if (m_nRowHeight > 0) {
            const int r = m_nScrollOffset % m_nRowHeight;
            m_nDirection = r < m_nRowHeight - r ? -1 : 1;
        }
        UpdateLayout(true);
    } else {
        ended = false;
    }
    m_bTrackClicked = 0;
    CRect client;
    GetClientRect(&client);
    if (ended && !client.PtInRect(point) && ::GetCapture() == GetSafeHwnd())
        ::ReleaseCapture();
    CWnd::OnLButtonUp(nFlags, point);
}

void CLibraryItemView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_pCategory || m_bArrowHeld)
        return;
    if (m_bColumnResizing) {
        if (m_hResizeCursor)
            ::SetCursor(m_hResizeCursor);
        const std::vector<int> edges = GetColumnEdges();
        CRect client;
        GetClientRect(&client);
        const int d = m_nDivider;
        if (d + 2 < static_cast<int>(edges.size()) && client.Width() > 0) {
            const int a = edges[d];
            const int b = edges[d + 2];
            if (a + 5 < point.x && point.x < b - 5) {
                const double both = m_pCategory->GetColumnWidth(d) + m_pCategory->GetColumnWidth(d + 1);
                const double left = static_cast<double>(point.x - a) / client.Width();
                m_pCategory->SetColumnWidth(d, left);
                m_pCategory->SetColumnWidth(d + 1, both - left);
                Invalidate(TRUE);
            }
        }
        return;
    }
    if (m_bThumbDragging) {
        const int position = point.y - m_nGrabOffset - m_btnUp.m_nStateHeight;
        const int wanted = static_cast<int>(position * m_dPixelsPerTrackPixel);
        const int most = MaxScroll();
        const int before = m_nScrollOffset;
        m_nScrollOffset = std::clamp(wanted, 0, most);
        SetArrows(m_nScrollOffset > 0, m_nScrollOffset < most);
        if (m_nScrollOffset != before) {
            ScrollStep();
            UpdateLayout(true);
        }
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return;
    }
    CPoint screen(point);
    ClientToScreen(&screen);
    const HWND under = ::WindowFromPoint(screen);
    if (!::GetCapture() && under == GetSafeHwnd())
        SetCapture();
    else if (::GetCapture() == GetSafeHwnd() && under != GetSafeHwnd())
        ::ReleaseCapture();
    for (LibraryButton* arrow : {&m_btnUp, &m_btnDown})
        arrow->TrackPoint(point.x, point.y);
    for (const auto& button : m_itemButtons)
        if (button->m_pPicture)
            button->TrackPoint(point.x, point.y);
    const int hover = ::GetCapture() == GetSafeHwnd() ? HitTest(point.x, point.y) : -1;
    if (hover != m_nHover) {
        for (int index : {m_nHover, hover}) {
            CRect thumb(0, 0, 0, 0);
            GetItemRect(index, thumb, true);
            if (index >= 0)
                InvalidateRect(&thumb, FALSE);
        }
        m_nHover = hover;
    }
    ::SetCursor(IsOnColumnDivider(point.x, point.y) && m_hResizeCursor ? m_hResizeCursor
                                                                       : ::LoadCursorA(nullptr, IDC_ARROW));
    CWnd::OnMouseMove(nFlags, point);
}

void CLibraryItemView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    const int hit = HitTest(point.x, point.y);
    if (hit >= 0 && !IsReportHeader(point.y))
        m_pCategory->GetAt(hit)->Activate(m_pView);
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CLibraryItemView::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (!m_pCategory)
        return;
    if (!IsReportHeader(point.y))
        ShowContextMenu(HitTest(point.x, point.y), point.x, point.y);
    CWnd::OnRButtonDown(nFlags, point);
}

void CLibraryItemView::OnCaptureChanged(CWnd* pWnd)
{
    if (m_nHover >= 0) {
        CRect full(0, 0, 0, 0);
        GetItemRect(m_nHover, full, false);
        InvalidateRect(&full, FALSE);
    }
    m_nHover = -1;
    CWnd::OnCaptureChanged(pWnd);
}

// Keys ------------------------------------------------------------------------

void CLibraryItemView::MoveCaret(UINT key)
{
    const int count = m_pCategory->GetCount();
    if (count == 0)
        return;
    m_nDirection = key == VK_HOME || key == VK_LEFT || key == VK_UP ? -1 : 1;
    const bool rows = !IsIconMode(m_viewMode);
    if (rows && (key == VK_LEFT || key == VK_RIGHT))
        return;
    const int step = rows ? 1 : Columns();
    const bool range = (::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_SHIFT) & 0x8000);
    m_pCategory->ClearSelection();
    switch (key) {
    case VK_END:
        m_nCaret = count - 1;
        break;
    case VK_HOME:
        m_nCaret = 0;
        break;
    case VK_LEFT:
        m_nCaret = std::max(m_nCaret - 1, 0);
        break;
    case VK_UP:
        m_nCaret = std::max(m_nCaret - step, 0);
        break;
    case VK_DOWN:
        m_nCaret = std::min(m_nCaret + step, count - 1);
        break;
    default:
        m_nCaret = std::min(m_nCaret + 1, count - 1);
        break;
    }
    m_nCaret = std::clamp(m_nCaret, 0, count - 1);
    if (m_pCategory->GetAt(m_nCaret)->GetKind() == 5 && count > 1)
        m_nCaret = 1;
    if (range) {
        if (m_nAnchor < 0) {
            m_nAnchor = m_nCaret;
        } else {
            for (int i = std::min(m_nAnchor, m_nCaret); i <= std::max(m_nAnchor, m_nCaret) && i < count; ++i)
                m_pCategory->GetAt(i)->ModifyFlags(1, 0);
        }
    }
    m_pCategory->GetAt(m_nCaret)->ModifyFlags(1, 0);
    if (!range)
        m_nAnchor = m_nCaret;
    EnsureVisible(m_nCaret, m_nDirection);
    SelectionChanged();
}

void CLibraryItemView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    m_nDirection = 0;
    if (m_pCategory) {
        const CString name = m_pCategory->GetName();
        const int count = m_pCategory->GetCount();
        switch (nChar) {
        case VK_BACK:
            if (name.CompareNoCase("Scenes") == 0 && count > 0)
                GoToParent(m_pCategory->GetAt(0));
            break;
        case VK_RETURN:
            if (name.CompareNoCase("Video") == 0 && m_nCaret >= 0 && m_nCaret < count) {
                m_pCategory->ClearSelection();
                CLibraryItem* item = m_pCategory->GetAt(m_nCaret);
                item->ModifyFlags(1, 0);
                CLibraryCategory* sub = item->GetSubCategory();
                if (sub && !sub->IsEmpty()) {
                    m_nCaret = 1;
                    SetCategory(sub);
                }
            }
            break;
        case VK_HOME:
        case VK_END:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            MoveCaret(nChar);
            break;
        case VK_DELETE:
            if ((name.CompareNoCase("Video") == 0 || name.CompareNoCase("Audio") == 0 || name.Left(6) == "Custom") &&
                m_pCategory->GetSelectedCount() > 0) {
                if (CLibraryWnd* library = dynamic_cast<CLibraryWnd*>(GetParent()))
                    library->DeleteSelectedItems();
            }
            break;
        case VK_APPS:
            if (m_nCaret >= 0 && m_nCaret < count) {
                const CPoint origin = GetItemOrigin(m_nCaret);
                ShowContextMenu(m_nCaret, origin.x, origin.y);
            }
            break;
        default:
            break;
        }
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CLibraryItemView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    m_bArrowHeld = 0;
    m_nDirection = 0;
    CWnd::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CLibraryItemView::OnSetFocus(CWnd* pOldWnd)
{
    GetLibraryViewHost().LibraryFocused();
    CWnd::OnSetFocus(pOldWnd);
}

void CLibraryItemView::OnKillFocus(CWnd* pNewWnd)
{
    m_bArrowHeld = 0;
    CWnd::OnKillFocus(pNewWnd);
}

CPoint CLibraryItemView::GetItemOrigin(int index)
{
    if (IsIconMode(m_viewMode)) {
        const int columns = Columns();
        // The row height of the mode, so that the menu of an item with a
        // name plate opens on that item.
        return CPoint((index % columns) * kCellWidth + 5, (index / columns) * m_nRowHeight + 5);
    }
    return CPoint(50, index * m_nRowHeight);
}

// Context menus -----------------------------------------------------------------

void CLibraryItemView::ShowContextMenu(int index, int x, int y)
{
    CLibraryWnd* library = dynamic_cast<CLibraryWnd*>(GetParent());
    if (!library || !m_pCategory)
        return;
    const CString name = m_pCategory->GetName();
    const bool tools = name.Left(5) == "Tools";
    const bool custom = name.Left(6) == "Custom";
    const bool media = name.CompareNoCase("Video") == 0 || name.CompareNoCase("Audio") == 0;
    if (index >= 0 && index < m_pCategory->GetCount()) {
        CLibraryItem* item = m_pCategory->GetAt(index);
        if (!(item->GetFlags() & 1))
            m_pCategory->ClearSelection();
        item->ModifyFlags(1, 0);
        // The view, the buttons and the status bar show the selection the
        // menu's commands act on, before the menu opens over them.
        SelectionChanged();
    }
    SetFocus();
    UpdateWindow();
    CPoint screen(x, y);
    ClientToScreen(&screen);
    LibraryViewHost& host = GetLibraryViewHost();
    if (index < 0) {
        if (tools || custom)
            host.ShowPopupMenu(384, screen.x, screen.y, tools ? 3 : 31);
        else
            host.ShowPopupMenu(141, screen.x, screen.y, media ? 899 : 128);
        return;
    }
    if (name.CompareNoCase("Video") == 0 || name.CompareNoCase("Scenes") == 0) {
        host.ShowPopupMenu(140, screen.x, screen.y, m_viewMode == LibraryViewMode::Report ? 0xFFDF : 0xFFFF);
    } else if (name.CompareNoCase("Audio") == 0) {
        host.ShowAudioMenu(screen.x, screen.y, m_viewMode == LibraryViewMode::Report, library->IsAudioPreviewPlaying());
    } else if (tools || custom) {
        host.ShowPopupMenu(384, screen.x, screen.y, tools ? 3 : 31);
    } else {
        host.ShowPopupMenu(141, screen.x, screen.y, 128);
    }
}

// Drag and drop -------------------------------------------------------------------

CLibraryItem* CLibraryItemView::DraggedItem()
{
    if (!m_pDragged || !m_pCategory)
        return nullptr;
    for (int i = 0; i < m_pCategory->GetCount(); ++i)
        if (m_pCategory->GetAt(i) == m_pDragged)
            return m_pDragged;
    return nullptr;
}

LRESULT CLibraryItemView::OnCanAcceptDrop(WPARAM wParam, LPARAM lParam)
{
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(DragMessage::kCanAccept, wParam, lParam) : 0;
}

LRESULT CLibraryItemView::OnDrop(WPARAM wParam, LPARAM lParam)
{
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(DragMessage::kDrop, wParam, lParam) : 0;
}

LRESULT CLibraryItemView::OnTakeDragData(WPARAM, LPARAM)
{
    if (m_nDragged < 0)
        return 0;
    CLibraryItem* item = DraggedItem();
    return item ? reinterpret_cast<LRESULT>(item->CreateDragData()) : 0;
}

LRESULT CLibraryItemView::OnDragEnded(WPARAM, LPARAM lParam)
{
    if (CLibraryItem* item = DraggedItem())
        item->FreeDragData(reinterpret_cast<void*>(lParam));
    m_nDragged = -1;
    m_pDragged = nullptr;
    return 0;
}
