// Memory across productions, as the program holds it.
//
// ProduceDvTenTimes: one process produces the same NTSC DV storyboard (four
// 5 s 720 x 480 DV clips with their own 48 kHz sound, joined by three 1 s
// dissolves, 17 s in all) into a type-2 DV AVI ten times in turn.
// Counters: the resident memory after the second and after the tenth
// production, their ratio, and the peak during the productions, in MiB.
// Each production also prints one line
//   production N: frames F, rss R MiB, peak P MiB
// The resident memory before the first production is the baseline line.
//
// ProduceMixedSequence: one process produces different storyboards in turn,
// as the program does all day, the whole sequence twice:
//   dv_ntsc       the DV storyboard above to NTSC DV;
//   long_dv_ntsc  forty 3 s scenes of the clips with their own sound off,
//                 39 dissolves of 0.5 s and a 101 s tone on the first
//                 scene's track (100.5 s) to NTSC DV;
//   long_mpeg2    the same to an MPEG-2 program stream (720 x 480, 6 Mb/s);
//   avi_mjpeg     scenes of an MPEG-2 stream with B pictures (in points
//                 between frames), a colour scene and a DV clip, joined by
//                 dissolves and a wipe, to a 720 x 480 Motion-JPEG AVI;
//   wmv           the same to Windows Media (the NTSC television profile);
//   short         a 0.6 s colour scene to MPEG-2.
// The sources (the clips, the tone and the MPEG-2 stream, which the
// producer makes of the clips) are made by a process of their own first.
// Each storyboard is also produced alone by a fresh process of this
// program, whose peak resident memory is the measure: the resident memory
// of the process that produces them all, after each production, over that
// fresh peak, is the ratio. Each production prints one line
//   sequence NAME (round N): frames F, rss R MiB, peak P MiB,
//       fresh peak Q MiB, ratio X, allocator free A MiB
// (A: the free bytes the C library's allocator counts as its own, resident
// or not). The counters give the last round's rss after, fresh peak and
// ratio of each storyboard, and the largest ratio of all. Under
// AddressSanitizer the resident memory holds the allocator's quarantine of
// freed blocks (256 MiB by default) besides the program's.
//
//   bench_ProductionMemory [benchmark flags]
//   bench_ProductionMemory --fresh NAME[,NAME...] FOLDER
//       (the storyboards named produced in turn from the sources of FOLDER,
//       for the sequence's fresh peaks; "sources" makes the sources there)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Win/Kernel/Heap.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kClips = 4;
constexpr int kClipFrames = 150;
constexpr int kProductions = 10;
// Times the mixed sequence runs through in one process.
constexpr int kSequenceRounds = 2;

// The process's resident size now, in MiB.
double ResidentMebibytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// The plug-ins and the DV stack the productions read and write through;
// false when a module does not register.
bool PrepareProcess()
{
    media_fixtures::QuietMediaLogs();
    if (!bench_support::RegisterPlugins({"Grabwell", "Reverbix", "Switcher", "Corvane", "Tessaly"}))
        return false;
    Dv1394StackSetting stack;
    stack.busLibraryPresent = true;
    SetDv1394StackSetting(stack);
    return true;
}

// The DV clips with their own sound, clip0.avi.. in `folder`; empty when
// they could not be made.
std::vector<std::string> MakeDvClips(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<std::string> clips;
    for (int i = 0; i < kClips; ++i) {
        clips.push_back(folder + "/clip" + std::to_string(i) + ".avi");
        if (!media_fixtures::WriteDvBenchmarkClipWithSound(clips.back(), kClipFrames, i * kClipFrames))
            return {};
    }
    return clips;
}

// `count` scenes of the clips in turn, joined by dissolves of `overlap`
// seconds.
std::unique_ptr<Storyboard> ClipStoryboard(const std::vector<std::string>& clips, int count, double overlap)
{
    auto storyboard = std::make_unique<Storyboard>();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            storyboard->SetItem(MakeTransition(1, overlap), 2 * i - 1);
        storyboard->SetItem(new Scene(clips[static_cast<size_t>(i) % clips.size()].c_str()), 2 * i);
    }
    storyboard->RecomputeTimes();
    return storyboard;
}

