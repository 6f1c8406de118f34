/*
 * Paints the item view into an off-screen surface and copies the result to the window. OnPaint
 * lays the background, lets the painter for the current mode draw the category, then adds item
 * buttons and the scroll bar. The painters work in passes, frames first, because SurfaceText keeps
 * the surface locked while it lives and other drawing has to come before or after it. They share
 * the row height and scroll offset, and the scroll bar pass records the thumb's rectangle and drag
 * ratio in the view.
 */
#include "Win32/Library/LibraryItemView.h"

// The item view's painting: the icons, list and report layouts drawn into
// the view's own surface with their texts, and its scroll bar.

#include <algorithm>

#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Toolkit/SkinState.h"

namespace {

bool Meets(const CRect& a, const CRect& b)
{
    CRect common;
    // Rectangles that merely share an edge do not meet: 0 to 80 and 80 to 160 have no common area.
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
        // Kept within the surface, as the lock covers exactly this area. If nothing is left, Open
        // refuses and no text is drawn.
        m_region = RECT{std::max<LONG>(region.left, 0), std::max<LONG>(region.top, 0), std::min(region.right, size.cx),
                        std::min(region.bottom, size.cy)};
    }
    ~SurfaceText()
    {
        // The old font goes back while the DC is still valid: m_lock is a member and is released
        // after this body has run.
        if (m_previous)
            ::SelectObject(m_dc, m_previous);
    }
    // A copy would restore the font a second time, on a DC that may be gone.
    SurfaceText(const SurfaceText&) = delete;
    SurfaceText& operator=(const SurfaceText&) = delete;
    void Draw(const CString& text, RECT rect, UINT format)
    {
        // Callers give surface coordinates, but the DC starts at the region's corner, so the
        // rectangle is shifted. It is passed by value and the caller's own stays as it was.
        if (!Open())
            return;
        ::OffsetRect(&rect, -m_region.left, -m_region.top);
        ::DrawTextA(m_dc, text, -1, &rect, format);
    }
    int TextHeight()
    {
        // Zeroed first, so the height is 0 when no DC can be had; ComputeRowHeight relies on that.
        TEXTMETRICA metrics{};
        if (Open())
            ::GetTextMetricsA(m_dc, &metrics);
        return metrics.tmHeight < 0 ? -metrics.tmHeight : metrics.tmHeight;
    }

private:
    bool Open()
    {
        // Later texts reuse the first lock and its settings. A failed attempt is not remembered,
        // so the next call tries again.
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

// Icons and List have a fixed height; the other two modes depend on the UI font, so its height is
// measured on a real DC.
int CLibraryItemView::ComputeRowHeight()
{
    if (m_viewMode == LibraryViewMode::Icons || m_viewMode == LibraryViewMode::List)
        return kIconRowHeight;
    // Any surface will do for measuring. The name plate's picture is used if loaded, otherwise a
    // small temporary one.
    LibraryPicture probe = m_pItemExt ? m_pItemExt : LibraryImageFactory::CreateSurface(8, 8);
    SurfaceText text(probe.Get(), RECT{0, 0, 8, 8});
    const int height = text.TextHeight();
    // Room for two lines of name below the picture: a font 13 high adds 26.
    if (m_viewMode == LibraryViewMode::IconsWithNames)
        return 2 * std::max(height, 8) + kIconRowHeight;
    // A font 13 high gives rows of 18. Heights below 8, including the 0 of a failed measurement,
    // count as 8 and give 13, so the result stays positive.
    return height < 8 ? 13 : height + 5;
}


// Reports the background as erased, since OnPaint covers the whole client area itself; erasing
// first would flicker.
BOOL CLibraryItemView::OnEraseBkgnd(CDC*) { return TRUE; }

void CLibraryItemView::OnPaint()
{
    // Created before any early return: it validates the update region, and without that Windows
    // would keep sending paint messages.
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
    // The background covers the whole surface, but items are drawn just where they meet this box.
    // The paint DC clips the final copy to the update region, so parts left bare do not reach the
    // window.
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
        // The picture is sampled at the view's offset within its parent, so it continues the
        // parent's pattern. A view 12 right of and 40 below the parent's corner starts at (12,
        // 40); without a parent the offset is 0.
        CRect mine;
        GetWindowRect(&mine);
        CRect parent(mine);
        if (CWnd* owner = GetParent())
            owner->GetWindowRect(&parent);
        LibraryImageFactory::DrawCell(surface, 0, 0, m_pBackground.Get(), false, true, client.Width(),
                                      client.Height(), mine.left - parent.left, mine.top - parent.top);
    }
    if (m_pCategory) {
        // PaintList sets m_nRowHeight itself. The earlier value is kept to see whether the layout
        // has to be worked out again, which must happen before the scroll bar uses it.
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
    // Buttons come after the items so that they lie on top.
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
    // Drawn before the item, so that the picture covers its middle. It is centred: a selection
    // picture of 90 by 70 on a thumbnail of 80 by 60 starts 5 pixels further left and up.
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
    // A row height of 0 would keep the loop below from advancing.
    if (count == 0 || columns <= 0 || m_nRowHeight <= 0)
        return;
    // In a category that has an owner, entry 0 gets no frame or name plate, though its name and
    // picture are drawn like the others.
    const bool subLevel = m_pCategory->GetOwner() != nullptr;
    const SIZE frame = LibraryImageFactory::GetSize(m_pItemFrame.Get());
    struct Cell {
        int index;
        CRect thumb;
    };
    // Cells are collected once, so that the frame, text and picture passes agree on positions.
    std::vector<Cell> cells;
    int index = 0;
    for (int y = client.top - m_nScrollOffset + 5; y < client.bottom && index < count; y += m_nRowHeight) {
        for (int k = 0; k < columns && index < count; ++k, ++index) {
            const int x = client.left + 5 + kCellWidth * k;
            // Skipped cells still count in index. With rows of 70 and an offset of 100, row 0
            // starts at -95, ends at -25 and is left out; row 1 starts at -25 and is kept.
            if (y + m_nRowHeight < client.top)
                continue;
            cells.push_back({index, CRect(x, y, x + 80, y + 60)});
        }
    }
    for (const Cell& cell : cells) {
        if (subLevel && cell.index == 0)
            continue;
        CRect ring(cell.thumb);
        // Grows the thumbnail to the frame picture's size about the same centre: a frame of 90 by
        // 70 adds 5 on each side.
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
        // The block ends the text's lock before the pictures are drawn, as DrawToSurface takes a
        // DC lock of its own on the same surface.
        SurfaceText text(m_pSurface.Get(), clip);
        for (const Cell& cell : cells) {
            // Lies inside the plate, 2 pixels below its top and 3 above its bottom.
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
    // Set here whatever it was before; OnPaint notices a change and updates the layout.
    m_nRowHeight = kIconRowHeight;
    const int count = m_pCategory->GetCount();
    {
        SurfaceText text(m_pSurface.Get(), clip);
        int y = client.top - m_nScrollOffset + 5;
        // A row is drawn if it ends above the client's bottom. With rows of 70 in a height of 200,
        // those at 5 and 75 appear and the one at 145, ending at 215, does not.
        for (int i = 0; i < count && y + m_nRowHeight < client.bottom; ++i, y += m_nRowHeight) {
            const CRect name(client.left + 90, y, client.right, y + 60);
            if (Meets(name, clip))
                text.Draw(m_pCategory->GetAt(i)->GetName(), name,
                          DT_SINGLELINE | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    // Walks the same rows again now that the text lock is gone; both loops must keep the same
    // positions and end test.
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
    // Holds one more entry than there are columns, column j running from edges[j] to edges[j + 1].
    // Widths are fractions of the client: 0.5, 0.25 and 0.25 of 300 give 0, 150, 225, 300.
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
    for (int i = 0; i < count; ++i) {
        // The header takes the first row and does not scroll, hence i + 1. With rows of 18 and an
        // offset of 36, item 2 lands at 18, right below the header.
        const int y = (i + 1) * m_nRowHeight - m_nScrollOffset;
        if (y > client.bottom)
            break;
        // Rows starting above the header's lower edge are left out whole, so they never paint over
        // it.
        if (y < m_nRowHeight || !(m_pCategory->GetAt(i)->GetFlags() & 1))
            continue;
        // The selection picture is a ring, which the other modes centre on
        // the thumbnail: here it frames the row, blended over the rows'
        // ground, its corners kept and its edges repeated along the row, up
        // to the scroll bar when one shows.
        const CRect row(0, y, ShowsScrollBar(client) ? width - TrackWidth() : width, y + m_nRowHeight);
        if (Meets(row, clip))
            LibraryImageFactory::DrawFrame(m_pSurface.Get(), row.left, row.top, row.Width(), row.Height(),
                                           m_pSelection.Get(), true, true);
    }
    // Opened after the last frame is drawn, as it holds the surface until the method ends.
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
        // Clips, kind 3, are set in by 10 pixels in each column.
        const int indent = item->GetKind() == 3 ? 10 : 0;
        for (int j = 0; j < columns; ++j) {
            CRect cell(edges[j] + 5 + indent, y, edges[j + 1], y + m_nRowHeight);
            if (j == 0 && hasButton)
                cell.left += WidthOf(m_pReportSceneButton.Get());
            CRect shown;
            // Needs nearly the whole row within the clip box: of a row 18 high, at least 15
            // pixels.
            if (shown.IntersectRect(&cell, &clip) && shown.Height() > m_nRowHeight - 4)
                text.Draw(m_pCategory->GetCellText(j, i), cell, kCellFormat);
        }
    }
}

bool CLibraryItemView::ShowsScrollBar(const CRect& client)
{
    // Compares with the whole rows that fit. A client 100 high with rows of 18 holds 5 rows, or 90
    // pixels, so content of 91 shows the bar. The first test also guards the division.
    return m_nRowHeight > 0 && ContentHeight() > (client.Height() / m_nRowHeight) * m_nRowHeight;
}

void CLibraryItemView::PaintScrollBar(CRect client, const CRect& clip)
{
    if (!m_pCategory || m_pCategory->GetCount() == 0 || m_nRowHeight <= 0)
        return;
    if (m_nHover >= 0) {
        CRect hovered(0, 0, 0, 0);
        GetItemRect(m_nHover, hovered, true);
        // A repaint of exactly the hovered item leaves the bar and its stored thumb values alone.
        if (hovered == clip)
            return;
    }
    // Past this test total is greater than page, so the divisions by total and by total - page
    // below are sound.
    if (!ShowsScrollBar(client))
        return;
    const int total = ContentHeight();
    const int page = (client.Height() / m_nRowHeight) * m_nRowHeight;
    IDXSurface* surface = m_pSurface.Get();
    const int width = client.Width();
    const int trackTop = m_btnUp.m_nStateHeight;
    const int trackBottom = client.bottom - m_btnDown.m_nStateHeight;
    const int length = std::max(0, trackBottom - trackTop);
    const SIZE track = LibraryImageFactory::GetSize(m_pTrack.Get());
    // An empty picture would give a step of 0 and an endless loop. The last tile is cut at the
    // track's end.
    if (track.cx > 0 && track.cy > 0)
        for (int y = trackTop; y < trackBottom; y += track.cy)
            LibraryImageFactory::DrawCell(surface, width - track.cx, y, m_pTrack.Get(), false, true, track.cx,
                                          std::min<LONG>(track.cy, trackBottom - y), 0, 0);
    const SIZE thumb = LibraryImageFactory::GetSize(m_pThumb.Get());
    // The thumb takes the page's share of the track, but is no shorter than its picture. A track
    // of 200, a page of 90 and a total of 360 give 50. The product is formed in 64 bits so that
    // long lists do not overflow it.
    const int thumbLength =
        std::max(static_cast<int>(static_cast<LONGLONG>(length) * page / total), static_cast<int>(thumb.cy));
    const int travel = length - thumbLength;
    // Content pixels per pixel of thumb movement. In the same example travel is 150 and the ratio
    // 270 / 150 = 1.8; an offset of 135 puts the thumb 75 below the track's top.
    m_dPixelsPerTrackPixel = travel > 0 ? static_cast<double>(total - page) / travel : 1.0;
    const int thumbTop = trackTop + static_cast<int>(static_cast<LONGLONG>(travel) * m_nScrollOffset / (total - page));
    m_rcThumb.SetRect(width - thumb.cx, thumbTop, width, thumbTop + thumbLength);
    // The thumb picture is five equal bands: 0, 2 and 4 are drawn once, as ends and middle, while
    // 1 and 3 repeat to fill the rest. A picture 25 high has bands of 5, so a thumb of 50 gets two
    // fills of (50 - 15) / 2 = 17. A band of 0 would never advance the tile loop.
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
        // Each y += steps past the piece just drawn, so these calls must stay in order.
        tile(1, y += band, fill);
        tile(2, y += fill, band);
        tile(3, y += band, fill);
        tile(4, y + fill, band);
    }
    (void)clip;
    // The arrows are reached just when the bar shows; the returns above leave them out too.
    m_btnUp.Draw(surface, true, true);
    m_btnDown.Draw(surface, true, true);
}
