// CD audio: ripping a 60-second track of a BIN/CUE image into a WAV file
// (seconds per rip and megabytes per second), and the time from MCI_PLAY
// on the "cdaudio" device until the wave device has played its first
// sound (an upper bound of the time until the first block is handed to
// waveOut; the null device's clock without a sound card).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/Mm/Mm.h"
#include "Platform/Outside/Testing/CdImages.h"
#include "Platform/Win/Win32.h"
#include "Win32/Library/AudioConversion.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kSixtySeconds = 60 * 75;

const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string made = bench_support::Scratch("cd");
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

const std::string& Image()
{
    static const std::string cue = cd_fixtures::WriteCdImage(Folder(), "sixty", {{kSixtySeconds}, {75}});
    return cue;
}

void RipSixtySecondTrack(benchmark::State& state)
{
    cd_fixtures::ScopedCdDrives drives({Image()});
    const std::string out = Folder() + "/track.wav";
    for (auto _ : state) {
        CdTrackRipper ripper(out.c_str());
        if (ripper.Rip(out.c_str(), 0, 1) != 1)
            state.SkipWithError("the rip failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSixtySeconds) * 2352);
    std::filesystem::remove(out);
}
BENCHMARK(RipSixtySecondTrack)->Unit(benchmark::kMillisecond)->Iterations(5);

void PlayToFirstSound(benchmark::State& state)
{
    cd_fixtures::ScopedCdDrives drives({Image()});
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<DWORD_PTR>(MCI_DEVTYPE_CD_AUDIO));
    open.lpstrElementName = "D:";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT,
                       reinterpret_cast<DWORD_PTR>(&open)) != 0) {
        state.SkipWithError("no cdaudio device");
        return;
    }
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    mciSendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
    for (auto _ : state) {
        MCI_PLAY_PARMS play{};
        play.dwFrom = MCI_MAKE_TMSF(1, 0, 0, 0);
        play.dwTo = MCI_MAKE_TMSF(1, 1, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        mciSendCommand(open.wDeviceID, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play));
        MCI_STATUS_PARMS status{};
        status.dwItem = MCI_STATUS_POSITION;
        do {
            mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status));
        } while (status.dwReturn == MCI_MAKE_TMSF(1, 0, 0, 0) &&
                 std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        MCI_GENERIC_PARMS generic{};
        mciSendCommand(open.wDeviceID, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&generic));
    }
    mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0);
}
BENCHMARK(PlayToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
