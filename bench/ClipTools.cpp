// The library's two clip dialogs on a generated clip of 60 s at 720 x 480
// (25 frames a second, MJPEG) made of six flat coloured shots of ten
// seconds, so that five cuts fall at 10, 20, 30, 40 and 50 s:
// - the scene detector's automatic scan, run from its detect button as the
//   user runs it: cuts listed per second of wall time, and the time from the
//   scan's end reaching the dialog (the end of playback after the last
//   frame) to the last cut listed;
// - the time warp of 10 s of it (20 s to 30 s) at factor 2.0 without
//   compression, from Start to the dialog's end: frames written per second
//   of wall time (the output is read back to count them).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Display/Display.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/RetimerControlPanel.h"
#include "Win32/Sb/Panels/RetimerDlg.h"
#include "Win32/Sb/Panels/SceneDetectorControlPanel.h"
#include "Win32/Sb/Panels/SceneDetectorDlg.h"
#include "Win32/Sb/Preview/AMPlayControl.h"
#include "bench/BenchSupport.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 25;
constexpr int kShots = 6;
constexpr int kShotSeconds = 10;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const std::string& Clip()
{
    static const std::string path = [] {
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
        clip.width = 720;
        clip.height = 480;
        clip.rateNum = kRate;
        clip.frames = kShots * kShotSeconds * kRate;
        clip.shotLength = kShotSeconds * kRate;
        const std::string made = bench_support::Scratch("_clip_tools.avi");
        return playback_test::WriteClip(made, clip) ? made : std::string();
    }();
    return path;
}

bool Ready(benchmark::State& state)
{
    media_fixtures::QuietMediaLogs();
    display::Start(display::Backend::Headless);
    if (!bench_support::LoadProgramModules(KESTRELON_PROGRAM_MODULES, "Kestrelon Clip Tools") ||
        !bench_support::RegisterPlugins({"Grabwell", "Tessaly", "Generic"}) || Clip().empty()) {
        state.SkipWithError("no modules, plug-ins or clip");
        return false;
    }
    return true;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

template <typename Done> bool PumpUntil(Done done)
{
    const auto start = Clock::now();
    while (!done()) {
        if (Clock::now() - start > std::chrono::minutes(5))
            return false;
        Pump();
        Sleep(1);
    }
    return true;
}

// The scene detector, timing the end of the scan as it reaches the dialog
// and the last cut in its list.
class TimedDetector : public CSceneDetectorDlg {
public:
    using CSceneDetectorDlg::CSceneDetectorDlg;
    Clock::time_point endReached;
    Clock::time_point lastListed;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const bool end = message == PlaybackMessage::kEnded && IsDetecting();
        if (end)
            endReached = Clock::now();
        const LRESULT result = CSceneDetectorDlg::WindowProc(message, wParam, lParam);
        if (end)
            lastListed = Clock::now();
        return result;
    }
};

void BM_SceneScan(benchmark::State& state)
{
    if (!Ready(state))
        return;
    double wall = 0, cuts = 0, endToListed = 0;
    for (auto _ : state) {
        TimedDetector dialog(Clip().c_str(), nullptr);
        {
            CResourceSwitch language(kResourceLanguage);
            if (!dialog.Create(CSceneDetectorDlg::IDD, nullptr)) {
                state.SkipWithError("the dialog did not open");
                return;
            }
        }
        dialog.ShowWindow(SW_SHOW);
        Pump();
        const auto start = Clock::now();
        dialog.SendMessage(PanelMessage::kPlayer, CSceneDetectorControlPanel::kDetect);
        if (!PumpUntil([&] { return !dialog.IsDetecting(); })) {
            state.SkipWithError("the scan did not end");
            return;
        }
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        wall += seconds;
        cuts += dialog.GetListCtrl().GetItemCount();
        endToListed += std::chrono::duration<double, std::milli>(dialog.lastListed - dialog.endReached).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["scenes_listed"] = cuts / runs;
    state.counters["cuts_per_s"] = (cuts - runs) / wall; // the first scene starts at 0: no cut
    state.counters["end_to_last_listed_ms"] = endToListed / runs;
    state.counters["x_realtime"] = kShots * kShotSeconds * runs / wall;
}
BENCHMARK(BM_SceneScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Retime(benchmark::State& state)
{
    if (!Ready(state))
        return;
    double wall = 0, frames = 0;
    for (auto _ : state) {
        Scene scene(Clip().c_str());
        CRetimerDlg dialog("/tmp/", nullptr);
        dialog.SetScene(&scene);
        {
            CResourceSwitch language(kResourceLanguage);
            if (!dialog.Create(CRetimerDlg::IDD, nullptr)) {
                state.SkipWithError("the dialog did not open");
                return;
            }
        }
        dialog.ShowWindow(SW_SHOW);
        Pump();
        CRetimerControlPanel* panel = dialog.GetPanel();
        panel->GetPlayer()->SeekTo(20000);
        panel->OnCommand(CRetimerControlPanel::kMarkIn, 0, nullptr);
        panel->GetPlayer()->SeekTo(30000);
        panel->OnCommand(CRetimerControlPanel::kMarkOut, 0, nullptr);
        dialog.SendDlgItemMessage(CRetimerDlg::kCompression, CB_SETCURSEL, 1);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CRetimerDlg::kCompression, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dialog.GetSafeHwnd(), CRetimerDlg::kCompression)));
        const std::string output = bench_support::Scratch("_warped.avi");
        ::SetDlgItemTextA(dialog.GetSafeHwnd(), CRetimerDlg::kOutput, output.c_str());
        const auto start = Clock::now();
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CRetimerDlg::kStartStop, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dialog.GetSafeHwnd(), CRetimerDlg::kStartStop)));
        if (!dialog.IsRunning() || !PumpUntil([&] { return !dialog.IsRunning(); })) {
            std::filesystem::remove(output);
            state.SkipWithError("the retime did not run to its end");
            return;
        }
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        wall += seconds;
        media_fixtures::ReadBackFile file;
        if (media_fixtures::ReadBackMediaFile(output, file))
            frames += static_cast<double>(file.videoPackets.size());
        std::filesystem::remove(output);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames_written"] = frames / runs;
    state.counters["frames_per_s"] = frames / wall;
}
BENCHMARK(BM_Retime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!Clip().empty())
        std::filesystem::remove(Clip());
    benchmark::Shutdown();
    return 0;
}
