// The audio rendering component: one 200 ms block of the mix (8,820 bytes
// at 11,025 Hz) with 4, 8 and 32 emitters of 44.1 kHz stereo files, as the
// wave-out player fills it for every returned buffer on the UI thread.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Outside/AudioMix/AudioMix.h"
#include "Platform/Outside/Testing/ToneWav.h"
#include "Platform/Win/Kernel/Files.h"

namespace {

void FillBlock(benchmark::State& state)
{
    // The emitter count is the argument of the registration: 4, 8 or 32.
    const int emitters = static_cast<int>(state.range(0));
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "kestrelon-bench-mix.wav";
    outside_testing::WavLayout layout;
    layout.channels = 2;
    layout.rate = 44100;
    outside_testing::WriteWav(path, layout, outside_testing::Tone(440, 44100, 44100 * 30, 3000));

    com::ComPtr<IUnknown> engine;
    CoCreateInstance(CLSID_AudioRenderEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, engine.ReceiveVoid());
    com::ComPtr<IAudioRenderListener> listener;
    CoCreateInstance(CLSID_AudioRenderListener, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioRenderListener,
                     listener.ReceiveVoid());
    // The 44100 here is bytes per second, not a sample rate: 2 channels of 16 bits make 4-byte
    // frames, and 11025 x 4 = 44100.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 11025, 44100, 4, 16, 0};
    // 8820 bytes are 2205 frames of 4 bytes, a fifth of a second at 11025 Hz. The structure is
    // passed to Connect by address and grantedBytes is read from it afterwards, so it has to stay
    // alive until the block is sized.
    AudioListenerDesc desc{sizeof(desc), &format, 8820, 0, 0};
    listener->Connect(&desc, engine.Get());
    std::vector<com::ComPtr<IAudioRenderEmitter>> sources(emitters);
    for (int i = 0; i < emitters; ++i) {
        CoCreateInstance(CLSID_AudioRenderEmitter, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioRenderEmitter,
                         sources[i].ReceiveVoid());
        AudioEmitterDesc file{};
        file.size = sizeof(file);
        std::snprintf(file.name, sizeof(file.name), "%s", path.c_str());
        if (FAILED(sources[i]->Open(&file, engine.Get()))) {
            state.SkipWithError("the file was refused");
            return;
        }
        // Each emitter stands a little farther along the third axis, from 1.0 for the first to 4.1
        // for the thirty-second, so no two share a position.
        const AudioVector at{0.0f, 0.0f, 1.0f + 0.1f * i};
        sources[i]->SetPosition(&at);
        sources[i]->Control(AUDIO_CONTROL_PLAY, 0, 0.0f);
    }
    // Sized from what Connect granted, in 16-bit samples: a grant of 8820 bytes gives 4410.
    std::vector<int16_t> block(desc.grantedBytes / 2);
    // Opening, placing and starting the emitters happened above, so only Fill is timed, with all
    // of them already told to play.
    for (auto _ : state) {
        listener->Fill(block.data(), 0, 0);
        benchmark::DoNotOptimize(block.data());
    }
    // Releases the emitters before the file they were opened from is deleted.
    sources.clear();
    DeleteFileA(path.c_str());
}

BENCHMARK(FillBlock)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
