#pragma once
// The DirectX Transform subset the library draws its pictures with, in
// plain C++ over our GDI and COM rooms: image surfaces, a surface factory
// that creates, loads and blits them, and a scale transform.
//
// Surfaces hold 32-bit premultiplied ARGB pixels (format DDPF_ARGB32, samples DXPF_PMARGB32): in memory
// blue, green, red, alpha, so a pixel read as a DWORD is 0xAARRGGBB. The
// factory, the scale transform and the surface class are built-in COM
// classes (RegisterDXTransformClasses, called when the runtime loads), so
// CoCreateInstance finds them without a plug-in module.
//
// Bounds are discrete: x from u.D[DXB_X].Min up to (not including) Max,
// likewise y. Every blit and every transform output is clipped to both the
// source's and the target's bounds; what falls outside is dropped, never an
// error. Bad pointers give E_POINTER, empty or inverted bounds and wrong
// counts E_INVALIDARG.
//
// Threads: a surface is used by one thread at a time (the library draws on
// its UI thread); reference counts may be dropped anywhere.

#include "Platform/Com/ComApi.h"
#include "Platform/Com/PropertyBag.h"
#include "Platform/Com/Stream.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Win/Base/Guid.h"
#include "Platform/Win/Base/WinTypes.h"

// DirectDraw is not offered: the surface descriptions and DirectDraw objects
// that the calls take must be null.
struct DDSURFACEDESC;

DEFINE_GUID(CLSID_DXTransformFactory, 0xD1FE6762, 0xFC48, 0x11D0, 0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00);
DEFINE_GUID(CLSID_DXTScale, 0x555278E2, 0x05DB, 0x11D1, 0x88, 0x3A, 0x3C, 0x8B, 0x00, 0xC1, 0x00, 0x00);
DEFINE_GUID(CLSID_DXSurface, 0x0E890F83, 0x5F79, 0x11D1, 0x90, 0x43, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D);
DEFINE_GUID(DDPF_ARGB32, 0xBBF7D403, 0x143F, 0x11D1, 0xB5, 0x0A, 0x00, 0x00, 0xF8, 0x75, 0x6A, 0x10);

DEFINE_GUID(IID_IDXSurfaceFactory, 0x144946F5, 0xC4D4, 0x11D1, 0x81, 0xD1, 0x00, 0x00, 0xF8, 0x75, 0x57, 0xDB);
DEFINE_GUID(IID_IDXTransformFactory, 0x6A950B2B, 0xA971, 0x11D1, 0x81, 0xC8, 0x00, 0x00, 0xF8, 0x75, 0x57, 0xDB);
DEFINE_GUID(IID_IDXTransform, 0x30A5FB78, 0xE11F, 0x11D1, 0x90, 0x64, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D);
DEFINE_GUID(IID_IDXTScale, 0xB39FD742, 0xE139, 0x11D1, 0x90, 0x65, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0x9D);
DEFINE_GUID(IID_IDXSurface, 0x6F5031AB, 0x7510, 0x4AB2, 0xBC, 0xA7, 0x6F, 0xF0, 0xD2, 0x89, 0xDE, 0x17);
DEFINE_GUID(IID_IDXARGBReadPtr, 0x46BD193C, 0xE455, 0x4D7A, 0x8D, 0xD2, 0xAD, 0x07, 0x8E, 0x0D, 0xB2, 0x20);
DEFINE_GUID(IID_IDXARGBReadWritePtr, 0xDE62D371, 0x5BDD, 0x43B7, 0xAD, 0xBB, 0xDF, 0x4A, 0x21, 0xB0, 0x97, 0x59);
DEFINE_GUID(IID_IDXDCLock, 0xCAA30930, 0x104C, 0x432C, 0x85, 0xEF, 0x3A, 0xAF, 0x8E, 0xF4, 0xDD, 0xF6);
DEFINE_GUID(IID_IDXRawSurface, 0x20494588, 0xF507, 0x4451, 0x90, 0xA6, 0x8A, 0xC6, 0x66, 0x41, 0xB0, 0xE5);
DEFINE_GUID(IID_IDXSurfaceInit, 0xB6F4E38A, 0x637E, 0x43D7, 0x9D, 0xBA, 0xDD, 0xD9, 0xEA, 0xB2, 0xCB, 0x22);

// Returned by calls on a surface object that has not been initialised.
constexpr HRESULT DXTERR_UNINITIALIZED = static_cast<HRESULT>(0x80040210u);
// LoadImageFromStream of data that is not a BMP or PNG picture.
constexpr HRESULT DXTERR_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x80040211u);

