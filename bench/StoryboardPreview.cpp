// The storyboard player of the preview playing a storyboard through to its
// end, as the preview area plays it: two 720 x 480 NTSC DV clips with 48 kHz
// stereo sound, 5 s each, joined by a 1 s dissolve, at the default pacing
// (real time), into a window on the headless desktop (the sound goes to the
// null device where there is no sound card), at the preview sizes 720 x 480
// and 320 x 240. Counters: pictures shown per second of wall time (distinct
// positions drawn to the window surface), processor time per shown picture,
// and the number shown.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Display/Display.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kClipFrames = 150; // 5 s of NTSC

const std::string& Clip(int which)
{
    static const std::string paths[2] = {bench_support::Scratch("_preview_a.avi"),
                                         bench_support::Scratch("_preview_b.avi")};
    static const bool written = [] {
        media_fixtures::QuietMediaLogs();
        return media_fixtures::WriteDvBenchmarkClipWithSound(paths[0], kClipFrames) &&
               media_fixtures::WriteDvBenchmarkClipWithSound(paths[1], kClipFrames, kClipFrames);
    }();
    return written ? paths[which] : paths[0];
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// state.range(0), state.range(1): the preview size.
void BM_StoryboardPreview(benchmark::State& state)
{
    const INT width = static_cast<INT>(state.range(0)), height = static_cast<INT>(state.range(1));
    if (!bench_support::RegisterPlugins({"Grabwell", "Reverbix", "Switcher"})) {
        state.SkipWithError("the plug-in modules do not register");
        return;
    }
    display::Start(display::Backend::Headless);
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                  nullptr, nullptr);
    {
        CSBDoc document;
        document.GetStoryboard()->SetItem(new Scene(Clip(0).c_str()), 0);
        TransitionEffect* dissolve = TransitionCatalog::Create(1);
        dissolve->SetOverlapDuration(1.0f);
        document.GetStoryboard()->SetItem(new Transition(dissolve), 1);
        document.GetStoryboard()->SetItem(new Scene(Clip(1).c_str()), 2);
        RDXControl player(window, RECT{0, 0, width, height});
        double shown = 0, wall = 0, processor = 0;
        for (auto _ : state) {
            player.SetStoryboardRange(&document, 0, 2);
            player.SeekFirst();
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpu = std::clock();
            player.Play();
            INT last = -1;
            auto due = std::chrono::steady_clock::now();
            while (player.IsPlaying()) {
                // The frame timer is periodic: a tick falls due one interval
                // after the one before, and ticks missed while one ran late
                // are not made up, as WM_TIMER does.
                due = std::max(due + std::chrono::milliseconds(player.GetFrameInterval()),
                               std::chrono::steady_clock::now());
                std::this_thread::sleep_until(due);
                player.OnTimer();
                Pump();
                if (player.GetPosition() != last) {
                    last = player.GetPosition();
                    ++shown;
                }
            }
            processor += static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["shown_fps"] = shown / wall;
        state.counters["cpu_ms_per_shown"] = shown > 0 ? processor * 1000.0 / shown : 0;
        state.counters["shown"] = shown / static_cast<double>(state.iterations());
        player.ClearAndHide();
    }
    DestroyWindow(window);
    display::Stop();
}
BENCHMARK(BM_StoryboardPreview)
    ->Args({720, 480})
    ->Args({320, 240})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
