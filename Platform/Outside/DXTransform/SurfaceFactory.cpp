/*
 * Creates surfaces, loads them from picture streams, blits between them and creates the scale
 * transform. Loading reads the stream into memory, matches its first bytes against the accepted
 * signatures, has the still-image library decode it to straight ARGB, and premultiplies the result
 * into a new surface. New objects are handed out through QueryInterface, so the caller's `riid` is
 * judged last. CreateSurfaceObject serves both the creating and the loading path, which gives them
 * the same size limits.
 */
#include "Platform/Outside/DXTransform/SurfaceFactory.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/Outside/DXTransform/ScaleTransform.h"
#include "Platform/Outside/DXTransform/Surface.h"
#include "Platform/Outside/StillImage/StillImage.h"

namespace dxt {
namespace {

// The pictures LoadImageFromStream takes, by their first bytes.
constexpr std::string_view kPictureSignatures[] = {
    std::string_view("BM", 2),
    std::string_view("\x89PNG\r\n\x1A\n", 8),
};

bool IsOfferedPicture(const std::vector<BYTE>& data)
{
    for (std::string_view signature : kPictureSignatures) {
        // The size test comes first so that memcmp does not read past short data; an empty stream
        // matches nothing.
        if (data.size() >= signature.size() && std::memcmp(data.data(), signature.data(), signature.size()) == 0)
            return true;
    }
    return false;
}

// The rest of the stream, no more than the still-image library accepts.
HRESULT ReadRest(IStream* stream, std::vector<BYTE>* data)
{
    BYTE chunk[64 * 1024];
    // A full chunk means there may be more, a short one ends the loop. 100000 bytes arrive as
    // 65536 and 34464; exactly 65536 bytes take a second read that returns 0.
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(hr))
            return hr;
        // Tested before the insert, so the buffer does not grow past the limit.
        if (data->size() + read > static_cast<size_t>(STILLIMAGE_MAX_FILE))
            return E_OUTOFMEMORY;
        data->insert(data->end(), chunk, chunk + read);
        if (read < sizeof chunk)
            return S_OK;
    }
}

HRESULT SurfaceFromPicture(const STILLBITMAP& picture, REFIID riid, void** surface)
{
    com::ComPtr<IDXSurface> made;
    // A picture with an empty side, or one above kMaxSurfaceSide, fails here before any pixel is
    // touched.
    HRESULT hr = CreateSurfaceObject(picture.Width, picture.Height, IID_IDXSurface, made.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    const PixelView& pixels = Surface::From(made.Get())->Pixels();
    for (LONG y = 0; y < picture.Height; ++y) {
        // Steps by the picture's own line length, which need not equal the surface's pitch.
        const BYTE* from = picture.Bits + static_cast<size_t>(y) * static_cast<size_t>(picture.BytesPerLine);
        DWORD* to = pixels.Row(y);
        for (LONG x = 0; x < picture.Width; ++x) {
            DWORD straight;
            // Copied bytewise because `from` is a byte pointer that need not be aligned for a
            // DWORD.
            std::memcpy(&straight, from + 4 * x, sizeof straight);
            // Surfaces hold premultiplied colour: half-transparent red 0x80FF0000 is stored as
            // 0x80800000.
            to[x] = Premultiply(straight);
        }
    }
    return made->QueryInterface(riid, surface);
}

} // namespace

