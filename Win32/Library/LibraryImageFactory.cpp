/*
 * Holds one process-wide state and builds, loads, caches and draws pictures through the DirectX
 * Transform surface factory kept in it. Loaders either let that factory decode a stream or make a
 * blank surface with CreateSurface and fill it through a pixel or device context lock. Unscaled
 * drawing, frames and bands included, comes down to DrawCell's BitBlt, while scaling borrows one
 * shared transform that is bound and unbound within a single call. AddUse has to run before
 * pictures can be made or drawn, and the last ReleaseUse drops the factory, the transform and the
 * pictures cached by id.
 */
#include "Win32/Library/LibraryImageFactory.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/OleAuto.h"
#include "Platform/Mfc/Dc.h"
#include "Platform/Mfc/Object.h"
#include "Platform/Win/Kernel/Crt.h"
#include "Win32/Library/DibRawSurface.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/MibCodec.h"
#include "Win32/Toolkit/ImageHolder.h"

namespace {

// The largest stream read whole into memory: the largest MIB block.
constexpr ULONGLONG kMaxStreamBytes = static_cast<ULONGLONG>(mib::kMaxSide) * mib::kMaxSide * 4 + 13;

// scaleLock covers the scale transform pair only. The use count and both caches have no lock and
// rely on being used from one thread.
struct SharedState {
    com::ComPtr<IDXSurfaceFactory> factory;
    int useCount = 0;
    std::mutex scaleLock;
    // Keyed by the exact stream name, case included. Only pictures that loaded are entered, and
    // ReleaseUse leaves them in place.
    std::map<std::string, LibraryPicture> nameCache;
    std::map<UINT, LibraryPicture> idCache;
    // This and scale are two interfaces of one object. They are set and cleared together, so a
    // test of scale answers for both.
    com::ComPtr<IDXTransform> scaleTransform;
    com::ComPtr<IDXTScale> scale;
};

SharedState& Shared()
{
    // Built on the first call, so an object with static storage in another source file can take a
    // use in its constructor without depending on initialization order.
    static SharedState state;
    return state;
}

RECT SourceRect(IDXSurface* source)
{
    // Null or a failing surface gives an empty rectangle, which the callers take as nothing to
    // draw or copy. The minimum corner is kept because a surface's bounds need not start at 0, 0.
    DXBNDS bounds{};
    if (source == nullptr || FAILED(source->GetBounds(&bounds)))
        return RECT{0, 0, 0, 0};
    return RECT{bounds.u.D[DXB_X].Min, bounds.u.D[DXB_Y].Min, bounds.u.D[DXB_X].Max, bounds.u.D[DXB_Y].Max};
}

// Makes the scale transform on first use; call under the scale lock.
bool EnsureScaleTransform(SharedState& state)
{
    if (state.scale)
        return true;
    // The transform factory is asked for on the surface factory object itself, so the caller must
    // have checked that state.factory is set.
    com::ComPtr<IDXTransformFactory> transforms;
    if (FAILED(state.factory.Get()->QueryInterface(IID_IDXTransformFactory, transforms.ReceiveVoid())))
        return false;
    com::ComPtr<IDXTransform> transform;
    if (FAILED(transforms->CreateTransform(nullptr, 0, nullptr, 0, nullptr, nullptr, CLSID_DXTScale, IID_IDXTransform,
                                           transform.ReceiveVoid())))
        return false;
    com::ComPtr<IDXTScale> scale;
    if (FAILED(transform->QueryInterface(IID_IDXTScale, scale.ReceiveVoid())))
        return false;
    // Stored only once both interfaces are in hand. A failure above leaves the state as it was,
    // and the next DrawScaled tries again.
    state.scaleTransform = transform;
    state.scale = scale;
    return true;
}

// The whole stream in memory, for the block reader; false when it is too
// long to be a picture or fails.
bool ReadWholeStream(IStream* stream, std::vector<BYTE>& bytes)
{
    STATSTG stat{};
    // The length is checked before the resize, so an oversized stream is turned away without
    // claiming memory for it. STATFLAG_NONAME spares freeing a name string.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > kMaxStreamBytes)
        return false;
    bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    // A short read counts as a failure. An empty stream skips the read and returns true with no
    // bytes, so the caller has to test for that.
    if (!bytes.empty() && (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) ||
                           read != bytes.size()))
        return false;
    return true;
}

} // namespace

void LibraryImageFactory::AddUse()
{
    SharedState& state = Shared();
    // The count rises even when the creation below fails, so each AddUse needs its ReleaseUse.
    // Because the test is on the factory and not on the count, a failed creation is tried again by
    // the next AddUse.
    ++state.useCount;
    if (!state.factory)
        CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_ALL, IID_IDXSurfaceFactory,
                         state.factory.ReceiveVoid());
}

