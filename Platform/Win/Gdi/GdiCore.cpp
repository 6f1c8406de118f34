/*
 * Keeps the process's GDI objects in one handle table, where each is found again by its handle and
 * held by shared pointer. Stock objects are built on first use and marked, so that DeleteObject
 * reports success on them and leaves them in place. A DC holds its pen, brush, font and palette
 * through Selected, which counts selections: DeleteObject on a selected object only marks it, and
 * the release that brings the count to zero removes it. Surface DCs are created here with a
 * visible region in surface coordinates, which is intersected with the program's own clip when
 * drawing bounds are needed.
 */
#include "Platform/Win/Gdi/Private/GdiInternal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Platform/Win/Kernel/HandleTable.h"

namespace win::gdi {

namespace {

HandleTable<GdiObject>& Table()
{
    // Lives until exit: DCs may be released from atexit code.
    static auto* table = new HandleTable<GdiObject>(HandleKind::GdiObject);
    return *table;
}

constexpr PALETTEENTRY kSystemPalette[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// DC_PEN is index 19, so the table has 20 slots. Index 9 has no stock object and its slot stays
// null.
constexpr int kStockCount = DC_PEN + 1;

struct StockObjects {
    std::array<HGDIOBJ, kStockCount> stock{};
    // Guards the font slots, which are filled on demand. The other slots are written once, while
    // the static in Stock() is initialised, and need no lock afterwards.
    std::mutex fontLock;
};

// The flag is set before the object gets a handle, so that no caller can find it in the table and
// delete it while it is still unmarked.
HGDIOBJ InsertStock(std::shared_ptr<GdiObject> object)
{
    object->m_stock = true;
    return InsertObject(std::move(object));
}

HBRUSH InsertStockBrush(UINT style, COLORREF color)
{
    return static_cast<HBRUSH>(InsertStock(std::make_shared<Brush>(style, color)));
}

// The font indexes are not contiguous: 10 to 14, then 16 and 17, with DEFAULT_PALETTE at 15
// between them.
bool IsFontIndex(int index)
{
    return (index >= OEM_FIXED_FONT && index <= DEVICE_DEFAULT_FONT) || index == SYSTEM_FIXED_FONT ||
           index == DEFAULT_GUI_FONT;
}

StockObjects& Stock()
{
    static StockObjects* objects = [] {
        auto* made = new StockObjects;
        constexpr COLORREF kGreys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                       RGB(64, 64, 64), RGB(0, 0, 0)};
        // The greys are listed in index order, WHITE_BRUSH (0) to BLACK_BRUSH (4), so the loop
        // counter is also the stock index.
        for (size_t i = 0; i < 5; ++i)
            made->stock[i] = InsertStockBrush(BS_SOLID, kGreys[i]);
        made->stock[NULL_BRUSH] = InsertStockBrush(BS_NULL, 0);
        made->stock[WHITE_PEN] = InsertStock(std::make_shared<Pen>(OBJ_PEN, PS_SOLID, 0, RGB(255, 255, 255)));
        made->stock[BLACK_PEN] = InsertStock(std::make_shared<Pen>(OBJ_PEN, PS_SOLID, 0, RGB(0, 0, 0)));
        made->stock[NULL_PEN] = InsertStock(std::make_shared<Pen>(OBJ_PEN, PS_NULL, 0, RGB(0, 0, 0)));
        auto palette = std::make_shared<Palette>();
        palette->m_entries.assign(std::begin(kSystemPalette), std::end(kSystemPalette));
        made->stock[DEFAULT_PALETTE] = InsertStock(std::move(palette));
        // DC_BRUSH and DC_PEN share the handles of the white brush and the black pen, so
        // GetStockObject returns equal handles for the two indexes.
        made->stock[DC_BRUSH] = made->stock[WHITE_BRUSH];
        made->stock[DC_PEN] = made->stock[BLACK_PEN];
        return made;
    }();
    return *objects;
}

// Fonts are made on first request rather than in Stock(). The lock spans both the check and the
// store, so two threads asking together get the same handle.
HGDIOBJ StockFont(int index)
{
    StockObjects& stock = Stock();
    std::lock_guard<std::mutex> guard(stock.fontLock);
    HGDIOBJ& slot = stock.stock[static_cast<size_t>(index)];
    if (!slot) {
        std::shared_ptr<FontObject> font = MakeStockFont(index);
        font->m_stockIndex = index;
        slot = InsertStock(std::move(font));
    }
    return slot;
}

// Copies `object` into `buffer` as GetObject does: the size needed for a
// null buffer, otherwise at most `size` bytes.
template <typename T> int CopyOut(const T& object, int size, void* buffer)
{
    if (!buffer)
        return static_cast<int>(sizeof(T));
    if (size <= 0)
        return 0;
    // A short buffer gets a truncated copy: with size 4, a 16-byte LOGPEN yields just its style,
    // and 4 is returned.
    int count = std::min(size, static_cast<int>(sizeof(T)));
    std::memcpy(buffer, &object, static_cast<size_t>(count));
    return count;
}

} // namespace

GdiObject::~GdiObject() = default;

int GdiObject::Describe(int, void*) const { return 0; }

int Brush::Describe(int size, void* buffer) const
{
    // lbHatch depends on the style: the hatch index for a hatched brush, the source bitmap's
    // handle for a pattern brush, otherwise 0.
    LOGBRUSH brush{m_style, Color(), 0};
    if (m_style == BS_HATCHED)
        brush.lbHatch = static_cast<ULONG_PTR>(m_hatch);
    else if (m_style == BS_PATTERN)
        brush.lbHatch = reinterpret_cast<ULONG_PTR>(m_patternBitmap);
    return CopyOut(brush, size, buffer);
}

int Pen::Describe(int size, void* buffer) const
{
    if (Type() == OBJ_EXTPEN) {
        EXTLOGPEN pen{};
        pen.elpPenStyle = m_style;
        pen.elpWidth = static_cast<DWORD>(m_width);
        // A pen made by ExtCreatePen from a BS_NULL brush has kind PS_NULL, so the null brush is
        // reported back from the pen's kind.
        pen.elpBrushStyle = Kind() == PS_NULL ? BS_NULL : BS_SOLID;
        pen.elpColor = m_color;
        return CopyOut(pen, size, buffer);
    }
    LOGPEN pen{m_style, POINT{m_width, 0}, m_color};
    return CopyOut(pen, size, buffer);
}

int Palette::Describe(int size, void* buffer) const
{
    // For a palette GetObject yields the entry count as a WORD, not the entries: 20 for the
    // default palette, in 2 bytes.
    WORD count = static_cast<WORD>(m_entries.size());
    return CopyOut(count, size, buffer);
}


// Each Selected with an object adds one to that object's count. The handle is kept beside the
// pointer because Release needs it to remove the object from the table.
Selected::Selected(HGDIOBJ handle, std::shared_ptr<GdiObject> object) : m_handle(handle), m_object(std::move(object))
{
    if (m_object)
        ++m_object->m_selections;
}

Selected::Selected(const Selected& other) : Selected(other.m_handle, other.m_object) {}

Selected& Selected::operator=(const Selected& other)
{
    if (this != &other) {
        // The copy holds a selection of its own while the old one is released. If both sides name
        // the same object with deletion pending, its count therefore cannot reach zero midway and
        // remove it.
        Selected copy(other);
        Release();
        m_handle = copy.m_handle;
        m_object = copy.m_object;
        if (m_object)
            ++m_object->m_selections;
    }
    return *this;
}

Selected::~Selected() { Release(); }

// Finishes a delayed deletion. If a pen is selected once and DeleteObject marks it, selecting
// another pen takes the count from 1 to 0 and the handle is removed here.
void Selected::Release()
{
    if (m_object && --m_object->m_selections == 0 && m_object->m_deletePending.load())
        RemoveObject(m_handle);
    m_object.reset();
    m_handle = nullptr;
}

void InitDcState(DcState* state)
{
    StockObjects& stock = Stock();
    *state = DcState{};
    // The defaults go in through Selected like any other selection, so replacing one later keeps
    // the counts balanced.
    state->pen = Selected(stock.stock[BLACK_PEN], LookupObject(stock.stock[BLACK_PEN]));
    state->brush = Selected(stock.stock[WHITE_BRUSH], LookupObject(stock.stock[WHITE_BRUSH]));
    HGDIOBJ font = StockFont(SYSTEM_FONT);
    state->font = Selected(font, LookupObject(font));
    state->palette = Selected(stock.stock[DEFAULT_PALETTE], LookupObject(stock.stock[DEFAULT_PALETTE]));
}

const PALETTEENTRY* SystemPaletteEntries() { return kSystemPalette; }

// The result is in surface coordinates. The clip is stored in device coordinates and must be
// shifted by m_origin first: with origin (100, 50), a clip of (0, 0, 10, 10) becomes (100, 50,
// 110, 60).
detail::RectRegion DeviceContext::DrawableRegion() const
{
    detail::RectRegion area = m_visible;
    if (m_state.clip) {
        detail::RectRegion clip = *m_state.clip;
        clip.Offset(m_origin.x, m_origin.y);
        area.Intersect(clip);
    }
    return area;
}

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object) { return Table().Add<HGDIOBJ>(std::move(object)); }

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) { return Table().Find(handle); }