HRESULT CreateSurfaceObject(LONG width, LONG height, REFIID riid, void** surface)
{
    com::ComPtr<Surface> made;
    try {
        made = com::ComPtr<Surface>(new Surface());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Must precede QueryInterface, or the caller would receive a surface without pixels.
    const HRESULT hr = made->InitSize(width, height);
    if (FAILED(hr))
        return hr;
    return made->QueryInterface(riid, surface);
}

bool PointFromPlacement(const DXVEC* placement, POINT* at)
{
    if (!placement) {
        *at = POINT{0, 0};
        return true;
    }
    if (placement->eType != DXBT_DISCRETE)
        return false;
    *at = POINT{placement->u.D[DXB_X], placement->u.D[DXB_Y]};
    return true;
}

HRESULT SurfaceFactory::CreateSurface(IUnknown* directDraw, const DDSURFACEDESC* desc, const GUID* format,
                                      const DXBNDS* bounds, DWORD, IUnknown* outer, REFIID riid, void** surface)
{
    if (!surface)
        return E_POINTER;
    *surface = nullptr;
    // The surface cannot become part of an outer object.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    SIZE size;
    const HRESULT hr = SizeToCreate(directDraw, desc, format, bounds, &size);
    if (FAILED(hr))
        return hr;
    return CreateSurfaceObject(size.cx, size.cy, riid, surface);
}

HRESULT SurfaceFactory::LoadImageFromStream(IStream* stream, IUnknown* directDraw, const DDSURFACEDESC* desc,
                                            const GUID* format, REFIID riid, void** surface)
{
    if (!surface)
        return E_POINTER;
    *surface = nullptr;
    if (!stream)
        return E_POINTER;
    // The same refusals as SizeToCreate, but without bounds, since the picture itself sets the
    // size.
    if (directDraw || desc || (format && *format != DDPF_ARGB32))
        return E_INVALIDARG;
    std::vector<BYTE> data;
    HRESULT hr = ReadRest(stream, &data);
    if (FAILED(hr))
        return hr;
    // Limits loading to the listed signatures, whatever else the library can decode, and gives
    // other data its own error code.
    if (!IsOfferedPicture(data))
        return DXTERR_UNSUPPORTED_FORMAT;
    STILLBITMAP picture;
    // Puts the structure in a defined state before the library fills it.
    StillImageInitBitmap(&picture);
    const INT loaded = StillImageLoadMemoryArgb(data.data(), data.size(), &picture);
    if (loaded == STILLIMAGE_ERR_NO_MEMORY)
        return E_OUTOFMEMORY;
    if (loaded != STILLIMAGE_OK)
        return E_FAIL;
    hr = SurfaceFromPicture(picture, riid, surface);
    // The pixels have been copied into the surface by now. Freeing comes before `hr` is returned,
    // so it also happens when making the surface failed.
    StillImageFreeBitmap(&picture);
    return hr;
}

HRESULT SurfaceFactory::BitBlt(IDXSurface* target, const DXVEC* placement, IDXSurface* source, const DXBNDS* clip,
                               DWORD flags)
{
    if (!target || !source)
        return E_POINTER;
    Surface* to = Surface::From(target);
    Surface* from = Surface::From(source);
    if (!to || !from)
        return E_INVALIDARG;
    POINT at;
    if (!PointFromPlacement(placement, &at))
        return E_INVALIDARG;
    RECT part = from->Pixels().Bounds();
    // Without a clip the whole source is used. A clip reaching past the source is no error, as
    // BlitPixels trims it, and a blit with nothing left to copy still answers S_OK.
    if (clip && !RectFromBounds(*clip, &part))
        return E_INVALIDARG;
    // Source and target may be the same surface; BlitPixels picks a row order for that.
    BlitPixels(to->Pixels(), at, from->Pixels(), part, (flags & DXBOF_DO_OVER) != 0);
    return S_OK;
}

HRESULT SurfaceFactory::CreateTransform(IUnknown** inputs, ULONG inputCount, IUnknown** outputs, ULONG outputCount,
                                        IPropertyBag*, IErrorLog*, REFCLSID clsid, REFIID riid, void** transform)
{
    if (!transform)
        return E_POINTER;
    *transform = nullptr;
    // The scale is the one transform offered here; other class ids are refused before anything is
    // created.
    if (clsid != CLSID_DXTScale)
        return REGDB_E_CLASSNOTREG;
    com::ComPtr<IDXTransform> made;
    HRESULT hr = CreateScaleTransform(IID_IDXTransform, made.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    // With both counts 0 the transform is returned unbound, and the caller must call Setup before
    // Execute. If just one count is 0, Setup refuses the pair and no transform is returned.
    if (inputCount || outputCount) {
        hr = made->Setup(inputs, inputCount, outputs, outputCount, 0);
        if (FAILED(hr))
            return hr;
    }
    return made->QueryInterface(riid, transform);
}

} // namespace dxt
