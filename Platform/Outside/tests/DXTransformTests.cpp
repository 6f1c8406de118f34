/*
 * Checks the surfaces, blits and scaling of the DXTransform classes pixel by pixel. Put packs
 * known pixels into a surface, a blit or a transform runs, and Get unpacks the result for
 * comparison with literal pixels or with ones worked out by a plain loop. Pixels are ARGB with the
 * alpha in the top byte, row after row from the top, premultiplied unless a call says otherwise. A
 * scaling run has a fixed order: Setup connects the surfaces, then the fit is set, then Execute
 * draws.
 */
#include "Platform/Outside/DXTransform/DXTransform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Com/ComPtr.h"
#include "Platform/Com/Object.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Gdi/Gdi.h"
#include "Platform/Win/Kernel/Memory.h"
#include "Platform/Win/User/User.h"
#include "tests/support/TempDir.h"

namespace {

using com::ComPtr;
using Pixels = std::vector<DWORD>;

// Edges work as in a RECT, right and bottom exclusive: Bounds(1, 1, 3, 3) covers 2 x 2 pixels.
DXBNDS Bounds(LONG left, LONG top, LONG right, LONG bottom)
{
    return dxt::Bounds(left, top, right, bottom);
}

// The target point where a blit puts the top left corner of its clip, or a transform that of its
// result; either part may be negative.
DXVEC At(LONG x, LONG y)
{
    return dxt::Placement(x, y);
}

ComPtr<IDXSurfaceFactory> MakeFactory()
{
    ComPtr<IDXSurfaceFactory> factory;
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't stand in a function
    // that has to return one. A failure is recorded and the caller goes on.
    EXPECT_EQ(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceFactory,
                               factory.ReceiveVoid()),
              S_OK);
    return factory;
}

ComPtr<IDXSurface> MakeSurface(IDXSurfaceFactory* factory, LONG width, LONG height)
{
    ComPtr<IDXSurface> surface;
    const DXBNDS bounds = Bounds(0, 0, width, height);
    EXPECT_EQ(factory->CreateSurface(nullptr, nullptr, &DDPF_ARGB32, &bounds, 0, nullptr, IID_IDXSurface,
                                     surface.ReceiveVoid()),
              S_OK);
    return surface;
}

// Writes (premultiplied) or reads the whole surface, row by row.
void Put(IDXSurface* surface, const Pixels& pixels, LONG width, LONG height, BOOL premultiplied = TRUE)
{
    // A failed ASSERT leaves only this function, not the test. The pointer holds the lock and
    // gives it up when it goes out of scope, so the next lock finds the surface free.
    ComPtr<IDXARGBReadWritePtr> pointer;
    ASSERT_EQ(surface->LockSurface(nullptr, INFINITE, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                   pointer.ReceiveVoid(), nullptr),
              S_OK);
    // The descriptor takes a pointer to non-const samples, so the caller's pixels are copied
    // first.
    Pixels copy = pixels;
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(copy.data()), premultiplied, RECT{0, 0, width, height}, 0};
    ASSERT_EQ(pointer->PackRect(&desc), S_OK);
}

// Gives the pixels premultiplied or, with FALSE, divided back to straight colours; the conversion
// is left to UnpackRect.
Pixels Get(IDXSurface* surface, BOOL premultiplied = TRUE)
{
    DXBNDS bounds{};
    EXPECT_EQ(surface->GetBounds(&bounds), S_OK);
    // Max is taken for the size, which holds for surfaces that start at 0, as the ones here do.
    const LONG width = bounds.u.D[DXB_X].Max;
    const LONG height = bounds.u.D[DXB_Y].Max;
    Pixels pixels(static_cast<size_t>(width * height));
    ComPtr<IDXARGBReadPtr> pointer;
    EXPECT_EQ(surface->LockSurface(nullptr, INFINITE, DXLOCKF_READ, IID_IDXARGBReadPtr, pointer.ReceiveVoid(),
                                   nullptr),
              S_OK);
    DXPACKEDRECTDESC desc{reinterpret_cast<DXBASESAMPLE*>(pixels.data()), premultiplied, RECT{0, 0, width, height},
                          0};
    EXPECT_EQ(pointer->UnpackRect(&desc), S_OK);
    return pixels;
}

// A source whose every pixel differs: opaque, with its index in the colour.
Pixels Numbered(LONG width, LONG height)
{
    Pixels pixels;
    // Counts from 1, so no pixel looks like bare black: in a 4 x 4 source the pixel at (1, 2),
    // index 9, is 0xFF00000A.
    for (LONG i = 0; i < width * height; ++i)
        pixels.push_back(0xFF000000u | static_cast<DWORD>(i + 1));
    return pixels;
}

class DXTransformTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so the tests don't share a factory.
    ComPtr<IDXSurfaceFactory> m_factory = MakeFactory();
};

