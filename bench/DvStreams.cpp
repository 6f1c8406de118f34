// The DV player's stream threads on the simulated 1394 bus at real time:
// a transmit of an NTSC (29.97 frames a second) and of a PAL (25) DV AVI to
// the deck recording, a capture from the deck playing and a live feed at the
// 360 x 240 preview, each for KESTRELON_DV_SECONDS seconds (default 60).
// Counters: frames delivered per second, frames lost, frames the transmit
// repeated outside pause, the process's processor time per frame (every
// thread of the run: the stream thread, the bus's engine and the status
// thread) and each thread's own, and the live feed's decode-and-draw time
// per frame at 720 x 480.
//
// Each thread's processor time is read from its CPU clock, the threads found
// in /proc/self/task and sampled while the run goes on (a thread that ends
// keeps its last sample). The stream thread is the one that appears when
// the stream starts, the status thread the one that appears when the player
// opens; "bus" is every other thread but the one pumping the host window
// (the simulated bus's engine). The stream threads ask for above-normal
// priority: the kernel layer keeps the value for GetThreadPriority but does
// not apply it on Linux (raising a thread's priority needs privileges), so
// every thread runs at the process's scheduling policy and nice value; the
// label of each run says what the stream thread got.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/Dv1394/DvCodec.h"
#include "Platform/Outside/Dv1394/DvFrames.h"
#include "Platform/Outside/Dv1394/Dvavi.h"
#include "Platform/Outside/Dv1394/SimulatedBus.h"
#include "Win32/DV/DVPlayer.h"
#include "Win32/DV/DVStreamSupport.h"
#include "Win32/Imaging/Dib.h"

namespace {

using Clock = std::chrono::steady_clock;

int Seconds()
{
    const char* value = std::getenv("KESTRELON_DV_SECONDS");
    const int seconds = value != nullptr ? std::atoi(value) : 60;
    return seconds > 0 ? seconds : 60;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A thread's id as the kernel gives it.
using ThreadId = int;

// The threads of the process now.
std::set<ThreadId> Threads()
{
    std::set<ThreadId> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        threads.insert(std::atoi(entry.path().filename().c_str()));
    return threads;
}

// The process's id: that of its first thread, which pumps the host window.
ThreadId ProcessId()
{
    std::error_code error;
    return std::atoi(std::filesystem::read_symlink("/proc/self", error).c_str());
}

// A thread's processor time in seconds from its CPU clock (the clock
// pthread_getcpuclockid gives for it, made from the thread's id); -1 once
// the thread has ended.
double ThreadCpuSeconds(ThreadId thread)
{
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(thread) << 3) | 6);
    timespec time{};
    if (clock_gettime(clock, &time) != 0)
        return -1;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// The scheduling of a thread as /proc/self/task/<id>/stat gives it.
std::string ThreadScheduling(ThreadId thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return "unknown";
    // Fields from the third on: the state is field 3, the nice value 19 and
    // the scheduling policy 41.
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back(value);
    if (values.size() < 39)
        return "unknown";
    static const char* const policies[] = {"SCHED_OTHER", "SCHED_FIFO", "SCHED_RR", "SCHED_BATCH", "?", "SCHED_IDLE"};
    const int policy = std::atoi(values[38].c_str());
    return std::string(policy >= 0 && policy < 6 ? policies[policy] : "?") + " nice " + values[16];
}

// Processor time of each thread over a run, sampled as it goes.
class ThreadTimes {
public:
    ThreadTimes() : m_initial(Threads()), m_before(m_initial) { Sample(); }
    // The threads that appeared since the last mark belong to `role`. From
    // the mark of the stream on, the threads that were there before count
    // again from zero; the threads made since count from their start.
    void Mark(const std::string& role)
    {
        Sample();
        if (role == "stream")
            for (auto& [thread, entry] : m_threads)
                if (m_initial.count(thread) != 0)
                    entry.first = entry.last;
        for (ThreadId thread : Threads())
            if (m_roles.count(thread) == 0 && m_before.count(thread) == 0) {
                m_roles[thread] = role;
                if (role == "stream" && m_streamScheduling.empty())
                    m_streamScheduling = ThreadScheduling(thread);
            }
        for (ThreadId thread : Threads())
            m_before.insert(thread);
    }
    void Sample()
    {
        for (ThreadId thread : Threads()) {
            const double cpu = ThreadCpuSeconds(thread);
            if (cpu < 0)
                continue;
            Entry& entry = m_threads[thread];
            if (entry.first < 0)
                entry.first = m_initial.count(thread) != 0 ? cpu : 0.0;
            entry.last = cpu;
        }
    }
    // Processor seconds of the threads of a role over the run.
    double Of(const std::string& role) const
    {
        double total = 0;
        for (const auto& [thread, entry] : m_threads)
            if (RoleOf(thread) == role)
                total += entry.last - entry.first;
        return total;
    }
    const std::string& StreamScheduling() const { return m_streamScheduling; }

private:
    struct Entry {
        double first = -1;
        double last = 0;
    };
    std::string RoleOf(ThreadId thread) const
    {
        if (thread == ProcessId())
            return "ui";
        const auto found = m_roles.find(thread);
        return found != m_roles.end() ? found->second : "bus";
    }
    std::set<ThreadId> m_initial;
    std::set<ThreadId> m_before;
    std::map<ThreadId, std::string> m_roles;
    std::map<ThreadId, Entry> m_threads;
    std::string m_streamScheduling;
};

// Each thread's processor time per frame, and the stream thread's
// scheduling in the run's label.
void ReportThreads(benchmark::State& state, ThreadTimes& times, double frames)
{
    times.Sample();
    for (const char* role : {"stream", "status", "bus", "ui"})
        state.counters[std::string(role) + "_thread_cpu_ms_per_frame"] =
            frames > 0 ? times.Of(role) * 1000.0 / frames : 0;
    state.SetLabel("stream thread asked above normal (kept, not applied on Linux): runs " +
                   times.StreamScheduling());
}

class BenchHost : public CDVPlayerOwner {
public:
    BenchHost()
    {
        const RECT rect{0, 0, 400, 300};
        m_window.CreateEx(0, "STATIC", "dv bench", WS_POPUP, rect, nullptr, 0);
    }
    ~BenchHost() override { m_window.DestroyWindow(); }
    void SetStatusText(int, LPCSTR) override {}
    void OnPlayerModeChanged(int) override {}
    void GetPreviewRect(RECT* rect) override { *rect = RECT{0, 0, 360, 240}; }
    void ClearPreview() override {}
    CWnd* GetHostWnd() override { return &m_window; }
    // Pumps for `seconds` or until `message` came; the last of it. The
    // threads' times are sampled every tenth of a second meanwhile.
    BOOL Pump(double seconds, UINT message, MSG* last = nullptr)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        auto sample = Clock::now();
        BOOL seen = FALSE;
        while (Clock::now() < end) {
            if (times != nullptr && Clock::now() >= sample) {
                times->Sample();
                sample = Clock::now() + std::chrono::milliseconds(100);
            }
            MSG msg{};
            while (::PeekMessageA(&msg, m_window.GetSafeHwnd(), 0, 0, PM_REMOVE)) {
                if (msg.message == message) {
                    seen = TRUE;
                    if (last != nullptr)
                        *last = msg;
                }
            }
            if (seen && message != 0x469)
                return TRUE;
            Sleep(10);
        }
        return seen;
    }

