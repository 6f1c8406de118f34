// The production workload: 5 s 720 x 480 29.97 fps DV clips (type-2 AVI),
// ten made here (--clips N for another count) or every .avi of a folder,
// joined by 1 s dissolves and produced to an MPEG-2 program stream at
// 6 Mb/s with MP2 at 224 kb/s. The same run measures the floor: libavcodec
// decoding every picture of the clips to RGB24 and encoding as many
// pictures as the production has, with as much sound, directly and without
// transitions; and the bound: the same decoding (to YUV) and encoding as a
// pipeline of two threads, the codec work alone. The DV variant produces
// the same storyboard to a type-2 DV AVI, against its floor: libavformat
// copying the DV frames and sound no dissolve touches and libavcodec
// decoding, mixing and encoding the dissolves' frames. The shown variant
// produces the MPEG-2 workload again in a preview area, as the program
// shows a production, and gives what the user interface adds to the wall
// time (run it under a display server for the desktop's drawing path).
//
//   bench_ProductionFloor [benchmark flags] [--tone-track] [--clips N] [--cuts]
//                         [--keep FILE] [--keep-dv FILE] [--production-only]
//                         [folder of .avi clips]
//
// With --cuts the clips are one second long (300 of them unless --clips
// says otherwise) and joined by cuts: the cost of a scene, where opening
// each clip's reader weighs against its few frames.
//
// The clips made here carry 48 kHz stereo PCM of their own, interleaved
// with their pictures. With --tone-track they carry no sound and a 48 kHz
// stereo tone on the first scene's audio track, which the mixer reads for
// the whole production, stands in for it. --keep and --keep-dv keep the
// MPEG and the DV production, for outside tools to judge.
//
// --production-only makes the productions alone, without their floors,
// bound and quality check, so that the whole process can be timed against
// the whole processes of other tools (bench/peers.sh does).
//
// The quality check: the luma PSNR of each clip's frames that no dissolve
// touches against the same frames of the clip, and against the clip's
// frames one before and one after. The clips change every frame, so a
// production that shows each clip's frames where they belong reads clearly
// best against the same frames: by kLeastLead at least, or the variant
// fails with the three figures. (At 6 Mb/s the clips made here read about
// 26 dB against their own frames and 18 dB a frame off, as the codec alone
// gives them; ffmpeg's testsrc2 clips, which bench/peers.sh makes, about
// 54 and 26 dB.)
//
// The DV variant prints a line of this form:
//   dv: wall W s, cpu C s, peak P MiB, floor F s, ratio R, psnr S dB (a frame early E dB, late L dB)
// the shown variant a line of this form:
//   shown: wall W s, cpu C s, peak P MiB, user interface adds X %
// the MPEG-2 variant a line of this form:
//   psnr: ours S dB (a frame early E dB, late L dB)
// (S the luma PSNR of the frames between the dissolves against their
// clips, a frame or two clear of the dissolves; 100 for identical frames)
// and the last line always has this form, for scripts:
//   produce: wall W s, cpu C s, threads T, peak P MiB, floor F s, ratio R, bound B s, to bound Q,
//            codec cpu K s, cpu to codec S
// W, C, T and P are the producer's alone (T the threads the process
// created during the production, P the peak resident memory during it), F
// the floor's wall time and R = W / F, B the codec pipeline's wall time and
// Q = W / B, K the processor time of the codec pipeline and S = C / K.
// With --production-only the last line has this form instead:
//   produce: wall W s, cpu C s, threads T, peak P MiB, production only

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Testing/CodecWork.h"
#include "Platform/Outside/Testing/LumaPsnr.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/ThreadCount.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Shell/PreviewProductionDisplay.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "bench/BenchSupport.h"

