// CD audio: ripping a 60-second track of a BIN/CUE image into a WAV file
// (seconds per rip and megabytes per second), the time from MCI_PLAY on the
// "cdaudio" device until the wave device plays its first bytes (the null
// device's clock without a sound card), and the position query a playing
// device answers the CD panel's timer with.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Mm/Mm.h"
#include "Platform/Mm/WaveOutTap.h"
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
BENCHMARK(RipSixtySecondTrack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The "cdaudio" device opened on D: in TMSF; 0 when it does not open.
MCIDEVICEID OpenDisc()
{
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<DWORD_PTR>(MCI_DEVTYPE_CD_AUDIO));
    open.lpstrElementName = "D:";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT,
                       reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return 0;
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    mciSendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
    return open.wDeviceID;
}

MCIERROR PlayTrackOne(MCIDEVICEID device)
{
    MCI_PLAY_PARMS play{};
    play.dwFrom = MCI_MAKE_TMSF(1, 0, 0, 0);
    play.dwTo = MCI_MAKE_TMSF(1, 1, 0, 0);
    return mciSendCommand(device, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play));
}

void StopDisc(MCIDEVICEID device)
{
    MCI_GENERIC_PARMS generic{};
    mciSendCommand(device, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&generic));
}

// From MCI_PLAY until the player hands its first block of the track to
// waveOut (the iteration time), and until the wave device plays its first
// bytes, as the wave-out tap sees them ("played_ms": the handed block plus
// the device's first chunk, 10 ms on the null device).
void PlayToFirstSound(benchmark::State& state)
{
    cd_fixtures::ScopedCdDrives drives({Image()});
    const MCIDEVICEID device = OpenDisc();
    if (!device) {
        state.SkipWithError("no cdaudio device");
        return;
    }
    std::mutex lock;
    std::condition_variable heard;
    bool handed = false, sounded = false;
    std::chrono::steady_clock::time_point firstHanded, firstPlayed;
    mm::SetWaveOutWriteTap([&](HWAVEOUT, const WAVEHDR*) {
        std::lock_guard<std::mutex> guard(lock);
        if (!handed) {
            handed = true;
            firstHanded = std::chrono::steady_clock::now();
        }
    });
    mm::SetWaveOutTap([&](HWAVEOUT, const char*, DWORD) {
        std::lock_guard<std::mutex> guard(lock);
        if (!sounded) {
            sounded = true;
            firstPlayed = std::chrono::steady_clock::now();
            heard.notify_all();
        }
    });
    double playedSeconds = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(lock);
            handed = sounded = false;
        }
        const auto start = std::chrono::steady_clock::now();
        PlayTrackOne(device);
        std::unique_lock<std::mutex> guard(lock);
        if (!heard.wait_for(guard, std::chrono::seconds(5), [&] { return handed && sounded; })) {
            state.SkipWithError("no sound within 5 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstHanded - start).count());
        playedSeconds += std::chrono::duration<double>(firstPlayed - start).count();
        guard.unlock();
        StopDisc(device);
    }
    mm::SetWaveOutWriteTap({});
    mm::SetWaveOutTap({});
    if (state.iterations() > 0)
        state.counters["played_ms"] = 1000.0 * playedSeconds / static_cast<double>(state.iterations());
    mciSendCommand(device, MCI_CLOSE, 0, 0);
}
BENCHMARK(PlayToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The position query the CD panel's 1000 ms timer makes while a track
// plays: it must answer at once, as the UI thread waits for it.
void PositionWhilePlaying(benchmark::State& state)
{
    cd_fixtures::ScopedCdDrives drives({Image()});
    const MCIDEVICEID device = OpenDisc();
    if (!device || PlayTrackOne(device) != 0) {
        state.SkipWithError("no cdaudio device");
        return;
    }
    for (auto _ : state) {
        MCI_STATUS_PARMS status{};
        status.dwItem = MCI_STATUS_POSITION;
        if (mciSendCommand(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) != 0) {
            state.SkipWithError("the position query failed");
            break;
        }
        benchmark::DoNotOptimize(status.dwReturn);
    }
    StopDisc(device);
    mciSendCommand(device, MCI_CLOSE, 0, 0);
}
BENCHMARK(PositionWhilePlaying)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