void LibraryImageFactory::ReleaseUse()
{
    SharedState& state = Shared();
    if (--state.useCount > 0)
        return;
    // Brings a count below 0 back, so that the next AddUse counts from 1 again.
    state.useCount = 0;
    // Drops the cache's references only; an owner still holding one of these pictures keeps it
    // alive.
    state.idCache.clear();
    // Waits for a DrawScaled in progress, which uses the transform until its last line.
    std::lock_guard<std::mutex> hold(state.scaleLock);
    state.scale = nullptr;
    state.scaleTransform = nullptr;
    state.factory = nullptr;
}

int LibraryImageFactory::GetUseCount()
{
    return Shared().useCount;
}

bool LibraryImageFactory::HasFactory()
{
    return static_cast<bool>(Shared().factory);
}

LibraryPicture LibraryImageFactory::CreateSurface(LONG width, LONG height, const GUID* format)
{
    SharedState& state = Shared();
    LibraryPicture picture;
    if (!state.factory)
        return picture;
    // The factory is tried first, with bounds that start at 0, 0. Only its refusal leads to the
    // fallback.
    const DXBNDS bounds = dxt::Bounds(0, 0, width, height);
    if (SUCCEEDED(state.factory->CreateSurface(nullptr, nullptr, format != nullptr ? format : &DDPF_ARGB32, &bounds,
                                               0, nullptr, IID_IDXSurface, picture.ReceiveVoid())))
        return picture;
    picture = nullptr;
    // The fallback makes a raw surface of the same size and wraps it in a DXSurface object. That
    // object must be given its raw surface before it is asked for IDXSurface, and format plays no
    // part here.
    com::ComPtr<IDXRawSurface> raw;
    if (FAILED(com::CreateObject<CDibRawSurface>(IID_IDXRawSurface, raw.ReceiveVoid(), width, height)))
        return picture;
    com::ComPtr<IDXSurfaceInit> init;
    if (FAILED(CoCreateInstance(CLSID_DXSurface, nullptr, CLSCTX_ALL, IID_IDXSurfaceInit, init.ReceiveVoid())) ||
        FAILED(init->InitFromRawSurface(raw.Get())) ||
        FAILED(init->QueryInterface(IID_IDXSurface, picture.ReceiveVoid())))
        picture = nullptr;
    return picture;
}

com::ComPtr<IDXDCLock> LibraryImageFactory::GetSurfaceDC(IDXSurface* picture, const RECT* region)
{
    com::ComPtr<IDXDCLock> lock;
    // The bounds are passed on only when there is a region; a null pointer locks the whole
    // surface. INFINITE makes the call wait for a conflicting lock to be let go.
    const DXBNDS bounds = region ? dxt::Bounds(region->left, region->top, region->right, region->bottom) : DXBNDS{};
    if (picture != nullptr &&
        FAILED(picture->LockSurfaceDC(region ? &bounds : nullptr, INFINITE, DXLOCKF_READWRITE, lock.Receive())))
        lock = nullptr;
    return lock;
}

void LibraryImageFactory::CopyToDC(IDXSurface* picture, HDC dc, LONG x, LONG y)
{
    // A null picture needs no test of its own: its size is 0 by 0 and its pixel lock is null.
    const SIZE size = GetSize(picture);
    com::ComPtr<IDXARGBReadWritePtr> pixels = LockPixels(picture);
    if (!pixels || size.cx <= 0 || size.cy <= 0)
        return;
    std::vector<DWORD> bits(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
    // The pixels come out as premultiplied 32-bit values, row after row with no padding, which is
    // the layout the bitmap header below describes.
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(bits.data()), TRUE, RECT{0, 0, size.cx, size.cy}, 0};
    if (FAILED(pixels->UnpackRect(&desc)))
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    // A negative height marks the rows as running from top to bottom, as UnpackRect delivers them;
    // a positive one would turn the picture upside down.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy), 0, 0, 0,
                        static_cast<UINT>(size.cy), bits.data(), &info, DIB_RGB_COLORS);
}

com::ComPtr<IDXARGBReadWritePtr> LibraryImageFactory::LockPixels(IDXSurface* picture)
{
    // Covers the whole surface and lasts as long as the returned pointer, so a holder should let
    // it go before others need the picture.
    com::ComPtr<IDXARGBReadWritePtr> pixels;
    if (picture != nullptr && FAILED(picture->LockSurface(nullptr, INFINITE, DXLOCKF_READWRITE,
                                                          IID_IDXARGBReadWritePtr, pixels.ReceiveVoid(), nullptr)))
        pixels = nullptr;
    return pixels;
}

