// The motion and special-effects panels' preview refresh: the panel stores
// its effect in the previewed scene, whose renderer is made for the
// preview frame and draws one frame. The motion panel's case lays a
// 720 x 480 overlay at half size with a soft drop shadow over a 720 x 480
// preview frame at its hold time; the special-effects panel's case draws
// each of the table's costliest styles on a 720 x 480 preview frame at
// its hold value.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SpectrumEffect.h"

namespace {

constexpr int kPreviewWidth = 720;
constexpr int kPreviewHeight = 480;

// The overlay: a 720 x 480 picture (a still reads without the plug-in
// modules a video clip's graph needs, so the figure is the compositing's
// own).
std::string OverlayPicture()
{
    static const std::string path = [] {
        const std::string made = (std::filesystem::temp_directory_path() / "kestrelon-bench-overlay.bmp").string();
        media_fixtures::WriteStill(made, media_fixtures::StillKind::Bmp24, kPreviewWidth, kPreviewHeight);
        return made;
    }();
    return path;
}

void SetTimes(Effect& effect)
{
    for (int key = 0; key < 4; ++key)
        effect.SetKeyTime(CMediaTime::FromMilliseconds(1000.0 * key), key);
}

void BM_MotionPanelRefresh(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    const std::string path = OverlayPicture();
    Scene overlay(path.c_str());
    overlay.SetDuration(CMediaTime::FromMilliseconds(3000));
    CIplImage frame(kPreviewWidth, kPreviewHeight, 0x604020);
    MotionEffect effect;
    SetTimes(effect);
    effect.SetOverlayPath(path.c_str());
    effect.SetOverlayScene(&overlay);
    effect.m_nCompositeMode = MotionEffect::kDropShadow;
    for (int key = 0; key < 4; ++key) {
        effect.SetKeyPlacement(key, 4, 50, 100);
        effect.m_keys[key].m_nShadowDX = 10;
        effect.m_keys[key].m_nShadowDY = 10;
        effect.m_keys[key].m_nShadowSoftness = 1;
    }
    // The renderer that reads the overlay itself (the preview's draws the
    // overlay's render layer, which the preview player fills).
    for (auto _ : state) {
        MotionEffect stored(effect);
        stored.AttachRenderer(&frame, 25.0, 1);
        CIplImage target(&frame);
        CMediaTime hold = CMediaTime::FromMilliseconds(1500);
        benchmark::DoNotOptimize(stored.Render(&target, nullptr, &hold));
        stored.DetachRenderer();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MotionPanelRefresh)->Unit(benchmark::kMillisecond);

void BM_SpectrumPanelRefresh(benchmark::State& state)
{
    CIplImage frame(kPreviewWidth, kPreviewHeight, 0x604020);
    SpectrumEffect effect;
    effect.SetStyle(static_cast<INT>(state.range(0)));
    SetTimes(effect);
    for (auto _ : state) {
        SpectrumEffect stored(effect);
        stored.AttachRenderer(&frame, 25.0, 0);
        CIplImage target(&frame);
        benchmark::DoNotOptimize(stored.ApplyRenderer(&target, 1500));
        stored.DetachRenderer();
    }
    state.SetItemsProcessed(state.iterations());
}
// Twirl, ripple, oil paint, soft focus and wave.
BENCHMARK(BM_SpectrumPanelRefresh)->Arg(0)->Arg(5)->Arg(7)->Arg(21)->Arg(22)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
