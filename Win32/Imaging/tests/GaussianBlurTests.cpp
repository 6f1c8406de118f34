/*
 * Checks CGaussianBlurFilter by running it on small compositions whose pixels come from a formula,
 * then comparing the image it returns with a plain reference blur or with values worked out by
 * hand. A test usually paints a composition, fills a property list, runs the filter through a
 * settings object and reads the result back row by row. Bad settings or an unsuitable target must
 * give a null image. Other tests cover the progress and cancel properties, the extra planes and
 * the colour helper that returns a byte triple.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Win32/Imaging/Composition.h"
#include "Win32/Imaging/GfxResult.h"
#include "Win32/Imaging/ImageFilter.h"
#include "Win32/Imaging/ImageProperties.h"
#include "Win32/Imaging/RasterImage.h"
#include "Win32/Imaging/tests/PlainBlur.h"

namespace {

using Paint = std::function<BYTE(LONG x, LONG y, INT sample)>;

// A composition holding one 24-bit layer of w x h painted by `paint`: a
// raster image, or a planar one when `planes` adds a mask plane (1), an
// alpha plane (2) or both (3); plane p of row y holds 40 + p + y.
std::unique_ptr<CComposition> PaintedComposition(LONG w, LONG h, const Paint& paint, INT planes = 0)
{
    // The planar class carries the mask and alpha planes; with no planes asked for, the
    // interleaved raster class is used, so both storage layouts pass through the same filter
    // tests.
    CPropertyImage* image = planes ? new CPropertyImage : new CRasterImage;
    // Rectangles hold their last column and row, so a width of w ends at w - 1. The same
    // convention applies to the filter areas below.
    const CGfxRect bounds(0, 0, w - 1, h - 1);
    const CImageDescriptor d(CGfxString(), 7, bounds, 5, 8, 255, 0, planes & 2 ? 1 : 0, planes & 1 ? 1 : 0, 0,
                             CGfxRect(0, 0, 0, 0));
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void.
    EXPECT_EQ(image->CreateFromDescriptor(d, 0, 1), gfx::kOk);
    std::vector<BYTE> row(static_cast<size_t>(w) * 3);
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            for (INT s = 0; s < 3; ++s)
                row[static_cast<size_t>(x * 3 + s)] = paint(x, y, s);
        }
        LONG done = 0;
        image->WriteRun(row.data(), 0, y, w, &done, 3, FALSE);
        for (INT plane = 0; plane < 2; ++plane) {
            if (image->HasPlane(plane)) {
                std::vector<BYTE> values(static_cast<size_t>(w), static_cast<BYTE>(40 + plane + y));
                image->WritePlaneRun(values.data(), 0, y, w, &done, plane, 1, FALSE);
            }
        }
    }
    CGfxObjList<CImageBase> layers;
    // The raw pointer is handed over here; this helper does not delete the image afterwards.
    layers.AddTail(image);
    return std::make_unique<CComposition>(layers, CPaletteTable());
}

CPropertyList BlurSettings(const CGfxRect& area, LONG mode, double sigma)
{
    CPropertyList list;
    // Both groups of properties are defined before values are set. A list holding only the blur's
    // own group makes Run give null, as a later test shows.
    DefineFilterProperties(list);
    CGaussianBlurFilter::DefineProperties(list);
    list.SetProperty(filter::kArea, CTaggedValue(area));
    list.SetProperty(filter::kMode, CTaggedValue(mode));
    CTaggedValue value;
    value.SetDouble(sigma);
    list.SetProperty(filter::kSigma, value);
    return list;
}

std::unique_ptr<CImageBase> Blur(CComposition& target, const CPropertyList& list, CGaussianBlurFilter* filter = nullptr)
{
    // Used when the caller passes no filter. A caller that wants to inspect the filter's state
    // after the run passes its own, since this one ends with the call.
    CGaussianBlurFilter own;
    CFilterSettings settings(list, nullptr, 0);
    return std::unique_ptr<CImageBase>((filter ? filter : &own)->Run(&target, &settings));
}

std::vector<BYTE> Pixels(CImageBase& image, LONG w, LONG h)
{
    std::vector<BYTE> pixels(static_cast<size_t>(w * h * 3));
    for (LONG y = 0; y < h; ++y) {
        LONG done = 0;
        image.ReadRun(pixels.data() + y * w * 3, 0, y, w, &done, 3, FALSE);
    }
    return pixels;
}

BYTE Noise(LONG x, LONG y, INT s)
{
    // The x * y term keeps the picture from being a plain sum of a row part and a column part, and
    // the differing sample factors make mixed-up channels visible.
    return static_cast<BYTE>((x * 37 + y * 91 + s * 53 + x * y * 7) % 256);
}

TEST(GaussianBlur, RadiusIsWhereTheCurveFallsToAThousandth)
{
    // The weight exp(-r * r / (2 * sigma * sigma)) reaches 0.001 at about 3.717 * sigma, rounded
    // up: sigma 2 gives 7.43, so 8. The sign drops out in the square, so -1 behaves as 1. A sigma
    // that is not finite, or whose square overflows, gives -1.
    const struct {
        double sigma;
        LONG radius;
    } cases[] = {{1.0, 4}, {2.0, 8}, {0.5, 2}, {0.1, 1}, {0.0, 0}, {-1.0, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(CGaussianBlurFilter::RadiusOf(c.sigma), c.radius) << c.sigma;
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(CGaussianBlurFilter::RadiusOf(bad), -1) << bad;
}

TEST(GaussianBlur, MatchesThePlainSeparableReference)
{
    const LONG w = 37;
    const LONG h = 23;
    auto target = PaintedComposition(w, h, Noise);
    for (const double sigma : {1.0, 2.0}) {
        auto result = Blur(*target, BlurSettings(CGfxRect(0, 0, w - 1, h - 1), filter::kBoth, sigma));
        ASSERT_NE(result, nullptr);
        // The expected bytes start from the target's own layer, read after the run, so a filter
        // that altered its source would also fail here.
        std::vector<BYTE> expected = Pixels(*target->GetImageAt(0), w, h);
        PlainGaussianBlur(expected.data(), w, h, sigma);
        EXPECT_EQ(Pixels(*result, w, h), expected) << sigma;
    }
}

TEST(GaussianBlur, LineEndsAreRenormalised)
{
    // A flat picture must stay flat up to the border. If weights falling outside a line were lost
    // without adjusting the divisor, the edges would darken by far more than the tolerance.
    auto flat = PaintedComposition(20, 9, [](LONG, LONG, INT s) { return static_cast<BYTE>(100 + s * 50); });
    auto result = Blur(*flat, BlurSettings(CGfxRect(0, 0, 19, 8), filter::kBoth, 1.5));
    ASSERT_NE(result, nullptr);
    const std::vector<BYTE> pixels = Pixels(*result, 20, 9);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(pixels[i], 100 + static_cast<INT>(i % 3) * 50, 2) << i << ": each pass may truncate by one";

    // The first pixel of a line is the mean over offsets 0..4 weighted by
    // 1, w1..w4 and divided by their sum.
    auto ramp = PaintedComposition(12, 5, [](LONG x, LONG, INT) { return static_cast<BYTE>(x * 20); });
    // One direction only, so a single truncation applies and the value can be compared exactly.
    // The ramp peaks at 220 and does not wrap.
    auto rows = Blur(*ramp, BlurSettings(CGfxRect(0, 0, 11, 4), filter::kRowsOnly, 1.0));
    ASSERT_NE(rows, nullptr);
    double sum = 0;
    double weights = 0;
    for (int k = 0; k <= 4; ++k) {
        const double w = std::exp(-k * k / 2.0);
        sum += k * 20 * w;
        weights += w;
    }
    // The weighted sum is about 18.24 and the weights add up to 1.753, which gives 10.4 and
    // truncates to 10. Dividing by the full two-sided sum, 2.507, would give 7.
    EXPECT_EQ(Pixels(*rows, 12, 5)[0], static_cast<BYTE>(static_cast<long double>(sum) / weights));
}

TEST(GaussianBlur, ModesSpreadAlongTheirDirectionOnly)
{
    // The spot lies 8 pixels from each border, beyond the radius of 4 for sigma 1, so no line end
    // influences the result.
    auto spot = [](LONG x, LONG y, INT) { return static_cast<BYTE>(x == 8 && y == 8 ? 255 : 0); };
    const struct {
        LONG mode;
        bool alongRow;
        bool alongColumn;
    } cases[] = {{filter::kRowsOnly, true, false}, {filter::kColumnsOnly, false, true}, {filter::kBoth, true, true}};
    for (const auto& c : cases) {
        auto target = PaintedComposition(17, 17, spot);
        auto result = Blur(*target, BlurSettings(CGfxRect(0, 0, 16, 16), c.mode, 1.0));
        ASSERT_NE(result, nullptr);
        const std::vector<BYTE> p = Pixels(*result, 17, 17);
        // The three probes are the right neighbour (9, 8), the lower neighbour (8, 9) and the
        // diagonal one (9, 9). The diagonal receives light only if the second pass works on the
        // output of the first.
        EXPECT_EQ(p[(8 * 17 + 9) * 3] != 0, c.alongRow) << c.mode;
        EXPECT_EQ(p[(9 * 17 + 8) * 3] != 0, c.alongColumn) << c.mode;
        EXPECT_EQ(p[(9 * 17 + 9) * 3] != 0, c.alongRow && c.alongColumn) << c.mode;
    }
}

TEST(GaussianBlur, BadSettingsAndTargetsGiveNull)
{
    auto target = PaintedComposition(16, 12, Noise);
    const CGfxRect all(0, 0, 15, 11);
    EXPECT_EQ(Blur(*target, BlurSettings(CGfxRect(0, 0, 2, 11), filter::kBoth, 1.0)), nullptr) << "3 wide, radius 4";
    EXPECT_EQ(Blur(*target, BlurSettings(CGfxRect(40, 40, 50, 50), filter::kBoth, 1.0)), nullptr) << "outside";
    EXPECT_EQ(Blur(*target, BlurSettings(CGfxRect(), filter::kBoth, 1.0)), nullptr) << "empty area";
    for (const LONG mode : {0, 1, 5})
        EXPECT_EQ(Blur(*target, BlurSettings(all, mode, 1.0)), nullptr) << mode;
    // A sigma of 1e6 is finite but its radius runs to millions of pixels, far wider than the 16 x
    // 12 area; the other two have no usable radius.
    for (const double sigma : {1e6, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(Blur(*target, BlurSettings(all, filter::kBoth, sigma)), nullptr) << sigma;
    EXPECT_NE(Blur(*target, BlurSettings(all, filter::kBoth, -1.0)), nullptr) << "only sigma squared counts";

    // Emptying any one of these four properties is enough to refuse the run, the name included.
    for (const INT id : {filter::kName, filter::kArea, filter::kMode, filter::kSigma}) {
        CPropertyList list = BlurSettings(all, filter::kBoth, 1.0);
        list.FindItem(id)->Reset();
        EXPECT_EQ(Blur(*target, list), nullptr) << id;
    }
    CPropertyList onlyBlur;
    CGaussianBlurFilter::DefineProperties(onlyBlur);
    EXPECT_EQ(Blur(*target, onlyBlur), nullptr) << "no framework properties";

    // The only layer has index 0, so index 1 points past it. The property stays set on this
    // target, which is why the cases below build their own compositions.
    target->SetProperty(CompositionProperties::kFilterLayer, TaggedUInt16(1), nullptr);
    EXPECT_EQ(Blur(*target, BlurSettings(all, filter::kBoth, 1.0)), nullptr) << "filter layer beyond the stack";

    CComposition indexed;
    indexed.CreateByType(3, all);
    indexed.Create(0, 1, 1);
    // The filter is kept outside the helper so that its input and work total can be read after the
    // refusal.
    CGaussianBlurFilter blur;
    EXPECT_EQ(Blur(indexed, BlurSettings(all, filter::kBoth, 1.0), &blur), nullptr);
    EXPECT_EQ(blur.GetInput(), nullptr) << "rejected before any allocation";
    EXPECT_EQ(blur.GetWorkTotal(), 0);
    CComposition layerless;
    layerless.CreateByType(7, all);
    EXPECT_EQ(Blur(layerless, BlurSettings(all, filter::kBoth, 1.0)), nullptr);
}

TEST(GaussianBlur, ASmallRadiusGivesACopyOfTheLayer)
{
    auto target = PaintedComposition(8, 6, Noise);
    // With sigma 0 the radius is 0; with 1e-9 the weight of a neighbour underflows to zero. Both
    // must still return a new image, since the caller owns the result and the target keeps its
    // layer.
    for (const double sigma : {0.0, 1e-9}) {
        auto result = Blur(*target, BlurSettings(CGfxRect(0, 0, 7, 5), filter::kBoth, sigma));
        ASSERT_NE(result, nullptr);
        EXPECT_NE(result.get(), target->GetImageAt(0));
        EXPECT_EQ(Pixels(*result, 8, 6), Pixels(*target->GetImageAt(0), 8, 6));
    }
}

// Cancels the run when the progress reaches a percentage.
struct Canceller : CPropertyListener {
    explicit Canceller(LONG at) : cancelAt(at) {}
    void OnPropertyChanged(void*, INT id, const CTaggedValue& value) override
    {
        // Also ends the call at once if setting the cancel property below notifies this same
        // listener.
        if (id != filter::kProgress)
            return;
        last = value.GetLong();
        if (last == cancelAt)
            settings->GetProperties()->SetProperty(filter::kCancel, CTaggedValue(LONG{1}));
    }
    LONG cancelAt;
    LONG last = 0;
    CFilterSettings* settings = nullptr;
};

TEST(GaussianBlur, ProgressListenersSeeEveryStepAndMayCancel)
{
    auto target = PaintedComposition(100, 50, Noise, 1);
    const CGfxRect all(0, 0, 99, 49);
    // Units: 50 rows, 100 columns, 50 mask rows; percent 74 comes with the
    // 148th unit, so the cancel stops the run before its last column.
    const struct {
        // Percentages start at 0, so -1 stands for no cancel from the listener. Percent 1 comes
        // with the second of the 200 units.
        LONG cancelAt;
        bool cancelledBefore;
        bool blurred;
        LONG last;
    } cases[] = {{-1, false, true, 100}, {-1, true, false, 0}, {1, false, false, 1}, {74, false, false, 74}};
    for (const auto& c : cases) {
        CPropertyList list = BlurSettings(all, filter::kBoth, 1.0);
        list.SetProperty(filter::kCancel, CTaggedValue(LONG{c.cancelledBefore ? 1 : 0}));
        auto canceller = std::make_shared<Canceller>(c.cancelAt);
        list.AddListener(canceller);
        CFilterSettings settings(list, nullptr, 0);
        // Must be set before Run, because the listener reaches the cancel property through this
        // pointer.
        canceller->settings = &settings;
        CGaussianBlurFilter blur;
        std::unique_ptr<CImageBase> result(blur.Run(target.get(), &settings));
        // Holds in the cancelled cases too: the total is settled before the cancel property can
        // end the run.
        EXPECT_EQ(blur.GetWorkTotal(), 200);
        EXPECT_EQ(result != nullptr, c.blurred) << c.cancelAt;
        EXPECT_EQ(canceller->last, c.last) << c.cancelAt;
        EXPECT_EQ(settings.GetProperties()->GetProperty(filter::kProgress)->GetLong(), c.last) << c.cancelAt;
    }
}

TEST(GaussianBlur, AlphaAndMaskPlanesAreCopied)
{
    // Row 7 holds 47 in plane 0 and 48 in plane 1, so exchanged planes or a shifted row would
    // show.
    auto target = PaintedComposition(12, 10, Noise, 3);
    auto result = Blur(*target, BlurSettings(CGfxRect(0, 0, 11, 9), filter::kBoth, 1.0));
    ASSERT_NE(result, nullptr);
    for (INT plane = 0; plane < 2; ++plane) {
        BYTE row[12] = {};
        LONG done = 0;
        ASSERT_EQ(result->ReadPlaneRun(row, 0, 7, 12, &done, plane, 1, FALSE), gfx::kOk);
        EXPECT_EQ(row[5], 40 + plane + 7) << plane;
    }
}

TEST(GaussianBlur, NewBgrTripleOrdersBlueGreenRed)
{
    // The caller owns the array and frees it with delete[]. A colour that is not RGB yields null
    // instead of a triple.
    std::unique_ptr<BYTE[]> triple(NewBgrTriple(CRGBColor(1, 2, 3)));
    ASSERT_NE(triple, nullptr);
    EXPECT_EQ(triple[0], 3);
    EXPECT_EQ(triple[2], 1);
    EXPECT_EQ(NewBgrTriple(CGrayColor(5)), nullptr);
}

} // namespace