namespace {

// Frames of each clip: 5 s, or 1 s with --cuts.
int g_clipFrames = 150;
// Frames of each dissolve: 1 s at 29.97.
// None with --cuts.
int g_dissolveFrames = 30;
// The rates SetMpeg2Output gives the production, for the direct encoding.
constexpr INT kVideoRate = 6000000;
constexpr INT kAudioRate = 224000;
// How much better (dB) the untouched frames must read against the clips'
// frames they show than against their neighbours, to pass the quality check.
constexpr double kLeastLead = 3.0;

struct Figures {
    bool done = false;
    // The luma PSNR of the frames no dissolve touches against their clips,
    // and against the clips' frames one earlier and one later.
    double psnr = 0;
    double psnrEarly = 0;
    double psnrLate = 0;
    double wall = 0;
    double cpu = 0;
    int threads = 0;
    double peak = 0;
    double floor = 0;
    double bound = 0;
    double boundCpu = 0;
};

Figures g_figures;
Figures g_dvFigures;
std::string g_folder;
bool g_clipSound = true;
int g_clipCount = 10;
std::string g_keep;
std::string g_keepDv;
bool g_productionOnly = false;
// A production failed its quality check.
bool g_qualityFailed = false;

// The folder of the clips made here, removed with the tone at the end.
std::string g_madeFolder;

// The clips of the folder given, or --clips N (ten) made: into the folder
// given when it holds none, where they stay for other tools to read, or
// into a scratch folder.
std::vector<std::string> Clips()
{
    std::vector<std::string> clips;
    if (!g_folder.empty() && std::filesystem::is_directory(g_folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(g_folder))
            if (entry.path().extension() == ".avi" || entry.path().extension() == ".AVI")
                clips.push_back(entry.path().string());
        std::sort(clips.begin(), clips.end());
        if (!clips.empty())
            return clips;
    }
    static std::vector<std::string> s_made;
    if (!s_made.empty())
        return s_made;
    std::string folder = g_folder;
    if (folder.empty()) {
        folder = bench_support::Scratch("_clips");
        g_madeFolder = folder;
    }
    std::filesystem::create_directories(folder);
    for (int i = 0; i < g_clipCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/clip%03d.avi", i);
        const std::string clip = folder + name;
        const bool made = g_clipSound
                              ? media_fixtures::WriteDvBenchmarkClipWithSound(clip, g_clipFrames, i * g_clipFrames)
                              : media_fixtures::WriteDvBenchmarkClip(clip, g_clipFrames);
        if (!made)
            return {};
        clips.push_back(clip);
    }
    s_made = clips;
    return clips;
}

// A tone as long as the production, for the first scene's audio track;
// made once, removed at the end.
std::string g_tone;

const std::string& ToneTrack()
{
    if (g_tone.empty()) {
        const std::string made = bench_support::Scratch("_tone.wav");
        if (media_fixtures::WriteSound(made, {media_fixtures::SoundKind::Wav16, 48000, 2, 42.0}))
            g_tone = made;
    }
    return g_tone;
}

std::unique_ptr<Storyboard> MakeStoryboard(const std::vector<std::string>& clips)
{
    auto storyboard = std::make_unique<Storyboard>();
    for (size_t i = 0; i < clips.size(); ++i) {
        if (i > 0 && g_dissolveFrames > 0)
            storyboard->SetItem(MakeTransition(1, 1.0), static_cast<INT>(2 * i - 1));
        storyboard->SetItem(new Scene(clips[i].c_str()), static_cast<INT>(2 * i));
    }
    storyboard->RecomputeTimes();
    if (!g_clipSound && !g_madeFolder.empty() && !AttachSound(*storyboard, 0, ToneTrack().c_str()))
        return nullptr;
    return storyboard;
}

// The plug-ins the MPEG and the DV productions read and write through.
bool RegisterModules()
{
    return bench_support::RegisterPlugins({"Grabwell", "Reverbix", "Switcher", "Corvane", "Tessaly"});
}

// The output frame a scene starting `start` frames into the production
// shows its first frame in: the first whose middle lies past the start (the
// frames before go to the item ahead of it).
int FirstFrameOfScene(double start) { return static_cast<int>(std::floor(start - 0.5 + 1e-6)) + 1; }

// The stretches of the production of `storyboard` (of `clips`) that show a
// clip unchanged: each clip's frames between the dissolves, a frame or two
// clear of them. The clips' frames and the production's are both
// 1001/30000 s long, so from the scene's first output frame on every
// output frame shows the clip's next frame: the clip's frame `first` is
// shown `first` frames after it, also for a clip that starts a little after
// an output frame begins (5.005 s clips less 1 s dissolves start 0.03 frames
// after one).
std::vector<media_fixtures::ShownStretch> UntouchedStretches(const Storyboard& storyboard,
                                                             const std::vector<std::string>& clips)
{
    constexpr int kMargin = 2;
    constexpr double kFrameSeconds = 1001.0 / 30000.0;
    const int first = g_dissolveFrames + kMargin;
    std::vector<media_fixtures::ShownStretch> stretches;
    for (size_t i = 0; i < clips.size(); ++i) {
        const double start = storyboard.GetItem(static_cast<INT>(2 * i))->GetStart().GetSeconds() / kFrameSeconds;
        stretches.push_back({clips[i], first, FirstFrameOfScene(start) + first, g_clipFrames - 2 * first});
    }
    return stretches;
}

// The PSNR of the production `target`'s `stretches` against their clips'
// frames, and against the frames before and after them (0 when a reading
// failed).
void MeasureQuality(const std::string& target, std::vector<media_fixtures::ShownStretch> stretches, Figures& figures)
{
    const std::pair<int, double*> readings[] = {{0, &figures.psnr}, {-1, &figures.psnrEarly}, {1, &figures.psnrLate}};
    for (const auto& [shift, psnr] : readings) {
        std::vector<media_fixtures::ShownStretch> shifted = stretches;
        for (media_fixtures::ShownStretch& stretch : shifted)
            stretch.sourceFirst += shift;
        if (!media_fixtures::UntouchedLumaPsnr(target, shifted, *psnr))
            *psnr = 0;
    }
}

// The storyboard of `clips` produced with `configure`'s settings into
// `target`, which is kept as `keep` when that is given; false (the state
// told why) when it failed or, but with --production-only, failed the
// quality check. The figures get the production's times and the PSNR of
// its untouched frames.
template <typename Configure>
bool Produce(benchmark::State& state, const std::vector<std::string>& clips, const std::string& target,
             const std::string& keep, Configure configure, Figures& figures, int& frames)
{
    auto storyboard = MakeStoryboard(clips);
    if (!storyboard) {
        state.SkipWithError("no sound track");
        return false;
    }
    CProductionSettings settings;
    configure(settings.GetParams(), target);
    bench_support::ResetPeakMemory();
    const int threadsBefore = media_fixtures::ThreadsCreated();
    const bench_support::ProductionRun run = bench_support::RunProduction(storyboard.get(), &settings);
    figures.threads = media_fixtures::ThreadsCreated() - threadsBefore;
    figures.peak = bench_support::PeakMebibytes();
    if (run.ok && !g_productionOnly)
        MeasureQuality(target, UntouchedStretches(*storyboard, clips), figures);
    std::error_code ignored;
    if (run.ok && !keep.empty())
        std::filesystem::rename(target, keep, ignored);
    std::filesystem::remove(target, ignored);
    if (!run.ok) {
        state.SkipWithError("production failed");
        return false;
    }
    frames = run.frames;
    figures.wall = run.wall;
    figures.cpu = run.cpu;
    if (!g_productionOnly && figures.psnr < std::max(figures.psnrEarly, figures.psnrLate) + kLeastLead) {
        g_qualityFailed = true;
        char why[256];
        std::snprintf(why, sizeof why,
                      "quality check failed: the untouched frames read %.2f dB against the clips' frames they "
                      "should show, %.2f dB against the frames before and %.2f dB against those after (%.0f dB "
                      "better wanted): the production shows other frames",
                      figures.psnr, figures.psnrEarly, figures.psnrLate, kLeastLead);
        std::fprintf(stderr, "%s\n", why);
        state.SkipWithError(why);
        return false;
    }
    return true;
}

void Report(benchmark::State& state, const Figures& figures, int frames)
{
    state.counters["frames"] = frames;
    state.counters["fps"] = frames / figures.wall;
    state.counters["wall_s"] = figures.wall;
    state.counters["cpu_s"] = figures.cpu;
    state.counters["threads"] = figures.threads;
    state.counters["peak_MiB"] = figures.peak;
    state.counters["floor_s"] = figures.floor;
    state.counters["ratio"] = figures.wall / figures.floor;
    state.counters["psnr_dB"] = figures.psnr;
}

void ProduceDvToMpeg2(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    const std::vector<std::string> clips = Clips();
    if (clips.size() < 2 || !RegisterModules()) {
        state.SkipWithError("no clips, or no plug-in modules");
        return;
    }
    const std::string target = bench_support::Scratch("_production.mpg");
    int frames = 0;
    for (auto _ : state) {
        if (!Produce(state, clips, target, g_keep,
                     [](ProductionParams& params, const std::string& to) { SetMpeg2Output(params, to); }, g_figures,
                     frames))
            return;
        if (g_productionOnly)
            continue;
        int decoded = 0;
        if (!media_fixtures::TranscodeToMpeg2Directly(clips, frames, kVideoRate, kAudioRate, decoded,
                                                      g_figures.floor) ||
            !media_fixtures::EncodeClipsAsPipeline(clips, frames, kVideoRate, kAudioRate, decoded,
                                                   g_figures.bound, g_figures.boundCpu)) {
            state.SkipWithError("the direct encoding failed");
            return;
        }
        state.counters["decoded"] = decoded;
    }
    g_figures.done = true;
    Report(state, g_figures, frames);
    state.counters["bound_s"] = g_figures.bound;
    state.counters["codec_cpu_s"] = g_figures.boundCpu;
    state.counters["to_bound"] = g_figures.wall / g_figures.bound;
}
BENCHMARK(ProduceDvToMpeg2)->Iterations(1)->Unit(benchmark::kSecond);

// The same MPEG-2 production shown as the program shows it: in a preview
// area (its picture, progress line and slider) on the display the program
// would use (the user's desktop when one answers, else the headless one),
// with the messages pumped as the producer pumps them. Against the
// production above, this is what the user interface adds.
Figures g_shownFigures;

void ProduceDvToMpeg2Shown(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    const std::vector<std::string> clips = Clips();
    const std::optional<display::Backend> backend = display::StartChosen();
    if (clips.size() < 2 || !RegisterModules() || !backend) {
        state.SkipWithError("no clips, no plug-in modules or no display");
        return;
    }
    testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    CWnd host;
    CPreviewArea preview;
    if (!modules.IsLoaded() ||
        !host.CreateEx(0, AfxRegisterWndClass(0), "Kestrelon", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                       nullptr) ||
        !preview.Create(&host, CRect(0, 0, 400, 360), 700)) {
        state.SkipWithError("no preview area");
        return;
    }
    CPreviewProductionDisplay shown([&preview]() { return &preview; });
    const std::string target = bench_support::Scratch("_shown.mpg");
    for (auto _ : state) {
        auto storyboard = MakeStoryboard(clips);
        CProductionSettings settings;
        SetMpeg2Output(settings.GetParams(), target);
        bench_support::ResetPeakMemory();
        const bench_support::ProductionRun run = bench_support::RunProduction(storyboard.get(), &settings, &shown);
        g_shownFigures.peak = bench_support::PeakMebibytes();
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        if (!run.ok) {
            state.SkipWithError("production failed");
            break;
        }
        g_shownFigures.wall = run.wall;
        g_shownFigures.cpu = run.cpu;
        g_shownFigures.done = true;
        state.counters["wall_s"] = run.wall;
        state.counters["cpu_s"] = run.cpu;
        state.counters["display"] = *backend == display::Backend::Sdl ? 1 : 0;
    }
    preview.DestroyWindow();
    host.DestroyWindow();
    display::Stop();
}
BENCHMARK(ProduceDvToMpeg2Shown)->Iterations(1)->Unit(benchmark::kSecond);

void ProduceDvToDv(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    const std::vector<std::string> clips = Clips();
    if (clips.size() < 2 || !RegisterModules()) {
        state.SkipWithError("no clips, or no plug-in modules");
        return;
    }
    Dv1394StackSetting stack;
    stack.busLibraryPresent = true;
    SetDv1394StackSetting(stack);
    const std::string target = bench_support::Scratch("_production.avi");
    int frames = 0;
    for (auto _ : state) {
        if (!Produce(state, clips, target, g_keepDv,
                     [](ProductionParams& params, const std::string& to) { SetDvOutput(params, to, false, 3); },
                     g_dvFigures, frames))
            return;
        if (g_productionOnly)
            continue;
        int copied = 0;
        int encoded = 0;
        const std::string floorTarget = bench_support::Scratch("_floor.avi");
        const bool floored = media_fixtures::CopyAndEncodeDvDirectly(clips, g_dissolveFrames, floorTarget, copied,
                                                                     encoded, g_dvFigures.floor);
        std::error_code ignored;
        std::filesystem::remove(floorTarget, ignored);
        if (!floored) {
            state.SkipWithError("the direct copy failed");
            return;
        }
        state.counters["copied"] = copied;
        state.counters["encoded"] = encoded;
    }
    g_dvFigures.done = true;
    Report(state, g_dvFigures, frames);
}
BENCHMARK(ProduceDvToDv)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bool cuts = false;
    const int clipCount = g_clipCount;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--tone-track") == 0)
            g_clipSound = false;
        else if (std::strcmp(argv[i], "--clips") == 0 && valued)
            g_clipCount = std::max(2, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cuts") == 0)
            cuts = true;
        else if (std::strcmp(argv[i], "--keep") == 0 && valued)
            g_keep = argv[++i];
        else if (std::strcmp(argv[i], "--keep-dv") == 0 && valued)
            g_keepDv = argv[++i];
        else if (std::strcmp(argv[i], "--production-only") == 0)
            g_productionOnly = true;
        else
            g_folder = argv[i];
    }
    if (cuts) {
        // The cost of a scene: one-second clips joined by cuts, three
        // hundred unless --clips says otherwise.
        g_clipFrames = 30;
        g_dissolveFrames = 0;
        if (g_clipCount == clipCount)
            g_clipCount = 300;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (!g_madeFolder.empty())
        std::filesystem::remove_all(g_madeFolder, ignored);
    if (!g_tone.empty())
        std::filesystem::remove(g_tone, ignored);
    if (g_qualityFailed)
        return 1;
    if (g_dvFigures.done && g_productionOnly)
        std::printf("dv: wall %.2f s, cpu %.2f s, peak %.0f MiB, production only\n", g_dvFigures.wall, g_dvFigures.cpu,
                    g_dvFigures.peak);
    else if (g_dvFigures.done)
        std::printf("dv: wall %.2f s, cpu %.2f s, peak %.0f MiB, floor %.2f s, ratio %.2f, psnr %.2f dB (a frame early "
                    "%.2f dB, late %.2f dB)\n",
                    g_dvFigures.wall, g_dvFigures.cpu, g_dvFigures.peak, g_dvFigures.floor,
                    g_dvFigures.wall / g_dvFigures.floor, g_dvFigures.psnr, g_dvFigures.psnrEarly,
                    g_dvFigures.psnrLate);
    if (g_shownFigures.done && g_figures.done)
        std::printf("shown: wall %.2f s, cpu %.2f s, peak %.0f MiB, user interface adds %.1f %%\n", g_shownFigures.wall,
                    g_shownFigures.cpu, g_shownFigures.peak, 100.0 * (g_shownFigures.wall / g_figures.wall - 1.0));
    if (!g_figures.done)
        return g_dvFigures.done ? 0 : 1;
    if (g_productionOnly) {
        std::printf("produce: wall %.2f s, cpu %.2f s, threads %d, peak %.0f MiB, production only\n", g_figures.wall,
                    g_figures.cpu, g_figures.threads, g_figures.peak);
        return 0;
    }
    std::printf("psnr: ours %.2f dB (a frame early %.2f dB, late %.2f dB)\n", g_figures.psnr, g_figures.psnrEarly,
                g_figures.psnrLate);
    std::printf("produce: wall %.2f s, cpu %.2f s, threads %d, peak %.0f MiB, floor %.2f s, ratio %.2f, bound %.2f s, "
                "to bound %.2f, codec cpu %.2f s, cpu to codec %.2f\n",
                g_figures.wall, g_figures.cpu, g_figures.threads, g_figures.peak, g_figures.floor, g_figures.wall / g_figures.floor,
                g_figures.bound, g_figures.wall / g_figures.bound, g_figures.boundCpu, g_figures.cpu / g_figures.boundCpu);
    return 0;
}
