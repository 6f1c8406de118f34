// The engine's objects in one handle table, their composition, and the
// calls on surfaces, objects, bitmaps and backgrounds. The clip players'
// calls are in PlayerCalls.cpp.

#include "Platform/Outside/PreviewEngine/Engine.h"

#include <algorithm>
#include <cstring>

#include "Platform/Outside/PreviewEngine/Pixels.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Win/Gdi/Gdi.h"
#include "Platform/Win/User/User.h"

// {6A4E2C10-5B1D-4E57-9C2A-11F0A0B1C201}
const GUID FX_MAP_RGB16BIT = {0x6A4E2C10, 0x5B1D, 0x4E57, {0x9C, 0x2A, 0x11, 0xF0, 0xA0, 0xB1, 0xC2, 0x01}};
// {6A4E2C11-5B1D-4E57-9C2A-11F0A0B1C201}
const GUID FX_SMORPH = {0x6A4E2C11, 0x5B1D, 0x4E57, {0x9C, 0x2A, 0x11, 0xF0, 0xA0, 0xB1, 0xC2, 0x01}};

namespace preview_engine {
namespace {

// The effect handles objApplyEffect gives out; one effect of each kind
// per object.
constexpr DWORD kMapEffect = 1;
constexpr DWORD kMorphEffect = 2;

// Allocated once and never deleted, so objects still in the table at process exit are not torn
// down by static destruction. The table owns each object; other code holds handles or short-lived
// pointers.
std::unordered_map<DWORD, std::unique_ptr<Object>>& Table()
{
    static auto* table = new std::unordered_map<DWORD, std::unique_ptr<Object>>;
    return *table;
}

// Handles only count up, so the handle of a deleted object does not soon name a new one, and a
// stale one simply finds nothing. Starting at 0x100 keeps clear of 0, which FindObject treats as
// no object.
DWORD g_nextHandle = 0x100;

// A picture being composed: 16-bit rows of `stride` bytes, top row first.
struct Canvas {
    // Not owned: either the surface's own pixels or the memory given to srfSetDestMemory.
    BYTE* bits;
    INT stride;
    INT width;
    INT height;
    // The stride is in bytes, so the offset is added before the cast to WORD.
    WORD* Row(INT y) const { return reinterpret_cast<WORD*>(bits + static_cast<size_t>(y) * stride); }
};

// Copies the bitmap 1:1 from the top left corner, cut to the smaller of the two sizes; the
// background's rectangle plays no part. The words are copied unconverted, so the bitmap needs the
// surface's pixel kind. The bitmap is looked up at each draw, so one deleted meanwhile draws
// nothing.
void DrawBackground(const Canvas& canvas, const Background& background)
{
    auto* bitmap = Find<Bitmap>(background.bitmap);
    if (bitmap == nullptr)
        return;
    const INT width = std::min(bitmap->width, canvas.width);
    const INT height = std::min(bitmap->height, canvas.height);
    for (INT y = 0; y < height; ++y)
        std::memcpy(canvas.Row(y), bitmap->pixels.data() + static_cast<size_t>(y) * bitmap->stride,
                    static_cast<size_t>(width) * 2);
}

// The frame 1:1 at the destination rectangle, clipped to it and the canvas.
void DrawFrame(const Canvas& canvas, const DestRect& dest, const Frame& frame)
{
    // With dest.x -10, dest.width 100, a frame 80 wide and a canvas 320 wide, left is 0 and right
    // is min(90, 320, 70) = 70, so frame columns 10 to 79 land in canvas columns 0 to 69.
    const INT left = std::max<INT>(dest.x, 0);
    const INT right = std::min<INT>({dest.x + dest.width, canvas.width, dest.x + frame.width});
    const INT top = std::max<INT>(dest.y, 0);
    const INT bottom = std::min<INT>({dest.y + dest.height, canvas.height, dest.y + frame.height});
    // A negative width would turn into a huge size_t in the copy below. The vertical case needs no
    // such test, as the loop then does not run.
    if (right <= left)
        return;
    for (INT y = top; y < bottom; ++y)
        std::memcpy(canvas.Row(y) + left,
                    &frame.pixels[static_cast<size_t>(y - dest.y) * frame.width + (left - dest.x)],
                    static_cast<size_t>(right - left) * 2);
}

// The frame resampled by a line table, one entry per destination row.
void DrawMorphed(const Canvas& canvas, const DestRect& dest, const Frame& frame, const SMORPH_ENTRY* table)
{
    const INT left = std::max<INT>(dest.x, 0);
    const INT right = std::min<INT>(dest.x + dest.width, canvas.width);
    if (right <= left)
        return;
    // The source column for each visible destination column, shared by successive rows that have
    // the same step.
    std::vector<INT> columns(static_cast<size_t>(right - left));
    // A first row whose step is -1 skips the computation and uses the zeros the vector starts
    // with, which is also what a negative step, clamped to 0, would give.
    INT columnsStep = -1;
    // Counts from the rectangle's top even where that is off the canvas, so with dest.y -5 the
    // first visible row uses table[5]. The table must hold at least dest.height entries.
    for (INT i = 0; i < dest.height; ++i) {
        const INT y = dest.y + i;
        if (y < 0 || y >= canvas.height)
            continue;
        const SMORPH_ENTRY& entry = table[i];
        if (entry.hStep != columnsStep) {
            columnsStep = entry.hStep;
            // The step is 16.16 fixed point: 0x8000 takes destination column 5 to source column 2,
            // 0x20000 takes it to 10. The product is 64 bits wide because 0x20000 times column
            // 16384 already overflows an INT. Columns past the frame repeat its last one.
            const LONGLONG step = std::max<INT>(entry.hStep, 0);
            for (INT x = left; x < right; ++x)
                columns[static_cast<size_t>(x - left)] =
                    static_cast<INT>(std::min<LONGLONG>((static_cast<LONGLONG>(x - dest.x) * step) >> 16,
                                                        frame.width - 1));
        }
        const INT sourceRow = std::clamp<INT>(entry.srcLine >> 16, 0, frame.height - 1);
        const WORD* in = &frame.pixels[static_cast<size_t>(sourceRow) * frame.width];
        WORD* out = canvas.Row(y) + left;
        for (size_t j = 0; j < columns.size(); ++j)
            out[j] = in[columns[j]];
    }
}

// Builds the whole picture anew at each call: the colour first, then the visible objects aimed at
// this surface, from the lowest order to the highest, so later ones cover earlier ones.
void Compose(const Surface& surface, const Canvas& canvas)
{
    for (INT y = 0; y < canvas.height; ++y)
        FillRow(canvas.Row(y), surface.color, canvas.width);
    std::vector<Object*> objects;
    for (auto& [handle, object] : Table())
        if (object->destination == surface.handle && object->visible && object.get() != &surface)
            objects.push_back(object.get());
    // The table's iteration order is unspecified, so equal orders are settled by handle: the
    // object created later is drawn on top. Without this, overlapping objects could change places
    // between draws.
    std::stable_sort(objects.begin(), objects.end(), [](const Object* a, const Object* b) {
        return a->order != b->order ? a->order < b->order : a->handle < b->handle;
    });
    for (Object* object : objects) {
        if (object->type == ObjectType::Background) {
            DrawBackground(canvas, static_cast<Background&>(*object));
        } else if (object->type == ObjectType::Player) {
            auto& player = static_cast<Player&>(*object);
            // The frame lock is held while drawing, so the sink cannot swap the frame away
            // halfway; its streaming thread waits meanwhile. Before the first frame the lambda is
            // not called, and the drawn times keep their old values.
            player.clip.WithFrame([&](const Frame& frame) {
                // From 100 ns units to milliseconds: 333667 becomes 33. The sound's time is read
                // right after it, so the two values describe the same draw.
                player.drawnFrameMs = frame.time >= 0 ? frame.time / 10000 : -1;
                if (!player.clip.SoundingTime(&player.drawnSoundMs))
                    player.drawnSoundMs = -1;
                // Until objSetDestRect has been called, the frame is drawn at its own size at the
                // origin, and a morph table is ignored.
                if (!player.placed)
                    DrawFrame(canvas, DestRect{0, 0, frame.width, frame.height}, frame);
                else if (player.morph != nullptr)
                    DrawMorphed(canvas, player.rect, frame, player.morph);
                else
                    DrawFrame(canvas, player.rect, frame);
            });
        }
    }
}

// The composed picture into the window at the destination rectangle.
void Present(const Surface& surface)
{
    // The window may have been destroyed since srfSetDestWindow accepted it.
    if (!IsWindow(surface.window))
        return;
    // BITMAPINFO has room for one colour entry only, while BI_BITFIELDS reads three masks directly
    // after the header.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = surface.width;
    // A negative height marks the rows as top first, the order Canvas uses; a positive one would
    // show the picture upside down.
    info.header.biHeight = -surface.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    // Kind 2 has six bits of green (5-6-5); the other kind has five bits for each colour (5-5-5).
    if (surface.kind == 2) {
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
    } else {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
    }
    info.masks[2] = 0x001F;
    HDC dc = GetDC(surface.window);
    if (dc == nullptr)
        return;
    // Only the rectangle's position is used: the picture keeps the surface's size and is not
    // scaled to the rectangle's width and height.
    SetDIBitsToDevice(dc, surface.rect.x, surface.rect.y, static_cast<DWORD>(surface.width),
                      static_cast<DWORD>(surface.height), 0, 0, 0, static_cast<UINT>(surface.height),
                      surface.pixels.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ReleaseDC(surface.window, dc);
}

// A picture the engine can hold: a size of 1 to 8192 pixels each way and
// one of the two pixel kinds.
bool IsPictureShape(INT width, INT height, INT kind)
{
    // The limit keeps sizes within an INT: 8192 x 8192 pixels of 2 bytes are 134217728 bytes.
    return width > 0 && height > 0 && width <= 8192 && height <= 8192 && IsPixelKind(kind);
}

// Takes ownership and writes the new handle through `handle`, which must not be null; the create
// calls here check that first.
INT Add(std::unique_ptr<Object> object, DWORD* handle)
{
    object->handle = g_nextHandle++;
    *handle = object->handle;
    Table().emplace(object->handle, std::move(object));
    return PE_OK;
}

// The type must match, so a bitmap's handle given to srfDelete is refused and the bitmap stays.
// Objects that refer to the deleted one by handle are not updated; their lookups just fail from
// then on.
template <typename T> INT Delete(DWORD handle)
{
    auto found = Table().find(handle);
    if (found == Table().end() || found->second->type != T::kType)
        return PE_BAD_HANDLE;
    // Taken out first: a player's teardown must not find itself in the table.
    std::unique_ptr<Object> object = std::move(found->second);
    Table().erase(found);
    return PE_OK;
}

} // namespace

// Without `allocate` the pixels stay empty and must be filled in before use, as srfDraw does for a
// surface drawn without caller memory.
PictureObject::PictureObject(ObjectType type, INT w, INT h, INT pixelKind, bool allocate)
    : Object(type), width(w), height(h), kind(pixelKind), stride(StrideOf(w)),
      pixels(allocate ? static_cast<size_t>(StrideOf(w)) * h : 0, 0)
{
}

// The pointer is good only until the object is deleted, so keep the handle and look it up again
// for each call.
Object* FindObject(DWORD handle)
{
    if (handle == 0)
        return nullptr;
    auto found = Table().find(handle);
    return found == Table().end() ? nullptr : found->second.get();
}

INT AddObject(std::unique_ptr<Object> object, DWORD* handle) { return Add(std::move(object), handle); }
INT DeletePlayer(DWORD handle) { return Delete<Player>(handle); }

} // namespace preview_engine

using namespace preview_engine;

INT srfCreate(INT width, INT height, INT kind, DWORD* surface)
{
    if (surface == nullptr || !IsPictureShape(width, height, kind))
        return PE_BAD_ARGUMENT;
    return Add(std::make_unique<Surface>(width, height, kind), surface);
}

INT srfSetDestWindow(DWORD surface, HWND window)
{
    auto* found = Find<Surface>(surface);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    if (!IsWindow(window))
        return PE_BAD_ARGUMENT;
    found->window = window;
    // Window and memory exclude each other, and srfDraw tests memory first, so memory left set
    // here would keep the window from being drawn.
    found->memory = nullptr;
    return PE_OK;
}

INT srfSetDestMemory(DWORD surface, void* bits, INT stride)
{
    auto* found = Find<Surface>(surface);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // A row needs 2 bytes a pixel and a stride divisible by 4: for a width of 101, 202 is refused
    // and 204 accepted.
    if (bits == nullptr || stride < found->width * 2 || stride % 4 != 0)
        return PE_BAD_ARGUMENT;
    // The block is kept, not copied: it must hold stride times height bytes and stay valid while
    // the surface may still be drawn into it.
    found->memory = static_cast<BYTE*>(bits);
    found->memoryStride = stride;
    found->window = nullptr;
    return PE_OK;
}

INT srfDraw(DWORD surface)
{
    auto* found = Find<Surface>(surface);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // Composed straight into the caller's memory, whatever the surface's visibility; only a
    // surface with a window is skipped while hidden.
    if (found->memory != nullptr) {
        Compose(*found, {found->memory, found->memoryStride, found->width, found->height});
        return PE_OK;
    }
    if (found->window != nullptr && !found->visible)
        return PE_OK;
    // The surface's own buffer is made at the first draw that needs it and reused afterwards. A
    // surface with neither window nor memory is still composed into it.
    if (found->pixels.empty())
        found->pixels.assign(static_cast<size_t>(found->stride) * found->height, 0);
    Compose(*found, {found->pixels.data(), found->stride, found->width, found->height});
    if (found->window != nullptr)
        Present(*found);
    return PE_OK;
}

INT srfSetColor(DWORD surface, DWORD color)
{
    auto* found = Find<Surface>(surface);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // The colour is one 16-bit pixel word in the surface's own kind; wider values are refused
    // rather than cut down.
    if (color > 0xFFFF)
        return PE_BAD_ARGUMENT;
    found->color = static_cast<WORD>(color);
    return PE_OK;
}

INT srfDelete(DWORD surface) { return Delete<Surface>(surface); }

INT objSetDestination(DWORD object, DWORD surface)
{
    Object* found = FindObject(object);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // A bitmap is not drawn by itself; it reaches a surface through a background, see bkgSetData.
    if (found->type == ObjectType::Bitmap)
        return PE_WRONG_OBJECT;
    if (Find<Surface>(surface) == nullptr || surface == object)
        return PE_BAD_ARGUMENT;
    found->destination = surface;
    return PE_OK;
}

INT objGetDestination(DWORD object, DWORD* surface)
{
    Object* found = FindObject(object);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    if (surface == nullptr)
        return PE_BAD_ARGUMENT;
    *surface = found->destination;
    return PE_OK;
}

INT objSetDrawOrder(DWORD object, INT order)
{
    Object* found = FindObject(object);
    if (found == nullptr || found->type == ObjectType::Bitmap)
        return PE_BAD_HANDLE;
    found->order = order;
    return PE_OK;
}

INT objSetDestRect(DWORD object, INT x, INT y, INT width, INT height)
{
    Object* found = FindObject(object);
    if (found == nullptr || found->type == ObjectType::Bitmap)
        return PE_BAD_HANDLE;
    // A zero size is allowed and draws nothing for a player, as clipping then leaves no columns or
    // rows.
    if (width < 0 || height < 0)
        return PE_BAD_ARGUMENT;
    found->rect = {x, y, width, height};
    // From now on a player is clipped or morphed to this rectangle instead of drawn at the frame's
    // own size.
    found->placed = true;
    return PE_OK;
}

INT objGetDestRect(DWORD object, INT* x, INT* y, INT* width, INT* height)
{
    Object* found = FindObject(object);
    if (found == nullptr || found->type == ObjectType::Bitmap)
        return PE_BAD_HANDLE;
    if (x == nullptr || y == nullptr || width == nullptr || height == nullptr)
        return PE_BAD_ARGUMENT;
    DestRect rect = found->rect;
    // A surface without a window reports its full size at the origin, even if objSetDestRect gave
    // it another rectangle.
    if (found->type == ObjectType::Surface && static_cast<Surface*>(found)->window == nullptr)
        rect = {0, 0, static_cast<Surface*>(found)->width, static_cast<Surface*>(found)->height};
    *x = rect.x;
    *y = rect.y;
    *width = rect.width;
    *height = rect.height;
    return PE_OK;
}

INT objSetVisibility(DWORD object, INT visible)
{
    Object* found = FindObject(object);
    if (found == nullptr || found->type == ObjectType::Bitmap)
        return PE_BAD_HANDLE;
    found->visible = visible != 0;
    return PE_OK;
}

// Checks the handle only; there is nothing to set up before drawing.
INT objPrepare(DWORD object) { return FindObject(object) != nullptr ? PE_OK : PE_BAD_HANDLE; }

INT objApplyEffect(DWORD object, REFGUID effect, const void* parameters, DWORD* handle)
{
    Object* found = FindObject(object);
    if (found == nullptr || found->type == ObjectType::Bitmap)
        return PE_BAD_HANDLE;
    if (handle == nullptr)
        return PE_BAD_ARGUMENT;
    // Nothing is stored for this effect and the parameters are not read, so applying it does not
    // change the drawing.
    if (effect == FX_MAP_RGB16BIT) {
        *handle = kMapEffect;
        return PE_OK;
    }
    if (effect != FX_SMORPH || found->type != ObjectType::Player)
        return PE_BAD_ARGUMENT;
    const auto* morph = static_cast<const SMORPH_PARAMS*>(parameters);
    if (morph == nullptr || morph->table == nullptr)
        return PE_BAD_ARGUMENT;
    // Only the pointer is kept: the caller's table must outlive the effect and have an entry for
    // each row of the player's rectangle, also after that is made taller. Applying again replaces
    // the table.
    static_cast<Player*>(found)->morph = morph->table;
    *handle = kMorphEffect;
    return PE_OK;
}

INT objRemoveEffect(DWORD object, DWORD handle)
{
    Object* found = FindObject(object);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // Succeeds even if the effect was never applied, as no state records it.
    if (handle == kMapEffect)
        return PE_OK;
    if (handle != kMorphEffect || found->type != ObjectType::Player)
        return PE_BAD_ARGUMENT;
    static_cast<Player*>(found)->morph = nullptr;
    return PE_OK;
}

INT hbmpCreate(INT width, INT height, INT kind, DWORD* bitmap)
{
    if (bitmap == nullptr || !IsPictureShape(width, height, kind))
        return PE_BAD_ARGUMENT;
    return Add(std::make_unique<Bitmap>(width, height, kind), bitmap);
}

INT hbmpGetLockedBuffer(DWORD bitmap, void** pixels, INT* pitch)
{
    auto* found = Find<Bitmap>(bitmap);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    // One lock at a time: a second call before hbmpReleaseBuffer is refused. The flag only pairs
    // these two calls; DrawBackground does not look at it.
    if (pixels == nullptr || pitch == nullptr || found->locked)
        return PE_BAD_ARGUMENT;
    found->locked = true;
    *pixels = found->pixels.data();
    *pitch = found->stride;
    return PE_OK;
}

INT hbmpReleaseBuffer(DWORD bitmap)
{
    auto* found = Find<Bitmap>(bitmap);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    if (!found->locked)
        return PE_BAD_ARGUMENT;
    found->locked = false;
    return PE_OK;
}

// The buffer handed out by hbmpGetLockedBuffer goes with the bitmap. Backgrounds that still name
// it draw nothing.
INT hbmpDelete(DWORD bitmap) { return Delete<Bitmap>(bitmap); }

INT bkgCreate(DWORD* background)
{
    if (background == nullptr)
        return PE_BAD_ARGUMENT;
    return Add(std::make_unique<Background>(), background);
}

INT bkgSetData(DWORD background, DWORD bitmap)
{
    auto* found = Find<Background>(background);
    if (found == nullptr)
        return PE_BAD_HANDLE;
    if (Find<Bitmap>(bitmap) == nullptr)
        return PE_BAD_ARGUMENT;
    // Kept as a handle without ownership, so several backgrounds can share a bitmap, and deleting
    // a background leaves its bitmap in place.
    found->bitmap = bitmap;
    return PE_OK;
}

INT bkgDelete(DWORD background) { return Delete<Background>(background); }