enum DXBNDTYPE { DXBT_DISCRETE = 0 };
enum DXBNDID { DXB_X = 0, DXB_Y = 1, DXB_Z = 2, DXB_T = 3 };
enum DXFILTERTYPE { DXFILTER_NEAREST = 0, DXFILTER_BILINEAR = 1 };

struct DXDBND {
    LONG Min;
    LONG Max;
    LONG SampleRate;
    DXFILTERTYPE Filter;
};

struct DXBNDS {
    DXBNDTYPE eType;
    union {
        DXDBND D[4];
    } u;
};

struct DXVEC {
    DXBNDTYPE eType;
    union {
        LONG D[4];
    } u;
};

// One pixel in memory order; read as a DWORD it is 0xAARRGGBB.
struct DXSAMPLE {
    BYTE Blue;
    BYTE Green;
    BYTE Red;
    BYTE Alpha;
};
// The same with the colour already multiplied by the alpha.
struct DXPMSAMPLE {
    BYTE Blue;
    BYTE Green;
    BYTE Red;
    BYTE Alpha;
};
using DXBASESAMPLE = DXSAMPLE;
static_assert(sizeof(DXSAMPLE) == 4 && sizeof(DXPMSAMPLE) == 4);

// A rectangle of samples for PackRect and UnpackRect: `rect` in the locked
// region's coordinates, rows of rect width samples followed by
// lRowPadding samples of gap. bPremult says whether the samples are
// premultiplied; straight samples are converted on the way.
struct DXPACKEDRECTDESC {
    DXBASESAMPLE* pSamples;
    BOOL bPremult;
    RECT rect;
    ULONG lRowPadding;
};

// How a surface keeps its samples; every surface here is premultiplied
// ARGB of the format DDPF_ARGB32.
enum DXSAMPLEFORMATENUM { DXPF_NONSTANDARD = 0, DXPF_PMARGB32 = 1 };

// LockSurface and LockSurfaceDC flags.
constexpr DWORD DXLOCKF_READ = 0x0;
constexpr DWORD DXLOCKF_READWRITE = 0x1;
// BitBlt flags: premultiplied "over" instead of a copy, and dithering
// (accepted; at 32 bits per pixel there is nothing to dither).
constexpr DWORD DXBOF_DO_OVER = 0x1;
constexpr DWORD DXBOF_DITHER = 0x2;
// Transform options: blend the result over what the output holds instead
// of replacing it, and dither (accepted, as above).
constexpr DWORD DXTMF_BLEND_WITH_OUTPUT = 0x1;
constexpr DWORD DXTMF_DITHER_OUTPUT = 0x2;

struct IDXARGBReadPtr : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSurface(REFIID riid, void** surface) = 0;
    // The row and column the next run starts at, in the locked region.
    virtual void STDMETHODCALLTYPE MoveToRow(ULONG y) = 0;
    virtual void STDMETHODCALLTYPE MoveToXY(ULONG x, ULONG y) = 0;
    // Up to `count` samples from the current position along the row (never
    // past its end); with `move` the position advances over them. Returns
    // `buffer`.
    virtual DXSAMPLE* STDMETHODCALLTYPE Unpack(DXSAMPLE* buffer, ULONG count, BOOL move) = 0;
    virtual DXPMSAMPLE* STDMETHODCALLTYPE UnpackPremult(DXPMSAMPLE* buffer, ULONG count, BOOL move) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnpackRect(const DXPACKEDRECTDESC* desc) = 0;
};

struct IDXARGBReadWritePtr : IDXARGBReadPtr {
    virtual void STDMETHODCALLTYPE Pack(const DXSAMPLE* samples, ULONG count, BOOL move) = 0;
    virtual void STDMETHODCALLTYPE PackPremult(const DXPMSAMPLE* samples, ULONG count, BOOL move) = 0;
    virtual HRESULT STDMETHODCALLTYPE PackRect(const DXPACKEDRECTDESC* desc) = 0;
};

// A GDI device context on a surface's pixels while the lock lives; what GDI
// draws lands in the surface when the lock is released.
struct IDXDCLock : IUnknown {
    virtual HDC STDMETHODCALLTYPE GetDC() = 0;
};

struct IDXSurface : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPixelFormat(GUID* format, DXSAMPLEFORMATENUM* sampleFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBounds(DXBNDS* bounds) = 0;
    // A pixel pointer (IID_IDXARGBReadPtr or, with DXLOCKF_READWRITE,
    // IID_IDXARGBReadWritePtr) over `bounds` (null: the whole surface).
    virtual HRESULT STDMETHODCALLTYPE LockSurface(const DXBNDS* bounds, ULONG timeout, DWORD flags, REFIID riid,
                                                  void** pointer, ULONG* generationId) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockSurfaceDC(const DXBNDS* bounds, ULONG timeout, DWORD flags,
                                                    IDXDCLock** lock) = 0;
};