// Gives up the handle only; code that still holds a shared pointer from LookupObject can finish
// using the object.
bool RemoveObject(HGDIOBJ handle) { return Table().Remove(handle) != nullptr; }

HDC CreateSurfaceDC(DcKind kind, HWND window, std::shared_ptr<Surface> surface, POINT origin,
                    detail::RectRegion visible)
{
    auto dc = std::make_shared<DeviceContext>();
    dc->m_kind = kind;
    dc->m_window = window;
    dc->m_surface = std::move(surface);
    dc->m_origin = origin;
    dc->m_visible = std::move(visible);
    InitDcState(&dc->m_state);
    return static_cast<HDC>(InsertObject(std::move(dc)));
}

// Memory DCs are refused because DeleteDC must first give back their bitmap's m_selectedIn count.
bool ReleaseSurfaceDC(HDC dc)
{
    auto context = LookupAs<DeviceContext>(dc);
    if (!context || context->m_kind == DcKind::Memory)
        return false;
    return RemoveObject(dc);
}

HWND SurfaceDcWindow(HDC dc)
{
    auto context = LookupAs<DeviceContext>(dc);
    return context ? context->m_window : nullptr;
}

// Narrows m_visible, which is in surface coordinates, rather than the program's clip. Clearing the
// clip with SelectClipRgn therefore does not bring the removed area back.
bool ClipSurfaceDc(HDC dc, const detail::RectRegion& area, bool exclude)
{
    auto context = LookupAs<DeviceContext>(dc);
    if (!context || context->m_kind == DcKind::Memory)
        return false;
    if (exclude)
        context->m_visible.Subtract(area);
    else
        context->m_visible.Intersect(area);
    return true;
}

