// The colour picker's spectrum field as a hue drag redraws it: the 65,536
// colours of a 256 x 256 field for a new hue and their copy onto a window
// of the headless desktop, through one device-independent bitmap, beside
// the same picture written pixel by pixel into a memory bitmap (SetPixel)
// and blitted. Times are per refresh.

#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Display/Display.h"
#include "Win32/Toolkit/HsvColour.h"
#include "Win32/Toolkit/SpectrumDialog.h"

namespace {

constexpr int kSide = 256;

// Runs `refresh(dc, hue)` on a shown window's DC for every iteration.
template <class Refresh>
void OnHeadlessWindow(benchmark::State& state, Refresh refresh)
{
    if (!display::Start(display::Backend::Headless)) {
        state.SkipWithError("the headless desktop did not start");
        return;
    }
    HWND window = ::CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 10, 10, kSide, kSide, nullptr, nullptr,
                                    nullptr, nullptr);
    HDC dc = ::GetDC(window);
    std::vector<COLORREF> buffer;
    int hue = 0;
    for (auto _ : state) {
        hue = (hue + 7) % 361;
        BuildSpectrum(buffer, kSide, kSide, hue);
        refresh(dc, buffer);
    }
    ::ReleaseDC(window, dc);
    ::DestroyWindow(window);
    display::Stop();
}

void BM_SpectrumBuildAndBlit(benchmark::State& state)
{
    OnHeadlessWindow(state, [](HDC dc, const std::vector<COLORREF>& buffer) {
        KLSpectrumDialog::BlitSpectrum(dc, buffer, kSide, kSide);
    });
}
BENCHMARK(BM_SpectrumBuildAndBlit)->Unit(benchmark::kMillisecond);

void BM_SpectrumBuildAndSetPixel(benchmark::State& state)
{
    OnHeadlessWindow(state, [](HDC dc, const std::vector<COLORREF>& buffer) {
        HDC memory = ::CreateCompatibleDC(dc);
        HBITMAP bitmap = ::CreateCompatibleBitmap(dc, kSide, kSide);
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ::SetPixel(memory, x, kSide - 1 - y, buffer[static_cast<size_t>(y * kSide + x)]);
        ::BitBlt(dc, 0, 0, kSide, kSide, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, previous);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
    });
}
BENCHMARK(BM_SpectrumBuildAndSetPixel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
