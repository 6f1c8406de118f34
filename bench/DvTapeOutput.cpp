// The DV tape output of the driver stacks at real time: a DV AVI of
// KESTRELON_DV_SECONDS seconds (default 60) of numbered frames, NTSC and
// PAL, sent through the tape output's capture manager and its transmit
// graph into the simulated camcorder of the "DVcam Capture" stack and of
// the system DV driver's stack, onto its deck recording. The deck is put
// into record the way each stack's sequence does it (the first before the
// graph runs, the second from record pause once the graph is paused), with
// no waits of the sequences. Counters: the frames of the range, those the
// deck recorded, those missing and repeated (the tape read back frame for
// frame against the file), and the UI thread's longest time away from its
// message loop during the recording, the graph calls included.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Platform/DShow/Filters/testing/SimulatedDv.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/CapLib/Core/CaptureDeviceKinds.h"
#include "Win32/DV/DVOutputDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

int Seconds() { return bench_support::SecondsFrom("KESTRELON_DV_SECONDS", 60); }

com::ComPtr<IMoniker> FirstVideoDevice()
{
    com::ComPtr<ICreateDevEnum> devices;
    com::ComPtr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.ReceiveVoid())) ||
        devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0) != S_OK)
        return nullptr;
    IMoniker* moniker = nullptr;
    if (monikers->Next(1, &moniker, nullptr) != S_OK)
        return nullptr;
    return com::ComPtr<IMoniker>::Adopt(moniker);
}

class Manager : public CDVOutputCapManager {
public:
    using CDVOutputCapManager::CDVOutputCapManager;
    // True once the graph reported its end.
    bool Completed()
    {
        com::ComPtr<IMediaEventEx> events;
        if (!m_pGraph || FAILED(events.QueryFrom(m_pGraph.Get(), IID_IMediaEventEx)))
            return false;
        LONG code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        bool complete = false;
        while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
            events->FreeEventParams(code, first, second);
            complete = complete || code == EC_COMPLETE;
        }
        return complete;
    }
};

std::vector<BYTE> PictureOf(const std::vector<BYTE>& frame)
{
    std::vector<BYTE> blocks;
    for (size_t offset = 0; offset + 80 <= frame.size(); offset += 80)
        if ((frame[offset] >> 5) == 4)
            blocks.insert(blocks.end(), frame.begin() + static_cast<long>(offset),
                          frame.begin() + static_cast<long>(offset + 80));
    return blocks;
}

void TapeOutput(benchmark::State& state, bool ti, bool pal)
{
    setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
    setenv("KESTRELON_SIMULATED_CAPTURE_NAMES", ti ? "card=;dv=DVcam Capture" : "card=", 1);
    AfxSetMessageBoxHandler([](LPCSTR, UINT, UINT) { return IDOK; });
    const int frames = pal ? Seconds() * 25 : static_cast<int>(Seconds() * 30000LL / 1001);
    const BYTE noTimecode[4] = {0, 0, 0, 0};
    std::vector<std::vector<BYTE>> pictures;
    pictures.reserve(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
        pictures.push_back(DvTestFrame(static_cast<uint32_t>(n), noTimecode, pal, FALSE));
    const std::string path = bench_support::Scratch("tape.avi");
    if (!media_fixtures::WriteDvType1File(path, pictures, pal)) {
        state.SkipWithError("the DV AVI could not be written");
        return;
    }
    const std::u16string widePath(path.begin(), path.end());

    for (auto _ : state) {
        dv1394::SimulatedBusDefault();
        const uint64_t deck = dv1394::SimulatedDeckId();
        dv1394::DeckConfigOf(deck)->system625 = pal;
        dshow_test::SetSimulatedDvDeck(deck);
        CWnd window;
        window.CreateEx(0, "STATIC", "tape output", WS_POPUP, RECT{0, 0, 360, 240}, nullptr, 0);
        Manager manager(FirstVideoDevice().Get());
        const RECT preview{0, 0, 360, 240};
        if (FAILED(manager.Setup(window.GetSafeHwnd(), &preview,
                                 ti ? CaptureDevice::kDVcam : CaptureDevice::kMicrosoftDv))) {
            state.SkipWithError("the camcorder could not be set up");
            break;
        }
        const long before = dv1394::DeckStats(deck).framesRecorded;
        double longest = 0;
        auto mark = Clock::now();
        auto away = [&] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - mark).count());
            mark = now;
        };
        manager.StopPreview();
        if (ti)
            dv1394::DeckTransportCommand(deck, 0xC2, 0x75);
        if (FAILED(manager.BuildTransmitGraph(reinterpret_cast<LPCWSTR>(widePath.c_str()), 0, 0, ti, 48000))) {
            state.SkipWithError("the transmit graph could not be built");
            break;
        }
        if (!ti) {
            manager.PauseTransmit();
            dv1394::DeckTransportCommand(deck, 0xC2, 0x7D);
            dv1394::DeckTransportCommand(deck, 0xC2, 0x75);
        }
        manager.StartTransmit();
        away();
        const auto started = Clock::now();
        const auto end = started + std::chrono::seconds(Seconds() + 15);
        while (Clock::now() < end) {
            MSG msg{};
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageA(&msg);
            away();
            if (manager.Completed() || dv1394::DeckStats(deck).framesRecorded - before >= frames)
                break;
            away();
            Sleep(5);
            mark = Clock::now();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        mark = Clock::now();
        manager.StopTransmit();
        away();
        dv1394::DeckTransportCommand(deck, 0xC4, 0x60);

        const dv1394::DeckTransmitStats stats = dv1394::DeckStats(deck);
        const long recorded = stats.framesRecorded - before;
        const long last = static_cast<long>(dv1394::DeckPosition(deck)) - 1;
        long inOrder = 0;
        for (long n = 0; n < recorded && n < frames; ++n)
            if (PictureOf(dv1394::DeckTapeFrame(deck, last - (recorded - 1) + n)) ==
                PictureOf(pictures[static_cast<size_t>(n)]))
                ++inOrder;
        state.counters["range_frames"] = frames;
        state.counters["recorded"] = static_cast<double>(recorded);
        state.counters["in_order"] = static_cast<double>(inOrder);
        state.counters["missing"] = static_cast<double>(std::max<long>(0, frames - inOrder));
        state.counters["repeated"] = static_cast<double>(stats.repeats + std::max<long>(0, recorded - frames));
        state.counters["ui_longest_ms"] = longest;
        state.counters["seconds"] = seconds;
        window.DestroyWindow();
        dshow_test::SetSimulatedDvDeck(0);
    }
    std::remove(path.c_str());
}

} // namespace

BENCHMARK_CAPTURE(TapeOutput, TiNtsc, true, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(TapeOutput, TiPal, true, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(TapeOutput, MsDvNtsc, false, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(TapeOutput, MsDvPal, false, true)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