TEST_F(DXTransformTest, TheClassesAnswerTheirInterfaces)
{
    ComPtr<IDXTransformFactory> transforms;
    EXPECT_EQ(transforms.QueryFrom(m_factory.Get(), IID_IDXTransformFactory), S_OK);
    ComPtr<IUnknown> a, b;
    // COM tells objects apart by their IUnknown: equal pointers here mean that both interfaces
    // belong to one object.
    m_factory->QueryInterface(IID_IUnknown, a.ReceiveVoid());
    transforms->QueryInterface(IID_IUnknown, b.ReceiveVoid());
    EXPECT_EQ(a.Get(), b.Get()) << "one object";

    ComPtr<IDXTScale> scale;
    // The scaler can also be made without the factory, and then answers the same two interfaces
    // that Scaler holds.
    EXPECT_EQ(CoCreateInstance(CLSID_DXTScale, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTScale, scale.ReceiveVoid()),
              S_OK);
    ComPtr<IDXTransform> transform;
    EXPECT_EQ(transform.QueryFrom(scale.Get(), IID_IDXTransform), S_OK);
    ComPtr<IDXSurfaceInit> init;
    EXPECT_EQ(CoCreateInstance(CLSID_DXSurface, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceInit,
                               init.ReceiveVoid()),
              S_OK);
}

TEST_F(DXTransformTest, ANewSurfaceIsTransparentArgbOfItsSize)
{
    ComPtr<IDXSurface> surface = MakeSurface(m_factory.Get(), 5, 3);
    DXBNDS bounds{};
    ASSERT_EQ(surface->GetBounds(&bounds), S_OK);
    EXPECT_EQ(bounds.u.D[DXB_X].Max - bounds.u.D[DXB_X].Min, 5);
    EXPECT_EQ(bounds.u.D[DXB_Y].Max - bounds.u.D[DXB_Y].Min, 3);
    GUID format{};
    DXSAMPLEFORMATENUM samples{};
    EXPECT_EQ(surface->GetPixelFormat(&format, &samples), S_OK);
    EXPECT_EQ(format, DDPF_ARGB32);
    EXPECT_EQ(samples, DXPF_PMARGB32);
    // 5 x 3 pixels, all with alpha 0.
    EXPECT_EQ(Get(surface.Get()), Pixels(15, 0));
}

// A colour is scaled by alpha / 255 and rounded: 0x40 under alpha 0x80 gives 64 * 128 / 255 =
// 32.1, so 0x20, and back 32 * 255 / 128 = 63.75, so 0x40. With alpha 0 the colour is lost, and
// unpacking gives 0.
TEST_F(DXTransformTest, StraightSamplesArePremultipliedOnPackAndUndoneOnUnpack)
{
    const struct {
        DWORD straight;
        DWORD premultiplied;
        DWORD unpacked;
    } cases[] = {
        {0xFF123456, 0xFF123456, 0xFF123456},
        {0x80FF0000, 0x80800000, 0x80FF0000},
        {0x40FFFFFF, 0x40404040, 0x40FFFFFF},
        {0x00FFFFFF, 0x00000000, 0x00000000},
        {0x80402010, 0x80201008, 0x80402010},
    };
    ComPtr<IDXSurface> surface = MakeSurface(m_factory.Get(), 1, 1);
    for (const auto& c : cases) {
        // One surface serves the cases in turn, as this overwrites its only pixel.
        Put(surface.Get(), {c.straight}, 1, 1, FALSE);
        EXPECT_EQ(Get(surface.Get())[0], c.premultiplied) << std::hex << c.straight;
        EXPECT_EQ(Get(surface.Get(), FALSE)[0], c.unpacked) << std::hex << c.straight;
    }
}

