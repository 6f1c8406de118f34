// The preview players over the DV benchmark clip with 48 kHz stereo sound
// (720 x 480 NTSC, 10 s), on the headless desktop with the null sound
// device when no sound card answers:
// - playback through the clip player into a window: frames drawn per second
//   of wall time from the first to the last, frames drawn and dropped, and how late each picture is drawn
//   against the sound (the graph's clock is the audio renderer's): the mean
//   and deviation the video renderer keeps, and the largest seen by
//   sampling the position as each frame is drawn;
// - the scene scan of the same clip, which runs without a clock, in frames
//   per second and times real time;
// - the clip copy of 8 s of it (a stream copy), in times real time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Media/ClipSaveHelper.h"
#include "Win32/Sb/Media/SceneDetectHelper.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kFrames = 300;
constexpr LONGLONG kFrameTime = 333667;
constexpr double kFrameRate = 30000.0 / 1001.0;
constexpr LONGLONG kSecond = 10000000;

using Clock = std::chrono::steady_clock;

const std::string& Clip()
{
    static const std::string path = [] {
        const std::string made = bench_support::Scratch("_preview_dv.avi");
        return media_fixtures::WriteDvBenchmarkClipWithSound(made, kFrames) ? made : std::string();
    }();
    return path;
}

// The window the players draw into.
CWnd& Host()
{
    static CWnd* host = [] {
        display::Start(display::Backend::Headless);
        auto* window = new CWnd;
        window->CreateEx(0, AfxRegisterWndClass(0), "Preview", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                         nullptr);
        return window;
    }();
    return *host;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// Plays the loaded graph until the player leaves playing; false after a
// minute.
template <typename EachTurn> bool PlayOut(CAMPlayControl& player, EachTurn each)
{
    const auto start = Clock::now();
    player.Play();
    while (player.GetPlayState() == CPlayControl::kPlaying) {
        if (Clock::now() - start > std::chrono::minutes(1))
            return false;
        Pump();
        player.ProcessEvents();
        each();
        Sleep(1);
    }
    return true;
}

// The graph's video renderer's figures.
com::ComPtr<IQualProp> QualityOf(IGraphBuilder* graph)
{
    com::ComPtr<IEnumFilters> filters;
    com::ComPtr<IBaseFilter> filter;
    com::ComPtr<IQualProp> quality;
    if (SUCCEEDED(graph->EnumFilters(filters.Receive())))
        while (!quality && filters->Next(1, filter.Receive(), nullptr) == S_OK)
            quality.QueryFrom(filter.Get(), IID_IQualProp);
    return quality;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void BM_PlayDvWithSound(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    if (Clip().empty()) {
        state.SkipWithError("no DV clip");
        return;
    }
    double wall = 0, largest = 0, mean = 0, deviation = 0;
    int drawn = 0, dropped = 0, intervals = 0;
    for (auto _ : state) {
        CAMPlayControl player(&Host(), RECT{0, 0, 360, 240});
        if (!player.SetupPlayer(Clip().c_str(), 0, 10 * kSecond, kFrameTime, FALSE, TRUE, FALSE, TRUE, FALSE)) {
            state.SkipWithError("the clip did not load");
            return;
        }
        player.SetVideoVisible(TRUE);
        com::ComPtr<IQualProp> quality = QualityOf(player.m_pGraph.Get());
        com::ComPtr<IMediaSeeking> seeking;
        seeking.QueryFrom(player.m_pGraph.Get(), IID_IMediaSeeking);
        if (!quality || !seeking) {
            state.SkipWithError("no video renderer figures");
            return;
        }
        int seen = 0;
        Clock::time_point firstDrawn, lastDrawn;
        const auto start = Clock::now();
        const bool done = PlayOut(player, [&] {
            int now = 0;
            LONGLONG position = 0;
            if (FAILED(quality->get_FramesDrawn(&now)) || now == seen ||
                FAILED(seeking->GetCurrentPosition(&position)))
                return;
            // The newest frame drawn is frame now - 1; the position is the
            // sound's, as the clock is the audio renderer's.
            if (seen == 0)
                firstDrawn = Clock::now();
            lastDrawn = Clock::now();
            seen = now;
            const double late = static_cast<double>(position - (now - 1) * kFrameTime) / 10000.0;
            largest = std::max(largest, std::abs(late));
        });
        const double seconds = Seconds(start);
        if (!done) {
            state.SkipWithError("the playback did not end");
            return;
        }
        state.SetIterationTime(seconds);
        wall += std::chrono::duration<double>(lastDrawn - firstDrawn).count();
        int value = 0;
        quality->get_FramesDrawn(&value);
        intervals += value - 1;
        quality->get_FramesDrawn(&value);
        drawn += value;
        quality->get_FramesDroppedInRenderer(&value);
        dropped += value;
        quality->get_AvgSyncOffset(&value);
        mean += value;
        quality->get_DevSyncOffset(&value);
        deviation += value;
    }
    const double runs = static_cast<double>(state.iterations());
    // Between the first frame drawn and the last, on the wall clock.
    state.counters["drawn_fps"] = intervals / wall;
    state.counters["drawn"] = drawn / runs;
    state.counters["dropped"] = dropped / runs;
    state.counters["lag_mean_ms"] = mean / runs;
    state.counters["lag_dev_ms"] = deviation / runs;
    state.counters["lag_max_ms"] = largest;
}
BENCHMARK(BM_PlayDvWithSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScanDv(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    if (Clip().empty() || !bench_support::RegisterPlugins({"Generic", "Tessaly"})) {
        state.SkipWithError("no DV clip or no plug-ins");
        return;
    }
    double wall = 0;
    for (auto _ : state) {
        CAMPlayControl player(&Host(), RECT{0, 0, 360, 240});
        if (!player.SetupPlayer(Clip().c_str(), 0, 10 * kSecond, kFrameTime, FALSE, TRUE, FALSE, TRUE, TRUE)) {
            state.SkipWithError("the scan graph did not load");
            return;
        }
        player.GetSceneDetectHelper()->SetParameters(0.5, 1.0);
        player.GetSceneDetectHelper()->Start();
        const auto start = Clock::now();
        if (!PlayOut(player, [] {})) {
            state.SkipWithError("the scan did not end");
            return;
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    const double fps = kFrames * static_cast<double>(state.iterations()) / wall;
    state.counters["scan_fps"] = fps;
    state.counters["x_realtime"] = fps / kFrameRate;
}
BENCHMARK(BM_ScanDv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClipSaveDv(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    if (Clip().empty() || !bench_support::RegisterPlugins({"Generic", "Tessaly"})) {
        state.SkipWithError("no DV clip or no plug-ins");
        return;
    }
    const std::string target = bench_support::Scratch("_preview_copy.avi");
    double wall = 0;
    for (auto _ : state) {
        std::remove(target.c_str());
        const auto start = Clock::now();
        ClipSaveHelper copy;
        if (copy.BuildGraph(Clip().c_str(), kSecond, 9 * kSecond, target.c_str()) != 1 || copy.Run() != S_OK) {
            state.SkipWithError("the copy failed");
            return;
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        wall += seconds;
    }
    std::remove(target.c_str());
    state.counters["x_realtime"] = 8.0 * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(BM_ClipSaveDv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::remove(Clip().c_str());
    benchmark::Shutdown();
    return 0;
}