// The sources made in `folder` by MakeSources.
struct Sources {
    std::vector<std::string> clips;
    std::string tone;
    std::string mpeg;
};

Sources SourcesIn(const std::string& folder)
{
    Sources sources;
    for (int i = 0; i < kClips; ++i)
        sources.clips.push_back(folder + "/clip" + std::to_string(i) + ".avi");
    sources.tone = folder + "/tone.wav";
    sources.mpeg = folder + "/clips.mpg";
    return sources;
}

// Makes the sources in `folder`: the DV clips, a 101 s tone (tone.wav) and
// an MPEG-2 program stream with B pictures that the producer makes of the
// clips (clips.mpg); whether they were made.
bool MakeSources(const std::string& folder)
{
    const std::vector<std::string> clips = MakeDvClips(folder);
    if (clips.empty() ||
        !media_fixtures::WriteSound(folder + "/tone.wav", {media_fixtures::SoundKind::Wav16, 44100, 2, 101.0}))
        return false;
    auto storyboard = ClipStoryboard(clips, kClips, 1.0);
    CProductionSettings settings;
    SetMpeg2Output(settings.GetParams(), SourcesIn(folder).mpeg);
    return bench_support::RunProduction(storyboard.get(), &settings).ok;
}

// Forty 3 s scenes of the clips in turn (in points 0 to 1.5 s), their own
// sound off, joined by 0.5 s dissolves, with the tone on the first
// scene's track for the whole 100.5 s.
std::unique_ptr<Storyboard> LongStoryboard(const Sources& sources)
{
    auto storyboard = std::make_unique<Storyboard>();
    for (INT i = 0; i < 40; ++i) {
        if (i > 0)
            storyboard->SetItem(MakeTransition(1, 0.5), 2 * i - 1);
        auto* scene = new Scene(sources.clips[static_cast<size_t>(i) % sources.clips.size()].c_str());
        const double in = 0.5 * (i % 4);
        scene->SetInPoint(Seconds(in));
        scene->SetOutPoint(Seconds(in + 3.0));
        scene->GetAudio()->SetSoundOn(0);
        storyboard->SetItem(scene, 2 * i);
    }
    storyboard->RecomputeTimes();
    if (!AttachSound(*storyboard, 0, sources.tone.c_str()))
        return nullptr;
    return storyboard;
}

// Scenes of the MPEG-2 stream with in points between frames, a colour
// scene and a DV clip, joined by dissolves and wipes.
std::unique_ptr<Storyboard> MpegStoryboard(const Sources& sources)
{
    auto storyboard = std::make_unique<Storyboard>();
    INT slot = 0;
    for (const double in : {0.5, 4.52, 9.1}) {
        if (slot > 0) {
            storyboard->SetItem(MakeTransition(slot == 3 ? 2 : 1, 0.5), slot);
            ++slot;
        }
        auto* scene = new Scene(sources.mpeg.c_str());
        scene->SetInPoint(Seconds(in));
        scene->SetOutPoint(Seconds(in + 3.0));
        storyboard->SetItem(scene, slot++);
    }
    storyboard->SetItem(MakeTransition(1, 1.0), slot++);
    storyboard->SetItem(MakeColourScene(2.0), slot++);
    storyboard->SetItem(MakeTransition(2, 0.5), slot++);
    storyboard->SetItem(new Scene(sources.clips[1].c_str()), slot++);
    storyboard->RecomputeTimes();
    return storyboard;
}

// Windows Media through the NTSC television profile, 720 x 480.
void SetWindowsMediaOutput(ProductionParams& params, const std::string& target)
{
    std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
    params.m_nOutputType = CProductionSettings::kWindowsMedia;
    params.m_nWidth = 720;
    params.m_nHeight = 480;
    params.m_nFrameMicroseconds = 33367;
    params.m_wBitsPerPixel = 24;
    params.m_nWriterParam1 = 7;
    params.m_nMpegWidth = 720;
    params.m_nMpegHeight = 480;
    params.m_nRealFrameMicroseconds = 33367;
}