SIZE LibraryImageFactory::GetSize(IDXSurface* picture)
{
    // Sizes are differences: bounds from 10 to 74 give 64, not 74.
    const RECT rect = SourceRect(picture);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

LibraryPicture LibraryImageFactory::ReadImageBlock(CFile* file)
{
    LibraryPicture picture;
    mib::Image image;
    // The factory is tested first, so that without one the file's position does not move.
    if (!HasFactory() || !mib::ReadBlock(file, image))
        return picture;
    const LONG width = static_cast<LONG>(image.width);
    const LONG height = static_cast<LONG>(image.height);
    picture = CreateSurface(width, height);
    // A failed CreateSurface needs no separate test, since LockPixels gives null for a null
    // picture.
    com::ComPtr<IDXARGBReadWritePtr> pixels = LockPixels(picture.Get());
    if (!pixels)
        return LibraryPicture();
    // PackRect takes width * height * 4 bytes with no gap between rows, 8192 for a 64 x 32 block.
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(image.pixels.data()), TRUE, RECT{0, 0, width, height}, 0};
    if (FAILED(pixels->PackRect(&desc)))
        return LibraryPicture();
    return picture;
}

bool LibraryImageFactory::WriteImageBlock(CFile* file, IDXSurface* picture)
{
    const SIZE size = GetSize(picture);
    com::ComPtr<IDXARGBReadWritePtr> pixels = LockPixels(picture);
    if (file == nullptr || !pixels || size.cx <= 0 || size.cy <= 0)
        return false;
    mib::Image image;
    image.width = static_cast<DWORD>(size.cx);
    image.height = static_cast<DWORD>(size.cy);
    // Four bytes a pixel. The sides are widened before they are multiplied, so that the product is
    // not formed in 32-bit LONG arithmetic.
    image.pixels.resize(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy) * 4);
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(image.pixels.data()), TRUE, RECT{0, 0, size.cx, size.cy},
                          0};
    if (FAILED(pixels->UnpackRect(&desc)))
        return false;
    // A failing file shows up as a thrown MFC exception, which is a heap object the catcher has to
    // delete. It is turned into false here and does not reach the caller.
    try {
        mib::WriteBlock(file, image, false);
        return true;
    } catch (CException* error) {
        error->Delete();
        return false;
    }
}

LibraryPicture LibraryImageFactory::LoadStreamImage(IStorage* storage, LPCSTR streamName)
{
    LibraryPicture picture;
    SharedState& state = Shared();
    if (storage == nullptr || streamName == nullptr || !state.factory)
        return picture;
    BSTR name = AnsiToBstr(streamName, -1);
    com::ComPtr<IStream> stream;
    // A storage opens its streams only for exclusive use, so the same stream cannot be opened a
    // second time while this one is held.
    const HRESULT opened = storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive());
    SysFreeString(name);
    if (FAILED(opened))
        return picture;
    // The test is case-sensitive: "LOGO.MIB" goes to the block reader, "logo.mib" to the factory's
    // own decoder.
    if (std::string(streamName).find(".MIB") == std::string::npos) {
        if (FAILED(state.factory->LoadImageFromStream(stream.Get(), nullptr, nullptr, nullptr, IID_IDXSurface,
                                                      picture.ReceiveVoid())))
            picture = nullptr;
        return picture;
    }
    std::vector<BYTE> bytes;
    if (!ReadWholeStream(stream.Get(), bytes) || bytes.empty())
        return picture;
    // The memory file works directly on the vector's bytes without owning them, so the vector must
    // outlive it.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    return ReadImageBlock(&file);
}

com::ComPtr<IStorage> LibraryImageFactory::OpenUIStore()
{
    // No separator is added, so the folder has to end with its own.
    const CString storePath = GetLibraryProgramFolder() + "LibUI";
    BSTR path = AnsiToBstr(storePath, -1);
    com::ComPtr<IStorage> store;
    const HRESULT opened = StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, store.Receive());
    SysFreeString(path);
    if (FAILED(opened))
        return com::ComPtr<IStorage>();
    return store;
}

LibraryPicture LibraryImageFactory::LoadUIImage(LPCSTR streamName)
{
    SharedState& state = Shared();
    if (streamName == nullptr)
        return LibraryPicture();
    // A hit returns before the store is opened and needs no factory. The null test above must come
    // first, because the lookup builds a std::string from the name.
    const auto cached = state.nameCache.find(streamName);
    if (cached != state.nameCache.end())
        return cached->second;
    const com::ComPtr<IStorage> store = OpenUIStore();
    if (!store)
        return LibraryPicture();
    LibraryPicture picture = LoadStreamImage(store.Get(), streamName);
    // A failed load is not remembered, so the next request opens the store and tries again.
    if (picture)
        state.nameCache[streamName] = picture;
    return picture;
}