struct DXRAWSURFACEINFO {
    BYTE* pFirstByte;
    LONG lPitch;
    ULONG Width;
    ULONG Height;
    const GUID* pPixelFormat;
    HDC hdc;
    DWORD dwColorKey;
    DXBASESAMPLE* pPalette;
};

// Pixels that someone else owns, offered to a surface object.
struct IDXRawSurface : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceInfo(DXRAWSURFACEINFO* info) = 0;
};

// The surface class's initialisation: once, with a size or over raw pixels.
struct IDXSurfaceInit : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InitSurface(IUnknown* directDraw, const DDSURFACEDESC* desc, const GUID* format,
                                                  const DXBNDS* bounds, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE InitFromRawSurface(IDXRawSurface* raw) = 0;
};

struct IDXSurfaceFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(IUnknown* directDraw, const DDSURFACEDESC* desc,
                                                    const GUID* format, const DXBNDS* bounds, DWORD flags,
                                                    IUnknown* outer, REFIID riid, void** surface) = 0;
    // A BMP or PNG picture read from the stream's position to its end;
    // DXTERR_UNSUPPORTED_FORMAT for anything else.
    virtual HRESULT STDMETHODCALLTYPE LoadImageFromStream(IStream* stream, IUnknown* directDraw,
                                                          const DDSURFACEDESC* desc, const GUID* format,
                                                          REFIID riid, void** surface) = 0;
    // Copies (or with DXBOF_DO_OVER blends) the part `clip` of the source
    // (null: all of it) to `placement` of the target (null: its origin).
    virtual HRESULT STDMETHODCALLTYPE BitBlt(IDXSurface* target, const DXVEC* placement, IDXSurface* source,
                                             const DXBNDS* clip, DWORD flags) = 0;
};

struct IDXTransformFactory : IUnknown {
    // Creates the transform `clsid` and, when inputs or outputs are given,
    // sets it up with them.
    virtual HRESULT STDMETHODCALLTYPE CreateTransform(IUnknown** inputs, ULONG inputCount, IUnknown** outputs,
                                                      ULONG outputCount, IPropertyBag* properties,
                                                      IErrorLog* errorLog, REFCLSID clsid, REFIID riid,
                                                      void** transform) = 0;
};

struct IDXTransform : IUnknown {
    // Connects the inputs and outputs (surfaces); no inputs and no outputs
    // disconnects.
    virtual HRESULT STDMETHODCALLTYPE Setup(IUnknown* const* inputs, ULONG inputCount, IUnknown* const* outputs,
                                            ULONG outputCount, DWORD flags) = 0;
    // Computes `clip` of the transform's result (null: all of it) and writes
    // it at `placement` of the output (null: its origin).
    virtual HRESULT STDMETHODCALLTYPE Execute(const GUID* requestId, const DXBNDS* clip, const DXVEC* placement) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMiscFlags(DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMiscFlags(DWORD* flags) = 0;
    // 0 to 1; 0.5 and above samples bilinearly, below takes the nearest.
    virtual HRESULT STDMETHODCALLTYPE SetQuality(float quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetQuality(float* quality) = 0;
};

struct IDXTScale : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetScales(const float scales[2]) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScales(float scales[2]) = 0;
    // Scales `clip` of the input (null: all of it) to `size`; keeping the
    // aspect is not offered (E_NOTIMPL).
    virtual HRESULT STDMETHODCALLTYPE ScaleFitToSize(DXBNDS* clip, SIZE size, BOOL keepAspect) = 0;
};

namespace dxt {

// Discrete bounds of the rectangle (left, top) to (right, bottom), one
// sample deep in z and t.
inline DXBNDS Bounds(LONG left, LONG top, LONG right, LONG bottom)
{
    DXBNDS bounds{};
    bounds.eType = DXBT_DISCRETE;
    bounds.u.D[DXB_X].Min = left;
    bounds.u.D[DXB_X].Max = right;
    bounds.u.D[DXB_Y].Min = top;
    bounds.u.D[DXB_Y].Max = bottom;
    bounds.u.D[DXB_Z].Max = 1;
    bounds.u.D[DXB_T].Max = 1;
    return bounds;
}

// The placement (x, y).
inline DXVEC Placement(LONG x, LONG y)
{
    DXVEC placement{};
    placement.eType = DXBT_DISCRETE;
    placement.u.D[DXB_X] = x;
    placement.u.D[DXB_Y] = y;
    return placement;
}

// Makes the factory, the scale transform and the surface class creatable
// through CoCreateInstance; the runtime does so when it is loaded.
void RegisterDXTransformClasses();

} // namespace dxt
