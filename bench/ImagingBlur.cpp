// The Gaussian blur of the imaging library on a 720 x 480 24-bit raster
// image in a one-layer composition (mode 2) against a plain separable blur
// of the same picture in an interleaved byte buffer (same kernel, same
// renormalisation at the ends of each line, no images or runs); the drop
// shadow of skinned bitmaps at sigma 2.0; and the union of two regions of
// 1,000 rows with ten spans a row.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Win32/Imaging/Composition.h"
#include "Win32/Imaging/DrawContext.h"
#include "Win32/Imaging/GdiBitmap.h"
#include "Win32/Imaging/ImageFilter.h"
#include "Win32/Imaging/RasterImage.h"
#include "Win32/Imaging/SpanRegion.h"
#include "Win32/Imaging/tests/DibFixtures.h"
#include "Win32/Imaging/tests/PlainBlur.h"

namespace {

constexpr LONG kWidth = 720;
constexpr LONG kHeight = 480;

// Both blur benchmarks take their picture from this function, which keeps their times comparable;
// a change here reaches both. For x = 10, y = 2, s = 1 the sum is 370 + 182 + 53 + 140 = 745, and
// 745 % 256 = 233.
BYTE Sample(LONG x, LONG y, int s)
{
    return static_cast<BYTE>((x * 37 + y * 91 + s * 53 + x * y * 7) % 256);
}

std::unique_ptr<CComposition> Picture()
{
    auto* image = new CRasterImage;
    // The rectangle names the last column and row, 719 and 479, not the ones after them.
    image->CreateByType(7, CGfxRect(0, 0, kWidth - 1, kHeight - 1), 0, 1);
    // One buffer of 2,160 bytes serves all the rows: each is filled with interleaved samples and
    // written before the next overwrites it.
    std::vector<BYTE> row(kWidth * 3);
    for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < kWidth; ++x)
            for (int s = 0; s < 3; ++s)
                row[static_cast<size_t>(x * 3 + s)] = Sample(x, y, s);
        LONG done = 0;
        image->WriteRun(row.data(), 0, y, kWidth, &done, 3, FALSE);
    }
    CGfxObjList<CImageBase> layers;
    layers.AddTail(image);
    return std::make_unique<CComposition>(layers, CPaletteTable());
}

double SigmaOf(const benchmark::State& state)
{
    return static_cast<double>(state.range(0)) / 10.0;
}

void BM_FrameworkBlur(benchmark::State& state)
{
    auto picture = Picture();
    CPropertyList list;
    // The properties are defined before area and sigma get their values, and the settings are made
    // from the finished list. All of this happens once, outside the timed loop.
    DefineFilterProperties(list);
    CGaussianBlurFilter::DefineProperties(list);
    list.SetProperty(filter::kArea, CTaggedValue(CGfxRect(0, 0, kWidth - 1, kHeight - 1)));
    CTaggedValue sigma;
    sigma.SetDouble(SigmaOf(state));
    list.SetProperty(filter::kSigma, sigma);
    CFilterSettings settings(list, nullptr, 0);
    CGaussianBlurFilter blur;
    for (auto _ : state) {
        std::unique_ptr<CImageBase> result(blur.Run(picture.get(), &settings));
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_FrameworkBlur)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_PlainBlur(benchmark::State& state)
{
    std::vector<BYTE> source(kWidth * kHeight * 3);
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x)
            for (int s = 0; s < 3; ++s)
                source[static_cast<size_t>((y * kWidth + x) * 3 + s)] = Sample(x, y, s);
    std::vector<BYTE> pixels;
    for (auto _ : state) {
        // The blur works in the buffer itself, so each pass starts from a fresh copy; without it
        // every pass would blur the previous result again. The copy of 1,036,800 bytes is part of
        // the time.
        pixels = source;
        PlainGaussianBlur(pixels.data(), kWidth, kHeight, SigmaOf(state));
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PlainBlur)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

// A keyed 32-bit bitmap like the skin's: magenta around a rounded face.
std::unique_ptr<CGdiBitmap> SkinnedBitmap(LONG w, LONG h, CDrawContext& context)
{
    void* bits = nullptr;
    HBITMAP handle = NewTopDownSection(w, h, 32, &bits);
    // A 32-bit row has no padding, so y * w + x finds the pixel directly.
    auto* pixels = static_cast<DWORD*>(bits);
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            // The face leaves a margin of 2 pixels at the left and top and 6 at the right and
            // bottom. At 64 x 64 it spans 2 to 57 both ways, and the corner test takes away just
            // the four pixels where both x and y are 2 or 57.
            const bool corner = (x < 3 || x >= w - 7) && (y < 3 || y >= h - 7);
            const bool face = x >= 2 && x < w - 6 && y >= 2 && y < h - 6 && !corner;
            // Adding y shades the face through the blue byte. This holds for heights up to 128, as
            // 0x80 + 127 = 0xFF; a taller bitmap would carry into green. The value outside the
            // face must stay equal to the key colour set below.
            pixels[y * w + x] = face ? 0x304080 + static_cast<DWORD>(y) : 0xFF00FF;
        }
    }
    auto bitmap = std::make_unique<CGdiBitmap>(handle, TRUE);
    const CRGBColor key(255, 0, 255);
    bitmap->SetTransparentColor(&key, nullptr);
    // Comes after the key colour is set, so that the preparation works with that key. It is done
    // here once and stays out of the shadow's time.
    bitmap->PrepareTransparency(&context);
    return bitmap;
}

void BM_DropShadow(benchmark::State& state)
{
    CDrawContext context;
    auto bitmap = SkinnedBitmap(static_cast<LONG>(state.range(0)), static_cast<LONG>(state.range(1)), context);
    for (auto _ : state)
        benchmark::DoNotOptimize(bitmap->DrawDropShadow(&context, CRGBColor(0, 0, 0), 60, 3, 3, 2.0));
}
BENCHMARK(BM_DropShadow)->Args({64, 64})->Args({128, 32})->Unit(benchmark::kMillisecond);

void BM_RegionUnion(benchmark::State& state)
{
    CSpanRegion a(0, 999, 4096);
    CSpanRegion b(0, 999, 4096);
    // In every row, span i of a overlaps span i of b, and a gap remains before the next pair. In
    // row 6 the first spans are 6 to 18 and 10 to 21, which join as 6 to 21, while the next pair
    // starts at 46. The union therefore has ten separate stretches a row.
    for (LONG y = 0; y < 1000; ++y) {
        for (LONG i = 0; i < 10; ++i) {
            a.AddSpan(y, {i * 40 + y % 7, i * 40 + 12 + y % 7});
            b.AddSpan(y, {i * 40 + 10, i * 40 + 20 + y % 5});
        }
    }
    for (auto _ : state) {
        // Union changes the region it is called on, so each pass starts from a new copy of a. The
        // time includes making that copy.
        CSpanRegion united(a, true);
        united.Union(b);
        benchmark::DoNotOptimize(united.GetSpanCount());
    }
}
BENCHMARK(BM_RegionUnion)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