    ThreadTimes* times = nullptr;

private:
    CWnd m_window;
};

std::string WriteClip(BOOL system625, int frames)
{
    const std::string path = "/tmp/kestrelon_bench_dvstream_" + std::to_string(system625) + "_" +
                             std::to_string(Clock::now().time_since_epoch().count()) + ".avi";
    const DWORD receiver = OpenReceiver();
    const DWORD format = system625 ? 3 : 2;
    BYTE block[kDvMethodBlockSize] = {};
    std::strncpy(reinterpret_cast<char*>(block), path.c_str(), 255);
    std::memcpy(block + 256, &format, 4);
    ConfigSplitter(receiver, 10, format);
    SelectReceiverOutputMethod(receiver, 12, block);
    const BYTE none[4] = {0, 0, 0, 0};
    for (int i = 0; i < frames; ++i) {
        std::vector<BYTE> frame = DvTestFrame(static_cast<uint32_t>(i), none, system625, FALSE);
        DVtoPCM(receiver, frame.data(), 0);
        WriteDVStreamData(receiver, 17, frame.data(), 0);
    }
    WriteDVStreamData(receiver, 16, nullptr, 0);
    CloseReceiver(receiver);
    return path;
}

// A player open on the deck (or the camcorder) of a fresh bus.
std::unique_ptr<CDVPlayer> OpenPlayer(BenchHost& host, BOOL deck, BOOL system625)
{
    dv1394::SimulatedBusDefault();
    dv1394::DeckConfigOf(dv1394::SimulatedDeckId())->system625 = system625;
    dv1394::DeckConfigOf(dv1394::SimulatedCamcorderId())->system625 = system625;
    dv1394::SimulatedStreamRealTime(TRUE);
    auto player = std::make_unique<CDVPlayer>(&host, nullptr);
    if (!player->Initialize())
        return nullptr;
    player->SetClosing(1);
    if (deck) {
        player->SetSelectedDevice(1);
        player->SwitchDevice();
    }
    int vcr = 0, camera = 0, undetermined = 0, medium = 0, is525 = 0;
    player->GetDeviceModes(&vcr, &camera, &undetermined, &medium, &is525);
    player->SetClosing(0);
    return player;
}

