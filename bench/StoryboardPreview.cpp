// The storyboard player of the preview playing a storyboard as the preview
// area plays it, from the load a user starts with Ctrl+A and Play: 720 x 480
// NTSC DV clips with 48 kHz stereo sound at the default pacing (real time),
// into a window on the headless desktop (the sound goes to the null device
// where there is no sound card). The storyboards: two 5 s scenes joined by a
// 1 s dissolve, played through at the preview sizes 720 x 480 and 320 x 240,
// and the same decorated (a wipe, a title over the first scene and a colour
// effect over the second); and runs of 40 and of 400 scenes of 1 s each (cuts, with a 0.5 s dissolve
// after every fourth scene), of which the first 12 s are played. Counters:
// the time from the load to the first picture of a clip handed to the
// display; the peak live threads and resident memory of the process during
// the case; pictures shown per second of wall time (ticks that drew a
// picture other than the one before: for the clips, another frame of one of
// them); frames of the timeline no tick showed; the longest tick;
// processor time per shown
// picture; the number shown; and how far the sound trails the picture: the
// media time of the frame each playing clip drew at a tick less the media
// time its sound device was playing then (mean and largest, in ms, and
// the largest at the first tick of each second of the timeline). Run a
// case alone (--benchmark_filter) for a resident memory no earlier case
// left its pages in.
//
// With --x the window is a native window of the X display the environment
// names (run under xvfb-run without one), and the pictures the window
// itself holds after each tick are read back as well: `window_fps` counts
// those that differ from the one before, per second of wall time, which is
// what a person watching the window sees. The reading is left out of the
// processor time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Outside/PreviewEngine/PreviewEngine.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/ProcessUsage.h"
#include "Platform/Win/Win32.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Media/RdxVideoViewer.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Sb/Render/SceneRenderLayer.h"
#include "Win32/Sb/Render/TransitionRenderLayer.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kClipFrames = 150; // 5 s of NTSC
// The scenes of the long runs: 1 s of a clip, from in points that step
// through it; a dissolve after every fourth scene.
constexpr LONGLONG kShortSceneMs = 1000;
constexpr int kDissolveEvery = 4;
// How much of a long run is played.
constexpr INT kPlayedMs = 12000;
// The transitions' rows in the catalogue.
constexpr INT kDissolveRow = 1;
constexpr INT kWipeRow = 2;

// Whether the window is a native one of the X display (--x).
bool g_onX = false;

// The processor time of the calling thread, in seconds.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A 64-bit FNV-1a digest of the window's pixels now, 0 when it has none.
std::uint64_t WindowDigest(HWND window, std::vector<DWORD>& pixels)
{
    LONG width = 0, height = 0;
    if (!display::WindowPixels(window, pixels, width, height))
        return 0;
    std::uint64_t digest = 1469598103934665603ULL;
    for (DWORD pixel : pixels)
        digest = (digest ^ pixel) * 1099511628211ULL;
    return digest;
}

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