void LibraryImageFactory::ForgetUIImages()
{
    Shared().nameCache.clear();
}

LibraryPicture LibraryImageFactory::LoadResourceImage(UINT bitmapId)
{
    SharedState& state = Shared();
    const auto cached = state.idCache.find(bitmapId);
    if (cached != state.idCache.end())
        return cached->second;
    LibraryPicture picture = MakeBitmapPicture(bitmapId);
    if (!picture)
        return picture;
    state.idCache[bitmapId] = picture;
    return picture;
}

LibraryPicture LibraryImageFactory::MakeBitmapPicture(UINT bitmapId, LONG width, LONG height)
{
    CImageHolder holder;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    if (!holder.LoadFromResource(bitmapId))
        return LibraryPicture();
    holder.GetSize(bitmapWidth, bitmapHeight);
    if (bitmapWidth <= 0 || bitmapHeight <= 0)
        return LibraryPicture();
    // Each side falls back by itself: a 48 x 32 bitmap asked for with width 64 and height 0 makes
    // a 64 x 32 picture.
    LibraryPicture picture = CreateSurface(width > 0 ? width : bitmapWidth, height > 0 ? height : bitmapHeight);
    // Null for a picture that could not be made as well as for a refused lock, so one test covers
    // both.
    com::ComPtr<IDXDCLock> lock = GetSurfaceDC(picture.Get());
    if (!lock)
        return LibraryPicture();
    CDC dc;
    // The device context belongs to the lock. Without the Detach below, the CDC's destructor would
    // delete it while the lock still counts on it.
    dc.Attach(lock->GetDC());
    holder.Draw(&dc, CRect(0, 0, bitmapWidth, bitmapHeight), 0, 0);
    dc.Detach();
    return picture;
}

void LibraryImageFactory::DrawCell(IDXSurface* target, LONG x, LONG y, IDXSurface* source, bool blend, bool dither,
                                   LONG cellWidth, LONG cellHeight, LONG cellX, LONG cellY)
{
    SharedState& state = Shared();
    if (!state.factory || target == nullptr || source == nullptr)
        return;
    const RECT bounds = SourceRect(source);
    // Starts as the whole source and is narrowed per side. For a 60 x 40 source and a 20 x 10 cell
    // at (20, 30), the width step gives rows 30 to 70 and the height step cuts them to 30 to 40.
    RECT clip = bounds;
    const LONG sourceWidth = bounds.right - bounds.left;
    if (cellWidth > 0 && cellWidth < sourceWidth)
        clip = RECT{cellX, cellY, cellX + cellWidth, cellY + (bounds.bottom - bounds.top)};
    const LONG clipWidth = clip.right - clip.left;
    if (cellHeight > 0 && cellHeight < clip.bottom - clip.top)
        clip = RECT{cellX, cellY, cellX + clipWidth, cellY + cellHeight};
    // The cell never reaches outside the source, whatever cell y asks for.
    clip.left = std::max(clip.left, bounds.left);
    clip.top = std::max(clip.top, bounds.top);
    clip.right = std::min(clip.right, bounds.right);
    clip.bottom = std::min(clip.bottom, bounds.bottom);
    if (clip.right <= clip.left || clip.bottom <= clip.top)
        return;
    const DXBNDS clipBounds = dxt::Bounds(clip.left, clip.top, clip.right, clip.bottom);
    const DXVEC placement = dxt::Placement(x, y);
    // Without DXBOF_DO_OVER the source's pixels, alpha included, replace the target's instead of
    // being blended over them.
    const DWORD flags = (blend ? DXBOF_DO_OVER : 0) | (dither ? DXBOF_DITHER : 0);
    state.factory->BitBlt(target, &placement, source, &clipBounds, flags);
}

