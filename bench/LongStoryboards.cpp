// Storyboards as long as the slots allow: 30, 1,500 and 2,048 colour scenes
// of 0.2 s (5 frames at 25 fps), without transitions, produced into a
// 320 x 240 Motion-JPEG AVI in turn by one process. Counters per case: the
// scenes, the milliseconds of wall time per scene and the peak resident
// memory during the production (the peak is reset before each), and both
// as ratios of the 30-scene case's, which should stay near 1: the cost of a
// scene must not grow with the storyboard around it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Win32/Produce/AviWriter.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "bench/BenchSupport.h"

namespace {

struct Figures {
    double msPerScene = 0.0;
    double peak = 0.0;
};
Figures g_first;

void ProduceLongStoryboard(benchmark::State& state)
{
    const int scenes = static_cast<int>(state.range(0));
    std::string layout;
    for (int i = 0; i < scenes; ++i)
        layout += i == 0 ? "C0.2" : " - C0.2";
    const std::string target = (std::filesystem::temp_directory_path() / "kestrelon-bench-long.avi").string();
    Figures figures;
    for (auto _ : state) {
        auto storyboard = ProduceStoryboard(layout);
        CProductionSettings settings;
        auto* writer = new AviWriter;
        bench_support::SetUpMotionJpeg(*writer, target, 320, 240);
        bench_support::ResetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        CProducer producer(storyboard.get(), &settings, nullptr, writer, true);
        CString name;
        if (producer.Prepare(0, 0x7FFF) != 0 || producer.Produce(name) != 0) {
            state.SkipWithError("production failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.msPerScene = seconds * 1000.0 / scenes;
        figures.peak = bench_support::PeakMebibytes();
    }
    std::filesystem::remove(target);
    if (g_first.peak == 0.0)
        g_first = figures;
    state.counters["scenes"] = scenes;
    state.counters["ms_per_scene"] = figures.msPerScene;
    state.counters["peak_MiB"] = figures.peak;
    state.counters["ms_per_scene_ratio"] = g_first.msPerScene > 0 ? figures.msPerScene / g_first.msPerScene : 0.0;
    state.counters["peak_ratio"] = g_first.peak > 0 ? figures.peak / g_first.peak : 0.0;
}
BENCHMARK(ProduceLongStoryboard)->Arg(30)->Arg(1500)->Arg(2048)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
