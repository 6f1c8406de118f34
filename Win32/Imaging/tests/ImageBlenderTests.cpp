/*
 * Checks row blending against independently computed results. A LayerShape describes a one-row
 * image, LayerOf builds and fills it, and Blended attaches it to a blender and returns the
 * destination row after one run. The tests then vary the mode, opacity, clip rectangle and run
 * position, and check both the bytes and the count of pixels done. Colour fills use the same
 * attached image for their bounds and clip, but take their colour from the caller.
 */
#include "Win32/Imaging/ImageBlender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Win32/Imaging/Color.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/PropertyImage.h"

namespace {

// The defaults give a four-pixel, fully opaque row in mode 0 with no alpha or mask. The clip
// rectangle has inclusive edges, so 0 to 3 covers the whole default width; a test that changes the
// width must set the clip too.
struct LayerShape {
    INT type = 7;
    LONG width = 4;
    BYTE opacity = 255;
    INT mode = 0;
    bool alpha = false;
    bool mask = false;
    CGfxRect clip{0, 0, 3, 0};
};

// A one-row image whose samples are all `sample`, alpha `alpha`.
std::unique_ptr<CPropertyImage> LayerOf(const LayerShape& shape, BYTE sample, BYTE alphaValue = 255)
{
    auto image = std::make_unique<CPropertyImage>();
    // The sample count below is the plane count less two: type 7 gives 5 - 2 = 3 samples a pixel,
    // the other types 3 - 2 = 1.
    const WORD planes = shape.type == 7 ? 5 : 3;
    const WORD bits = shape.type == 2 ? 4 : 8;
    const CImageDescriptor d(CGfxString(), shape.type, CGfxRect(0, 0, shape.width - 1, 0), planes, bits, shape.opacity,
                             shape.mode, shape.alpha, shape.mask, 0, shape.clip);
    EXPECT_EQ(image->CreateFromDescriptor(d, 0, 1), gfx::kOk);
    const INT samples = planes - 2;
    std::vector<BYTE> row(static_cast<size_t>(shape.width * samples), sample);
    LONG done = 0;
    image->WriteRun(row.data(), 0, 0, shape.width, &done, samples, FALSE);
    // Alpha is written as a run of its own, one byte a pixel, after the colour samples.
    if (shape.alpha) {
        std::vector<BYTE> alpha(static_cast<size_t>(shape.width), alphaValue);
        image->WritePlaneRun(alpha.data(), 0, 0, shape.width, &done, 0, 1, FALSE);
    }
    return image;
}

// Blends one layer of samples `s` onto a row of samples `d`; the row after.
std::vector<BYTE> Blended(const LayerShape& shape, BYTE d, BYTE s, LONG x = 0, LONG* done = nullptr)
{
    // Attach takes a plain pointer, so the layer is declared before the blender and outlives it.
    auto layer = LayerOf(shape, s);
    CImageBlender blender;
    EXPECT_EQ(blender.Attach(layer.get()), gfx::kOk);
    // Three bytes a pixel, so this helper suits type 7 shapes.
    std::vector<BYTE> row(static_cast<size_t>(shape.width * 3), d);
    EXPECT_EQ(blender.BlendRow(row.data(), x, 0, shape.width, done, 3), gfx::kOk);
    return row;
}

INT Formula(INT mode, INT d, INT s)
{
    // The mode is the index, so it must lie in 0 to 7. The arguments are INT, which keeps sums and
    // products from wrapping before the explicit % 256 or / 255.
    const INT formulas[] = {s, std::min(d, s), std::max(d, s), std::abs(d - s), (d + s) % 256, std::max(d - s, 0),
                            d * s / 255, (255 - s) * (255 - d) / 255};
    return formulas[mode];
}

TEST(ImageBlender, EveryModeMatchesItsFormulaAtFullAndPartCoverage)
{
    const BYTE samples[] = {0, 1, 64, 128, 200, 254, 255};
    for (INT mode = 0; mode < CImageBlender::kModes; ++mode) {
        for (const BYTE opacity : {BYTE{255}, BYTE{100}}) {
            for (const BYTE d : samples) {
                for (const BYTE s : samples) {
                    LayerShape shape;
                    shape.mode = mode;
                    shape.alpha = true;
                    shape.opacity = opacity;
                    const INT f = Formula(mode, d, s);
                    // Part coverage mixes destination and result with truncating division: opacity
                    // 100, d 200 and f 0 give 155 * 200 / 255 = 121.
                    const INT want = opacity == 255 ? f : ((255 - opacity) * d + opacity * f) / 255;
                    ASSERT_EQ(Blended(shape, d, s)[0], want) << mode << " " << int(opacity) << " " << int(d) << " "
                                                              << int(s);
                }
            }
        }
    }
}

TEST(ImageBlender, TheKnownCases)
{
    LayerShape half;
    half.alpha = true;
    half.opacity = 128;
    // 128 * 200 / 255 is 100.39, cut to 100.
    EXPECT_EQ(Blended(half, 0, 200)[0], 100);
    LayerShape full;
    full.alpha = true;
    full.mode = 4;
    // The sum wraps: 300 % 256 = 44.
    EXPECT_EQ(Blended(full, 200, 100)[0], 44);
    full.mode = 5;
    EXPECT_EQ(Blended(full, 100, 200)[0], 0);
    full.mode = 6;
    EXPECT_EQ(Blended(full, 255, 255)[0], 255);
    // 128 * 128 / 255 is 64.25, cut to 64.
    EXPECT_EQ(Blended(full, 128, 128)[0], 64);
    for (const INT mode : {-2, 8, 99}) {
        full.mode = mode;
        EXPECT_EQ(Blended(full, 30, 200)[0], 30) << "an unknown mode leaves covered pixels alone";
    }

    LayerShape masked;
    masked.mask = true;
    EXPECT_EQ(Blended(masked, 17, 201), std::vector<BYTE>(12, 201)) << "an all-255 mask copies exactly";

    LayerShape fourBit;
    fourBit.type = 2;
    auto indexed = LayerOf(fourBit, 9);
    CImageBlender blender;
    ASSERT_EQ(blender.Attach(indexed.get()), gfx::kOk);
    std::vector<BYTE> row(4, 200);
    // Both rows start from the same 200s, so whatever BlendRow writes must match what ReadRun
    // writes.
    std::vector<BYTE> own(4, 200);
    LONG done = 0;
    EXPECT_EQ(blender.BlendRow(row.data(), 0, 0, 4, &done, 1), gfx::kOk);
    indexed->ReadRun(own.data(), 0, 0, 4, &done, 1, FALSE);
    EXPECT_EQ(row, own) << "indexed images are copied";
}

TEST(ImageBlender, ClipRectangleAndBoundsLimitTheRun)
{
    LayerShape shape;
    shape.alpha = true;
    shape.clip = CGfxRect(2, 0, 3, 0);
    // Starts at -1 so that a run covering nothing must be seen to store 0.
    LONG done = -1;
    EXPECT_EQ(Blended(shape, 0, 9, -4, &done), std::vector<BYTE>(12, 0)) << "a run left of the clip";
    EXPECT_EQ(done, 0);
    // The run covers pixels 0 to 3 and the clip 2 to 3, so two pixels change: bytes 6 to 11.
    EXPECT_EQ(Blended(shape, 0, 9, 0, &done), (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(done, 2);

    // The default rectangle, one to the right of the image and one below its only row each leave
    // nothing to blend.
    for (const CGfxRect& clip : {CGfxRect(), CGfxRect(10, 0, 20, 0), CGfxRect(0, 1, 3, 5)}) {
        shape.clip = clip;
        EXPECT_EQ(Blended(shape, 0, 9, 0, &done), std::vector<BYTE>(12, 0));
        EXPECT_EQ(done, 0);
    }

    // A clip rectangle wider than the bounds: the run stays inside them.
    shape.clip = CGfxRect(-100, 0, 100, 0);
    auto layer = LayerOf(shape, 9);
    CImageBlender blender;
    ASSERT_EQ(blender.Attach(layer.get()), gfx::kOk);
    std::vector<BYTE> row(64 * 3, 0);
    // The row pointer belongs to the run's first pixel, x = -30. Image pixel 0 therefore sits at
    // byte 90 + 90 = 180, and the four pixels inside the bounds end at byte 192, the end of the
    // buffer.
    EXPECT_EQ(blender.BlendRow(row.data() + 3 * 30, -30, 0, 40, &done, 3), gfx::kOk);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(blender.BlendRow(row.data(), 0, 0, 0, &done, 3), gfx::kOk);
    EXPECT_EQ(blender.BlendRow(row.data(), 0, 0, -5, &done, 3), gfx::kOk);
    EXPECT_EQ(done, 0);
}

TEST(ImageBlender, ColourFillsLandOnThePixelsTheRunCovered)
{
    LayerShape shape;
    shape.alpha = true;
    shape.width = 6;
    shape.clip = CGfxRect(2, 0, 5, 0);
    // The layer's own alpha is 0, yet the fill below lands as a full 90, so it does not depend on
    // that plane.
    auto layer = LayerOf(shape, 9, 0);
    CImageBlender blender;
    ASSERT_EQ(blender.Attach(layer.get()), gfx::kOk);
    std::vector<BYTE> row(18, 0);
    LONG done = 0;
    ASSERT_EQ(blender.BlendColour(CGrayColor(90), 0, 255, row.data(), 0, 0, 6, &done, 3), gfx::kOk);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(row, (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90}));
    EXPECT_EQ(blender.GetMode(), 0);

    std::fill(row.begin(), row.end(), 0);
    // Coverage is indexed from the start of the run, not of the clip: the 0 at index 3 leaves
    // pixel 3 black. Counted from the clip's left edge it would have spared pixel 5.
    const BYTE coverage[6] = {255, 255, 255, 0, 255, 255};
    ASSERT_EQ(blender.BlendColourMasked(CRGBColor(30, 20, 10), 2, 255, coverage, row.data(), 0, 0, 6, &done, 3),
              gfx::kOk);
    EXPECT_EQ(row, (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 10, 20, 30, 0, 0, 0, 10, 20, 30, 10, 20, 30}));

    const CHSLColor hsl(0.0, 0.0, 0.5);
    // A fill refuses an HSL colour, and below it refuses an image with one sample a pixel.
    EXPECT_EQ(blender.BlendColour(hsl, 0, 255, row.data(), 0, 0, 6, &done, 3), gfx::kErrNotSupported);
    LayerShape grey;
    grey.type = 5;
    auto eightBit = LayerOf(grey, 1);
    ASSERT_EQ(blender.Attach(eightBit.get()), gfx::kOk);
    EXPECT_EQ(blender.BlendColour(CGrayColor(90), 0, 255, row.data(), 0, 0, 4, &done, 1), gfx::kErrNotSupported);

    CImageBlender detached;
    EXPECT_EQ(detached.BlendRow(row.data(), 0, 0, 4, &done, 3), gfx::kErrNoImage);
}

} // namespace