void LibraryImageFactory::DrawScaled(IDXSurface* target, LONG x, LONG y, LONG width, LONG height,
                                     IDXSurface* source, bool highQuality, bool blend, bool dither)
{
    SharedState& state = Shared();
    if (!state.factory || target == nullptr || source == nullptr)
        return;
    std::lock_guard<std::mutex> hold(state.scaleLock);
    if (!EnsureScaleTransform(state))
        return;
    IUnknown* inputs[] = {source};
    IUnknown* outputs[] = {target};
    // FALSE lets width and height scale independently, so the picture fills the size given and its
    // proportions may change.
    if (SUCCEEDED(state.scaleTransform->Setup(inputs, 1, outputs, 1, 0)) &&
        SUCCEEDED(state.scale->ScaleFitToSize(nullptr, SIZE{width, height}, FALSE))) {
        DWORD flags = 0;
        state.scaleTransform->GetMiscFlags(&flags);
        // The transform is shared and keeps its flags between calls, so the previous caller's
        // blend and dither choices are cleared before this call's are set. The other flags stay.
        flags &= ~(DXTMF_BLEND_WITH_OUTPUT | DXTMF_DITHER_OUTPUT);
        flags |= (blend ? DXTMF_BLEND_WITH_OUTPUT : 0) | (dither ? DXTMF_DITHER_OUTPUT : 0);
        state.scaleTransform->SetMiscFlags(flags);
        state.scaleTransform->SetQuality(highQuality ? 1.0f : 0.1f);
        const DXVEC placement = dxt::Placement(x, y);
        state.scaleTransform->Execute(nullptr, nullptr, &placement);
    }
    // Unbinds the surfaces, also after a failed step above; otherwise the shared transform would
    // go on holding references to both.
    state.scaleTransform->Setup(nullptr, 0, nullptr, 0, 0);
}

void LibraryImageFactory::DrawFrame(IDXSurface* target, LONG x, LONG y, LONG width, LONG height, IDXSurface* picture,
                                    bool blend, bool dither)
{
    const SIZE size = GetSize(picture);
    // A slice is a third of the smaller of picture and target, so three always fit. A 30 pixel
    // wide picture gives 10 at width 100 and 8 at width 24.
    const LONG a = width < size.cx ? width / 3 : size.cx / 3;
    const LONG b = height < size.cy ? height / 3 : size.cy / 3;
    // Tiles of no width or height would never advance.
    if (!HasFactory() || a <= 0 || b <= 0)
        return;
    // Draws all but the bottom band. With b = 10 and height 45 the bands start at 0, 10, 20 and
    // 30, the last cut to 5 rows, and the bottom band follows at 35.
    for (LONG u = 0; u < height - b;) {
        const LONG v = u == 0 ? b : std::min(b, height - b - u);
        const LONG sourceY = u == 0 ? 0 : b;
        DrawCell(target, x, y + u, picture, blend, dither, a, v, 0, sourceY);
        LONG t = a;
        while (t < width - a) {
            const LONG tile = std::min(a, width - a - t);
            DrawCell(target, x + t, y + u, picture, blend, dither, tile, v, a, sourceY);
            t += tile;
        }
        DrawCell(target, x + width - a, y + u, picture, blend, dither, a, v, 2 * a, sourceY);
        u += v;
    }
    DrawThreeSlice(target, x, y + height - b, width, picture, blend, dither, a, b, size.cy - b);
}

void LibraryImageFactory::DrawThreeSlice(IDXSurface* target, LONG x, LONG y, LONG width, IDXSurface* picture,
                                         bool blend, bool dither, LONG capWidth, LONG bandHeight, LONG sourceY)
{
    const LONG a = capWidth;
    if (!HasFactory() || a <= 0 || bandHeight <= 0)
        return;
    DrawCell(target, x, y, picture, blend, dither, a, bandHeight, 0, sourceY);
    // The last middle tile is cut so that the right cap ends at width: with a = 20 and width 50
    // one 10 pixel tile is drawn and the cap covers 30 to 50.
    LONG m = a;
    while (m < width - a) {
        const LONG tile = std::min(a, width - a - m);
        DrawCell(target, x + m, y, picture, blend, dither, tile, bandHeight, a, sourceY);
        m += tile;
    }
    DrawCell(target, x + m, y, picture, blend, dither, a, bandHeight, 2 * a, sourceY);
}

BSTR AnsiToBstr(LPCSTR text, int length)
{
    if (text == nullptr)
        return nullptr;
    // This first call only measures. An empty text of length 0 and a failed conversion both give 0
    // and end as an empty string, not as null.
    const int wide = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (wide <= 0)
        return SysAllocString(u"");
    std::vector<OLECHAR> buffer(static_cast<size_t>(wide) + 1, 0);
    MultiByteToWideChar(CP_ACP, 0, text, length, buffer.data(), wide);
    // With length -1 the count includes the terminator.
    const UINT count = static_cast<UINT>(length < 0 ? wide - 1 : wide);
    // For "abc" with length -1 the measured size is 4 and the string gets 3 characters; with
    // length 3 both are 3.
    return SysAllocStringLen(buffer.data(), count);
}