TEST_F(DXTransformTest, RunsStopAtTheEndOfTheLockedRow)
{
    ComPtr<IDXSurface> surface = MakeSurface(m_factory.Get(), 4, 2);
    // Two columns and one row: surface pixels (1, 1) and (2, 1).
    const DXBNDS region = Bounds(1, 1, 3, 2);
    ComPtr<IDXARGBReadWritePtr> pointer;
    ASSERT_EQ(surface->LockSurface(&region, INFINITE, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                   pointer.ReceiveVoid(), nullptr),
              S_OK);
    const DWORD run[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    // Coordinates count from the region's corner, so (1, 0) is surface pixel (2, 1), index 6. One
    // pixel is left in the row; the other three of the run are dropped instead of landing beside
    // the region.
    pointer->MoveToXY(1, 0);
    pointer->PackPremult(reinterpret_cast<const DXPMSAMPLE*>(run), 4, TRUE);
    // Releases the lock before Get takes its own.
    pointer.Reset();
    EXPECT_EQ(Get(surface.Get()), (Pixels{0, 0, 0, 0, 0, 0, 0xFF000001, 0}));
}

// The oracle of a blit: a target pixel takes the source pixel it lands on
// when that lies in the clip and in the source, and keeps 0 otherwise.
Pixels ExpectedBlit(const Pixels& source, LONG sw, LONG sh, LONG tw, LONG th, POINT at, RECT clip)
{
    Pixels target(static_cast<size_t>(tw * th), 0);
    for (LONG y = 0; y < th; ++y) {
        for (LONG x = 0; x < tw; ++x) {
            // Goes backwards, from the target pixel to the source: with the clip {1, 2, 3, 4}
            // placed at 0, 0, target (0, 0) takes source (1, 2).
            const LONG sx = x - at.x + clip.left;
            const LONG sy = y - at.y + clip.top;
            // A clip may reach past the source, so being in the clip isn't enough. For the clip
            // {-3, -3, 2, 2} placed at 2, 2, target (2, 2) asks for source (-3, -3) and stays 0,
            // while (5, 5) takes source (0, 0).
            if (sx >= clip.left && sx < clip.right && sy >= clip.top && sy < clip.bottom && sx >= 0 && sy >= 0 &&
                sx < sw && sy < sh)
                target[static_cast<size_t>(y * tw + x)] = source[static_cast<size_t>(sy * sw + sx)];
        }
    }
    return target;
}

TEST_F(DXTransformTest, BlitsClipToBothSurfacesAtEveryEdge)
{
    // None of these is an error: a blit with nothing left after clipping still returns S_OK and
    // changes no pixel. The target is 6 x 6 and the source 4 x 4, so placed at 4, 0 the last two
    // columns fall off.
    const struct {
        const char* name;
        POINT at;
        RECT clip;
    } cases[] = {
        {"whole, inside", {1, 1}, {0, 0, 4, 4}},
        {"past the left", {-2, 1}, {0, 0, 4, 4}},
        {"past the top", {1, -3}, {0, 0, 4, 4}},
        {"past the right", {4, 0}, {0, 0, 4, 4}},
        {"past the bottom", {0, 5}, {0, 0, 4, 4}},
        {"past every edge", {-1, -1}, {0, 0, 4, 4}},
        {"a cell", {0, 0}, {1, 2, 3, 4}},
        {"a clip below the source", {0, 0}, {0, 2, 4, 9}},
        {"a clip left of the source", {2, 2}, {-3, -3, 2, 2}},
        {"a clip outside the source", {0, 0}, {5, 5, 8, 8}},
        {"placed far away", {100, -100}, {0, 0, 4, 4}},
    };
    const Pixels source = Numbered(4, 4);
    ComPtr<IDXSurface> from = MakeSurface(m_factory.Get(), 4, 4);
    Put(from.Get(), source, 4, 4);
    for (const auto& c : cases) {
        // A new, transparent target in each round, so pixels the blit leaves alone read as 0, as
        // in the oracle.
        ComPtr<IDXSurface> to = MakeSurface(m_factory.Get(), 6, 6);
        const DXVEC at = At(c.at.x, c.at.y);
        const DXBNDS clip = Bounds(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        EXPECT_EQ(m_factory->BitBlt(to.Get(), &at, from.Get(), &clip, 0), S_OK) << c.name;
        EXPECT_EQ(Get(to.Get()), ExpectedBlit(source, 4, 4, 6, 6, c.at, c.clip)) << c.name;
    }
}

TEST_F(DXTransformTest, OverBlendsPremultipliedPixelsAndCopyReplacesThem)
{
    // Over keeps the source and adds the target times (255 - source alpha) / 255. For 0x80800000
    // on 0xFF0000FF the target counts 127 / 255: alpha 128 + 127 = 255, red 0x80, blue 127, so
    // 0xFF80007F. The source isn't multiplied by its alpha again, as its colours already are.
    const struct {
        DWORD source;
        DWORD target;
        DWORD over;
    } cases[] = {
        {0x80800000, 0xFF0000FF, 0xFF80007F},
        {0x00000000, 0xFF112233, 0xFF112233},
        {0xFF010203, 0xFF445566, 0xFF010203},
        {0x40202020, 0x80404040, 0xA0505050},
        {0x40202020, 0x00000000, 0x40202020},
    };
    for (const auto& c : cases) {
        // Without DXBOF_DO_OVER the source replaces the target even where it is transparent.
        // Dithering is expected to make no difference to these 32-bit results.
        for (const DWORD flags : {DWORD{0}, DXBOF_DO_OVER, DXBOF_DO_OVER | DXBOF_DITHER}) {
            ComPtr<IDXSurface> from = MakeSurface(m_factory.Get(), 1, 1);
            ComPtr<IDXSurface> to = MakeSurface(m_factory.Get(), 1, 1);
            Put(from.Get(), {c.source}, 1, 1);
            Put(to.Get(), {c.target}, 1, 1);
            EXPECT_EQ(m_factory->BitBlt(to.Get(), nullptr, from.Get(), nullptr, flags), S_OK);
            EXPECT_EQ(Get(to.Get())[0], (flags & DXBOF_DO_OVER) ? c.over : c.source)
                << std::hex << c.source << " on " << c.target << " flags " << flags;
        }
    }
}

// Source and target overlap in 2 x 2 pixels. Copied in place from the top, (1, 1) would be
// overwritten with (0, 0) before it is read for (2, 2), and the first pixel would run down the
// diagonal.
TEST_F(DXTransformTest, ABlitWithinOneSurfaceReadsBeforeItWrites)
{
    ComPtr<IDXSurface> surface = MakeSurface(m_factory.Get(), 4, 4);
    const Pixels before = Numbered(4, 4);
    Put(surface.Get(), before, 4, 4);
    const DXVEC at = At(1, 1);
    const DXBNDS clip = Bounds(0, 0, 3, 3);
    ASSERT_EQ(m_factory->BitBlt(surface.Get(), &at, surface.Get(), &clip, 0), S_OK);
    // Built from the untouched copy, so the expected pixels don't depend on an order of writing.
    Pixels expected = before;
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 3; ++x)
            expected[static_cast<size_t>((y + 1) * 4 + x + 1)] = before[static_cast<size_t>(y * 4 + x)];
    EXPECT_EQ(Get(surface.Get()), expected);
}

// Two interfaces of one object: `transform` connects the surfaces and executes, `scale` sets the
// size.
struct Scaler {
    ComPtr<IDXTransform> transform;
    ComPtr<IDXTScale> scale;
};

// Creates the scaler through the factory and connects one input and one output. This comes before
// any fit, because ScaleFitToSize fails with DXTERR_UNINITIALIZED while nothing is connected.
Scaler MakeScaler(IDXSurfaceFactory* factory, IDXSurface* input, IDXSurface* output)
{
    Scaler s;
    ComPtr<IDXTransformFactory> transforms;
    EXPECT_EQ(transforms.QueryFrom(factory, IID_IDXTransformFactory), S_OK);
    EXPECT_EQ(transforms->CreateTransform(nullptr, 0, nullptr, 0, nullptr, nullptr, CLSID_DXTScale,
                                          IID_IDXTransform, s.transform.ReceiveVoid()),
              S_OK);
    EXPECT_EQ(s.scale.QueryFrom(s.transform.Get(), IID_IDXTScale), S_OK);
    IUnknown* in[1] = {input};
    IUnknown* out[1] = {output};
    EXPECT_EQ(s.transform->Setup(in, 1, out, 1, 0), S_OK);
    return s;
}

// The choice flips at 0.5. Four pixels over two have their centres at source 0.25, 0.75, 1.25 and
// 1.75, so nearest takes pixels 0, 0, 1, 1. Bilinear measures from the source centres at 0.5 and
// 1.5: the second pixel is a quarter white, 255 * 0.25 = 63.75 or 0x40, the third three quarters,
// 0xBF, and the outer two take the edge colour.
TEST_F(DXTransformTest, QualityChoosesNearestOrBilinearSamples)
{
    const struct {
        float quality;
        Pixels expected;
    } cases[] = {
        {0.1f, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
        {0.49f, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
        {0.5f, {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF}},
        {1.0f, {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF}},
    };
    ComPtr<IDXSurface> input = MakeSurface(m_factory.Get(), 2, 1);
    Put(input.Get(), {0xFF000000, 0xFFFFFFFF}, 2, 1);
    for (const auto& c : cases) {
        ComPtr<IDXSurface> output = MakeSurface(m_factory.Get(), 4, 1);
        Scaler s = MakeScaler(m_factory.Get(), input.Get(), output.Get());
        ASSERT_EQ(s.transform->SetQuality(c.quality), S_OK);
        // The size is that of the result; with null for the bounds the whole input is scaled.
        ASSERT_EQ(s.scale->ScaleFitToSize(nullptr, SIZE{4, 1}, FALSE), S_OK);
        ASSERT_EQ(s.transform->Execute(nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(Get(output.Get()), c.expected) << c.quality;
    }
}

// Width and height are scaled apart, and the placement counts in output pixels. The centre decides
// which source pixel is taken: shrunk to one pixel, it lies at 1.0 in both directions, which
// belongs to column 1 and row 1, so the result is pixel 4 and not 1.
TEST_F(DXTransformTest, FitToSizeIgnoresTheAspectAndClipsToTheOutput)
{
    const struct {
        const char* name;
        SIZE fit;
        POINT at;
        LONG outputWidth;
        LONG outputHeight;
        Pixels expected;
    } cases[] = {
        {"to one pixel", {1, 1}, {0, 0}, 1, 1, {0xFF000004}},
        // One row takes the source row under its centre: the second.
        {"stretched wide and flat", {4, 1}, {0, 0}, 4, 1, {0xFF000003, 0xFF000003, 0xFF000004, 0xFF000004}},
        {"narrow and tall", {1, 4}, {0, 0}, 1, 4, {0xFF000002, 0xFF000002, 0xFF000004, 0xFF000004}},
        {"placed past the corner", {4, 4}, {2, 2}, 3, 3,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xFF000001}},
        // Only the last column and row of the 4 x 4 result land.
        {"placed before the corner", {4, 4}, {-3, -3}, 2, 2, {0xFF000004, 0, 0, 0}},
    };
    ComPtr<IDXSurface> input = MakeSurface(m_factory.Get(), 2, 2);
    Put(input.Get(), Numbered(2, 2), 2, 2);
    for (const auto& c : cases) {
        // Fresh and transparent: the zeros in `expected` are output pixels that the placed result
        // doesn't reach.
        ComPtr<IDXSurface> output = MakeSurface(m_factory.Get(), c.outputWidth, c.outputHeight);
        Scaler s = MakeScaler(m_factory.Get(), input.Get(), output.Get());
        // Below 0.5, for nearest samples: the expected pixels are unmixed source colours.
        ASSERT_EQ(s.transform->SetQuality(0.1f), S_OK);
        ASSERT_EQ(s.scale->ScaleFitToSize(nullptr, c.fit, FALSE), S_OK);
        const DXVEC at = At(c.at.x, c.at.y);
        ASSERT_EQ(s.transform->Execute(nullptr, nullptr, &at), S_OK);
        EXPECT_EQ(Get(output.Get()), c.expected) << c.name;
    }
}

// Would show positions that drift along a wide row. Pixel 2047 has its centre at 2047.5 / 2048,
// just under 1, and takes the left source pixel; 2048, at 2048.5 / 2048, takes the right one.
TEST_F(DXTransformTest, AScaleToAVeryWideRowSplitsAtItsMiddle)
{
    ComPtr<IDXSurface> input = MakeSurface(m_factory.Get(), 2, 1);
    Put(input.Get(), {0xFF0000FF, 0xFFFF0000}, 2, 1);
    ComPtr<IDXSurface> output = MakeSurface(m_factory.Get(), 4096, 1);
    Scaler s = MakeScaler(m_factory.Get(), input.Get(), output.Get());
    ASSERT_EQ(s.transform->SetQuality(0.1f), S_OK);
    ASSERT_EQ(s.scale->ScaleFitToSize(nullptr, SIZE{4096, 1}, FALSE), S_OK);
    ASSERT_EQ(s.transform->Execute(nullptr, nullptr, nullptr), S_OK);
    const Pixels got = Get(output.Get());
    EXPECT_EQ(got[0], 0xFF0000FFu);
    EXPECT_EQ(got[2047], 0xFF0000FFu);
    EXPECT_EQ(got[2048], 0xFFFF0000u);
    EXPECT_EQ(got[4095], 0xFFFF0000u);
    float scales[2] = {};
    ASSERT_EQ(s.scale->GetScales(scales), S_OK);
    // The fit can be read back as scale factors: 4096 / 2 = 2048 across and 1 / 1 = 1 down.
    EXPECT_FLOAT_EQ(scales[0], 2048.0f);
    EXPECT_FLOAT_EQ(scales[1], 1.0f);
}

// The same pair of pixels as in the over blit: with the flag, half transparent red over opaque
// blue gives 0xFF80007F. Without it the result replaces the blue, alpha included, which leaves
// 0x80800000.
TEST_F(DXTransformTest, BlendWithOutputPutsTheResultOverTheOutput)
{
    ComPtr<IDXSurface> input = MakeSurface(m_factory.Get(), 1, 1);
    Put(input.Get(), {0x80800000}, 1, 1);
    for (const bool blend : {false, true}) {
        ComPtr<IDXSurface> output = MakeSurface(m_factory.Get(), 2, 2);
        // Filled before the transform runs, as blending needs something underneath to show up.
        Put(output.Get(), Pixels(4, 0xFF0000FF), 2, 2);
        Scaler s = MakeScaler(m_factory.Get(), input.Get(), output.Get());
        ASSERT_EQ(s.transform->SetMiscFlags(blend ? DXTMF_BLEND_WITH_OUTPUT | DXTMF_DITHER_OUTPUT : 0), S_OK);
        ASSERT_EQ(s.scale->ScaleFitToSize(nullptr, SIZE{2, 2}, FALSE), S_OK);
        ASSERT_EQ(s.transform->Execute(nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(Get(output.Get()), Pixels(4, blend ? 0xFF80007F : 0x80800000)) << blend;
    }
}

TEST_F(DXTransformTest, PixelsGdiWritesBecomeOpaqueAndOthersKeepTheirAlpha)
{
    ComPtr<IDXSurface> surface = MakeSurface(m_factory.Get(), 5, 1);
    // Opaque red, translucent grey, transparent, transparent, translucent.
    Put(surface.Get(), {0xFFFF0000, 0x40202020, 0, 0, 0x80100800}, 5, 1);
    {
        // Plain GDI drawing sets no alpha, so the surface has to work out which pixels were
        // written while the DC was lent. The lock ends with this block, and only then does Get
        // read the pixels.
        ComPtr<IDXDCLock> lock;
        ASSERT_EQ(surface->LockSurfaceDC(nullptr, INFINITE, DXLOCKF_READWRITE, lock.Receive()), S_OK);
        HDC dc = lock->GetDC();
        ASSERT_NE(dc, nullptr);
        // The grey pixel is written with its own colour, a transparent one
        // with black.
        SetPixel(dc, 1, 0, RGB(0x20, 0x20, 0x20));
        SetPixel(dc, 2, 0, RGB(0, 0, 0));
    }
    // Comparing colours before and after wouldn't find the written pixels: 1 and 2 keep their
    // colour and yet become opaque, while 3 and 4, not drawn on, keep their alpha.
    EXPECT_EQ(Get(surface.Get()), (Pixels{0xFFFF0000, 0xFF202020, 0xFF000000, 0, 0x80100800}));
}

TEST_F(DXTransformTest, ADcLockOnARegionDrawsInTheRegionsCoordinates)
{
    ComPtr<IDXSurface> surface = MakeSurface(m_factory.Get(), 4, 4);
    const DXBNDS region = Bounds(1, 1, 3, 3);
    {
        ComPtr<IDXDCLock> lock;
        ASSERT_EQ(surface->LockSurfaceDC(&region, INFINITE, DXLOCKF_READWRITE, lock.Receive()), S_OK);
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        // Larger than the region on all sides, yet only the region's 2 x 2 pixels change: drawing
        // is clipped to it and can't spill onto the rest of the surface.
        const RECT all{-10, -10, 10, 10};
        FillRect(lock->GetDC(), &all, brush);
        DeleteObject(brush);
    }
    Pixels expected(16, 0);
    // Index y * 4 + x of (1, 1), (2, 1), (1, 2) and (2, 2). GDI's RGB(0, 0, 255) is blue, which is
    // 0xFF0000FF as ARGB.
    for (const int i : {5, 6, 9, 10})
        expected[static_cast<size_t>(i)] = 0xFF0000FF;
    EXPECT_EQ(Get(surface.Get()), expected);
}

// Writes an 8 x 6 picture of the kind into a folder of its own and returns the bytes of the file.
// They are read before `folder` is destroyed, so the result doesn't depend on the file.
std::string FixtureBytes(media_fixtures::StillKind kind)
{
    testing_support::TempDir folder;
    const std::string path = folder.File(std::string("picture.") + media_fixtures::InfoOf(kind).extension);
    EXPECT_TRUE(media_fixtures::WriteStill(path, kind, 8, 6));
    return testing_support::ReadFile(path);
}

ComPtr<IStream> StreamOf(const std::string& bytes)
{
    // Movable, as CreateStreamOnHGlobal asks of a block it is given.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* data = GlobalLock(block);
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
    GlobalUnlock(block);
    ComPtr<IStream> stream;
    // TRUE gives the block to the stream, which frees it with its last reference; freeing it here
    // as well would be a double free.
    EXPECT_EQ(CreateStreamOnHGlobal(block, TRUE, stream.Receive()), S_OK);
    return stream;
}

TEST_F(DXTransformTest, BmpAndPngStreamsLoadAsOpaqueSurfaces)
{
    for (const auto kind : {media_fixtures::StillKind::Bmp24, media_fixtures::StillKind::Png24}) {
        ComPtr<IStream> stream = StreamOf(FixtureBytes(kind));
        ComPtr<IDXSurface> surface;
        ASSERT_EQ(m_factory->LoadImageFromStream(stream.Get(), nullptr, nullptr, nullptr, IID_IDXSurface,
                                                 surface.ReceiveVoid()),
                  S_OK)
            << media_fixtures::InfoOf(kind).name;
        const Pixels pixels = Get(surface.Get());
        // 8 x 6 pixels: index 0 is the corner (0, 0), and index 47 = 5 * 8 + 7 the opposite one,
        // (7, 5).
        ASSERT_EQ(pixels.size(), 48u);
        const media_fixtures::Rgb corners[] = {media_fixtures::PictureColorAt(0, 0, 8, 6),
                                               media_fixtures::PictureColorAt(7, 5, 8, 6)};
        const DWORD found[] = {pixels[0], pixels[47]};
        for (int i = 0; i < 2; ++i) {
            // The pictures are 24-bit and bring no alpha of their own, so the top byte has to be
            // 0xFF.
            const DWORD expected = 0xFF000000u | (DWORD{corners[i].r} << 16) | (DWORD{corners[i].g} << 8) |
                                   corners[i].b;
            EXPECT_EQ(found[i], expected) << media_fixtures::InfoOf(kind).name << " corner " << i;
        }
    }
}

// Two ways to fail: a stream that is neither BMP nor PNG gives DXTERR_UNSUPPORTED_FORMAT, while
// one that starts as either but can't be decoded gives E_FAIL. The cut PNG keeps 20 bytes, enough
// for its 8-byte signature.
TEST_F(DXTransformTest, OtherStreamsFailToLoad)
{
    const std::string png = FixtureBytes(media_fixtures::StillKind::Png24);
    const struct {
        const char* name;
        // The BMP case passes its length along, as the zero bytes would otherwise end the string
        // after three characters.
        std::string bytes;
        HRESULT expected;
    } cases[] = {
        {"empty", "", DXTERR_UNSUPPORTED_FORMAT},
        {"text", "this is no picture at all", DXTERR_UNSUPPORTED_FORMAT},
        {"a JPEG", FixtureBytes(media_fixtures::StillKind::Jpeg), DXTERR_UNSUPPORTED_FORMAT},
        {"a cut PNG", png.substr(0, 20), E_FAIL},
        {"a BMP header and nothing", std::string("BM\x10\0\0\0", 6), E_FAIL},
    };
    for (const auto& c : cases) {
        ComPtr<IStream> stream = StreamOf(c.bytes);
        ComPtr<IDXSurface> surface;
        EXPECT_EQ(m_factory->LoadImageFromStream(stream.Get(), nullptr, nullptr, nullptr, IID_IDXSurface,
                                                 surface.ReceiveVoid()),
                  c.expected)
            << c.name;
        EXPECT_FALSE(surface) << c.name;
    }
}

// Raw pixels of a test's own, bottom-up like a DIB, offered as a raw surface.
class TestRawSurface final : public com::Object<com::Implements<IDXRawSurface, IID_IDXRawSurface>> {
public:
    // The pixels are sized once here. GetSurfaceInfo hands out a pointer into them, so `m_pixels`
    // must not be resized while a surface draws through that pointer.
    TestRawSurface(LONG width, LONG height) : m_width(width), m_height(height), m_pixels(width * height, 0) {}
    HRESULT STDMETHODCALLTYPE GetSurfaceInfo(DXRAWSURFACEINFO* info) override
    {
        *info = DXRAWSURFACEINFO{};
        // The first byte is that of the top row, which is stored last, and the negative pitch
        // leads back through memory: for 2 x 2 pixels it starts at index 2 with a pitch of -8
        // bytes, so the next row begins at index 0.
        info->pFirstByte = reinterpret_cast<BYTE*>(&m_pixels[static_cast<size_t>((m_height - 1) * m_width)]);
        info->lPitch = -m_width * 4;
        info->Width = static_cast<ULONG>(m_width);
        info->Height = static_cast<ULONG>(m_height);
        info->pPixelFormat = &DDPF_ARGB32;
        return S_OK;
    }
    LONG m_width;
    LONG m_height;
    Pixels m_pixels;
};

TEST_F(DXTransformTest, ASurfaceOverARawSurfaceDrawsIntoItsPixels)
{
    ComPtr<IDXRawSurface> raw;
    ASSERT_EQ(com::CreateObject<TestRawSurface>(IID_IDXRawSurface, raw.ReceiveVoid(), 2, 2), S_OK);
    ComPtr<IDXSurfaceInit> init;
    ASSERT_EQ(CoCreateInstance(CLSID_DXSurface, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceInit,
                               init.ReceiveVoid()),
              S_OK);
    ComPtr<IDXSurface> surface;
    ASSERT_EQ(surface.QueryFrom(init.Get(), IID_IDXSurface), S_OK);
    DXBNDS bounds{};
    // Created through its class, the surface has no pixels until InitFromRawSurface, and even its
    // bounds are refused.
    EXPECT_EQ(surface->GetBounds(&bounds), DXTERR_UNINITIALIZED);
    ASSERT_EQ(init->InitFromRawSurface(raw.Get()), S_OK);
    EXPECT_EQ(init->InitFromRawSurface(raw.Get()), E_UNEXPECTED) << "once only";

    ComPtr<IDXSurface> source = MakeSurface(m_factory.Get(), 2, 2);
    Put(source.Get(), Numbered(2, 2), 2, 2);
    ASSERT_EQ(m_factory->BitBlt(surface.Get(), nullptr, source.Get(), nullptr, 0), S_OK);
    EXPECT_EQ(Get(surface.Get()), Numbered(2, 2));
    // Memory bottom-up: the surface's top row is the raw buffer's last.
    EXPECT_EQ(static_cast<TestRawSurface*>(raw.Get())->m_pixels,
              (Pixels{0xFF000003, 0xFF000004, 0xFF000001, 0xFF000002}));
}

// The calls run while the table is built, in the order written; the loop only compares their
// results. Thus "execute unconnected" and "fit unconnected" depend on the Setup calls above them
// having failed.
TEST_F(DXTransformTest, BadArgumentsAreRefusedWithoutHarm)
{
    ComPtr<IDXSurface> surface = MakeSurface(m_factory.Get(), 2, 2);
    ComPtr<IDXSurface> out;
    const DXBNDS empty = Bounds(1, 1, 1, 3);
    const DXBNDS inverted = Bounds(2, 0, 0, 2);
    // Fine for a new surface but larger than the 2 x 2 one. The cases that create with it fail for
    // their other argument alone, and the lock fails for the size.
    const DXBNDS outside = Bounds(0, 0, 3, 3);
    // Refused for its width, although it is only one row high.
    const DXBNDS huge = Bounds(0, 0, 100000, 1);
    ComPtr<IDXTScale> scale;
    ASSERT_EQ(CoCreateInstance(CLSID_DXTScale, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTScale, scale.ReceiveVoid()),
              S_OK);
    ComPtr<IDXTransform> transform;
    ASSERT_EQ(transform.QueryFrom(scale.Get(), IID_IDXTransform), S_OK);
    // `one` is a list with a surface, `none` a list whose entry is null; the list itself is
    // present in both Setup cases. A count of 2 has to be refused before the second entry is read,
    // as `one` has only the first.
    IUnknown* one[1] = {surface.Get()};
    IUnknown* none[1] = {nullptr};
    ComPtr<IDXARGBReadWritePtr> pointer;
    ComPtr<IDXDCLock> lock;
    const struct {
        const char* name;
        HRESULT got;
        HRESULT expected;
    } cases[] = {
        {"create without bounds",
         m_factory->CreateSurface(nullptr, nullptr, nullptr, nullptr, 0, nullptr, IID_IDXSurface, out.ReceiveVoid()),
         E_POINTER},
        {"create without a result",
         m_factory->CreateSurface(nullptr, nullptr, nullptr, &outside, 0, nullptr, IID_IDXSurface, nullptr),
         E_POINTER},
        {"create empty",
         m_factory->CreateSurface(nullptr, nullptr, nullptr, &empty, 0, nullptr, IID_IDXSurface, out.ReceiveVoid()),
         E_INVALIDARG},
        {"create inverted",
         m_factory->CreateSurface(nullptr, nullptr, nullptr, &inverted, 0, nullptr, IID_IDXSurface,
                                  out.ReceiveVoid()),
         E_INVALIDARG},
        {"create huge",
         m_factory->CreateSurface(nullptr, nullptr, nullptr, &huge, 0, nullptr, IID_IDXSurface, out.ReceiveVoid()),
         E_INVALIDARG},
        {"create of another format",
         m_factory->CreateSurface(nullptr, nullptr, &IID_IStream, &outside, 0, nullptr, IID_IDXSurface,
                                  out.ReceiveVoid()),
         E_INVALIDARG},
        {"blit without a target", m_factory->BitBlt(nullptr, nullptr, surface.Get(), nullptr, 0), E_POINTER},
        {"blit without a source", m_factory->BitBlt(surface.Get(), nullptr, nullptr, nullptr, 0), E_POINTER},
        {"blit an empty clip", m_factory->BitBlt(surface.Get(), nullptr, surface.Get(), &empty, 0), E_INVALIDARG},
        {"load without a stream",
         m_factory->LoadImageFromStream(nullptr, nullptr, nullptr, nullptr, IID_IDXSurface, out.ReceiveVoid()),
         E_POINTER},
        {"bounds into nothing", surface->GetBounds(nullptr), E_POINTER},
        {"lock without a result",
         surface->LockSurface(nullptr, INFINITE, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, nullptr, nullptr),
         E_POINTER},
        {"lock outside the surface",
         surface->LockSurface(&outside, INFINITE, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                              pointer.ReceiveVoid(), nullptr),
         E_INVALIDARG},
        {"lock an empty region",
         surface->LockSurface(&empty, INFINITE, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, pointer.ReceiveVoid(),
                              nullptr),
         E_INVALIDARG},
        {"lock for reading, ask for writing",
         surface->LockSurface(nullptr, INFINITE, DXLOCKF_READ, IID_IDXARGBReadWritePtr, pointer.ReceiveVoid(),
                              nullptr),
         E_INVALIDARG},
        {"dc lock into nothing", surface->LockSurfaceDC(nullptr, INFINITE, 0, nullptr), E_POINTER},
        {"dc lock of an empty region", surface->LockSurfaceDC(&empty, INFINITE, 0, lock.Receive()), E_INVALIDARG},
        {"setup with two inputs", transform->Setup(one, 2, one, 1, 0), E_INVALIDARG},
        {"setup with a null input", transform->Setup(none, 1, one, 1, 0), E_POINTER},
        {"execute unconnected", transform->Execute(nullptr, nullptr, nullptr), DXTERR_UNINITIALIZED},
        {"quality above 1", transform->SetQuality(1.5f), E_INVALIDARG},
        {"quality into nothing", transform->GetQuality(nullptr), E_POINTER},
        {"scales of nothing", scale->SetScales(nullptr), E_POINTER},
        {"fit unconnected", scale->ScaleFitToSize(nullptr, SIZE{2, 2}, FALSE), DXTERR_UNINITIALIZED},
        {"raw surface of nothing",
         [] {
             // Made inside a lambda, so that the object this case needs can be created within the
             // table.
             ComPtr<IDXSurfaceInit> init;
             CoCreateInstance(CLSID_DXSurface, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceInit, init.ReceiveVoid());
             return init->InitFromRawSurface(nullptr);
         }(),
         E_POINTER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
    // Now connected, so the two fits below no longer give DXTERR_UNINITIALIZED but fail for their
    // own arguments: a width of 0 and empty bounds.
    ASSERT_EQ(transform->Setup(one, 1, one, 1, 0), S_OK);
    EXPECT_EQ(scale->ScaleFitToSize(nullptr, SIZE{0, 2}, FALSE), E_INVALIDARG);
    EXPECT_EQ(scale->ScaleFitToSize(const_cast<DXBNDS*>(&empty), SIZE{2, 2}, FALSE), E_INVALIDARG);
    EXPECT_EQ(Get(surface.Get()), Pixels(4, 0)) << "nothing was drawn";
}

} // namespace
