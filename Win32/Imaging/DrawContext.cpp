/*
 * Wraps a GDI device context, borrowed or made here, and draws lines, shapes, text and bitmaps on
 * it. Fractional coordinates are truncated on their way to the integer GDI calls, and rectangles
 * hold inclusive edges, so 1 is added wherever GDI expects an exclusive edge or a width. The
 * constructors save the DC's state and the destructor restores it, which undoes selections made in
 * between. Transparent bitmaps are put together in memory contexts, over a background laid by
 * PaintBackground, and reach the surface in a single blit. Without a DC the methods draw nothing
 * and return FALSE, 0, null or a default value.
 */
#include "Win32/Imaging/DrawContext.h"

#include <memory>
#include <vector>

#include "Platform/Win/User/User.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/SpanRegion.h"

namespace {

// Cuts towards zero, so 2.9 gives 2 and -0.9 gives 0. Nothing here rounds to the nearest pixel.
int Trunc(double value) { return static_cast<int>(value); }

POINT PointOf(const CGfxPointF& point) { return POINT{Trunc(point.x), Trunc(point.y)}; }

// Half the side of a marker's square: type 0 is 3 units wide, type 2 is 5, and other types are 4.
double MarkerHalfSize(int type)
{
    switch (type) {
    case 0:
        return 1.5;
    case 2:
        return 2.5;
    default:
        return 2.0;
    }
}

CGfxRectF MarkerSquare(const CGfxPointF& point, double half)
{
    return CGfxRectF(point.x - half, point.y - half, point.x + half, point.y + half);
}

// Null cells are skipped, so the result can be shorter than the list; callers must pass GDI the
// vector's size and not GetCount.
std::vector<POINT> PointsOf(const CGfxPointFList& list)
{
    std::vector<POINT> points;
    points.reserve(static_cast<size_t>(list.GetCount()));
    for (INT i = 0; i < list.GetCount(); ++i) {
        CGfxPointF* const* cell = list.PeekAt(i);
        if (cell && *cell)
            points.push_back(PointOf(**cell));
    }
    return points;
}

// Selects an object into a memory context for the life of the guard.
class ScopedSelection {
public:
    // A null DC or object selects nothing; m_previous then stays null, Ok is false and the
    // destructor has nothing to undo. Declare a guard after its context and its bitmap: locals are
    // destroyed in reverse, so the bitmap leaves the DC before either of them goes.
    ScopedSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelection()
    {
        if (m_previous)
            SelectObject(m_dc, m_previous);
    }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;
    bool Ok() const { return m_previous != nullptr && m_previous != HGDI_ERROR; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

} // namespace

// A DC passed in is borrowed and survives this object. With a null handle a screen-compatible
// memory DC is made and owned instead; if that fails too, m_hDC is null and the methods' own
// checks take over.
CDrawContext::CDrawContext(HDC hdc)
{
    if (hdc) {
        m_hDC = hdc;
    } else {
        m_hDC = CreateCompatibleDC(nullptr);
        m_bOwnsDC = m_hDC != nullptr;
    }
    if (m_hDC)
        m_nSavedDC = SaveDC(m_hDC);
}

// Makes a memory DC compatible with the other context, or with the screen when there is none. GDI
// gives a new memory DC a one-pixel monochrome bitmap, so a real one must be selected before
// drawing into it.
CDrawContext::CDrawContext(CDrawContext* other)
{
    m_hDC = CreateCompatibleDC(other ? other->m_hDC : nullptr);
    if (m_hDC) {
        m_bOwnsDC = TRUE;
        m_nSavedDC = SaveDC(m_hDC);
    }
}

CDrawContext::~CDrawContext()
{
    if (m_hDC) {
        // Restoring comes first, while the DC is still valid: it takes the caller's pens, brushes,
        // fonts and bitmaps out, so that their owners can delete them. A borrowed DC goes back
        // with the state it had on arrival.
        if (m_nSavedDC)
            RestoreDC(m_hDC, m_nSavedDC);
        if (m_bOwnsDC) {
            // GDI wants a window's DC released and a created one deleted, and m_hWnd tells the two
            // apart.
            if (m_hWnd)
                ReleaseDC(m_hWnd, m_hDC);
            else
                DeleteDC(m_hDC);
        }
    }
    // Only the wrappers made by the Select methods are deleted here. The objects callers passed
    // in, kept in m_pPen and its siblings, stay theirs.
    delete m_pPrevPen;
    delete m_pPrevBrush;
    delete m_pPrevFont;
    delete m_pPrevBitmap;
}

BOOL CDrawContext::MoveTo(const CGfxPoint& point) { return MoveTo(static_cast<int>(point.x), static_cast<int>(point.y)); }

BOOL CDrawContext::MoveTo(int x, int y) { return m_hDC ? MoveToEx(m_hDC, x, y, nullptr) : FALSE; }

BOOL CDrawContext::MoveTo(const CGfxPointF& point) { return MoveTo(Trunc(point.x), Trunc(point.y)); }

BOOL CDrawContext::MoveTo(double x, double y) { return MoveTo(Trunc(x), Trunc(y)); }

BOOL CDrawContext::LineTo(const CGfxPoint& point) { return LineTo(static_cast<int>(point.x), static_cast<int>(point.y)); }

// GDI stops short of the end point and leaves the current position there, so a following LineTo
// draws that pixel as its first.
BOOL CDrawContext::LineTo(int x, int y) { return m_hDC ? ::LineTo(m_hDC, x, y) : FALSE; }

BOOL CDrawContext::LineTo(const CGfxPointF& point) { return LineTo(Trunc(point.x), Trunc(point.y)); }

BOOL CDrawContext::LineTo(double x, double y) { return LineTo(Trunc(x), Trunc(y)); }

BOOL CDrawContext::DrawLine(const CGfxPointF& from, const CGfxPointF& to)
{
    if (!m_hDC)
        return FALSE;
    MoveTo(from);
    return LineTo(to);
}

// In TRANSPARENT mode the gaps of a dashed pen leave the surface alone instead of being filled
// with the background colour. The earlier mode is put back whether or not the line was drawn.
BOOL CDrawContext::DrawLineTransparent(const CGfxPointF& from, const CGfxPointF& to)
{
    if (!m_hDC)
        return FALSE;
    const int previous = ::SetBkMode(m_hDC, TRANSPARENT);
    const BOOL drawn = DrawLine(from, to);
    ::SetBkMode(m_hDC, previous);
    return drawn;
}

BOOL CDrawContext::FrameMarker(const CGfxPointF& point, int type)
{
    return FrameRect(MarkerSquare(point, MarkerHalfSize(type)));
}

BOOL CDrawContext::FillMarker(const CGfxPointF& point, int type)
{
    if (!m_hDC)
        return FALSE;
    // With a null pen GDI paints the interior only, one pixel less each way. For type 0 at (10,
    // 10) the square 8.5 to 11.5 becomes the call (8, 8, 12, 12), which fills pixels 8 to 10. The
    // fill is the brush selected at the time.
    HGDIOBJ previous = SelectObject(m_hDC, GetStockObject(NULL_PEN));
    const BOOL drawn = Rectangle(MarkerSquare(point, MarkerHalfSize(type)));
    if (previous)
        SelectObject(m_hDC, previous);
    return drawn;
}

BOOL CDrawContext::Polygon(const CGfxPointFList& points)
{
    if (!m_hDC)
        return FALSE;
    const std::vector<POINT> vertices = PointsOf(points);
    return ::Polygon(m_hDC, vertices.data(), static_cast<int>(vertices.size()));
}

BOOL CDrawContext::Polyline(const CGfxPointFList& points)
{
    if (!m_hDC)
        return FALSE;
    const std::vector<POINT> vertices = PointsOf(points);
    return ::Polyline(m_hDC, vertices.data(), static_cast<int>(vertices.size()));
}

// Draws with the selected pen and brush. GDI excludes the right and bottom edges, so 1 is added to
// keep ours inclusive: (0, 0, 9, 9) covers 10 by 10 pixels.
BOOL CDrawContext::Rectangle(const CGfxRect& rect)
{
    if (!m_hDC)
        return FALSE;
    return ::Rectangle(m_hDC, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
}

BOOL CDrawContext::Rectangle(const CGfxRectF& rect)
{
    if (!m_hDC)
        return FALSE;
    return ::Rectangle(m_hDC, Trunc(rect.left), Trunc(rect.top), Trunc(rect.right + 1), Trunc(rect.bottom + 1));
}

// Outlines with the current pen and leaves the inside untouched. Each side starts on the pixel the
// last one left out, and the fourth returns to the start, so the outline closes without extending
// any edge. The first side to fail ends the drawing.
BOOL CDrawContext::FrameRect(const CGfxRect& rect)
{
    if (!m_hDC)
        return FALSE;
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    MoveTo(l, t);
    return LineTo(r, t) && LineTo(r, b) && LineTo(l, b) && LineTo(l, t);
}

BOOL CDrawContext::FrameRect(const CGfxRectF& rect)
{
    if (!m_hDC)
        return FALSE;
    MoveTo(rect.left, rect.top);
    return LineTo(rect.right, rect.top) && LineTo(rect.right, rect.bottom) && LineTo(rect.left, rect.bottom) &&
           LineTo(rect.left, rect.top);
}

BOOL CDrawContext::InvertRect(const CGfxRect& rect)
{
    if (!m_hDC)
        return FALSE;
    const RECT area{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    return ::InvertRect(m_hDC, &area);
}

// Inverts the region one span at a time, each as a rectangle one row high: a span from 3 to 7 in
// row 5 becomes RECT {3, 5, 8, 6}, five pixels. A second call with the same region puts the pixels
// back. The validity check comes before the DC check, so an invalid region gives kErrNoImage even
// without a DC.
INT CDrawContext::InvertRegion(const CSpanRegion& region)
{
    if (!region.IsValid())
        return gfx::kErrNoImage;
    if (!m_hDC)
        return FALSE;
    for (CSpanRowIterator it = CSpanRowIterator::Begin(region); it.Current() != nullptr; it++) {
        LONG y = 0;
        const CSpanRow& row = region.GetRowAt(it.GetRow());
        // FirstSpan also fills in y, the row's coordinate, which the rectangles below need.
        for (const CSpanNode* span = it.FirstSpan(&y); span != nullptr; span = row.NextOf(span))
            InvertRect(CGfxRect(span->span.start, y, span->span.end, y));
    }
    return TRUE;
}

// The array must hold four points: the start, two control points and the end. Only the pointer
// itself can be checked here.
BOOL CDrawContext::PolyBezier(const CGfxPointF* points)
{
    if (!m_hDC || !points)
        return FALSE;
    const POINT curve[4] = {PointOf(points[0]), PointOf(points[1]), PointOf(points[2]), PointOf(points[3])};
    return ::PolyBezier(m_hDC, curve, 4);
}

// Each cell points to four points of its own, unlike the lists for Polygon and Polyline, whose
// cells are single points. The curves are drawn separately and need not touch. Null cells are
// skipped, and an empty list returns TRUE.
BOOL CDrawContext::PolyBezierSegments(const CGfxPointFList& segments)
{
    if (!m_hDC)
        return FALSE;
    BOOL drawn = TRUE;
    for (INT i = 0; i < segments.GetCount(); ++i) {
        CGfxPointF* const* cell = segments.PeekAt(i);
        // PolyBezier stands before drawn, so a failed segment does not stop the later ones; the
        // failure still shows in the result.
        if (cell && *cell)
            drawn = PolyBezier(*cell) && drawn;
    }
    return drawn;
}

// Draws the segments as one connected curve. GDI takes a start point and three more for each
// segment, so two segments give 7 points. The first point of every later segment is ignored, as
// the curve goes on from the previous end.
BOOL CDrawContext::PolyBezierPath(const CGfxPointFList& segments)
{
    if (!m_hDC || segments.IsEmpty())
        return FALSE;
    std::vector<POINT> path;
    path.reserve(static_cast<size_t>(segments.GetCount()) * 3 + 1);
    for (INT i = 0; i < segments.GetCount(); ++i) {
        CGfxPointF* const* cell = segments.PeekAt(i);
        // A gap would join segments that are not neighbours, so one null cell refuses the whole
        // path before anything is drawn.
        if (!cell || !*cell)
            return FALSE;
        const CGfxPointF* segment = *cell;
        if (i == 0)
            path.push_back(PointOf(segment[0]));
        for (int k = 1; k <= 3; ++k)
            path.push_back(PointOf(segment[k]));
    }
    return ::PolyBezier(m_hDC, path.data(), static_cast<DWORD>(path.size()));
}

BOOL CDrawContext::SetPixel(const CGfxPoint& point, const CColor& color)
{
    return m_hDC ? SetPixelV(m_hDC, point.x, point.y, color.GetValue()) : FALSE;
}

CRGBColor CDrawContext::GetPixel(const CGfxPoint& point)
{
    return m_hDC ? CRGBColor(::GetPixel(m_hDC, point.x, point.y)) : CRGBColor();
}

// Selects a pen and returns a wrapper for the one it displaced; passing that wrapper back restores
// it. SelectPen(a) returns w1 for the original pen; SelectPen(w1) selects the original again,
// deletes w1 and returns a new wrapper for a's handle. A returned wrapper belongs to the context
// and lasts only until the next successful SelectPen or the context's end. SelectBrush and
// SelectFont work the same way.
CGdiPen* CDrawContext::SelectPen(CGdiPen* pen)
{
    if (!m_hDC || !pen)
        return nullptr;
    HGDIOBJ displaced = SelectObject(m_hDC, pen->GetHandle());
    if (!displaced || displaced == HGDI_ERROR)
        return nullptr;
    // Compared before the delete, because pen may be the very wrapper about to go. Its handle is
    // already in the DC by now.
    const bool restoring = pen == m_pPrevPen;
    delete m_pPrevPen;
    m_pPen = restoring ? nullptr : pen;
    m_pPrevPen = new CGdiPen(static_cast<HPEN>(displaced), FALSE);
    return m_pPrevPen;
}

CGdiBrush* CDrawContext::SelectBrush(CGdiBrush* brush)
{
    if (!m_hDC || !brush)
        return nullptr;
    HGDIOBJ displaced = SelectObject(m_hDC, brush->GetHandle());
    if (!displaced || displaced == HGDI_ERROR)
        return nullptr;
    const bool restoring = brush == m_pPrevBrush;
    delete m_pPrevBrush;
    m_pBrush = restoring ? nullptr : brush;
    m_pPrevBrush = new CGdiBrush(static_cast<HBRUSH>(displaced), FALSE);
    return m_pPrevBrush;
}

CGdiFont* CDrawContext::SelectFont(CGdiFont* font)
{
    if (!m_hDC || !font)
        return nullptr;
    HGDIOBJ displaced = SelectObject(m_hDC, font->GetHandle());
    if (!displaced || displaced == HGDI_ERROR)
        return nullptr;
    const bool restoring = font == m_pPrevFont;
    delete m_pPrevFont;
    m_pFont = restoring ? nullptr : font;
    m_pPrevFont = new CGdiFont(static_cast<HFONT>(displaced), FALSE);
    return m_pPrevFont;
}

// Hands wrappers back and forth as SelectPen does. GDI accepts a bitmap only in a memory DC, and
// only in one DC at a time.
CGdiBitmap* CDrawContext::SelectBitmap(CGdiBitmap* bitmap)
{
    if (!m_hDC || !bitmap)
        return nullptr;
    HGDIOBJ displaced = SelectObject(m_hDC, bitmap->GetHandle());
    if (displaced == HGDI_ERROR)
        displaced = nullptr;
    const bool restoring = bitmap == m_pPrevBitmap;
    delete m_pPrevBitmap;
    m_pBitmap = restoring ? nullptr : bitmap;
    m_pPrevBitmap = new CGdiBitmap(static_cast<HBITMAP>(displaced), FALSE);
    return m_pPrevBitmap;
}

CGfxPoint CDrawContext::DeviceToLogical(const CGfxPoint& point)
{
    POINT p{point.x, point.y};
    if (!m_hDC || !DPtoLP(m_hDC, &p, 1))
        return CGfxPoint();
    return CGfxPoint(p.x, p.y);
}

CGfxSize CDrawContext::DeviceToLogical(const CGfxSize& size)
{
    // A size converts as the vector between two points, so origins cancel.
    POINT p[2] = {{0, 0}, {size.cx, size.cy}};
    if (!m_hDC || !DPtoLP(m_hDC, p, 2))
        return CGfxSize();
    return CGfxSize(p[1].x - p[0].x, p[1].y - p[0].y);
}

// DPtoLP works on integers, so the fraction is lost before the conversion and the result holds
// whole numbers.
CGfxPointF CDrawContext::DeviceToLogicalF(const CGfxPointF& point)
{
    POINT p = PointOf(point);
    if (!m_hDC || !DPtoLP(m_hDC, &p, 1))
        return CGfxPointF();
    return CGfxPointF(p.x, p.y);
}

// Converts the two corners separately. In a mapping mode whose y axis points up, bottom therefore
// comes out smaller than top.
CGfxRect CDrawContext::DeviceToLogicalRect(const CGfxRect& rect)
{
    const CGfxPoint topLeft = DeviceToLogical(CGfxPoint(rect.left, rect.top));
    const CGfxPoint bottomRight = DeviceToLogical(CGfxPoint(rect.right, rect.bottom));
    return CGfxRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

CRGBColor CDrawContext::SetBkColor(const CColor& color)
{
    return m_hDC ? CRGBColor(::SetBkColor(m_hDC, color.GetValue())) : CRGBColor();
}

CRGBColor CDrawContext::SetTextColor(const CColor& color)
{
    return m_hDC ? CRGBColor(::SetTextColor(m_hDC, color.GetValue())) : CRGBColor();
}

int CDrawContext::SetBkMode(int mode) { return m_hDC ? ::SetBkMode(m_hDC, mode) : 0; }

int CDrawContext::SetMapMode(int mode) { return m_hDC ? ::SetMapMode(m_hDC, mode) : 0; }

int CDrawContext::GetMapMode() { return m_hDC ? ::GetMapMode(m_hDC) : 0; }

BOOL CDrawContext::FillRectF(const CGfxRectF& rect, const CColor& color)
{
    if (!m_hDC)
        return FALSE;
    // GDI's Rectangle draws its border with the pen, so a pen of the fill colour is needed to make
    // the edge pixels match the inside.
    CGdiPen pen(color, 0, static_cast<int>(PS_SOLID));
    CGdiBrush brush(color);
    HGDIOBJ previousPen = pen.GetHandle() ? SelectObject(m_hDC, pen.GetHandle()) : nullptr;
    HGDIOBJ previousBrush = brush.GetHandle() ? SelectObject(m_hDC, brush.GetHandle()) : nullptr;
    const BOOL drawn = previousPen && previousBrush && Rectangle(rect);
    // Both objects must leave the DC before pen and brush are destroyed at the end of the method,
    // even when nothing was drawn.
    if (previousBrush)
        SelectObject(m_hDC, previousBrush);
    if (previousPen)
        SelectObject(m_hDC, previousPen);
    return drawn;
}

int CDrawContext::DrawText(const CGfxString& text, const CGfxRect& rect, UINT format)
{
    if (!m_hDC)
        return 0;
    // DrawTextA may rewrite this rectangle, as it does for DT_CALCRECT. The change stays in the
    // local copy, and the caller gets only the returned height.
    RECT area{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    return DrawTextA(m_hDC, text.GetString(), text.GetLength(), &area, format);
}

// Measures with the font selected now, in logical units. On failure size is left as it was.
BOOL CDrawContext::GetTextExtent(const CGfxString& text, CGfxSize& size)
{
    SIZE extent{};
    if (!m_hDC || !GetTextExtentPoint32A(m_hDC, text.GetString(), text.GetLength(), &extent))
        return FALSE;
    size = CGfxSize(extent.cx, extent.cy);
    return TRUE;
}

// The destination's edges are inclusive: (10, 20, 19, 24) copies 10 by 5 units. sourcePoint is in
// the source context's own logical units, so both contexts need the same mapping mode for an
// unscaled copy.
BOOL CDrawContext::BitBlt(const CGfxRect& destination, CDrawContext* source, const CGfxPoint& sourcePoint, DWORD rop)
{
    if (!m_hDC || !source || !source->m_hDC)
        return FALSE;
    return ::BitBlt(m_hDC, destination.left, destination.top, destination.right - destination.left + 1,
                    destination.bottom - destination.top + 1, source->m_hDC, sourcePoint.x, sourcePoint.y, rop);
}

BOOL CDrawContext::StretchBlt(const CGfxRect& destination, CDrawContext* source, const CGfxRect& sourceRect,
                              DWORD rop)
{
    if (!m_hDC || !source || !source->m_hDC)
        return FALSE;
    return ::StretchBlt(m_hDC, destination.left, destination.top, destination.right - destination.left + 1,
                        destination.bottom - destination.top + 1, source->m_hDC, sourceRect.left, sourceRect.top,
                        sourceRect.right - sourceRect.left + 1, sourceRect.bottom - sourceRect.top + 1, rop);
}

BOOL CDrawContext::DrawBitmap(CGdiBitmap* bitmap, const CGfxRect& destination, const CGfxPoint& sourcePoint,
                              DWORD rop)
{
    if (!m_hDC || !bitmap || !bitmap->IsValid())
        return FALSE;
    CDrawContext memory(this);
    if (!memory.m_hDC)
        return FALSE;
    // This fails, and the method returns FALSE, when the bitmap is already selected into another
    // DC.
    ScopedSelection selection(memory.m_hDC, bitmap->GetHandle());
    if (!selection.Ok())
        return FALSE;
    return BitBlt(destination, &memory, sourcePoint, rop);
}

// Fills target with what should show through a transparent bitmap. The first one given wins:
// background, then tile, then color; with none of them, the pixels now on this context at
// destination are copied. The target must already have its bitmap and this context's mapping mode,
// as both callers arrange.
BOOL CDrawContext::PaintBackground(CDrawContext& target, const CGfxSize& size, const CGfxRect& destination,
                                   CGdiBitmap* background, const CGfxPoint* backgroundPoint, CGdiBitmap* tile,
                                   const CColor* color)
{
    const CGfxRect area(0, 0, size.cx - 1, size.cy - 1);
    if (background) {
        CDrawContext memory(this);
        ScopedSelection selection(memory.m_hDC, background->GetHandle());
        if (!memory.m_hDC || !selection.Ok())
            return FALSE;
        // Without the same mapping mode, area would stand for a different number of pixels in
        // memory than in target.
        memory.SetMapMode(GetMapMode());
        return target.BitBlt(area, &memory, backgroundPoint ? *backgroundPoint : CGfxPoint(), SRCCOPY);
    }
    if (tile) {
        // The tiled bitmap is made for this one call, and the unique_ptr deletes it afterwards.
        std::unique_ptr<CGdiBitmap> tiled(tile->CreateTiled(this, size));
        return tiled && target.DrawBitmap(tiled.get(), area, CGfxPoint(), SRCCOPY);
    }
    if (color)
        return target.FillRectF(CGfxRectF(area), *color);
    return target.BitBlt(area, this, CGfxPoint(destination.left, destination.top), SRCCOPY);
}

// Draws a bitmap with its key colour left see-through. An opaque bitmap is simply copied, ignoring
// the background arguments, and one with a prepared mask goes to DrawTransparentMasked. Otherwise
// the mask is worked out here on each call, which changes the bitmap's own pixels for a while, so
// they are saved first and put back at the end.
BOOL CDrawContext::DrawTransparent(const CGfxRect& destination, CGdiBitmap* bitmap, const CGfxPoint& sourcePoint,
                                   CGdiBitmap* background, const CGfxPoint* backgroundPoint, CGdiBitmap* tile,
                                   const CColor* color)
{
    if (!m_hDC || !bitmap || !bitmap->IsValid())
        return FALSE;
    if (!bitmap->IsTransparent())
        return DrawBitmap(bitmap, destination, sourcePoint, SRCCOPY);
    if (bitmap->HasPreparedMask())
        return DrawTransparentMasked(destination, bitmap, sourcePoint, background, backgroundPoint, tile, color);

    const CGfxSize size = DeviceToLogical(bitmap->GetSize());
    // A mapping mode with y pointing up, such as MM_LOMETRIC, turns the height negative and ends
    // here.
    if (size.cx <= 0 || size.cy <= 0)
        return FALSE;
    const CGfxRect area(0, 0, size.cx - 1, size.cy - 1);
    const int mapMode = GetMapMode();

    // Five contexts, because a DC holds one bitmap at a time and the blits below need all five
    // bitmaps.
    CDrawContext source(this), mask(this), inverse(this), composite(this), saved(this);
    if (!source.m_hDC || !mask.m_hDC || !inverse.m_hDC || !composite.m_hDC || !saved.m_hDC)
        return FALSE;
    CGdiBitmap maskBitmap(CGfxPoint(size.cx, size.cy), 1, 1, nullptr);
    CGdiBitmap inverseBitmap(CGfxPoint(size.cx, size.cy), 1, 1, nullptr);
    CGdiBitmap compositeBitmap(this, CGfxPoint(size.cx, size.cy));
    CGdiBitmap savedBitmap(this, CGfxPoint(size.cx, size.cy));
    ScopedSelection selectSource(source.m_hDC, bitmap->GetHandle());
    ScopedSelection selectMask(mask.m_hDC, maskBitmap.GetHandle());
    ScopedSelection selectInverse(inverse.m_hDC, inverseBitmap.GetHandle());
    ScopedSelection selectComposite(composite.m_hDC, compositeBitmap.GetHandle());
    ScopedSelection selectSaved(saved.m_hDC, savedBitmap.GetHandle());
    if (!selectSource.Ok() || !selectMask.Ok() || !selectInverse.Ok() || !selectComposite.Ok() || !selectSaved.Ok())
        return FALSE;
    // New memory contexts start in MM_TEXT. The mode has to be set before the first blit so that
    // area means the same pixels in each of them.
    for (CDrawContext* context : {&source, &mask, &inverse, &composite, &saved})
        context->SetMapMode(mapMode);

    BOOL ok = saved.BitBlt(area, &source, CGfxPoint(), SRCCOPY);
    // Colour-to-monochrome blits give 1 where the source has its background
    // colour, so the key colour becomes the source's background for one blit.
    const CRGBColor key = bitmap->GetTransparentColor(TRUE, &source);
    const CRGBColor previousBk = source.SetBkColor(key);
    ok = ok && mask.BitBlt(area, &source, CGfxPoint(), SRCCOPY);
    // The background colour must be back before source becomes a destination below: a blit from
    // monochrome to colour paints 1 bits in the destination's background colour, and the AND
    // leaves the picture's pixels unchanged only if that is white.
    source.SetBkColor(previousBk);
    ok = ok && inverse.BitBlt(area, &mask, CGfxPoint(), NOTSRCCOPY);
    ok = ok && PaintBackground(composite, size, destination, background, backgroundPoint, tile, color);
    // A key pixel has mask 1 and inverse 0: the background is ANDed with white and stays, the
    // picture turns black, and the OR leaves the background. Any other pixel has mask 0 and
    // inverse 1: the background turns black, the picture stays, and the OR gives the picture. Mask
    // and picture are both read from sourcePoint, which keeps them aligned.
    ok = ok && composite.BitBlt(area, &mask, sourcePoint, SRCAND);
    ok = ok && source.BitBlt(area, &inverse, CGfxPoint(), SRCAND);
    ok = ok && composite.BitBlt(area, &source, sourcePoint, SRCPAINT);
    // The surface is touched only here, so no half-built stage is ever seen on it.
    ok = ok && BitBlt(destination, &composite, CGfxPoint(), SRCCOPY);
    // The bitmap gets its own pixels back whatever happened above.
    const BOOL restored = source.BitBlt(area, &saved, CGfxPoint(), SRCCOPY);
    return ok && restored;
}

// Passes only the background bitmap on; with tile and color null, PaintBackground has a single
// choice. For an opaque bitmap the background goes unused.
BOOL CDrawContext::DrawBitmapOverBitmap(const CGfxRect& destination, CGdiBitmap* bitmap, const CGfxPoint& sourcePoint,
                                        CGdiBitmap* background, const CGfxPoint& backgroundPoint)
{
    return DrawTransparent(destination, bitmap, sourcePoint, background, &backgroundPoint, nullptr, nullptr);
}

BOOL CDrawContext::DrawBitmapOverTile(const CGfxRect& destination, CGdiBitmap* bitmap, const CGfxPoint& sourcePoint,
                                      CGdiBitmap* tile)
{
    return DrawTransparent(destination, bitmap, sourcePoint, nullptr, nullptr, tile, nullptr);
}

BOOL CDrawContext::DrawBitmapOverColor(const CGfxRect& destination, CGdiBitmap* bitmap, const CGfxPoint& sourcePoint,
                                       const CColor& color)
{
    return DrawTransparent(destination, bitmap, sourcePoint, nullptr, nullptr, nullptr, &color);
}

// The shorter route for a bitmap that brings its own mask. The mask must be white where the
// background shows, and the bitmap black there, since the final OR would otherwise mix its colour
// into the background. Neither is written to, so nothing has to be saved or restored.
BOOL CDrawContext::DrawTransparentMasked(const CGfxRect& destination, CGdiBitmap* bitmap,
                                         const CGfxPoint& sourcePoint, CGdiBitmap* background,
                                         const CGfxPoint* backgroundPoint, CGdiBitmap* tile, const CColor* color)
{
    if (!m_hDC || !bitmap || !bitmap->IsValid())
        return FALSE;
    if (!bitmap->IsTransparent() || !bitmap->GetMask())
        return DrawBitmap(bitmap, destination, sourcePoint, SRCCOPY);
    const CGfxSize size = DeviceToLogical(bitmap->GetSize());
    if (size.cx <= 0 || size.cy <= 0)
        return FALSE;
    const CGfxRect area(0, 0, size.cx - 1, size.cy - 1);
    const int mapMode = GetMapMode();

    CDrawContext composite(this), mask(this), colour(this);
    if (!composite.m_hDC || !mask.m_hDC || !colour.m_hDC)
        return FALSE;
    CGdiBitmap compositeBitmap(this, CGfxPoint(size.cx, size.cy));
    ScopedSelection selectComposite(composite.m_hDC, compositeBitmap.GetHandle());
    // The mask and the bitmap are selected at the same time, so neither may be in another DC; if
    // one is, the guards report it and nothing is drawn.
    ScopedSelection selectMask(mask.m_hDC, bitmap->GetMask()->GetHandle());
    ScopedSelection selectColour(colour.m_hDC, bitmap->GetHandle());
    if (!selectComposite.Ok() || !selectMask.Ok() || !selectColour.Ok())
        return FALSE;
    for (CDrawContext* context : {&composite, &mask, &colour})
        context->SetMapMode(mapMode);
    // The order matters: lay the background, AND with the mask to cut a black hole for the
    // picture, OR the picture into it, then copy the result out. The first failure stops the chain
    // before the surface is changed.
    return PaintBackground(composite, size, destination, background, backgroundPoint, tile, color) &&
           composite.BitBlt(area, &mask, sourcePoint, SRCAND) && composite.BitBlt(area, &colour, sourcePoint, SRCPAINT) &&
           BitBlt(destination, &composite, CGfxPoint(), SRCCOPY);
}
