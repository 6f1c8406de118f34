// The storyboard player of the preview playing a storyboard through to its
// end, as the preview area plays it: two 720 x 480 NTSC DV clips with 48 kHz
// stereo sound, 5 s each, joined by a 1 s dissolve, at the default pacing
// (real time), into a window on the headless desktop (the sound goes to the
// null device where there is no sound card), at the preview sizes 720 x 480
// and 320 x 240. Counters: pictures shown per second of wall time (ticks that
// drew a picture other than the one before: for the clips, another frame of
// one of them), processor time per shown picture,
// the number shown, and how far the sound trails the picture: the media time
// of the frame each playing clip drew at a tick less the media time its
// sound device was playing then (mean and largest, in ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/RdxVideoViewer.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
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

// What the current layer's clips drew at one tick: the media times of their
// frames (the picture), and the sound lag of each against its frame.
struct TickTimes {
    std::vector<INT> frames;
    std::vector<double> lags;

    void AddClip(CSceneRenderLayer* layer)
    {
        RDXViewer* viewer = layer != nullptr ? layer->GetRenderObject() : nullptr;
        if (viewer == nullptr || viewer->GetKind() != 1)
            return;
        INT frame = -1, sound = -1;
        if (fgGetSyncTimes(static_cast<RDXVideoViewer*>(viewer)->GetPlayer(), &frame, &sound) != 0)
            return;
        frames.push_back(frame);
        if (sound >= 0)
            lags.push_back(frame - sound);
    }
    explicit TickTimes(CRenderLayer* layer)
    {
        if (layer == nullptr)
            return;
        if (layer->GetKind() == 0) {
            AddClip(static_cast<CSceneRenderLayer*>(layer));
        } else if (layer->GetKind() == 1) {
            AddClip(static_cast<CTransitionRenderLayer*>(layer)->GetLayerA());
            AddClip(static_cast<CTransitionRenderLayer*>(layer)->GetLayerB());
        }
    }
};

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
        double lagSum = 0, lagLargest = 0;
        int lagCount = 0;
        for (auto _ : state) {
            player.SetStoryboardRange(&document, 0, 2);
            player.SeekFirst();
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpu = std::clock();
            player.Play();
            std::vector<INT> last;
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
                if (!player.IsPlaying())
                    break;
                TickTimes drawn(player.GetCurrentLayer());
                if (drawn.frames.empty())
                    drawn.frames.push_back(-1 - player.GetPosition());
                if (drawn.frames != last) {
                    last = drawn.frames;
                    ++shown;
                }
                for (double lag : drawn.lags) {
                    lagSum += lag;
                    lagLargest = std::abs(lag) > std::abs(lagLargest) ? lag : lagLargest;
                    ++lagCount;
                }
            }
            processor += static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["shown_fps"] = shown / wall;
        state.counters["cpu_ms_per_shown"] = shown > 0 ? processor * 1000.0 / shown : 0;
        state.counters["shown"] = shown / static_cast<double>(state.iterations());
        state.counters["sound_lag_ms"] = lagCount > 0 ? lagSum / lagCount : 0;
        state.counters["sound_lag_max_ms"] = lagLargest;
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
