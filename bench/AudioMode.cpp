// The audio mode's waits the user feels: the mixing player's time from Play
// to the first mixed block handed to the wave-out device (four tracks of
// 44.1 kHz stereo files, the null device playing at the format's rate),
// and the track table's Load of a scene whose own sound is 60 seconds long
// (the extraction into a temporary WAV).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "Win32/Sb/Document/AudioClip.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/AudioTrackTable.h"
#include "Win32/Sb/Panels/WaveOutPlayer.h"
#include "bench/BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// The player's owner: hands completed buffers to the player and notes
// when the first refilled one went back to the device.
class Owner : public CWnd {
public:
    // A popup without WS_VISIBLE: it never shows, and serves only to receive the player's
    // messages.
    Owner() { CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
    ~Owner() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == MM_WOM_DONE) {
            // MM_WOM_DONE carries the device in wParam and the finished header in lParam. The null
            // test comes first because the pointer is cleared between iterations, when a late
            // message can still be dispatched. Only a true result from OnBufferDone counts as a
            // refill.
            if (player && player->OnBufferDone(reinterpret_cast<WAVEHDR*>(lParam), reinterpret_cast<HWAVEOUT>(wParam)) &&
                !refilled)
                refilled = true;
            return 0;
        }
        if (message == WM_AUDIO_LEVEL)
            return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Not owned: it points at the player local to the current iteration.
    CWaveOutPlayer* player = nullptr;
    bool refilled = false;
};

// Writes a stereo tone under a fresh scratch name and returns its path; deleting the file is left
// to the caller.
std::string ToneFile(const std::string& name, double hertz)
{
    const std::string path = bench_support::Scratch(name.c_str());
    outside_testing::WavLayout layout;
    layout.channels = 2;
    layout.rate = 44100;
    outside_testing::WriteWav(path, layout, outside_testing::Tone(hertz, 44100, 44100 * 10, 3000));
    return path;
}

void BM_PlayToFirstMixedBlock(benchmark::State& state)
{
    // Has to be set before the first player opens a device.
    setenv("SDL_AUDIODRIVER", "kestrelon-none", 1);
    std::vector<std::unique_ptr<AudioClip>> clips;
    // Plain pointers into clips, which owns the objects and must outlive every player that loads
    // this list.
    std::vector<const AudioClip*> list;
    for (int i = 0; i < 4; ++i) {
        // The four tracks get tones of 300, 400, 500 and 600 Hz, each from its own file.
        clips.push_back(std::make_unique<AudioClip>(CString(ToneFile("_play" + std::to_string(i) + ".wav", 300 + 100 * i).c_str())));
        list.push_back(clips.back().get());
    }
    Owner owner;
    for (auto _ : state) {
        CWaveOutPlayer player(&owner);
        owner.player = &player;
        owner.refilled = false;
        if (!player.Load(list, 0)) {
            state.SkipWithError("the player did not load");
            return;
        }
        // The clock starts after construction and Load, so the measured time covers Play and the
        // wait alone.
        const Clock::time_point start = Clock::now();
        player.Play(player.GetEnd());
        // The five-second limit ends the wait when no buffer comes back; such an iteration is
        // recorded as about five seconds.
        while (!owner.refilled && Clock::now() - start < std::chrono::seconds(5)) {
            MSG msg;
            // Finished buffers are announced as window messages to the owner, so without this loop
            // refilled would never turn true.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            // Yields while the queue is empty, which makes the result coarse by about the length
            // of one sleep. Once the refill is seen, the sleep is skipped so that it does not add
            // to the time.
            if (!owner.refilled)
                Sleep(1);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        player.Stop();
        // Cleared before the player is destroyed at the end of the iteration, so that the owner
        // cannot call into a dead object.
        owner.player = nullptr;
    }
    for (const AudioClip* clip : list)
        DeleteFileA(clip->GetSourcePath());
}
// Manual time makes the library report the values given to SetIterationTime instead of timing the
// whole loop body.
BENCHMARK(BM_PlayToFirstMixedBlock)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_TableLoadOfSixtySecondsOfOwnSound(benchmark::State& state)
{
    if (!bench_support::RegisterPlugins({"Grabwell", "Reverbix", "Switcher", "Tessaly"})) {
        state.SkipWithError("the plug-in modules did not register");
        return;
    }
    media_fixtures::QuietMediaLogs();
    playback_test::Clip clip;
    clip.video = "mjpeg";
    clip.pixels = "yuvj420p";
    clip.width = 64;
    clip.height = 48;
    // 1500 pictures, which is 60 seconds at 25 a second.
    clip.frames = 60 * 25;
    clip.audio = "pcm_s16le";
    const std::string movie = bench_support::Scratch("_own.avi");
    if (!playback_test::WriteClip(movie, clip)) {
        state.SkipWithError("the clip was not written");
        return;
    }
    Scene scene(movie.c_str());
    for (auto _ : state) {
        // A new table for each pass, so Load never starts from the records of the pass before. Its
        // destruction falls inside the loop and is timed too.
        AudioTrackTable table;
        table.Load(&scene, 0);
        // Without this check a Load that extracted nothing would pass for a very fast one. It
        // breaks rather than returns, so the movie is still deleted below.
        if (!table.GetRecord(0).GetClip()) {
            state.SkipWithError("nothing was extracted");
            break;
        }
    }
    DeleteFileA(movie.c_str());
}
BENCHMARK(BM_TableLoadOfSixtySecondsOfOwnSound)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
