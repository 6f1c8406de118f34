// The motion and special-effects panels' preview refresh: the panel stores
// its effect in the previewed scene, whose renderer is made for the
// preview frame and draws one frame. The motion panel's case lays a
// 720 x 480 video overlay at half size with a drop shadow over a 720 x 480
// preview frame at its hold time; the special-effects panel's case draws
// each of the table's costliest styles on a 720 x 480 preview frame at
// its hold value.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/SpectrumEffect.h"
#include "Win32/Sb/Document/VideoMaterial.h"

namespace {

constexpr int kPreviewWidth = 720;
constexpr int kPreviewHeight = 480;

std::string OverlayClip()
{
    static const std::string path = [] {
        const std::string made = (std::filesystem::temp_directory_path() / "kestrelon-bench-overlay.avi").string();
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        clip.width = kPreviewWidth;
        clip.height = kPreviewHeight;
        clip.frames = 75;
        clip.shotLength = 25;
        playback_test::WriteClip(made, clip);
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
    const std::string path = OverlayClip();
    Scene overlay(new VideoMaterial(path.c_str(), 25.0, 0, CMediaTime(), CMediaTime::FromMilliseconds(3000), 0));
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
    for (auto _ : state) {
        MotionEffect stored(effect);
        stored.AttachRenderer(&frame, 25.0, 0);
        CIplImage target(&frame);
        benchmark::DoNotOptimize(stored.RenderAtMilliseconds(&target, nullptr, 1500));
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