void Transmit(benchmark::State& state, BOOL system625)
{
    const double rate = system625 ? 25.0 : 30000.0 / 1001.0;
    const int frames = static_cast<int>(Seconds() * rate);
    const std::string clip = WriteClip(system625, frames);
    for (auto _ : state) {
        BenchHost host;
        ThreadTimes times;
        host.times = &times;
        std::unique_ptr<CDVPlayer> player = OpenPlayer(host, TRUE, system625);
        if (!player) {
            state.SkipWithError("no player");
            return;
        }
        times.Mark("status");
        player->SetTransmitFile(clip.c_str());
        const double cpu = CpuSeconds();
        player->StartTransmit();
        times.Mark("stream");
        player->DoCommand(CDVPlayer::CTRLPANEL_START_RECORD, 1);
        // From the first progress report to the end report, less the end
        // sequence's 1.5 s pause.
        host.Pump(30, 0x46B);
        const auto start = Clock::now();
        host.Pump(Seconds() * 2.0 + 30, 0x465);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count() - 1.5;
        const dv1394::DeckTransmitStats stats = dv1394::DeckStats(dv1394::SimulatedDeckId());
        state.counters["frames_per_second"] = stats.framesReceived / seconds;
        state.counters["frames_lost"] = frames - stats.framesReceived;
        state.counters["frames_repeated"] = stats.repeats;
        state.counters["frames_recorded"] = stats.framesRecorded;
        state.counters["cpu_ms_per_frame"] =
            stats.framesReceived > 0 ? (CpuSeconds() - cpu) * 1000.0 / stats.framesReceived : 0;
        ReportThreads(state, times, static_cast<double>(stats.framesReceived));
        player->OnCameraStop();
        player->SetClosing(1);
    }
    std::remove(clip.c_str());
}

void BM_TransmitNtsc(benchmark::State& state) { Transmit(state, FALSE); }
void BM_TransmitPal(benchmark::State& state) { Transmit(state, TRUE); }

void BM_Capture(benchmark::State& state)
{
    for (auto _ : state) {
        BenchHost host;
        ThreadTimes times;
        host.times = &times;
        std::unique_ptr<CDVPlayer> player = OpenPlayer(host, TRUE, FALSE);
        if (!player) {
            state.SkipWithError("no player");
            return;
        }
        times.Mark("status");
        player->SetCaptureFolder("/tmp", "kestrelon_bench_capture");
        player->SetCapturePreviewOption(1);
        const double cpu = CpuSeconds();
        player->StartCapture();
        times.Mark("stream");
        MSG last{};
        host.Pump(Seconds(), 0x469, &last);
        const long written = static_cast<long>(last.wParam & 0xFFFF);
        const CString file = player->GetCaptureFileName();
        ReportThreads(state, times, static_cast<double>(written));
        player->SetClosing(1);
        player->StopCapture();
        const double expected = Seconds() * 30000.0 / 1001.0;
        state.counters["frames_per_second"] = written / static_cast<double>(Seconds());
        state.counters["frames_lost"] = expected - written;
        state.counters["cpu_ms_per_frame"] = written > 0 ? (CpuSeconds() - cpu) * 1000.0 / written : 0;
        ::DeleteFileA(file);
    }
}

void BM_LiveFeed(benchmark::State& state)
{
    for (auto _ : state) {
        BenchHost host;
        ThreadTimes times;
        host.times = &times;
        std::unique_ptr<CDVPlayer> player = OpenPlayer(host, FALSE, FALSE);
        if (!player) {
            state.SkipWithError("no player");
            return;
        }
        times.Mark("status");
        const double cpu = CpuSeconds();
        player->StartLiveFeed();
        times.Mark("stream");
        CDvTrheadData* data = player->GetActiveStreamData();
        host.Pump(Seconds(), 0);
        const long shown = data != nullptr ? data->m_nFramesShown.load() : 0;
        ReportThreads(state, times, static_cast<double>(shown));
        player->SetClosing(1);
        player->StopLiveFeed();
        state.counters["frames_shown_per_second"] = shown / static_cast<double>(Seconds());
        state.counters["cpu_ms_per_frame_shown"] = shown > 0 ? (CpuSeconds() - cpu) * 1000.0 / shown : 0;
    }
}

// The live feed's work per shown frame at the largest preview: decode into
// the bitmap and draw it stretched into a window.
void BM_LiveFeedDecodeAndDraw720(benchmark::State& state)
{
    BenchHost host;
    const BYTE none[4] = {0, 0, 0, 0};
    const std::vector<BYTE> frame = DvTestFrame(42, none, FALSE, FALSE);
    CDIB dib;
    dib.Create(720, 480);
    dib.SetFormat(720, 480, 32);
    dib.CreateSection(host.GetHostWnd()->GetSafeHwnd());
    const DWORD decoder = DvcOpenDecoder(0);
    const DWORD parameters[8] = {720, 480, 1, 32, 1, 1, 256, 0};
    for (auto _ : state) {
        DvcDecode(decoder, frame.data(), dib.GetBits(), parameters);
        DrawPreviewDIB(host.GetHostWnd(), &dib, nullptr, 0, 0, 360, 240);
    }
    DvcCloseDecoder(decoder);
}

} // namespace

BENCHMARK(BM_TransmitNtsc)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TransmitPal)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Capture)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LiveFeed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LiveFeedDecodeAndDraw720)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
