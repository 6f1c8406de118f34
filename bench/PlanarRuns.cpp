// The imaging library's runs on a 720 x 480 24-bit picture, the inner loop
// of every image operation: whole rows of a raster image (interleaved and
// per colour plane), its columns, and the rows of a planar image whose
// planes are cut into tiles, each against memcpy of the same rows. Bytes
// are the picture's pixel bytes moved per pass.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Win32/Imaging/PropertyImage.h"
#include "Win32/Imaging/RasterImage.h"

namespace {

constexpr LONG kWidth = 720;
constexpr LONG kHeight = 480;
constexpr LONG kRowBytes = 3 * kWidth;
constexpr int64_t kPictureBytes = int64_t{kRowBytes} * kHeight;

const CGfxRect kBounds(0, 0, kWidth - 1, kHeight - 1);

std::unique_ptr<CRasterImage> Raster()
{
    auto image = std::make_unique<CRasterImage>();
    image->CreateByType(7, kBounds, 0, 1);
    return image;
}

std::unique_ptr<CPropertyImage> SplitPlanar()
{
    auto image = std::make_unique<CPropertyImage>();
    image->SetSplitMode(1);
    image->CreateByType(7, kBounds, 0, 1);
    return image;
}

void BM_MemcpyRows(benchmark::State& state)
{
    std::vector<BYTE> picture(static_cast<size_t>(kPictureBytes), 0x5A);
    std::vector<BYTE> row(kRowBytes);
    const bool write = state.range(0) != 0;
    for (auto _ : state) {
        for (LONG y = 0; y < kHeight; ++y) {
            BYTE* line = picture.data() + static_cast<size_t>(y) * kRowBytes;
            if (write)
                std::memcpy(line, row.data(), kRowBytes);
            else
                std::memcpy(row.data(), line, kRowBytes);
        }
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_MemcpyRows)->Arg(0)->Arg(1);

// Every row through ReadRun/WriteRun (whole pixels) of one image.
template <std::unique_ptr<CImageBase> (*Make)()>
void RowRuns(benchmark::State& state)
{
    auto image = Make();
    std::vector<BYTE> row(kRowBytes, 0x11);
    const bool write = state.range(0) != 0;
    for (auto _ : state) {
        for (LONG y = 0; y < kHeight; ++y) {
            LONG done = 0;
            if (write)
                image->WriteRun(row.data(), 0, y, kWidth, &done, 3, FALSE);
            else
                image->ReadRun(row.data(), 0, y, kWidth, &done, 3, FALSE);
        }
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(state.iterations() * kPictureBytes);
}

std::unique_ptr<CImageBase> MakeRaster()
{
    return Raster();
}
std::unique_ptr<CImageBase> MakeSplitPlanar()
{
    return SplitPlanar();
}

void BM_RasterRows(benchmark::State& state)
{
    RowRuns<MakeRaster>(state);
}
BENCHMARK(BM_RasterRows)->Arg(0)->Arg(1);

void BM_SplitPlanarRows(benchmark::State& state)
{
    RowRuns<MakeSplitPlanar>(state);
}
BENCHMARK(BM_SplitPlanarRows)->Arg(0)->Arg(1);

// Every row of every colour plane through the plane runs.
template <std::unique_ptr<CImageBase> (*Make)()>
void PlaneRowRuns(benchmark::State& state)
{
    auto image = Make();
    std::vector<BYTE> row(kWidth, 0x22);
    const bool write = state.range(0) != 0;
    for (auto _ : state) {
        for (INT plane = 2; plane < 5; ++plane) {
            for (LONG y = 0; y < kHeight; ++y) {
                LONG done = 0;
                if (write)
                    image->WritePlaneRun(row.data(), 0, y, kWidth, &done, plane, 1, FALSE);
                else
                    image->ReadPlaneRun(row.data(), 0, y, kWidth, &done, plane, 1, FALSE);
            }
        }
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(state.iterations() * kPictureBytes);
}

void BM_RasterPlaneRows(benchmark::State& state)
{
    PlaneRowRuns<MakeRaster>(state);
}
BENCHMARK(BM_RasterPlaneRows)->Arg(0)->Arg(1);

void BM_SplitPlanarPlaneRows(benchmark::State& state)
{
    PlaneRowRuns<MakeSplitPlanar>(state);
}
BENCHMARK(BM_SplitPlanarPlaneRows)->Arg(0)->Arg(1);

// Every column of the raster image through ReadRun/WriteRun.
void BM_RasterColumns(benchmark::State& state)
{
    auto image = Raster();
    std::vector<BYTE> column(3 * kHeight, 0x33);
    const bool write = state.range(0) != 0;
    for (auto _ : state) {
        for (LONG x = 0; x < kWidth; ++x) {
            LONG done = 0;
            if (write)
                image->WriteRun(column.data(), x, 0, kHeight, &done, 3, TRUE);
            else
                image->ReadRun(column.data(), x, 0, kHeight, &done, 3, TRUE);
        }
        benchmark::DoNotOptimize(column.data());
    }
    state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_RasterColumns)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