bool RegionArea(HRGN region, detail::RectRegion* area)
{
    auto object = LookupAs<Region>(region);
    if (!object)
        return false;
    *area = object->m_region;
    return true;
}

// Afterwards DeleteObject leaves the object alone, and a bitmap so marked is no longer limited to
// one memory DC at a time.
void MakeStockObject(HGDIOBJ object)
{
    if (auto found = LookupObject(object))
        found->m_stock = true;
}

namespace {
std::atomic<LONG> g_displayWidth{1024};
std::atomic<LONG> g_displayHeight{768};
} // namespace

void SetDisplaySize(LONG width, LONG height)
{
    g_displayWidth = width;
    g_displayHeight = height;
}

SIZE DisplaySize() { return SIZE{g_displayWidth.load(), g_displayHeight.load()}; }

namespace {
std::atomic<int> g_displayBits{32};
std::atomic<int> g_displayPixelsPerInch{96};
} // namespace

void SetDisplayDepth(int bitsPerPixel, int pixelsPerInch)
{
    g_displayBits = bitsPerPixel;
    g_displayPixelsPerInch = pixelsPerInch;
}

int DisplayBitsPerPixel() { return g_displayBits.load(); }

int DisplayPixelsPerInch() { return g_displayPixelsPerInch.load(); }

} // namespace win::gdi

using namespace win::gdi;

HBRUSH CreateSolidBrush(COLORREF color)
{
    // PALETTEINDEX and PALETTERGB keep their flag; the DC resolves them.
    return static_cast<HBRUSH>(InsertObject(std::make_shared<Brush>(BS_SOLID, color & 0x03FFFFFF)));
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= kStockCount)
        return nullptr;
    if (IsFontIndex(index))
        return StockFont(index);
    return Stock().stock[static_cast<size_t>(index)];
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto found = LookupObject(object);
    // A DC is released with ReleaseDC or DeleteDC, never deleted as an object.
    if (!found || found->Type() == OBJ_DC || found->Type() == OBJ_MEMDC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (found->m_stock)
        return TRUE;
    if (found->m_selections.load() > 0) {
        found->m_deletePending = true;
        // The count is read again after the flag is set. If the last selection was released in
        // between, Release did not see the flag, so the removal must happen here.
        if (found->m_selections.load() > 0)
            return TRUE;
    }
    RemoveObject(object);
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer)
{
    auto found = LookupObject(object);
    // An object waiting for deletion is still in the table, but to the caller it is already gone.
    if (!found || found->m_deletePending.load()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return found->Describe(size, buffer);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) { return GetObject(object, size, buffer); }

DWORD GetObjectType(HGDIOBJ object)
{
    auto found = LookupObject(object);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return found->Type();
}
