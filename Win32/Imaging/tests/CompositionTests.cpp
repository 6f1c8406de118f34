/*
 * Checks a stack of image layers: its order and count under edits, who owns a layer, when
 * listeners hear of changes, what Create accepts, and how a read blends the layers bottom to top
 * into one run of pixels. Helpers build layers with known sample values, so a stack can be
 * compared as a string such as "1 2 3". A layer passes to the composition when it is added with
 * success; a refused one stays with the caller, and a removed or replaced one can come back
 * through an out pointer for the caller to delete.
 */
#include "Win32/Imaging/Composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageBlender.h"
#include "Win32/Imaging/RasterImage.h"

namespace {

// Edges are inclusive: 0 to 7 and 0 to 3 make 8 by 4 pixels, which is why the loops below run up
// to and including right and bottom.
const CGfxRect kBounds(0, 0, 7, 3);

// A 24-bit raster image over kBounds whose every sample is `value`.
CRasterImage* RasterOf(BYTE value, const CGfxRect& bounds = kBounds)
{
    auto* image = new CRasterImage;
    EXPECT_EQ(image->CreateByType(7, bounds, 0, 1), gfx::kOk);
    std::vector<BYTE> row(static_cast<size_t>(bounds.Width()) * 3, value);
    for (LONG y = bounds.top; y <= bounds.bottom; ++y) {
        LONG done = 0;
        image->WriteRun(row.data(), bounds.left, y, bounds.Width(), &done, 3, FALSE);
    }
    return image;
}

BYTE FirstSample(CImageBase* image)
{
    BYTE pixel[3] = {};
    LONG done = 0;
    image->ReadRun(pixel, 0, 0, 1, &done, 3, FALSE);
    return pixel[0];
}

// The first sample of every layer, bottom to top: "1 2 3".
std::string Order(CComposition& composition)
{
    std::string text;
    for (INT i = 0; i < composition.GetImageCount(); ++i)
        text += (i ? " " : "") + std::to_string(FirstSample(composition.GetImageAt(i)));
    return text;
}

std::unique_ptr<CComposition> StackOf(std::initializer_list<BYTE> values)
{
    auto composition = std::make_unique<CComposition>(1);
    EXPECT_EQ(composition->CreateByType(7, kBounds), gfx::kOk);
    for (const BYTE v : values)
        EXPECT_EQ(composition->AddImage(RasterOf(v)), gfx::kOk);
    return composition;
}

LONG PropertyOf(CGfxObject& object, INT id)
{
    LONG value = -1;
    object.GetProperty(id)->CopyLong(value);
    return value;
}

struct Recorder : CPropertyListener {
    void OnPropertyChanged(void* owner, INT id, const CTaggedValue& value) override
    {
        // The cast holds only while the recorder listens to compositions. The span count is taken
        // during the call because the dirty region is empty again by the time EndUpdate returns.
        auto* composition = static_cast<CComposition*>(owner);
        heard.push_back({id, value.GetLong(), composition->GetDirtyRegion().GetSpanCount()});
    }
    struct Notice {
        INT id;
        LONG value;
        INT dirtySpans;
    };
    std::vector<Notice> heard;
};

TEST(Composition, StackOperationsKeepTheirOrder)
{
    auto c = StackOf({1, 2, 3});
    // The target is a gap counted before the layer is taken out: moving layer 0 to 2 puts it in
    // front of the old layer 2, giving "2 1 3" and not "2 3 1".
    c->MoveImage(0, 2);
    EXPECT_EQ(Order(*c), "2 1 3");
    c = StackOf({1, 2, 3});
    c->MoveImage(2, 0);
    EXPECT_EQ(Order(*c), "3 1 2");
    for (const auto& [from, to] : std::vector<std::pair<INT, INT>>{{1, 1}, {-1, 0}, {3, 0}, {0, 4}, {0, -1}}) {
        c->MoveImage(from, to);
        EXPECT_EQ(Order(*c), "3 1 2") << from << "," << to;
    }

    c = StackOf({1, 2});
    EXPECT_EQ(c->InsertImage(0, RasterOf(4)), gfx::kOk);
    EXPECT_EQ(Order(*c), "4 1 2");
    EXPECT_EQ(c->InsertImage(3, RasterOf(5)), gfx::kOk);
    EXPECT_EQ(Order(*c), "4 1 2 5");
    // Kept in a unique_ptr because a refused insert must leave the image with its caller; if the
    // composition held on to it too, it would be deleted twice.
    std::unique_ptr<CRasterImage> refused(RasterOf(6));
    EXPECT_EQ(c->InsertImage(5, refused.get()), gfx::kErrOutOfRange);
    EXPECT_EQ(c->InsertImage(-2, refused.get()), gfx::kErrOutOfRange);
    EXPECT_EQ(c->IndexOf(refused.get()), -1);
    EXPECT_EQ(PropertyOf(*c, CompositionProperties::kLayerCount), 4);

    c = StackOf({});
    EXPECT_EQ(c->AddImage(RasterOf(1)), gfx::kOk);
    EXPECT_EQ(PropertyOf(*c, CompositionProperties::kLayerCount), 1);
    EXPECT_EQ(c->AddImage(RasterOf(2)), gfx::kOk);
    EXPECT_EQ(PropertyOf(*c, CompositionProperties::kLayerCount), 2);
    CImageBase* removed = nullptr;
    EXPECT_EQ(c->RemoveImage(0, &removed), gfx::kOk);
    EXPECT_EQ(PropertyOf(*c, CompositionProperties::kLayerCount), 1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(FirstSample(removed), 1);
    delete removed;
    // One layer is left, so 1 is the first index past the end. The pointer still holds the address
    // deleted above, and a failing RemoveImage must replace it with null so that nobody deletes it
    // again.
    for (const INT index : {-1, 1, 7}) {
        EXPECT_EQ(c->RemoveImage(index, &removed), gfx::kErrOutOfRange);
        EXPECT_EQ(removed, nullptr);
        EXPECT_EQ(c->GetImage(index), nullptr);
        EXPECT_EQ(c->ReplaceImage(index, refused.get(), &removed), gfx::kErrOutOfRange);
    }
    CImageBase* old = nullptr;
    EXPECT_EQ(c->ReplaceImage(0, RasterOf(8), &old), gfx::kOk);
    EXPECT_EQ(FirstSample(old), 2);
    delete old;
    EXPECT_EQ(Order(*c), "8");
    EXPECT_EQ(c->RemoveImage(0, nullptr), gfx::kOk);
    EXPECT_EQ(c->RemoveImage(0, &removed), gfx::kErrOutOfRange) << "an empty stack";
}

TEST(Composition, TakeImagesFromKeepsTheOrderAndEmptiesTheOther)
{
    auto from = StackOf({1, 2, 3, 4});
    CComposition to(1);
    EXPECT_EQ(to.TakeImagesFrom(*from), gfx::kOk);
    EXPECT_EQ(Order(to), "1 2 3 4");
    EXPECT_EQ(from->GetImageCount(), 0);
    EXPECT_EQ(PropertyOf(to, CompositionProperties::kLayerCount), 4);
}

TEST(Composition, ChangesInOneUpdateAreHeardOnce)
{
    auto c = StackOf({1});
    auto recorder = std::make_shared<Recorder>();
    c->AddListener(recorder);
    // Between BeginUpdate and EndUpdate the rectangles just collect. Closing the update sends one
    // pair of notices, dirty 1 and then 0, and the first comes while both rectangles are still in
    // the region: each covers one row, hence two spans.
    c->BeginUpdate();
    EXPECT_EQ(c->InvalidateRect(CGfxRect(0, 0, 1, 0)), 0);
    EXPECT_EQ(c->InvalidateRect(CGfxRect(4, 1, 5, 1)), 0);
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_TRUE(c->EndUpdate());
    ASSERT_EQ(recorder->heard.size(), 2U);
    EXPECT_EQ(recorder->heard[0].id, CompositionProperties::kDirty);
    EXPECT_EQ(recorder->heard[0].value, 1);
    EXPECT_EQ(recorder->heard[0].dirtySpans, 2) << "both rectangles, when the notice comes";
    EXPECT_EQ(recorder->heard[1].value, 0);
    EXPECT_TRUE(c->GetDirtyRegion().IsEmpty());
    EXPECT_EQ(PropertyOf(*c, CompositionProperties::kDirty), 0);

    recorder->heard.clear();
    EXPECT_EQ(c->InvalidateRect(CGfxRect(5, 5, 4, 9)), 0);
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_FALSE(c->EndUpdate()) << "no update open";

    // Last row -1 comes before first row 0, so this region has no rows and is refused. The next
    // one marks columns 1 to 3 of row 2, and with no update open its notices go out at once.
    CSpanRegion rowless(0, -1, 16);
    EXPECT_EQ(c->InvalidateRegion(rowless), gfx::kErrNoImage);
    CSpanRegion region(0, 3, 16);
    region.AddSpan(2, {1, 3});
    EXPECT_EQ(c->InvalidateRegion(region), 1);
    ASSERT_EQ(recorder->heard.size(), 2U);
    EXPECT_EQ(recorder->heard[0].dirtySpans, 1);
}

TEST(Composition, CreateRules)
{
    CComposition empty;
    EXPECT_FALSE(empty.IsComplete());
    EXPECT_EQ(empty.ReadRun(nullptr, 0, 0, 1, nullptr, 3), gfx::kErrNoImage);
    CImageDescriptorList none;
    EXPECT_EQ(empty.SetDescriptors(none), gfx::kErrUndefined);

    CComposition noArea;
    noArea.CreateByType(7, CGfxRect());
    EXPECT_EQ(noArea.Create(0, 1, 0), gfx::kOk);
    EXPECT_EQ(noArea.GetImageCount(), 0);
    CComposition nine;
    nine.CreateByType(9, kBounds);
    EXPECT_EQ(nine.Create(0, 1, 0), gfx::kErrOutOfRange);
    CComposition missing;
    missing.GetProperty(CompositionProperties::kFilterLayer)->Reset();
    EXPECT_EQ(missing.Create(0, 1, 0), gfx::kErrUndefined);
    CImageDescriptorList list;
    EXPECT_EQ(missing.GetDescriptors(list), gfx::kErrUndefined);

    CComposition sixteen;
    sixteen.CreateByType(6, kBounds);
    ASSERT_EQ(sixteen.Create(0, 1, 0), gfx::kOk);
    ASSERT_EQ(sixteen.GetImageCount(), 1);
    CImageDescriptor d;
    // Type 6 is held as three planes of 16 bits, so Create makes a planar image for it and not a
    // raster one.
    ASSERT_EQ(sixteen.GetImageAt(0)->GetDescriptor(d), gfx::kOk);
    EXPECT_EQ(d.m_nPlaneCount, 3);
    EXPECT_EQ(d.m_nBitsPerSample, 16);
    EXPECT_EQ(sixteen.GetImageAt(0)->GetTypeCode(), CGfxObject::kPlanarImage);
    EXPECT_TRUE(sixteen.IsComplete());
    EXPECT_EQ(sixteen.Create(0, 1, 0), gfx::kOk);
    EXPECT_EQ(sixteen.GetImageCount(), 2) << "Create keeps the layers already there";
}

TEST(Composition, PaletteChangesFlipTheMark)
{
    CComposition c;
    // The mark flips between 0 and 1, so the property takes a new value whether one entry or the
    // whole table was set. The three changes here give 1, 0 and 1.
    c.SetPaletteEntry(3, CRGBIColor(1, 2, 3, 0));
    EXPECT_EQ(PropertyOf(c, CompositionProperties::kPaletteMark), 1);
    c.SetPaletteEntry(4, CRGBIColor(1, 2, 3, 0));
    EXPECT_EQ(PropertyOf(c, CompositionProperties::kPaletteMark), 0);
    EXPECT_EQ(c.GetPaletteEntry(3).m_b, 3);
    c.SetPalette(CPaletteTable());
    EXPECT_EQ(PropertyOf(c, CompositionProperties::kPaletteMark), 1);
}

TEST(Composition, OneLayerReadsStraightThrough)
{
    auto c = StackOf({77});
    BYTE row[8 * 3] = {};
    LONG done = 0;
    EXPECT_EQ(c->ReadRun(row, 0, 1, 8, &done, 3), gfx::kOk);
    EXPECT_EQ(done, 8);
    EXPECT_EQ(row[23], 77);
    EXPECT_EQ(c->ReadRun(row, 0, 1, 8, &done, 1), gfx::kErrNotSupported) << "a buffer too narrow for a pixel";
}

// A 24-bit planar layer over kBounds: colour `value`, optional alpha and
// mask planes filled by the functions, opacity, mode and clip.
CPropertyImage* PlanarLayer(BYTE value, BYTE opacity, INT mode, BYTE (*alpha)(LONG, LONG), BYTE (*mask)(LONG, LONG),
                            const CGfxRect& clip)
{
    auto* image = new CPropertyImage;
    const CImageDescriptor d(CGfxString(), 7, kBounds, 5, 8, opacity, mode, alpha != nullptr, mask != nullptr, 0,
                             clip);
    EXPECT_EQ(image->CreateFromDescriptor(d, 0, 1), gfx::kOk);
    for (LONG y = 0; y <= kBounds.bottom; ++y) {
        for (LONG x = 0; x <= kBounds.right; ++x) {
            // The first two samples vary with x and y, so a read from the wrong column or row
            // changes the result.
            const BYTE pixel[3] = {static_cast<BYTE>(value + x), static_cast<BYTE>(value + y), value};
            LONG done = 0;
            image->WriteRun(pixel, x, y, 1, &done, 3, FALSE);
            if (alpha) {
                const BYTE a = alpha(x, y);
                image->WritePlaneRun(&a, x, y, 1, &done, 0, 1, FALSE);
            }
            if (mask) {
                const BYTE m = mask(x, y);
                image->WritePlaneRun(&m, x, y, 1, &done, 1, 1, FALSE);
            }
        }
    }
    return image;
}

TEST(Composition, ThreeLayersBlendAsAPerPixelReference)
{
    // The largest alpha is 7 x 30 + 3 x 5 = 225, which fits a byte; the layer's opacity of 128
    // then brings its coverage down to 112 at most.
    auto alpha = [](LONG x, LONG y) { return static_cast<BYTE>(x * 30 + y * 5); };
    auto mask = [](LONG x, LONG) { return static_cast<BYTE>(x % 2 ? 255 : 90); };
    // The third layer may show just in columns 2 to 6 of rows 1 and 2; pixels outside must keep
    // the blend of the lower two.
    const CGfxRect clip(2, 1, 6, 2);
    CComposition c;
    c.CreateByType(7, kBounds);
    c.AddImage(RasterOf(40));
    c.AddImage(PlanarLayer(100, 128, 6, alpha, nullptr, CGfxRect(0, 0, 7, 3)));
    c.AddImage(PlanarLayer(180, 255, 0, nullptr, mask, clip));
    for (LONG y = 0; y <= kBounds.bottom; ++y) {
        BYTE row[8 * 3] = {};
        LONG done = 0;
        ASSERT_EQ(c.ReadRun(row, 0, y, 8, &done, 3), gfx::kOk);
        for (LONG x = 0; x <= kBounds.right; ++x) {
            const BYTE second[3] = {static_cast<BYTE>(100 + x), static_cast<BYTE>(100 + y), 100};
            const BYTE third[3] = {static_cast<BYTE>(180 + x), static_cast<BYTE>(180 + y), 180};
            for (INT j = 0; j < 3; ++j) {
                // The reference keeps the integer divisions separate, since each drops its
                // fraction and a merged formula could differ by a level. Pixel (2, 1), sample 0:
                // alpha 65 x 128 / 255 gives coverage 32, the product 40 x 102 / 255 is 16, so d =
                // (223 x 40 + 32 x 16) / 255 = 36. Mask 90 then gives (165 x 36 + 90 x 182) / 255
                // = 87.
                INT d = 40;
                const INT c2 = alpha(x, y) * 128 / 255;
                const INT f2 = d * second[j] / 255;
                d = c2 == 0 ? d : c2 == 255 ? f2 : ((255 - c2) * d + c2 * f2) / 255;
                const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                const INT c3 = inside ? mask(x, y) * 255 / 255 : 0;
                d = c3 == 0 ? d : c3 == 255 ? third[j] : ((255 - c3) * d + c3 * third[j]) / 255;
                ASSERT_EQ(row[x * 3 + j], d) << x << "," << y << " sample " << j;
            }
        }
    }
}

TEST(Composition, CopiesAreDeep)
{
    auto source = StackOf({10, 20});
    source->SetPaletteEntry(1, CRGBIColor(9, 9, 9, 0));
    // Writes zeros into the copy's bottom layer and then reads the source again. This shows shared
    // pixel memory, which different layer pointers alone would not rule out.
    auto check = [&](CCompositionBase* copy, const char* what) {
        ASSERT_NE(copy, nullptr) << what;
        auto* composition = static_cast<CComposition*>(copy);
        EXPECT_EQ(Order(*composition), "10 20") << what;
        for (INT i = 0; i < copy->GetImageCount(); ++i)
            EXPECT_NE(copy->GetImageAt(i), source->GetImageAt(i)) << what;
        const BYTE zero[3] = {};
        LONG done = 0;
        copy->GetImageAt(0)->WriteRun(zero, 0, 0, 1, &done, 3, FALSE);
        EXPECT_EQ(FirstSample(source->GetImageAt(0)), 10) << what;
    };
    std::unique_ptr<CCompositionBase> copy(source->Copy());
    check(copy.get(), "Copy");
    EXPECT_EQ(copy->GetPaletteEntry(1).m_r, 9);
    CComposition assigned;
    EXPECT_EQ(assigned.Assign(*source), gfx::kOk);
    check(&assigned, "Assign");
    EXPECT_EQ(PropertyOf(assigned, CompositionProperties::kLayerCount), 2);
    std::unique_ptr<CCompositionBase> extracted(source->Extract(CGfxRect(0, 0, 3, 1)));
    check(extracted.get(), "Extract");
    EXPECT_EQ(extracted->GetProperty(CompositionProperties::kBounds)->AsRect()->right, 3);
    std::unique_ptr<CCompositionBase> made(source->NewComposition(0, 1, 1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetImageCount(), 2);
    EXPECT_NE(made->GetImageAt(0), source->GetImageAt(0));
    std::unique_ptr<CCompositionBase> fresh(source->NewEmpty());
    EXPECT_EQ(fresh->GetImageCount(), 0);
    std::unique_ptr<CImageBase> image(source->NewImage(0));
    EXPECT_EQ(image->GetTypeCode(), CGfxObject::kRasterImage);
}

} // namespace

namespace {

TEST(Composition, LayersOfOtherSizesAndTypesStayWithinTheirMemory)
{
    CComposition c;
    c.CreateByType(7, kBounds);
    // This layer covers 3 by 2 pixels of the 8 by 4 area, so a run along row 0 goes past its right
    // edge and row 3 does not exist in it.
    c.AddImage(RasterOf(50, CGfxRect(0, 0, 2, 1)));
    auto* grey = new CRasterImage;
    grey->CreateByType(5, kBounds, 0, 1);
    c.AddImage(grey);
    // Four spare bytes behind the run act as a guard, and the fill with 7 tells untouched bytes
    // from the zeros that ReadRun must put beyond the small layer.
    BYTE row[8 * 3 + 4] = {};
    std::fill(std::begin(row), std::end(row), BYTE{7});
    LONG done = 0;
    EXPECT_EQ(c.ReadRun(row, 0, 0, 8, &done, 3), gfx::kOk);
    EXPECT_EQ(row[8 * 3], 7) << "nothing past the caller's run";
    EXPECT_EQ(row[3 * 3 + 2], 0) << "past the small layer the run stays clear";
    EXPECT_LT(c.ReadRun(row, 0, 3, 8, &done, 3), 0) << "a row the small layer lacks";
    EXPECT_EQ(c.ReadRun(row, 0, 0, 0, &done, 3), gfx::kOk);
    // A zero or negative count is a valid request for nothing: it succeeds and leaves done at 0.
    EXPECT_EQ(c.ReadRun(row, 0, 0, -4, &done, 3), gfx::kOk);
    EXPECT_EQ(done, 0);
}

} // namespace