// One storyboard of the sequence: its name, and how it is made of the
// sources and set to produce into the file given.
struct SequenceItem {
    const char* name;
    const char* extension;
    std::function<std::unique_ptr<Storyboard>(const Sources&)> storyboard;
    std::function<void(ProductionParams&, const std::string& target)> output;
};

const std::vector<SequenceItem>& Sequence()
{
    static const std::vector<SequenceItem> items = {
        {"dv_ntsc", "avi", [](const Sources& sources) { return ClipStoryboard(sources.clips, kClips, 1.0); },
         [](ProductionParams& params, const std::string& target) { SetDvOutput(params, target, false, 3); }},
        {"long_dv_ntsc", "avi", [](const Sources& sources) { return LongStoryboard(sources); },
         [](ProductionParams& params, const std::string& target) { SetDvOutput(params, target, false, 3); }},
        {"long_mpeg2", "mpg", [](const Sources& sources) { return LongStoryboard(sources); },
         [](ProductionParams& params, const std::string& target) { SetMpeg2Output(params, target); }},
        {"avi_mjpeg", "avi", [](const Sources& sources) { return MpegStoryboard(sources); },
         [](ProductionParams& params, const std::string& target) {
             SetAviOutput(params, target, mmioFOURCC('M', 'J', 'P', 'G'), 720, 480, 40000);
         }},
        {"wmv", "wmv", [](const Sources& sources) { return MpegStoryboard(sources); },
         [](ProductionParams& params, const std::string& target) { SetWindowsMediaOutput(params, target); }},
        {"short", "mpg", [](const Sources&) { return ProduceStoryboard("C0.6"); },
         [](ProductionParams& params, const std::string& target) { SetMpeg2Output(params, target); }},
    };
    return items;
}

// Produces `item` from the sources of `folder` into a file there, removed
// after; the frames written, or -1 when the production failed.
int ProduceItem(const SequenceItem& item, const std::string& folder)
{
    const std::string target = folder + "/" + item.name + "." + item.extension;
    int frames = -1;
    {
        std::unique_ptr<Storyboard> storyboard = item.storyboard(SourcesIn(folder));
        CProductionSettings settings;
        item.output(settings.GetParams(), target);
        const bench_support::ProductionRun run =
            storyboard ? bench_support::RunProduction(storyboard.get(), &settings) : bench_support::ProductionRun{};
        if (run.ok)
            frames = run.frames;
    }
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    return frames;
}

// Runs this program with `arguments` in a fresh process; what it prints
// as "fresh peak P", or 0 when it failed.
double RunFresh(const std::string& arguments)
{
    const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " " + arguments;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return 0.0;
    double peak = 0.0;
    char line[256];
    while (std::fgets(line, sizeof line, child) != nullptr)
        std::sscanf(line, "fresh peak %lf", &peak);
    return pclose(child) == 0 ? peak : 0.0;
}

// The fresh process: the sources made (`names` "sources"), or the
// storyboards of `names` (separated by commas) produced in turn from the
// sources of `folder`; its peak resident memory in MiB printed as "fresh
// peak P". (The kernel's count for a child process holds its parent's peak
// up to the child's start, so the child tells.) Several names make a short
// sequence for a leak checker, which cannot follow the threads of the
// whole one.
int ProduceFresh(const std::string& names, const std::string& folder)
{
    if (!PrepareProcess())
        return 2;
    if (names == "sources") {
        if (!MakeSources(folder))
            return 1;
    } else {
        std::istringstream list(names);
        std::string name;
        while (std::getline(list, name, ',')) {
            const auto& items = Sequence();
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&name](const SequenceItem& each) { return each.name == name; });
            if (item == items.end() || ProduceItem(*item, folder) <= 0)
                return 1;
        }
    }
    std::printf("fresh peak %.3f\n", bench_support::PeakMebibytes());
    return 0;
}

