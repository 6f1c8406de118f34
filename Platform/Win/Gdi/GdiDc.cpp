// Device contexts: attributes, memory DCs, SaveDC/RestoreDC, coordinates,
// object selection, pens and brushes, regions and clipping.

#include <algorithm>

#include "Platform/Win/Gdi/Private/GdiInternal.h"

namespace win::gdi {

namespace {

// Fails for an unknown handle and for a handle of another object type, and sets the last error so
// callers need not. The returned pointer keeps the context alive for the length of the call, even
// if its handle is removed meanwhile.
std::shared_ptr<DeviceContext> FindDC(HDC dc)
{
    auto context = LookupAs<DeviceContext>(dc);
    if (!context)
        SetLastError(ERROR_INVALID_HANDLE);
    return context;
}

std::shared_ptr<Region> FindRegion(HRGN region)
{
    auto found = LookupAs<Region>(region);
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

int RegionType(const detail::RectRegion& region)
{
    // The result counts rectangles: none is NULLREGION, one is SIMPLEREGION, and more are
    // COMPLEXREGION.
    if (region.IsEmpty())
        return NULLREGION;
    return region.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Points the DC at its selected bitmap's pixels.
void AttachBitmap(DeviceContext& dc)
{
    // Must run after each change of m_state.bitmap. Otherwise the surface, visible area and mono
    // flag would still describe the previous bitmap.
    auto* bitmap = dc.m_state.bitmap.As<Bitmap>();
    if (!bitmap)
        return;
    dc.m_surface = bitmap->m_surface;
    dc.m_visible = detail::RectRegion(RECT{0, 0, bitmap->m_width, bitmap->m_height});
    dc.m_mono = bitmap->m_mono;
}

// Puts swapped corners in order, so (10, 20, 0, 5) becomes (0, 5, 10, 20).
RECT NormalRect(int left, int top, int right, int bottom)
{
    return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// The clip region in device coordinates; the whole device when none is set.
detail::RectRegion ClipOrDevice(const DeviceContext& dc)
{
    if (dc.m_state.clip)
        return *dc.m_state.clip;
    // The visible area is moved from surface to device coordinates and reduced to its bounding
    // box. Covered parts inside that box are not exposed by this, since DrawableRegion intersects
    // the clip with m_visible again.
    detail::RectRegion all = dc.m_visible;
    all.Offset(-dc.m_origin.x, -dc.m_origin.y);
    return detail::RectRegion(all.Bounds());
}

RECT DeviceRect(const DeviceContext& dc, int left, int top, int right, int bottom)
{
    POINT a = dc.ToDevice(POINT{left, top});
    POINT b = dc.ToDevice(POINT{right, bottom});
    return NormalRect(a.x, a.y, b.x, b.y);
}

// Shared body of the attribute setters: stores the value and returns the old one. The caller picks
// the failure value, so that each setter can use the one its API promises. Range checks are done
// before the call.
template <typename Value, typename Field> Value Swap(HDC dc, Field field, Value value, Value failure)
{
    auto context = FindDC(dc);
    if (!context)
        return failure;
    Value old = context->m_state.*field;
    context->m_state.*field = value;
    return old;
}

template <typename Value, typename Field> Value Read(HDC dc, Field field, Value failure)
{
    auto context = FindDC(dc);
    return context ? context->m_state.*field : failure;
}

BOOL SetOrigin(HDC dc, POINT DcState::*field, int x, int y, bool relative, LPPOINT previous)
{
    auto context = FindDC(dc);
    if (!context)
        return FALSE;
    POINT& origin = context->m_state.*field;
    // The old origin is reported before it is overwritten. A relative move of (3, -2) from (5, 5)
    // reports (5, 5) and stores (8, 3).
    if (previous)
        *previous = origin;
    origin = relative ? POINT{origin.x + x, origin.y + y} : POINT{x, y};
    return TRUE;
}

} // namespace

namespace {

// Coordinates stay within 28 bits, as GDI's do, so that sums of a
// coordinate and an extent cannot overflow.
constexpr LONGLONG kCoordinateLimit = 0x0FFFFFFF;

// Takes a 64-bit value so that the sum is formed without overflow and only then limited to plus or
// minus 268435455.
LONG Clamped(LONGLONG v) { return static_cast<LONG>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

} // namespace

// Maps logical to device units by shifting only. With window origin (4, 0) and viewport origin
// (100, 50), the point (10, 10) becomes (106, 60).
POINT DeviceContext::ToDevice(POINT p) const
{
    return POINT{Clamped(LONGLONG(p.x) - m_state.windowOrg.x + m_state.viewportOrg.x),
                 Clamped(LONGLONG(p.y) - m_state.windowOrg.y + m_state.viewportOrg.y)};
}

// Inverse of ToDevice as long as neither result was clamped: (106, 60) with the same origins gives
// (10, 10) again.
POINT DeviceContext::FromDevice(POINT p) const
{
    return POINT{Clamped(LONGLONG(p.x) - m_state.viewportOrg.x + m_state.windowOrg.x),
                 Clamped(LONGLONG(p.y) - m_state.viewportOrg.y + m_state.windowOrg.y)};
}

// Device coordinates start at the DC's own corner. Adding m_origin gives the position on the
// surface, the space in which m_visible and DrawableRegion are kept.
POINT DeviceContext::ToSurface(POINT p) const
{
    POINT d = ToDevice(p);
    return POINT{Clamped(LONGLONG(d.x) + m_origin.x), Clamped(LONGLONG(d.y) + m_origin.y)};
}

} // namespace win::gdi

using namespace win;
using namespace win::gdi;

COLORREF SetTextColor(HDC dc, COLORREF color) { return Swap(dc, &DcState::textColor, color, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return Read(dc, &DcState::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return Swap(dc, &DcState::bkColor, color, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return Read(dc, &DcState::bkColor, CLR_INVALID); }

int SetBkMode(HDC dc, int mode)
{
    // Zero can signal failure because both valid modes are nonzero. The same holds for the ROP2,
    // fill and stretch modes below.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(dc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return Read(dc, &DcState::bkMode, 0); }
UINT SetTextAlign(HDC dc, UINT align) { return Swap(dc, &DcState::textAlign, align, GDI_ERROR); }
// Failure is GDI_ERROR rather than 0, because 0 is a valid alignment (left and top).
UINT GetTextAlign(HDC dc) { return Read(dc, &DcState::textAlign, GDI_ERROR); }

int SetROP2(HDC dc, int mode)
{
    if (mode < R2_BLACK || mode > R2_WHITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(dc, &DcState::rop2, mode, 0);
}
int GetROP2(HDC dc) { return Read(dc, &DcState::rop2, 0); }

int SetPolyFillMode(HDC dc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(dc, &DcState::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC dc) { return Read(dc, &DcState::polyFillMode, 0); }

int SetStretchBltMode(HDC dc, int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(dc, &DcState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return Read(dc, &DcState::stretchMode, 0); }

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return SetOrigin(dc, &DcState::brushOrg, x, y, false, previous);
}

BOOL GetBrushOrgEx(HDC dc, LPPOINT origin)
{
    auto context = FindDC(dc);
    if (!context || !origin)
        return FALSE;
    *origin = context->m_state.brushOrg;
    return TRUE;
}

// The given DC is only checked, and nothing is copied from it; null is accepted. The new DC starts
// with the default state and the stock bitmap, so it has a surface before the program selects a
// bitmap of its own.
HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !FindDC(dc))
        return nullptr;
    auto context = std::make_shared<DeviceContext>(OBJ_MEMDC);
    context->m_kind = DcKind::Memory;
    InitDcState(&context->m_state);
    HBITMAP stock = StockBitmap();
    // The stock bitmap is not counted in m_selectedIn, so any number of memory DCs can hold it at
    // once.
    context->m_state.bitmap = Selected(stock, LookupObject(stock));
    AttachBitmap(*context);
    return static_cast<HDC>(InsertObject(std::move(context)));
}

BOOL DeleteDC(HDC dc)
{
    auto context = FindDC(dc);
    if (!context)
        return FALSE;
    // A window DC belongs back to the window system through ReleaseDC; one
    // deleted by mistake is still freed, so that it does not leak.
    if (context->m_kind != DcKind::Memory)
        return ReleaseSurfaceDC(dc) ? TRUE : FALSE;
    // Gives up this DC's claim on the bitmap, which could otherwise not be selected into another
    // memory DC. Stock bitmaps carry no such claim.
    auto* bitmap = context->m_state.bitmap.As<Bitmap>();
    if (bitmap && !bitmap->m_stock)
        --bitmap->m_selectedIn;
    return RemoveObject(dc) ? TRUE : FALSE;
}

// Returns the new depth, which is also the level to pass to RestoreDC. The saved copy contains
// Selected members and so counts as a further selection: an object deleted meanwhile stays in the
// table until the saved state is gone too.
int SaveDC(HDC dc)
{
    auto context = FindDC(dc);
    if (!context)
        return 0;
    context->m_saved.push_back(context->m_state);
    return static_cast<int>(context->m_saved.size());
}

BOOL RestoreDC(HDC dc, int level)
{
    auto context = FindDC(dc);
    if (!context)
        return FALSE;
    int depth = static_cast<int>(context->m_saved.size());
    // Negative levels count back from the newest. At depth 3, -1 gives 3 and -3 gives 1, while -4
    // gives 0 and is rejected below.
    int target = level < 0 ? depth + level + 1 : level;
    if (level == 0 || target < 1 || target > depth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Keeps the outgoing bitmap selected until the end of the call. Without it, overwriting the
    // state could drop the last selection before m_selectedIn is adjusted.
    Selected before = context->m_state.bitmap;
    context->m_state = context->m_saved[static_cast<size_t>(target - 1)];
    // Drops the restored level and the ones above it. Restoring level 2 of 3 leaves one saved
    // state.
    context->m_saved.resize(static_cast<size_t>(target - 1));
    // With the same bitmap before and after, the claim and the attached surface are still right
    // and stay as they are.
    if (context->m_kind == DcKind::Memory && before.Handle() != context->m_state.bitmap.Handle()) {
        if (auto* old = before.As<Bitmap>(); old && !old->m_stock)
            --old->m_selectedIn;
        if (auto* now = context->m_state.bitmap.As<Bitmap>(); now && !now->m_stock)
            ++now->m_selectedIn;
        AttachBitmap(*context);
    }
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    auto context = FindDC(dc);
    if (!context)
        return 0;
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
    case DESKTOPHORZRES:
        return DisplaySize().cx;
    case VERTRES:
    case DESKTOPVERTRES:
        return DisplaySize().cy;
    case HORZSIZE:
        // Millimetres at 96 pixels per inch: 25.4 / 96 is written as 254 / 960 to stay in
        // integers. A width of 1024 gives 270, the fraction being cut off.
        return DisplaySize().cx * 254 / 960;
    case VERTSIZE:
        return DisplaySize().cy * 254 / 960;
    case BITSPIXEL:
        return DisplayBitsPerPixel();
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        // The value -1 stands for a number without a fixed limit.
        return -1;
    case NUMFONTS:
        return 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return DisplayPixelsPerInch();
    case SIZEPALETTE:
    case NUMRESERVED:
        return 0;
    case COLORRES:
        return 24;
    default:
        return 0;
    }
}

// The mode is stored for GetMapMode and has no effect on ToDevice and FromDevice, which use the
// origins alone.
int SetMapMode(HDC dc, int mode)
{
    // Only MM_TEXT scales one to one; the other modes are accepted and
    // drawn as MM_TEXT, which is all the program's drawing needs.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Swap(dc, &DcState::mapMode, mode, 0);
}
int GetMapMode(HDC dc) { return Read(dc, &DcState::mapMode, 0); }

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return SetOrigin(dc, &DcState::windowOrg, x, y, false, previous);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return SetOrigin(dc, &DcState::windowOrg, dx, dy, true, previous);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return SetOrigin(dc, &DcState::viewportOrg, x, y, false, previous);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return SetOrigin(dc, &DcState::viewportOrg, dx, dy, true, previous);
}

BOOL GetWindowOrgEx(HDC dc, LPPOINT origin)
{
    auto context = FindDC(dc);
    if (!context || !origin)
        return FALSE;
    *origin = context->m_state.windowOrg;
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin)
{
    auto context = FindDC(dc);
    if (!context || !origin)
        return FALSE;
    *origin = context->m_state.viewportOrg;
    return TRUE;
}

// Converts the points in place. A count of zero succeeds even with a null array, while a negative
// count fails.
BOOL LPtoDP(HDC dc, LPPOINT points, int count)
{
    auto context = FindDC(dc);
    if (!context || (count > 0 && !points) || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = context->ToDevice(points[i]);
    return TRUE;
}

BOOL DPtoLP(HDC dc, LPPOINT points, int count)
{
    auto context = FindDC(dc);
    if (!context || (count > 0 && !points) || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = context->FromDevice(points[i]);
    return TRUE;
}

BOOL GdiFlush() { return TRUE; }

// The object's type decides which slot of the DC changes, and the previous handle is returned so
// that the caller can put it back. Regions are the exception: they become the clip and the region
// type is returned instead.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    auto context = FindDC(dc);
    auto found = LookupObject(object);
    if (!context)
        return nullptr;
    // An object whose deletion is pending is refused, so that it cannot gain new selections and
    // put off its removal.
    if (!found || found->m_deletePending.load()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DcState& state = context->m_state;
    auto swap = [&](Selected& slot) {
        // The old handle is read first because the assignment replaces it. If that object was
        // waiting for deletion and this was its last selection, it is removed here and the
        // returned handle no longer names an object.
        HGDIOBJ old = slot.Handle();
        slot = Selected(object, found);
        return old;
    };
    switch (found->Type()) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return swap(state.pen);
    case OBJ_BRUSH:
        return swap(state.brush);
    case OBJ_FONT:
        return swap(state.font);
    case OBJ_BITMAP: {
        auto* bitmap = static_cast<Bitmap*>(found.get());
        // Window DCs draw on a surface given to them at creation, so only a memory DC can take a
        // bitmap.
        if (context->m_kind != DcKind::Memory)
            return nullptr;
        // Handled before the check below, which would otherwise refuse the bitmap because this
        // very DC already holds it.
        if (object == state.bitmap.Handle())
            return object;
        // A bitmap lives in one memory DC at a time; only 1-bit and 32-bit
        // layouts (and DIB sections) go into a display-compatible DC.
        if (!bitmap->m_stock && bitmap->m_selectedIn.load() > 0)
            return nullptr;
        // The old bitmap's claim is given back before swap replaces it in the state, while it can
        // still be reached through the slot.
        if (auto* old = state.bitmap.As<Bitmap>(); old && !old->m_stock)
            --old->m_selectedIn;
        if (!bitmap->m_stock)
            ++bitmap->m_selectedIn;
        HGDIOBJ old = swap(state.bitmap);
        AttachBitmap(*context);
        return old;
    }
    case OBJ_REGION: {
        // The region is copied into the clip and not held as a selection, so the caller may delete
        // it straight away. ERROR is 0 and comes out as a null handle.
        int type = SelectClipRgn(dc, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(type));
    }
    case OBJ_PAL:
        return nullptr; // SelectPalette selects palettes
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    auto context = FindDC(dc);
    if (!context)
        return nullptr;
    const DcState& state = context->m_state;
    switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return state.pen.Handle();
    case OBJ_BRUSH:
        return state.brush.Handle();
    case OBJ_FONT:
        return state.font.Handle();
    case OBJ_BITMAP:
        // Other DCs have no selected bitmap to report.
        return context->m_kind == DcKind::Memory ? state.bitmap.Handle() : nullptr;
    case OBJ_PAL:
        return state.palette.Handle();
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Only the style bits are kept. Styles above PS_INSIDEFRAME, such as PS_USERSTYLE, are
    // rejected, and a negative width becomes 0.
    UINT kind = static_cast<UINT>(style) & PS_STYLE_MASK;
    if (style < 0 || kind > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A styled pen wider than one pixel draws solid, as on Windows; it keeps
    // its style for GetObject.
    LONG w = std::max(width, 0);
    return static_cast<HPEN>(InsertObject(std::make_shared<Pen>(OBJ_PEN, kind, w, color)));
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the x part of lopnWidth is used, as a pen has a single width.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

// The style count and style array are ignored; user-defined dashes, which would need them, are
// rejected by the style check.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD, const DWORD*)
{
    if (!brush || (style & PS_STYLE_MASK) > PS_INSIDEFRAME || width > 0x7FFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A cosmetic pen must be exactly one unit wide; geometric pens may have any width up to
    // 0x7FFF.
    if ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A null brush makes a null pen whatever style was asked for. Otherwise the whole style is
    // stored, type bits included, so that GetObject can return it.
    UINT kind = brush->lbStyle == BS_NULL ? PS_NULL : style;
    return static_cast<HPEN>(
        InsertObject(std::make_shared<Pen>(OBJ_EXTPEN, kind, static_cast<LONG>(width), brush->lbColor)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto brush = std::make_shared<Brush>(BS_HATCHED, color);
    brush->m_hatch = hatch;
    return static_cast<HBRUSH>(InsertObject(std::move(brush)));
}

// Takes a copy of the pixels, so that drawing on the bitmap or deleting it later does not change
// the brush. The bitmap handle is kept as well, for GetObject to report.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    auto source = LookupAs<Bitmap>(bitmap);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto brush = std::make_shared<Brush>(BS_PATTERN, 0);
    brush->m_patternBitmap = bitmap;
    brush->m_patternMono = source->m_mono;
    {
        // Held over ImportBits and the whole copy, so that code taking the same lock cannot change
        // the pixels halfway through.
        std::lock_guard<std::mutex> guard(source->m_surface->Mutex());
        source->ImportBits();
        brush->m_patternWidth = source->m_width;
        brush->m_patternHeight = source->m_height;
        for (LONG y = 0; y < source->m_height; ++y) {
            const DWORD* row = source->m_surface->Row(y);
            // Rows are packed without gaps, so pixel (x, y) lies at y * width + x. An 8 by 8
            // bitmap gives 64 entries, with (3, 2) at 19.
            brush->m_pattern.insert(brush->m_pattern.end(), row, row + source->m_width);
        }
    }
    // A bitmap without pixels leaves nothing to tile with, so no brush is made.
    if (brush->m_pattern.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBRUSH>(InsertObject(std::move(brush)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (brush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
        // Returns the shared stock brush instead of a new one. The caller may still pass it to
        // DeleteObject, which leaves stock objects in place.
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto region = std::make_shared<Region>();
    region->m_region = detail::RectRegion(NormalRect(left, top, right, bottom));
    return static_cast<HRGN>(InsertObject(std::move(region)));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// Replaces the area inside the existing object, so the handle stays valid. A DC that took the
// region as its clip has its own copy and is not affected.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    auto found = FindRegion(region);
    if (!found)
        return FALSE;
    found->m_region = detail::RectRegion(NormalRect(left, top, right, bottom));
    return TRUE;
}

// The result is built in a local copy and stored last, so the destination may be the same region
// as either source.
int CombineRgn(HRGN destination, HRGN a, HRGN b, int mode)
{
    auto out = FindRegion(destination);
    auto first = FindRegion(a);
    // RGN_COPY does not use the second region, so b may be null or invalid in that mode.
    auto second = mode == RGN_COPY ? first : FindRegion(b);
    if (!out || !first || !second || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    detail::RectRegion result = first->m_region;
    switch (mode) {
    case RGN_AND:
        result.Intersect(second->m_region);
        break;
    case RGN_OR:
        result.Union(second->m_region);
        break;
    case RGN_XOR: {
        // Exclusive or is built as (b - a) joined with (a - b). For two equally high rectangles
        // spanning x 0 to 10 and 5 to 15, this leaves 0 to 5 and 10 to 15, a COMPLEXREGION.
        detail::RectRegion other = second->m_region;
        other.Subtract(first->m_region);
        result.Subtract(second->m_region);
        result.Union(other);
        break;
    }
    case RGN_DIFF:
        result.Subtract(second->m_region);
        break;
    default:
        break;
    }
    out->m_region = std::move(result);
    return RegionType(out->m_region);
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    auto found = FindRegion(region);
    if (!found)
        return ERROR;
    found->m_region.Offset(dx, dy);
    return RegionType(found->m_region);
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    auto found = FindRegion(region);
    return found && found->m_region.Contains(POINT{x, y}) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    auto found = FindRegion(region);
    if (!found || !rect)
        return FALSE;
    return found->m_region.Intersects(NormalRect(rect->left, rect->top, rect->right, rect->bottom)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, LPRECT box)
{
    auto found = FindRegion(region);
    if (!found || !box)
        return ERROR;
    *box = found->m_region.Bounds();
    return RegionType(found->m_region);
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    auto first = FindRegion(a);
    auto second = FindRegion(b);
    if (!first || !second)
        return FALSE;
    // Two regions are equal when neither has area outside the other. This compares the area
    // covered, so it does not matter how each is split into rectangles, and two empty regions are
    // equal.
    detail::RectRegion onlyFirst = first->m_region;
    onlyFirst.Subtract(second->m_region);
    detail::RectRegion onlySecond = second->m_region;
    onlySecond.Subtract(first->m_region);
    return onlyFirst.IsEmpty() && onlySecond.IsEmpty() ? TRUE : FALSE;
}

// Changes the DC's clip and returns the type of what can still be drawn, after the visible area is
// applied. That may be NULLREGION even though the clip itself is not empty.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode)
{
    auto context = FindDC(dc);
    if (!context)
        return ERROR;
    auto& clip = context->m_state.clip;
    if (!region) {
        // A null region means no clip, which makes sense only for RGN_COPY; the other modes need a
        // region to combine with.
        if (mode != RGN_COPY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        clip.reset();
    } else {
        auto found = FindRegion(region);
        if (!found || mode < RGN_AND || mode > RGN_COPY)
            return ERROR;
        // The region is in device coordinates, as Windows takes it.
        detail::RectRegion current = ClipOrDevice(*context);
        detail::RectRegion given = found->m_region;
        switch (mode) {
        case RGN_AND:
            current.Intersect(given);
            break;
        case RGN_OR:
            current.Union(given);
            break;
        case RGN_XOR: {
            // The part of the given region outside the clip must be taken before current is
            // reduced on the next line, or the overlap would come back in.
            detail::RectRegion other = given;
            other.Subtract(current);
            current.Subtract(given);
            current.Union(other);
            break;
        }
        case RGN_DIFF:
            current.Subtract(given);
            break;
        default:
            current = given;
            break;
        }
        clip = std::move(current);
    }
    detail::RectRegion area = context->DrawableRegion();
    return RegionType(area);
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

// Unlike SelectClipRgn, takes logical coordinates, which DeviceRect converts. The clip is kept in
// device units, so moving the origins later does not move it.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    auto context = FindDC(dc);
    if (!context)
        return ERROR;
    detail::RectRegion clip = ClipOrDevice(*context);
    clip.Intersect(DeviceRect(*context, left, top, right, bottom));
    context->m_state.clip = std::move(clip);
    return RegionType(context->DrawableRegion());
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    auto context = FindDC(dc);
    if (!context)
        return ERROR;
    // With no clip set, the cut is made from the whole device area, and the DC has an explicit
    // clip from then on.
    detail::RectRegion clip = ClipOrDevice(*context);
    clip.Subtract(DeviceRect(*context, left, top, right, bottom));
    context->m_state.clip = std::move(clip);
    return RegionType(context->DrawableRegion());
}

int OffsetClipRgn(HDC dc, int dx, int dy)
{
    auto context = FindDC(dc);
    if (!context)
        return ERROR;
    // Without a clip there is nothing to move; the visible area stays where it is, and its type is
    // still returned.
    if (context->m_state.clip)
        context->m_state.clip->Offset(dx, dy);
    return RegionType(context->DrawableRegion());
}

int GetClipBox(HDC dc, LPRECT box)
{
    auto context = FindDC(dc);
    if (!context || !box)
        return ERROR;
    detail::RectRegion area = context->DrawableRegion();
    RECT bounds = area.Bounds();
    if (area.IsEmpty()) {
        *box = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    // Goes back from surface to logical coordinates: first m_origin is taken off, then FromDevice
    // undoes the origins. With m_origin.x 100, viewport origin 4 and window origin 0, a left edge
    // of 110 becomes 10 and then 6.
    POINT a = context->FromDevice(POINT{bounds.left - context->m_origin.x, bounds.top - context->m_origin.y});
    POINT b = context->FromDevice(POINT{bounds.right - context->m_origin.x, bounds.bottom - context->m_origin.y});
    *box = RECT{a.x, a.y, b.x, b.y};
    return RegionType(area);
}

// Returns 1 when the clip was copied, 0 when none is set and -1 on a bad handle. On 0 the region
// is left untouched, so callers must check the result before using it. The copy is in device
// coordinates.
int GetClipRgn(HDC dc, HRGN region)
{
    auto context = FindDC(dc);
    auto out = FindRegion(region);
    if (!context || !out)
        return -1;
    if (!context->m_state.clip)
        return 0;
    out->m_region = *context->m_state.clip;
    return 1;
}

BOOL PtVisible(HDC dc, int x, int y)
{
    auto context = FindDC(dc);
    // The point is taken to surface coordinates because DrawableRegion is in that space.
    return context && context->DrawableRegion().Contains(context->ToSurface(POINT{x, y})) ? TRUE : FALSE;
}

BOOL RectVisible(HDC dc, const RECT* rect)
{
    auto context = FindDC(dc);
    if (!context || !rect)
        return FALSE;
    POINT a = context->ToSurface(POINT{rect->left, rect->top});
    POINT b = context->ToSurface(POINT{rect->right, rect->bottom});
    // True if any part of the rectangle can be drawn, not only when the whole of it can.
    // NormalRect lets the caller pass the corners in either order.
    return context->DrawableRegion().Intersects(NormalRect(a.x, a.y, b.x, b.y)) ? TRUE : FALSE;
}
