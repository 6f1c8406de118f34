// The capture run at real time: KESTRELON_CAPTURE_SECONDS seconds (default
// 10) of the simulated card at 720 x 480 YUY2, 29.97 frames a second, with
// its audio, captured into an uncompressed AVI, a Motion JPEG AVI and an
// MPEG-2 program stream. Counters: frames captured and dropped (the card's
// counts) and the process's processor time per captured frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/QORCapManager.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"

namespace {

// Drives a capture manager through one full capture for each output kind below and reports the
// results as benchmark counters. Each iteration picks the first video and audio device, sets up
// the graph and its devices, rewrites the video format, builds the AVI or MPEG graph, then starts,
// sleeps, stops and reads the counts. That order matters, as each step uses what the one before
// set up. Frame counts and processor time add up across iterations and are divided after the loop.
enum class Kind { Uncompressed, MotionJpeg, Mpeg2 };

// atoi gives 0 for text that is not a number, so an unset, unreadable, zero or negative value ends
// up as 10.
int Seconds()
{
    const char* value = std::getenv("KESTRELON_CAPTURE_SECONDS");
    const int seconds = value != nullptr ? std::atoi(value) : 10;
    return seconds > 0 ? seconds : 10;
}

com::ComPtr<IMoniker> FirstDevice(REFCLSID category)
{
    com::ComPtr<ICreateDevEnum> devices;
    com::ComPtr<IEnumMoniker> monikers;
    // The enumerator call is compared with S_OK, not tested with FAILED: an empty category answers
    // S_FALSE, a success code, and leaves no enumerator to call Next on.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.ReceiveVoid())) ||
        devices->CreateClassEnumerator(category, monikers.Receive(), 0) != S_OK)
        return nullptr;
    IMoniker* moniker = nullptr;
    if (monikers->Next(1, &moniker, nullptr) != S_OK)
        return nullptr;
    // Next hands over a reference that the caller must release, hence Adopt.
    return com::ComPtr<IMoniker>::Adopt(moniker);
}

// Makes two inherited members public so that CaptureRun can ask the graph builder for the capture
// pin's drop counter.
class Manager : public QORCapManager {
public:
    using QORCapManager::m_pBuilder;
    using QORCapManager::m_pVideoCapture;
};

void CaptureRun(benchmark::State& state, Kind kind)
{
    setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", "dv=", 1);
    // Answers message boxes with IDOK, so an unattended run does not wait for a click.
    AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
    const std::string path = "/tmp/kestrelon_bench_capture" + std::to_string(::getpid()) +
                              (kind == Kind::Mpeg2 ? ".mpg" : ".avi");
    // Widens char by char, which is right only while the path is plain ASCII.
    const std::u16string widePath(path.begin(), path.end());
    long captured = 0;
    long dropped = 0;
    double cpu = 0;
    for (auto _ : state) {
        Manager manager;
        RECT rect{0, 0, 320, 240};
        com::ComPtr<IMoniker> card = FirstDevice(CLSID_VideoInputDeviceCategory);
        com::ComPtr<IMoniker> audio = FirstDevice(CLSID_AudioInputDeviceCategory);
        if (!card || !audio || FAILED(manager.SetupGraphBuilders()) || FAILED(manager.SetupPreview(nullptr, &rect)) ||
            FAILED(manager.AddVideoDevice(card.Get(), 0)) || FAILED(manager.AddAudioDevice(audio.Get()))) {
            state.SkipWithError("the simulated devices are missing");
            return;
        }
        manager.GetSettings().m_bCapturePreview = FALSE;
        manager.GetSettings().m_bPromptBefore = FALSE;
        AM_MEDIA_TYPE* format = nullptr;
        manager.GetVideoFormat(&format);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat);
        info->bmiHeader.biWidth = 720;
        info->bmiHeader.biHeight = 480;
        // YUY2 takes two bytes a pixel: 720 * 480 * 2 = 691200 bytes a frame.
        info->bmiHeader.biSizeImage = 720 * 480 * 2;
        // In units of 100 ns: 10000000 / 333667 is about 29.97 frames a second.
        info->AvgTimePerFrame = 333667;
        format->lSampleSize = info->bmiHeader.biSizeImage;
        manager.SetVideoFormat(format);
        HRESULT built = E_FAIL;
        if (kind == Kind::Mpeg2) {
            CCapMpegSettings settings;
            settings.SetMediaType(*format);
            settings.SetStreamType(0);
            settings.SetFrameRateCode(4);
            settings.SetAudioSampleRate(48000);
            settings.SetBitRate(5120000);
            built = manager.BuildMPEGCaptureGraph(widePath.c_str(), &settings);
        } else {
            CCapAviSettings settings;
            settings.SetMediaType(*format);
            settings.m_nOption = 1;
            // This flag is what separates the two AVI kinds; the name and quality are set for
            // both.
            settings.SetUsesCompressor(kind == Kind::MotionJpeg);
            settings.SetCompressorName(u"Motion JPEG");
            settings.SetQuality(0.85);
            built = manager.BuildAVICaptureGraph(widePath.c_str(), &settings, nullptr, true);
        }
        // Freed here because both branches above still read the format.
        DeleteMediaType(format);
        com::ComPtr<IAMDroppedFrames> counter;
        manager.m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, manager.m_pVideoCapture.Get(),
                                          IID_IAMDroppedFrames, counter.ReceiveVoid());
        if (FAILED(built) || !counter || FAILED(manager.StartCapture(false))) {
            state.SkipWithError("the capture graph could not be built or started");
            return;
        }
        // std::clock counts the processor time of the whole process, so the capture threads are
        // included while this thread sleeps. Building and starting the graph fall outside the
        // span; stopping falls inside.
        const double cpuStart = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
        // The default of 10 sleeps 11500 ms. The extra time does not skew the cost per frame,
        // since its frames and its processor time are both counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500 + Seconds() * 1000));
        manager.StopCapture();
        cpu += static_cast<double>(std::clock()) / CLOCKS_PER_SEC - cpuStart;
        long kept = 0;
        long lost = 0;
        counter->GetNumNotDropped(&kept);
        counter->GetNumDropped(&lost);
        captured += kept;
        dropped += lost;
        manager.Destroy();
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    state.counters["frames_captured"] = static_cast<double>(captured) / state.iterations();
    state.counters["frames_dropped"] = static_cast<double>(dropped) / state.iterations();
    // Total time over total frames: 3 s for 300 frames gives 10 ms. With no frames it reports 0
    // instead of dividing by zero.
    state.counters["cpu_ms_per_frame"] = captured ? cpu * 1000.0 / captured : 0.0;
}

// The sleep fixes how long an iteration lasts, so one is enough and the counters, not the measured
// time, carry the result.
BENCHMARK_CAPTURE(CaptureRun, UncompressedAvi, Kind::Uncompressed)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CaptureRun, MotionJpegAvi, Kind::MotionJpeg)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CaptureRun, Mpeg2ProgramStream, Kind::Mpeg2)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