// The peak live threads and resident memory of the process while it lives,
// sampled on a thread of its own (which counts in every case alike).
class UsagePeaks {
public:
    UsagePeaks() : m_sampler([this] { Sample(); }) {}
    ~UsagePeaks()
    {
        m_done = true;
        m_sampler.join();
    }
    int Threads() const { return m_threads.load(); }
    double MiB() const { return static_cast<double>(m_bytes.load()) / (1024.0 * 1024.0); }

private:
    void Sample()
    {
        while (!m_done) {
            m_threads = std::max(m_threads.load(), media_fixtures::LiveThreads());
            m_bytes = std::max(m_bytes.load(), media_fixtures::ResidentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> m_done{false};
    std::atomic<int> m_threads{0};
    std::atomic<std::size_t> m_bytes{0};
    std::thread m_sampler;
};

// A title or colour effect over `scene`'s first `ms` milliseconds.
template <typename Kind>
void Decorate(Scene& scene, LONGLONG ms)
{
    Kind effect;
    effect.SetKeyTime(CMediaTime(), 0);
    effect.SetKeyTime(CMediaTime(), 1);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(ms), 2);
    effect.SetKeyTime(CMediaTime::FromMilliseconds(ms), 3);
    if constexpr (std::is_same_v<Kind, TextEffect>) {
        effect.SetTextUtf8("Kestrelon");
        scene.SetTextEffect(effect);
    } else {
        scene.SetColorEffect(effect);
    }
}

// Fills `document` with the storyboard of `scenes` scenes: two whole clips
// and a dissolve for 2, short scenes otherwise. Decorated, the two clips
// are joined by a wipe instead, the first carries a title and the second a
// colour effect throughout.
void FillStoryboard(CSBDoc& document, int scenes, bool decorated)
{
    Storyboard* storyboard = document.GetStoryboard();
    for (int i = 0; i < scenes; ++i) {
        auto* scene = new Scene(Clip(i % 2).c_str());
        if (scenes > 2) {
            const LONGLONG in = (i % 4) * kShortSceneMs;
            scene->SetInPoint(CMediaTime::FromMilliseconds(in));
            scene->SetOutPoint(CMediaTime::FromMilliseconds(in + kShortSceneMs));
        }
        if (decorated && i == 0)
            Decorate<TextEffect>(*scene, kClipFrames * 1001 / 30);
        else if (decorated)
            Decorate<ColorEffect>(*scene, kClipFrames * 1001 / 30);
        storyboard->SetItem(scene, 2 * i);
        const bool dissolve = scenes == 2 || (i + 1) % kDissolveEvery == 0;
        if (i + 1 < scenes && dissolve) {
            TransitionEffect* effect = TransitionCatalog::Create(decorated ? kWipeRow : kDissolveRow);
            effect->SetOverlapDuration(scenes == 2 ? 1.0f : 0.5f);
            storyboard->SetItem(new Transition(effect), 2 * i + 1);
        }
    }
}

// state.range(0): the scenes; state.range(1), state.range(2): the preview
// size; state.range(3): whether the two-scene storyboard is decorated.
void BM_StoryboardPreview(benchmark::State& state)
{
    const int scenes = static_cast<int>(state.range(0));
    const bool decorated = state.range(3) != 0;
    const INT width = static_cast<INT>(state.range(1)), height = static_cast<INT>(state.range(2));
    if (!bench_support::RegisterPlugins({"Grabwell", "Reverbix", "Switcher"})) {
        state.SkipWithError("the plug-in modules do not register");
        return;
    }
    if (!display::Start(g_onX ? display::Backend::Sdl : display::Backend::Headless)) {
        state.SkipWithError("no X display");
        return;
    }
    HWND window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                  nullptr, nullptr);
    {
        CSBDoc document;
        FillStoryboard(document, scenes, decorated);
        const INT played = scenes == 2 ? 0x7FFFFFFF : kPlayedMs;
        RDXControl player(window, RECT{0, 0, width, height});
        double shown = 0, wall = 0, processor = 0, firstPicture = 0, missed = 0, tickLongest = 0;
        double lagSum = 0, lagLargest = 0, secondLagLargest = 0, windowShown = 0, reading = 0;
        std::vector<DWORD> windowPixels;
        int lagCount = 0;
        UsagePeaks peaks;
        for (auto _ : state) {
            const auto load = std::chrono::steady_clock::now();
            player.SetStoryboardRange(&document, 0, 2 * scenes - 2);
            player.SeekFirst();
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpu = std::clock();
            player.Play();
            std::vector<INT> last;
            bool pictured = false;
            INT lastSecond = -1;
            long long lastFrame = 0;
            std::uint64_t lastWindow = 0;
            auto due = std::chrono::steady_clock::now();
            while (player.IsPlaying() && player.GetPosition() < played) {
                // The frame timer is periodic: a tick falls due one interval
                // after the one before, and ticks missed while one ran late
                // are not made up, as WM_TIMER does.
                due = std::max(due + std::chrono::milliseconds(player.GetFrameInterval()),
                               std::chrono::steady_clock::now());
                std::this_thread::sleep_until(due);
                const auto tick = std::chrono::steady_clock::now();
                player.OnTimer();
                tickLongest = std::max(
                    tickLongest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tick).count());
                Pump();
                if (!player.IsPlaying())
                    break;
                if (g_onX) {
                    const double before = ThreadSeconds();
                    const std::uint64_t digest = WindowDigest(window, windowPixels);
                    if (digest != lastWindow) {
                        lastWindow = digest;
                        ++windowShown;
                    }
                    reading += ThreadSeconds() - before;
                }
                TickTimes drawn(player.GetCurrentLayer());
                if (!pictured && !drawn.frames.empty()) {
                    pictured = true;
                    firstPicture +=
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - load).count();
                }
                const auto frame = static_cast<long long>(player.GetPosition() / player.GetSourceFrameTime());
                missed += static_cast<double>(std::max(0LL, frame - lastFrame - 1));
                lastFrame = frame;
                if (drawn.frames.empty())
                    drawn.frames.push_back(-1 - player.GetPosition());
                if (drawn.frames != last) {
                    last = drawn.frames;
                    ++shown;
                }
                // The first tick of each second of the timeline.
                const INT second = player.GetPosition() / 1000;
                if (second != lastSecond) {
                    lastSecond = second;
                    for (double lag : drawn.lags)
                        secondLagLargest = std::abs(lag) > std::abs(secondLagLargest) ? lag : secondLagLargest;
                }
                for (double lag : drawn.lags) {
                    lagSum += lag;
                    lagLargest = std::abs(lag) > std::abs(lagLargest) ? lag : lagLargest;
                    ++lagCount;
                }
            }
            processor += static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC - reading;
            reading = 0;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            player.Pause();
        }
        const auto iterations = static_cast<double>(state.iterations());
        state.counters["first_picture_ms"] = firstPicture / iterations;
        state.counters["threads_peak"] = peaks.Threads();
        state.counters["rss_peak_MiB"] = peaks.MiB();
        state.counters["shown_fps"] = shown / wall;
        if (g_onX)
            state.counters["window_fps"] = windowShown / wall;
        state.counters["missed_frames"] = missed / iterations;
        state.counters["tick_max_ms"] = tickLongest;
        state.counters["cpu_ms_per_shown"] = shown > 0 ? processor * 1000.0 / shown : 0;
        state.counters["shown"] = shown / iterations;
        state.counters["sound_lag_ms"] = lagCount > 0 ? lagSum / lagCount : 0;
        state.counters["sound_lag_max_ms"] = lagLargest;
        state.counters["sound_lag_seconds_max_ms"] = secondLagLargest;
        player.ClearAndHide();
    }
    DestroyWindow(window);
    display::Stop();
}
BENCHMARK(BM_StoryboardPreview)
    ->ArgNames({"scenes", "width", "height", "decorated"})
    ->Args({2, 720, 480, 0})
    ->Args({2, 320, 240, 0})
    ->Args({2, 720, 480, 1})
    ->Args({2, 320, 240, 1})
    ->Args({40, 720, 480, 0})
    ->Args({400, 720, 480, 0})
    ->Args({40, 320, 240, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--x") == 0)
            g_onX = true;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