void ProduceDvTenTimes(benchmark::State& state)
{
    if (!PrepareProcess()) {
        state.SkipWithError("no plug-in modules");
        return;
    }
    const std::string folder = bench_support::Scratch("_memory");
    const std::vector<std::string> clips = MakeDvClips(folder);
    if (clips.empty()) {
        state.SkipWithError("the clips could not be made");
        return;
    }
    const std::string target = folder + "/movie.avi";
    std::vector<double> resident;
    double peak = 0.0;
    for (auto _ : state) {
        std::printf("baseline: rss %.1f MiB\n", ResidentMebibytes());
        for (int n = 1; n <= kProductions; ++n) {
            auto storyboard = ClipStoryboard(clips, kClips, 1.0);
            CProductionSettings settings;
            SetDvOutput(settings.GetParams(), target, false, 3);
            bench_support::ResetPeakMemory();
            const bench_support::ProductionRun run = bench_support::RunProduction(storyboard.get(), &settings);
            const double during = bench_support::PeakMebibytes();
            std::filesystem::remove(target);
            if (!run.ok) {
                state.SkipWithError("production failed");
                return;
            }
            resident.push_back(ResidentMebibytes());
            peak = std::max(peak, during);
            std::printf("production %d: frames %d, rss %.1f MiB, peak %.1f MiB\n", n, run.frames, resident.back(),
                        during);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.counters["rss_after_2_MiB"] = resident[1];
    state.counters["rss_after_10_MiB"] = resident.back();
    state.counters["ratio_10_to_2"] = resident.back() / resident[1];
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(ProduceDvTenTimes)->Iterations(1)->Unit(benchmark::kSecond);

void ProduceMixedSequence(benchmark::State& state)
{
    if (!PrepareProcess()) {
        state.SkipWithError("no plug-in modules");
        return;
    }
    const std::string folder = bench_support::Scratch("_sequence");
    if (RunFresh("--fresh sources '" + folder + "'") <= 0.0) {
        state.SkipWithError("the sources could not be made");
        return;
    }
    const std::vector<SequenceItem>& items = Sequence();
    std::vector<double> fresh(items.size(), 0.0);
    double worst = 0.0;
    for (auto _ : state) {
        std::printf("baseline: rss %.1f MiB\n", ResidentMebibytes());
        for (int round = 1; round <= kSequenceRounds; ++round) {
            for (size_t i = 0; i < items.size(); ++i) {
                const SequenceItem& item = items[i];
                bench_support::ResetPeakMemory();
                const int frames = ProduceItem(item, folder);
                const double during = bench_support::PeakMebibytes();
                const double after = ResidentMebibytes();
                const double held = static_cast<double>(HeapCompact(GetProcessHeap(), 0)) / 1048576.0;
                if (frames <= 0) {
                    state.SkipWithError("production failed");
                    return;
                }
                if (fresh[i] <= 0.0)
                    fresh[i] = RunFresh(std::string("--fresh ") + item.name + " '" + folder + "'");
                if (fresh[i] <= 0.0) {
                    state.SkipWithError("the fresh production failed");
                    return;
                }
                const double ratio = after / fresh[i];
                worst = std::max(worst, ratio);
                std::printf("sequence %s (round %d): frames %d, rss %.1f MiB, peak %.1f MiB, fresh peak %.1f MiB, "
                            "ratio %.2f, allocator free %.1f MiB\n",
                            item.name, round, frames, after, during, fresh[i], ratio, held);
                state.counters[std::string("rss_after_") + item.name + "_MiB"] = after;
                state.counters[std::string("fresh_peak_") + item.name + "_MiB"] = fresh[i];
                state.counters[std::string("ratio_") + item.name] = ratio;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.counters["worst_ratio"] = worst;
}
BENCHMARK(ProduceMixedSequence)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--fresh") == 0)
        return ProduceFresh(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
