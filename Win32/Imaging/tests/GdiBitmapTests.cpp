/*
 * Checks CGdiBitmap against pixels read back through GDI: transparency by key colour, tiling, drop
 * shadows, construction from images and drawing through a filter. The transparent cases follow a
 * fixed order: a bitmap is painted, given a key colour, prepared, which builds the mask and
 * blackens the key pixels, and only then shadowed. Expected pictures are computed beside the code
 * under test, with the plain reference blur where a blur is involved. Bitmaps are changed in place
 * by preparing and shadowing, so cases that need a fresh start build a new one.
 */
#include "Win32/Imaging/GdiBitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Win/User/User.h"
#include "Win32/Imaging/Composition.h"
#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageFilter.h"
#include "Win32/Imaging/RasterImage.h"
#include "Win32/Imaging/tests/DibFixtures.h"
#include "Win32/Imaging/tests/PlainBlur.h"
#include "tests/support/GoldenPicture.h"

namespace {

// The key marks transparent pixels. All three colours use only 0 and 255 per channel, so they also
// survive a 16-bit bitmap unchanged.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A 32-bit bitmap whose pixel (x, y) is paint(x, y).
std::unique_ptr<CGdiBitmap> PaintedBitmap(LONG w, LONG h, const std::function<COLORREF(int, int)>& paint)
{
    void* bits = nullptr;
    HBITMAP handle = NewTopDownSection(w, h, 32, &bits);
    auto* pixels = static_cast<DWORD*>(bits);
    // The null check skips painting if no section could be created, leaving the validity checks to
    // the tests.
    for (LONG y = 0; pixels && y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            const COLORREF c = paint(x, y);
            // A COLORREF keeps red in its low byte, while a 32-bit DIB pixel keeps blue there, so
            // red and blue change places: 0x0000FF for red is stored as 0xFF0000. Rows of 32-bit
            // pixels need no padding, hence the plain y * w index.
            pixels[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    }
    return std::make_unique<CGdiBitmap>(handle, TRUE);
}

// Key colour everywhere except a blue block from (2, 1) to (4, 3).
std::unique_ptr<CGdiBitmap> KeyedBlock()
{
    auto bitmap = PaintedBitmap(7, 5, [](int x, int y) { return x >= 2 && x <= 4 && y >= 1 && y <= 3 ? kBlue : kKey; });
    const CRGBColor key(kKey);
    // Only the key colour is set here; the mask does not exist until a test calls
    // PrepareTransparency.
    bitmap->SetTransparentColor(&key, nullptr);
    return bitmap;
}

// A context over the screen DC, whose compatible bitmaps have colour (those
// of a fresh memory DC are monochrome).
struct ScreenContext {
    ScreenContext() : dc(GetDC(nullptr)), context(dc) {}
    ~ScreenContext() { ReleaseDC(nullptr, dc); }
    // Must stay declared before the context: members are initialised in declaration order, and the
    // context is built from this handle.
    HDC dc;
    CDrawContext context;
};

COLORREF PixelOf(CGdiBitmap& bitmap, int x, int y)
{
    CDrawContext memory;
    // GDI lets a bitmap be selected into one device context at a time. Callers must have
    // deselected it elsewhere, and the old object is put back below so that the next call can
    // select it again.
    HGDIOBJ previous = SelectObject(memory.GetHDC(), bitmap.GetHandle());
    const COLORREF c = ::GetPixel(memory.GetHDC(), x, y);
    SelectObject(memory.GetHDC(), previous);
    return c;
}

} // namespace

TEST(GdiBitmap, UnpreparedBitmapIsOpaqueInsideOnly)
{
    auto bitmap = KeyedBlock();
    EXPECT_TRUE(bitmap->IsValid());
    EXPECT_EQ(bitmap->GetSize(), CGfxSize(7, 5));
    // Without a mask the key colour is not consulted: the corner (0, 0) has the key colour and
    // still counts as opaque. Points outside the 7 x 5 area do not.
    struct Case {
        LONG x, y;
        BOOL opaque;
    } cases[] = {{0, 0, TRUE}, {6, 4, TRUE}, {3, 2, TRUE}, {-1, 0, FALSE}, {7, 0, FALSE}, {0, 5, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(bitmap->IsOpaqueAt(CGfxPoint(c.x, c.y)), c.opaque) << c.x << "," << c.y;
}

TEST(GdiBitmap, PreparedTransparencyFindsTheOpaqueRectangle)
{
    auto bitmap = KeyedBlock();
    CDrawContext context;
    ASSERT_TRUE(bitmap->PrepareTransparency(&context));
    EXPECT_TRUE(bitmap->IsTransparent());
    // Edges are inclusive, so this is the 3 x 3 block itself.
    EXPECT_EQ(bitmap->GetOpaqueRect(), CGfxRect(2, 1, 4, 3));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(bitmap->IsOpaqueAt(CGfxPoint(x, y)), x >= 2 && x <= 4 && y >= 1 && y <= 3) << x << "," << y;
    // Preparing blackens the key-coloured pixels of the bitmap itself.
    EXPECT_EQ(PixelOf(*bitmap, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(PixelOf(*bitmap, 3, 2), kBlue);
}

TEST(GdiBitmap, BitmapOfOnlyTheKeyColourHasNoOpaquePixel)
{
    auto bitmap = PaintedBitmap(4, 3, [](int, int) { return kKey; });
    const CRGBColor key(kKey);
    bitmap->SetTransparentColor(&key, nullptr);
    CDrawContext context;
    ASSERT_TRUE(bitmap->PrepareTransparency(&context));
    // With nothing opaque the rectangle comes back inverted: left and top hold the last column and
    // row, 3 and 2, and right and bottom hold 0. Code using it has to expect left greater than
    // right.
    EXPECT_EQ(bitmap->GetOpaqueRect(), CGfxRect(3, 2, 0, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_FALSE(bitmap->IsOpaqueAt(CGfxPoint(x, y)));
}

TEST(GdiBitmap, PreparingAgainReplacesTheEarlierMask)
{
    auto bitmap = KeyedBlock();
    CDrawContext context;
    ASSERT_TRUE(bitmap->PrepareTransparency(&context));
    HBITMAP firstMask = bitmap->GetMask()->GetHandle();
    // Proves the handle is alive now, so that the type 0 seen at the end can only come from its
    // deletion.
    ASSERT_EQ(GetObjectType(firstMask), OBJ_BITMAP);
    ASSERT_TRUE(bitmap->PrepareTransparency(&context));
    EXPECT_NE(bitmap->GetMask()->GetHandle(), firstMask);
    EXPECT_EQ(GetObjectType(firstMask), 0u) << "the earlier mask bitmap is deleted";
}

TEST(GdiBitmap, PreparationNeedsTransparency)
{
    // No key colour was set, so there is nothing to build a mask from and both calls refuse.
    auto bitmap = PaintedBitmap(3, 3, [](int, int) { return kBlue; });
    CDrawContext context;
    EXPECT_FALSE(bitmap->PrepareTransparency(&context));
    EXPECT_EQ(bitmap->CreateMask(&context), nullptr);
}

TEST(GdiBitmap, SetTransparentColorReturnsThePreviousColour)
{
    // The colour state works without any GDI bitmap behind it; only the validity and the size, 0 x
    // 0, reflect the missing handle.
    CGdiBitmap bitmap(static_cast<HBITMAP>(nullptr), FALSE);
    EXPECT_FALSE(bitmap.IsValid());
    const CRGBColor red(kRed), blue(kBlue);
    const CGfxPoint sample(3, 4);
    // Black is what a bitmap reports as its previous colour when none was set. Passing a null
    // colour, as below, switches transparency off again.
    EXPECT_EQ(bitmap.SetTransparentColor(&red, &sample), CRGBColor(0, 0, 0));
    EXPECT_TRUE(bitmap.IsTransparent());
    EXPECT_EQ(bitmap.GetSamplePoint(), sample);
    EXPECT_EQ(bitmap.SetTransparentColor(&blue, nullptr), red);
    EXPECT_EQ(bitmap.GetTransparentColor(FALSE, nullptr), blue);
    bitmap.SetTransparentColor(nullptr, nullptr);
    EXPECT_FALSE(bitmap.IsTransparent());
    EXPECT_EQ(bitmap.GetSize(), CGfxSize(0, 0));
}

TEST(GdiBitmap, TiledCopyRepeatsTheBitmapAndClipsTheLastRowAndColumn)
{
    auto bitmap = PaintedBitmap(10, 10, [](int x, int y) { return RGB(x * 20, y * 20, 7); });
    const CRGBColor key(kKey);
    bitmap->SetTransparentColor(&key, nullptr);
    // The tiled copy takes its format from the context, and a memory context would make it
    // monochrome.
    ScreenContext screen;
    // 25 x 12 needs two and a half tiles across and one and a fifth down. Column 23 therefore
    // repeats source column 3 and has red 60.
    std::unique_ptr<CGdiBitmap> tiled(bitmap->CreateTiled(&screen.context, CGfxSize(25, 12)));
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(tiled->GetSize(), CGfxSize(25, 12));
    EXPECT_TRUE(tiled->IsTransparent());
    EXPECT_EQ(tiled->GetTransparentColor(FALSE, nullptr), key);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 25; ++x)
            ASSERT_EQ(PixelOf(*tiled, x, y), RGB((x % 10) * 20, (y % 10) * 20, 7)) << x << "," << y;
}

TEST(GdiBitmap, DropShadowMixesTheColourAndSparesOpaquePixels)
{
    struct Case {
        int percent;
        COLORREF expected;
    } cases[] = {{100, RGB(0, 255, 0)}, {0, kKey}, {50, RGB(127, 127, 127)}};
    // The percentage mixes the shadow colour with the key colour, not with what lies beneath. At
    // 50, green and the key give 127.5 in each channel, truncated to 127; at 0 the shadow is
    // painted in the key colour itself.
    for (const Case& c : cases) {
        auto bitmap = KeyedBlock();
        CDrawContext context;
        ASSERT_TRUE(bitmap->PrepareTransparency(&context));
        // Preparing blackened the key pixels; the shadow goes over them.
        ASSERT_TRUE(bitmap->DrawDropShadow(&context, CRGBColor(0, 255, 0), c.percent, 1, 1, 0.0));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const bool opaque = x >= 2 && x <= 4 && y >= 1 && y <= 3;
                // The block moved by (1, 1) covers columns 3 to 5 and rows 2 to 4. Where it
                // overlaps the block, as at (3, 2), the opaque pixel wins.
                const bool shadow = !opaque && x >= 3 && x <= 5 && y >= 2 && y <= 4;
                const COLORREF want = opaque ? kBlue : shadow ? c.expected : RGB(0, 0, 0);
                EXPECT_EQ(PixelOf(*bitmap, x, y), want) << c.percent << "% at " << x << "," << y;
            }
        }
    }
}

TEST(GdiBitmap, DropShadowWithoutOffsetChangesNothing)
{
    auto bitmap = KeyedBlock();
    CDrawContext context;
    ASSERT_TRUE(bitmap->PrepareTransparency(&context));
    EXPECT_TRUE(bitmap->DrawDropShadow(&context, CRGBColor(0, 255, 0), 100, 0, 0, 0.0));
    // Pixel (5, 4) is the corner a shadow offset by (1, 1) would reach, so black here means
    // nothing was painted.
    EXPECT_EQ(PixelOf(*bitmap, 5, 4), RGB(0, 0, 0));
    // Sigma 3 needs a radius of 12 on a 7 x 5 bitmap. The call reports failure and leaves the
    // pixels as they were.
    EXPECT_FALSE(bitmap->DrawDropShadow(&context, CRGBColor(0, 255, 0), 100, 1, 1, 3.0))
        << "a blur whose radius is wider than the bitmap fails";
    EXPECT_EQ(PixelOf(*bitmap, 5, 4), RGB(0, 0, 0));
    CGdiBitmap empty(static_cast<HBITMAP>(nullptr), FALSE);
    EXPECT_FALSE(empty.DrawDropShadow(&context, CRGBColor(0, 255, 0), 100, 1, 1, 0.0));
}

TEST(GdiBitmap, MonochromeAndCompatibleConstructors)
{
    // Rows of a device-dependent bitmap are padded to 16 bits, so two rows of 8 one-bit pixels
    // take four bytes. The value 0x80 sets the leftmost pixel of the first row.
    const BYTE bits[4] = {0x80, 0, 0, 0};
    CGdiBitmap mask(CGfxPoint(8, 2), 1, 1, bits);
    ASSERT_TRUE(mask.IsValid());
    BITMAP described{};
    ASSERT_TRUE(mask.GetBitmap(&described));
    EXPECT_EQ(described.bmBitsPixel, 1);
    EXPECT_EQ(described.bmWidth, 8);

    ScreenContext screen;
    CGdiBitmap compatible(&screen.context, CGfxPoint(5, 6));
    ASSERT_TRUE(compatible.IsValid());
    EXPECT_EQ(compatible.GetSize(), CGfxSize(5, 6));
    const CRGBColor key(kKey);
    CGdiBitmap keyed(CGfxPoint(2, 2), 1, 32, nullptr, &key);
    EXPECT_TRUE(keyed.IsTransparent());
}

TEST(GdiBitmap, PixelTypeTables)
{
    struct Case {
        int type, bits, palette, samples;
    } cases[] = {{1, 1, 2, 1},  {2, 4, 16, 1}, {4, 4, 16, 1}, {3, 8, 256, 1}, {5, 8, 256, 1},
                 {7, 24, 0, 3}, {8, 32, 0, 4}, {6, 0, 0, 0},  {0, 0, 0, 0},   {9, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(BitsPerPixelOfPixelType(c.type), c.bits) << c.type;
        EXPECT_EQ(PaletteSizeOfPixelType(c.type), c.palette) << c.type;
        EXPECT_EQ(SamplesOfPixelType(c.type), c.samples) << c.type;
    }
    // The way back is not a full inverse: types 2 and 4 both have 4 bits and 3 and 5 both have 8,
    // and the lower type is returned. Depths without a type, such as 16, give 0.
    struct Back {
        int bits, type;
    } back[] = {{1, 1}, {4, 2}, {8, 3}, {24, 7}, {32, 8}, {16, 0}, {2, 0}};
    for (const Back& b : back)
        EXPECT_EQ(PixelTypeOfBitCount(b.bits), b.type) << b.bits;
}

namespace {

// A w x h raster image of `type` whose pixel (x, y) is made by `sample`(x, y,
// sample index).
std::unique_ptr<CRasterImage> RasterImage(INT type, LONG w, LONG h, const std::function<BYTE(LONG, LONG, INT)>& sample)
{
    auto image = std::make_unique<CRasterImage>();
    EXPECT_EQ(image->CreateByType(type, CGfxRect(0, 0, w - 1, h - 1), 0, 1), gfx::kOk);
    // A type the table does not know has 0 samples; falling back to 1 keeps the row from being
    // empty.
    const INT samples = SamplesOfPixelType(type) ? SamplesOfPixelType(type) : 1;
    std::vector<BYTE> row(static_cast<size_t>(w * samples));
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x)
            for (INT s = 0; s < samples; ++s)
                row[static_cast<size_t>(x * samples + s)] = sample(x, y, s);
        LONG done = 0;
        image->WriteRun(row.data(), 0, y, w, &done, samples, FALSE);
    }
    return image;
}

BYTE Gradient(LONG x, LONG y, INT s)
{
    // The largest picture used, 6 x 4, peaks at 200 + 21 + 6 = 227, so no value wraps and each
    // pixel differs from its neighbours.
    return static_cast<BYTE>(x * 40 + y * 7 + s * 3);
}

COLORREF GradientColour(LONG x, LONG y)
{
    // Samples are stored blue first, so red comes from sample 2. Pixel (1, 1) holds 47, 50, 53 and
    // must appear as RGB(53, 50, 47).
    return RGB(Gradient(x, y, 2), Gradient(x, y, 1), Gradient(x, y, 0));
}

void ExpectPicture(CGdiBitmap& bitmap, LONG w, LONG h, const std::function<COLORREF(LONG, LONG)>& want,
                   const char* what)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next picture.
    ASSERT_TRUE(bitmap.IsValid()) << what;
    ASSERT_EQ(bitmap.GetSize(), CGfxSize(w, h)) << what;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            ASSERT_EQ(PixelOf(bitmap, x, y), want(x, y)) << what << " at " << x << "," << y;
}

} // namespace

TEST(GdiBitmap, DibSectionsFromImagesShowTheirPicturesUpright)
{
    auto raster = RasterImage(7, 5, 3, Gradient);
    CPaletteTable palette;
    for (WORD i = 0; i < 4; ++i)
        palette.SetEntry(i, CRGBIColor(i * 60, 255 - i * 50, i * 10, 0));
    auto indexed = RasterImage(3, 4, 3, [](LONG x, LONG y, INT) { return static_cast<BYTE>((x + y) % 4); });
    auto paletteColour = [&](LONG x, LONG y) {
        const CRGBIColor& c = palette.EntryAt(static_cast<WORD>((x + y) % 4));
        return RGB(c.m_r, c.m_g, c.m_b);
    };
    CGfxObjList<CImageBase> layers;
    layers.AddTail(RasterImage(7, 6, 4, Gradient).release());
    CComposition composition(layers, CPaletteTable());
    CDrawContext context;
    // The row order in memory must not affect what GDI shows, so both orders are held against the
    // same expected pictures.
    for (const BOOL bottomUp : {FALSE, TRUE}) {
        CGdiBitmap fromRaster(&context, raster.get(), nullptr, nullptr, nullptr, nullptr, bottomUp);
        ExpectPicture(fromRaster, 5, 3, GradientColour, "24-bit raster");
        CGdiBitmap fromIndexed(&context, indexed.get(), &palette, nullptr, nullptr, nullptr, bottomUp);
        ExpectPicture(fromIndexed, 4, 3, paletteColour, "8-bit with a palette");
        CGdiBitmap fromComposition(&context, &composition, nullptr, nullptr, nullptr, nullptr, bottomUp);
        ExpectPicture(fromComposition, 6, 4, GradientColour, "composition");
        // The area reaches beyond the 5 x 3 image and is cut to columns 2 to 4 and rows 1 to 2,
        // hence the 3 x 2 result.
        const CGfxRect area(2, 1, 40, 40);
        CGdiBitmap part(&context, raster.get(), nullptr, &area, nullptr, nullptr, bottomUp);
        ExpectPicture(part, 3, 2, [](LONG x, LONG y) { return GradientColour(x + 2, y + 1); }, "area");
    }

    CPropertyImage planar;
    planar.CreateByType(7, CGfxRect(0, 0, 3, 3), 0, 1);
    auto sixteen = std::make_unique<CRasterImage>();
    sixteen->CreateByType(6, CGfxRect(0, 0, 3, 3), 0, 1);
    const CGfxRect outside(50, 50, 60, 60);
    const CRGBColor key(kKey);
    // Sources that cannot become a section leave an invalid object rather than throwing: a planar
    // image, a type without a bit depth, an area that misses the image and a null image.
    EXPECT_FALSE(CGdiBitmap(&context, &planar).IsValid());
    EXPECT_FALSE(CGdiBitmap(&context, sixteen.get()).IsValid());
    EXPECT_FALSE(CGdiBitmap(&context, raster.get(), nullptr, &outside).IsValid());
    EXPECT_FALSE(CGdiBitmap(&context, nullptr).IsValid());
    CGdiBitmap keyed(&context, raster.get(), nullptr, nullptr, &key);
    EXPECT_TRUE(keyed.IsTransparent());
}

namespace {

// Both sides exceed 8, the radius for sigma 2 used by the blurred tests, and fall short of the 34
// that sigma 9 needs in the failing case.
constexpr LONG kShapeW = 24;
constexpr LONG kShapeH = 16;

// An asymmetric keyed shape: a thick L, a dot and a bar.
bool InShape(LONG x, LONG y)
{
    // A mirrored, flipped or transposed shadow cannot match this shape, and the single dot and the
    // thin bar lose the most colour to the blur.
    return (x >= 3 && x <= 6 && y >= 2 && y <= 12) || (x >= 3 && x <= 14 && y >= 10 && y <= 12) ||
           (x == 18 && y == 4) || (x >= 16 && x <= 20 && y == 7);
}

std::unique_ptr<CGdiBitmap> KeyedShape(CDrawContext& context)
{
    auto bitmap = PaintedBitmap(kShapeW, kShapeH, [](int x, int y) { return InShape(x, y) ? kBlue : kKey; });
    const CRGBColor key(kKey);
    bitmap->SetTransparentColor(&key, nullptr);
    EXPECT_TRUE(bitmap->PrepareTransparency(&context));
    return bitmap;
}

// What DrawDropShadow must paint: the shadow picture blurred with the plain
// reference, laid at the offset into transparent pixels.
std::vector<COLORREF> ExpectedShadow(COLORREF shadow, LONG dx, LONG dy, double sigma)
{
    std::vector<BYTE> picture(static_cast<size_t>(kShapeW * kShapeH * 3));
    for (LONG y = 0; y < kShapeH; ++y) {
        for (LONG x = 0; x < kShapeW; ++x) {
            // The background is the key colour, so blurring pulls the key into the rim of the
            // shadow and its edge tends towards the key, not towards black.
            const COLORREF c = InShape(x, y) ? shadow : kKey;
            BYTE* p = picture.data() + (y * kShapeW + x) * 3;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    PlainGaussianBlur(picture.data(), kShapeW, kShapeH, sigma);
    std::vector<COLORREF> want(static_cast<size_t>(kShapeW * kShapeH));
    // Starts from the state after preparation: the shape in blue and its surroundings blackened.
    for (LONG y = 0; y < kShapeH; ++y)
        for (LONG x = 0; x < kShapeW; ++x)
            want[static_cast<size_t>(y * kShapeW + x)] = InShape(x, y) ? kBlue : RGB(0, 0, 0);
    for (LONG y = 0; y < kShapeH; ++y) {
        for (LONG x = 0; x < kShapeW; ++x) {
            const LONG tx = x + dx;
            const LONG ty = y + dy;
            // Only pixels of the shape itself are carried over, so the blur softens colours inside
            // the moved shape but does not widen it. With offset (3, 2), pixel (6, 2) lands on the
            // free (9, 4), while (3, 2) lands on (6, 4), inside the shape, and is dropped.
            if (!InShape(x, y) || tx < 0 || ty < 0 || tx >= kShapeW || ty >= kShapeH || InShape(tx, ty))
                continue;
            const BYTE* p = picture.data() + (y * kShapeW + x) * 3;
            want[static_cast<size_t>(ty * kShapeW + tx)] = RGB(p[2], p[1], p[0]);
        }
    }
    return want;
}

std::vector<COLORREF> PixelsOfShape(CGdiBitmap& bitmap)
{
    std::vector<COLORREF> pixels;
    for (LONG y = 0; y < kShapeH; ++y)
        for (LONG x = 0; x < kShapeW; ++x)
            pixels.push_back(PixelOf(bitmap, x, y));
    return pixels;
}

} // namespace

TEST(GdiBitmap, BlurredDropShadowIsTheBlurOfTheShadowPicture)
{
    const struct {
        int percent;
        COLORREF shadow;
        LONG dx, dy;
    } cases[] = {{60, 0, 3, 2}, {100, RGB(0, 64, 0), -2, 3}, {0, kKey, 2, 2}, {50, RGB(127, 32, 127), 40, 40}};
    // Taken by value because the 60 percent case fills in its shadow colour. The offset of 40 in
    // the last case lies beyond the bitmap: the call must succeed and paint nothing.
    for (auto c : cases) {
        if (c.percent == 60) {
            const double share = 60 * 0.01;
            // Repeats the mixing in double and truncates. Red comes to 0.4 * 255, right at 102,
            // where a tiny rounding error would give 101, so the value is computed rather than
            // written down; green is 38.4, cut to 38.
            auto mix = [&](int given, int key) { return static_cast<int>(share * given + (1.0 - share) * key); };
            c.shadow = RGB(mix(0, 255), mix(64, 0), mix(0, 255));
        }
        CDrawContext context;
        auto bitmap = KeyedShape(context);
        ASSERT_TRUE(bitmap->DrawDropShadow(&context, CRGBColor(0, 64, 0), c.percent, c.dx, c.dy, 2.0)) << c.percent;
        EXPECT_EQ(PixelsOfShape(*bitmap), ExpectedShadow(c.shadow, c.dx, c.dy, 2.0)) << c.percent;
    }

    CDrawContext context;
    auto bitmap = KeyedShape(context);
    ASSERT_TRUE(bitmap->DrawDropShadow(&context, CRGBColor(0, 0, 0), 70, 3, 2, 2.0));
    // The stored picture gives a second check that does not depend on the reference blur used
    // above.
    std::vector<unsigned char> rgb;
    for (const COLORREF c : PixelsOfShape(*bitmap)) {
        rgb.push_back(GetRValue(c));
        rgb.push_back(GetGValue(c));
        rgb.push_back(GetBValue(c));
    }
    EXPECT_TRUE(testing_support::MatchesGoldenIn(KESTRELON_IMAGING_GOLDEN, "drop-shadow-sigma2.ppm", rgb, kShapeW,
                                                 kShapeH, 3));
}

TEST(GdiBitmap, DropShadowEdgeCases)
{
    CDrawContext context;
    auto plain = KeyedShape(context);
    auto blurred = KeyedShape(context);
    // Sigma 0.5 and 1.0 must give identical pixels, although the filter on its own would already
    // blur at 1.0 with a radius of 4. The shadow code blurs only above that value.
    ASSERT_TRUE(plain->DrawDropShadow(&context, CRGBColor(0, 64, 0), 100, 2, 2, 0.5));
    ASSERT_TRUE(blurred->DrawDropShadow(&context, CRGBColor(0, 64, 0), 100, 2, 2, 1.0));
    EXPECT_EQ(PixelsOfShape(*plain), PixelsOfShape(*blurred)) << "sigma 1.0 takes the plain path";

    auto still = KeyedShape(context);
    const std::vector<COLORREF> before = PixelsOfShape(*still);
    EXPECT_TRUE(still->DrawDropShadow(&context, CRGBColor(0, 64, 0), 100, 0, 0, 2.0));
    EXPECT_EQ(PixelsOfShape(*still), before) << "no offset";
    EXPECT_FALSE(still->DrawDropShadow(&context, CRGBColor(0, 64, 0), 100, 2, 2, 9.0)) << "radius wider than it";
    EXPECT_EQ(PixelsOfShape(*still), before);

    for (const int percent : {-300, 250}) {
        auto odd = KeyedShape(context);
        ASSERT_TRUE(odd->DrawDropShadow(&context, CRGBColor(10, 200, 30), percent, 1, 1, 2.0)) << percent;
        // The percentage is not limited, but the mixed channels are. At 250, red is 2.5 * 10 - 1.5
        // * 255, below 0 and so 0, and green is 500, cut to 255. At -300, red is -30 + 1020, cut
        // to 255, and green falls to 0.
        const COLORREF shadow = percent < 0 ? RGB(255, 0, 255) : RGB(0, 255, 0);
        EXPECT_EQ(PixelsOfShape(*odd), ExpectedShadow(shadow, 1, 1, 2.0)) << percent;
    }

    // Fully opaque and fully transparent bitmaps leave no pixel to shadow, which counts as
    // success.
    for (const auto& paint : std::vector<std::function<COLORREF(int, int)>>{
             [](int, int) { return kBlue; }, [](int, int) { return kKey; }}) {
        auto flat = PaintedBitmap(20, 20, paint);
        const CRGBColor key(kKey);
        flat->SetTransparentColor(&key, nullptr);
        ASSERT_TRUE(flat->PrepareTransparency(&context));
        EXPECT_TRUE(flat->DrawDropShadow(&context, CRGBColor(0, 0, 0), 50, 2, 2, 2.0));
    }
    auto tiny = PaintedBitmap(1, 1, [](int, int) { return kBlue; });
    EXPECT_FALSE(tiny->DrawDropShadow(&context, CRGBColor(0, 0, 0), 50, 1, 1, 2.0)) << "1 x 1 is narrower than r";
}

TEST(GdiBitmap, RenderFilteredDrawsTheBlurredBitmap)
{
    const LONG w = 20;
    const LONG h = 12;
    auto source = PaintedBitmap(w, h, [](int x, int y) { return RGB(x * 12, y * 20, (x * y) % 256); });
    auto target = PaintedBitmap(30, 20, [](int, int) { return RGB(1, 2, 3); });
    CDrawContext context;
    HGDIOBJ previous = SelectObject(context.GetHDC(), target->GetHandle());
    CPropertyList list;
    DefineFilterProperties(list);
    CGaussianBlurFilter::DefineProperties(list);
    list.SetProperty(filter::kArea, CTaggedValue(CGfxRect(0, 0, w - 1, h - 1)));
    // Mode and sigma are left at their defined defaults; the comparison below expects these to
    // blur both ways with sigma 1.
    CFilterSettings settings(list, nullptr, 0);
    CGaussianBlurFilter blur;
    // The destination is 25 x 16, larger than the 20 x 12 source. The picture is drawn unscaled
    // from its top left corner, and the rest of the target keeps its colour.
    ASSERT_TRUE(source->RenderFiltered(&context, CGfxRect(5, 4, 29, 19), &blur, &settings));
    // The target has to leave this context before PixelOf can select it into its own.
    SelectObject(context.GetHDC(), previous);

    std::vector<BYTE> pixels;
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            const COLORREF c = PixelOf(*source, x, y);
            // Blue first, the order in which the filter sees the samples; the comparison below
            // turns them round again.
            pixels.insert(pixels.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
        }
    }
    PlainGaussianBlur(pixels.data(), w, h, 1.0);
    for (LONG y = 0; y < 20; ++y) {
        for (LONG x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && y >= 4 && x < 5 + w && y < 4 + h;
            const BYTE* p = pixels.data() + ((y - 4) * w + (x - 5)) * 3;
            const COLORREF want = inside ? RGB(p[2], p[1], p[0]) : RGB(1, 2, 3);
            ASSERT_EQ(PixelOf(*target, x, y), want) << x << "," << y;
        }
    }

    CPropertyList narrow = list;
    // A 3 x 3 area is narrower than the radius of 4, so the filter gives no image and the drawing
    // call reports failure. A null filter fails as well.
    narrow.SetProperty(filter::kArea, CTaggedValue(CGfxRect(0, 0, 2, 2)));
    CFilterSettings failing(narrow, nullptr, 0);
    EXPECT_FALSE(source->RenderFiltered(&context, CGfxRect(0, 0, 9, 9), &blur, &failing));
    EXPECT_FALSE(source->RenderFiltered(&context, CGfxRect(0, 0, 9, 9), nullptr, &settings));
}

TEST(GdiBitmap, BlurredShadowOnASixteenBitBitmap)
{
    CGdiBitmap bitmap(NewTopDownSection(20, 12, 16), TRUE);
    ASSERT_TRUE(bitmap.IsValid());
    CDrawContext context;
    {
        // The inner scope ends this context, with the bitmap already deselected, before
        // preparation needs to select the bitmap itself.
        CDrawContext paint;
        HGDIOBJ previous = SelectObject(paint.GetHDC(), bitmap.GetHandle());
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                SetPixelV(paint.GetHDC(), x, y, x >= 4 && x < 12 && y >= 3 && y < 8 ? kBlue : kKey);
        SelectObject(paint.GetHDC(), previous);
    }
    const CRGBColor key(kKey);
    bitmap.SetTransparentColor(&key, nullptr);
    ASSERT_TRUE(bitmap.PrepareTransparency(&context));
    EXPECT_TRUE(bitmap.DrawDropShadow(&context, CRGBColor(0, 0, 0), 100, 2, 2, 2.0));
    EXPECT_EQ(PixelOf(bitmap, 6, 5), kBlue) << "opaque pixels are never painted";
    // Pixel (13, 9) is the far corner of the moved block, coming from (11, 7). Preparation left it
    // black and the shadow colour is black too, so only the key colour mixed in by the blur can
    // make it differ.
    EXPECT_NE(PixelOf(bitmap, 13, 9), RGB(0, 0, 0)) << "the shadow reaches below and right";
}
