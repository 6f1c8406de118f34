// The editing panels' two repeated draws: one frame of the transitions
// panel's animation (a dissolve, catalogue row 1) into the animation
// rectangle the panel's template gives (75 x 59 inside the 3 pixel inset),
// on a memory device context as the panel's client DC; and the text
// panel's preview refresh of a three-line title, which renders the title
// over a 720 x 480 preview frame at its hold time.

#include <benchmark/benchmark.h>

#include <memory>

#include "Platform/Win/Win32.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/TransitionEffect.h"

namespace {

constexpr int kAnimationWidth = 75;
constexpr int kAnimationHeight = 59;
constexpr int kPreviewWidth = 720;
constexpr int kPreviewHeight = 480;

void BM_TransitionsAnimationFrame(benchmark::State& state)
{
    std::unique_ptr<TransitionEffect> effect(TransitionCatalog::Create(1));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kAnimationWidth + 6, kAnimationHeight + 6);
    HGDIOBJ old = SelectObject(dc, bitmap);
    float progress = 0.0f;
    for (auto _ : state) {
        effect->DrawPreview(dc, 3, 3, 3 + kAnimationWidth, 3 + kAnimationHeight, progress, nullptr, nullptr);
        progress += 0.06f;
        if (progress > 1.0f)
            progress = 0.0f;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransitionsAnimationFrame)->Unit(benchmark::kMillisecond);

void BM_TextPanelRefresh(benchmark::State& state)
{
    CIplImage frame(kPreviewWidth, kPreviewHeight, 0x604020);
    TextEffect effect;
    effect.SetTextUtf8("A title\nover three\nlines");
    effect.SetKeyTime(CMediaTime::FromMilliseconds(0), 0);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(1000), 1);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(2000), 2);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(3000), 3);
    for (auto _ : state) {
        // The panel stores a copy in the scene, whose renderer is made for
        // the preview frame and draws the hold state.
        TextEffect stored(effect);
        stored.AttachRenderer(&frame, 25.0, 0);
        CIplImage target(&frame);
        benchmark::DoNotOptimize(stored.ApplyRenderer(&target, 1500));
        stored.DetachRenderer();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextPanelRefresh)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
