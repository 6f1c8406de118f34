// Real captures from the simulated devices through QORCapture: the file
// each capture kind writes, judged by FFmpeg, and the run's rules (the
// prompt, stream control of the preview, the graph's events).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Filters/Common/testing/PluginTesting.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Mfc/Mfc.h"
#include "Platform/Outside/Testing/Probe.h"
#include "Platform/Win/Kernel/Errors.h"
#include "Platform/Win/Registry/Registry.h"
#include "Win32/CapLib/Core/CapSettings.h"
#include "Win32/CapLib/Core/QORCapDevices.h"
#include "Win32/CapLib/Core/QORCompressorSettings.h"
#include "Win32/CapLib/Core/QORCaptureSettings.h"
#include "Win32/CapLib/Core/QORCapture.h"
#include "Win32/CapLib/Core/tests/CaptureTestSupport.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;

// All tests of the fixture share this key. It is deleted before and after each test, so settings
// left by one test, or by a run that broke off, do not reach the next.
constexpr char kTestKey[] = "Software\\QOR\\KESTRELON\\CaptureRunTest";

// The capture manager with its fields in reach of the tests.
class TestCapture : public QORCapture {
public:
    using QORCapture::m_bCaptureRunning;
    using QORCapture::m_bDVType2;
    using QORCapture::m_nDeviceKind;
    using QORCapture::m_nMode;
    using QORCapture::m_pBuilder;
    using QORCapture::m_pGraph;
    using QORCapture::m_pVideoCapture;
    using QORCapture::m_Settings;
};

using capture_test::FilterCount;
using capture_test::InGraph;

// The frame numbers the simulated card drew into the pictures of an
// uncompressed YUY2 AVI of `width` pixels a row: 32 blocks across the top
// rows, most significant bit first, white for 1. The pictures are the
// file's "00db" and "00dc" chunks in file order.
std::vector<long long> FrameNumbers(const std::string& path, int width)
{
    // The whole file is read into memory and its chunks are then walked recursively. A file that
    // cannot be opened gives an empty list, which callers see as a missing count of pictures.
    std::vector<long long> numbers;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return numbers;
    std::vector<BYTE> bytes;
    BYTE block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    std::fclose(in);
    // A lambda cannot call itself by name, so it receives itself as its first argument. The return
    // type is written out because the recursive call comes before the compiler could deduce it.
    auto walk = [&](auto& self, size_t at, size_t end) -> void {
        // A chunk begins with eight bytes, four of name and four of size. The loop stops when
        // fewer than that are left, so a header is not read past the end.
        while (at + 8 <= end) {
            const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
            DWORD size = 0;
            std::memcpy(&size, &bytes[at + 4], 4);
            // RIFF chunks are padded to an even length and the padding is not part of the stored
            // size. A chunk of 5 bytes at offset 100 is followed by the next one at 100 + 8 + 5 +
            // 1 = 114. Without the last term the walk would lose its place after the first odd
            // chunk.
            const size_t next = at + 8 + size + (size & 1);
            if (id == "RIFF" || id == "LIST") {
                // The contents of a list start after its name, its size and its four-byte type,
                // hence 12. The smaller of the two ends keeps the walk inside the enclosing chunk
                // when a list claims more than is there.
                self(self, at + 12, std::min(next, end));
            } else if ((id == "00db" || id == "00dc") && size >= static_cast<DWORD>(width) * 8 * 2) {
                // This is the start of the fifth pixel row, at two bytes a pixel. The size test
                // above guarantees eight full rows, so the row is inside the chunk. Sampling it
                // keeps away from the top edge of the blocks.
                const BYTE* row = &bytes[at + 8] + static_cast<size_t>(4) * width * 2;
                long long number = 0;
                // Each bit is read in the middle of its block. With 320 pixels a row a block is 10
                // wide, so bit 0 is read at pixel 5, bit 1 at 15 and bit 31 at 315. In YUY2 every
                // even byte is a brightness value, which is why the pixel number is doubled. The
                // shift makes the leftmost block the highest bit.
                for (int bit = 0; bit < 32; ++bit)
                    number = number << 1 | (row[((2 * bit + 1) * width / 64) * 2] > 128 ? 1 : 0);
                numbers.push_back(number);
            }
            at = next;
        }
    };
    walk(walk, 0, bytes.size());
    return numbers;
}

// Records every message box and answers it with a chosen button.
class MessageBoxes {
public:
    explicit MessageBoxes(int answer = IDOK)
    {
        // The handler that was in place is kept and put back by the destructor, so these objects
        // can be nested: a test may answer Cancel for a few lines while the fixture's own recorder
        // waits. The handler holds a pointer to this object, so the object must stay where it is
        // while installed.
        m_previous = AfxSetMessageBoxHandler([this, answer](LPCSTR text, UINT, UINT) {
            texts.emplace_back(text ? text : "");
            return answer;
        });
    }
    ~MessageBoxes() { AfxSetMessageBoxHandler(m_previous); }
    std::vector<std::string> texts;

private:
    AfxMessageBoxHandler m_previous;
};

class CaptureRun : public plugin_test::WithModules {
protected:
    // The tests look for what these two modules bring: "Quillet" in the graph of a WAV capture and
    // "Chirpex Filter" in that of a DV capture of type 2.
    CaptureRun()
        : WithModules({KESTRELON_CAPLIB_PLUGIN_MODULES "/Quillet.so", KESTRELON_CAPLIB_PLUGIN_MODULES "/Chirpex.so"})
    {
    }
    void SetUp() override
    {
        WithModules::SetUp();
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        // The process number and the test's name make the folder unique, so test processes running
        // side by side do not write over each other's captures.
        m_folder = fs::temp_directory_path() / ("caprun-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        // The manager goes first, so that it has let go of its graph and files before the folder
        // and the key are removed and the base class finishes. Errors in removing the folder are
        // ignored, and the captures stay on disk when the environment variable is set.
        m_capture.reset();
        std::error_code ignored;
        if (!std::getenv("KESTRELON_KEEP_CAPTURES"))
            fs::remove_all(m_folder, ignored);
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        WithModules::TearDown();
    }
    // A capture manager on the simulated devices, devices selected.
    void Open(bool preview = true)
    {
        // A test may call this again to start over. The new manager is constructed before the old
        // one is destroyed, so for a moment both exist.
        m_capture = std::make_unique<TestCapture>();
        RECT rect{0, 0, 320, 240};
        ASSERT_EQ(m_capture->Init(kTestKey, nullptr, &rect), S_OK);
        // The two settings are written after Init and before the device is selected, so they
        // replace whatever Init put in the record. With the prompt off, a start shows no message
        // box and the recorded texts stay empty unless something goes wrong.
        m_capture->m_Settings.m_bCapturePreview = preview;
        m_capture->m_Settings.m_bPromptBefore = FALSE;
        ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
    }
    // Starts, lets the capture stream run `seconds` after it started, stops.
    void CaptureFor(double seconds, long* kept = nullptr, long* dropped = nullptr)
    {
        // The counter exists only when there is video to count, so success here also tells the
        // rest of the function whether it can wait for frames. The caller owns the counter, and
        // the unique_ptr takes it over at once.
        QORDroppedFrames* counter = nullptr;
        const bool video = SUCCEEDED(m_capture->CreateDroppedFrameCounter(&counter));
        std::unique_ptr<QORDroppedFrames> held(counter);
        ASSERT_EQ(m_capture->StartCapture(false), S_OK);
        // The capture stream starts 1.5 s after the graph runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        long frames = 0;
        // Waiting for the first kept frame makes the requested time count from the start of the
        // capture stream and not from the start of the graph. The deadline of 30 s turns a capture
        // that delivers nothing into a failed expectation instead of a test that hangs.
        while (video && frames == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            held->GetNumNotDropped(&frames);
        }
        // Without video there are no frames to wait for, so the known delay of the capture stream
        // is slept through instead.
        if (!video)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        ASSERT_EQ(m_capture->StopCapture(), S_OK);
        // The counts are read after the stop, when no further frame can be added, so that they can
        // be compared with the finished file.
        if (video) {
            if (kept)
                held->GetNumNotDropped(kept);
            if (dropped)
                held->GetNumDropped(dropped);
        }
    }
    std::string Path(const char* name) const { return (m_folder / name).string(); }

    // The messages' texts come from the language module.
    testing_support::LoadedResourceModules m_resources{KESTRELON_PROGRAM_MODULES};
    capture_test::SimulatedDevices m_devices{"dv="};
    MessageBoxes m_boxes;
    std::unique_ptr<TestCapture> m_capture;
    fs::path m_folder;
};

TEST_F(CaptureRun, AnUncompressedAviHoldsTheKeptFramesAndAsMuchSound)
{
    Open();
    const std::string path = Path("capture.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    long kept = 0;
    // The count starts at -1, so the check for zero or more also shows that the counter was really
    // read.
    long dropped = -1;
    CaptureFor(3.0, &kept, &dropped);
    EXPECT_GE(dropped, 0);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format, "avi");
    ASSERT_EQ(file.streams.size(), 2u);
    const media_fixtures::ProbedStream* video = file.Video();
    const media_fixtures::ProbedStream* audio = file.Audio();
    ASSERT_TRUE(video && audio);
    EXPECT_NEAR(video->decoded, kept, 1);
    // Three seconds at about 30 frames would give 90. The lower bound of 60 allows for frames
    // dropped on a busy machine, which the checks further down account for one by one.
    EXPECT_GT(video->decoded, 60) << "3 s at about 30 frames a second";
    EXPECT_TRUE(m_boxes.texts.empty());
    const std::vector<long long> numbers = FrameNumbers(path, video->width);
    // This must hold before the numbers are used: the loop and the calls to front and back below
    // need a list that is complete and not empty, and the check on more than 60 pictures does not
    // end the test.
    ASSERT_EQ(static_cast<long long>(numbers.size()), video->decoded);
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_GT(numbers[i], numbers[i - 1]) << "the pictures in the order they were taken";
    // The capture stream starts at stream time 1.5 s: the card takes frame
    // n at n frame intervals (333667) after its first, so nothing before
    // frame 44 is captured.
    EXPECT_GE(numbers.front(), 44);
    // Every frame the card took between the first and the last one kept is
    // in the file or counted as dropped; one more may be counted when it
    // was lost as the capture stopped.
    const long long taken = numbers.back() - numbers.front() + 1;
    // If the first picture is number 44 and the last 133, the card took 90. With 88 of them in the
    // file 2 are missing, and the counter may then say 2 or 3.
    const long long missing = taken - static_cast<long long>(numbers.size());
    EXPECT_GE(dropped, missing);
    EXPECT_LE(dropped, missing + 1);
    // The sound lasts as long as the frames the card took: within one frame
    // at either end, and one block of 50 ms, the size in which the sound
    // comes (the last block runs on past the last frame).
    const double takenSeconds = static_cast<double>(taken) / video->frameRate;
    const double audioSeconds = static_cast<double>(audio->decoded) / audio->sampleRate;
    EXPECT_NEAR(audioSeconds, takenSeconds, 1.0 / video->frameRate + 0.05);
}

TEST_F(CaptureRun, AWavCaptureWhenVideoIsOffLastsAsLongAsTheCapture)
{
    Open();
    ASSERT_EQ(m_capture->SetVideoState(0), S_OK);
    ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
    // The audio template's format: 22050 Hz, 16 bits, mono.
    CCapAudioSettings audio;
    // The fields have to agree with each other: one channel of 16 bits makes blocks of 2 bytes,
    // and 22050 blocks a second make 44100 bytes. The sample size in the media type is the same 2
    // bytes.
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 1;
    wave.nSamplesPerSec = 22050;
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = 2;
    wave.nAvgBytesPerSec = 44100;
    AM_MEDIA_TYPE format{};
    format.majortype = MEDIATYPE_Audio;
    format.subtype = MEDIASUBTYPE_PCM;
    format.bFixedSizeSamples = TRUE;
    format.lSampleSize = 2;
    format.formattype = FORMAT_WaveFormatEx;
    format.cbFormat = sizeof(wave);
    // The format points at the structure on the stack, so it must not be released as if it had
    // been allocated. The structure stays in scope to the end of the test and outlives the setup
    // and the capture.
    format.pbFormat = reinterpret_cast<BYTE*>(&wave);
    audio.SetMediaType(format);
    const std::string path = Path("capture.wav");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, &audio), S_OK);
    EXPECT_TRUE(InGraph(m_capture->m_pGraph.Get(), u"Quillet"));
    EXPECT_TRUE(InGraph(m_capture->m_pGraph.Get(), u"FileWriter"));
    // Without a preview pin stream control has nothing to hold: the sound
    // is captured from the start to the stop.
    ASSERT_EQ(m_capture->StartCapture(false), S_OK);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    // The time is measured because a sleep may last longer than asked. The length of the sound is
    // compared with this reading, not with 3 seconds.
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(m_capture->StopCapture(), S_OK);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format, "wav");
    const media_fixtures::ProbedStream* sound = file.Audio();
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sampleRate, 22050);
    EXPECT_EQ(sound->channels, 1);
    const double seconds = static_cast<double>(sound->decoded) / sound->sampleRate;
    // Within 50 ms (one block of sound, lost should the device be late with
    // it), and the few milliseconds between the test's clock readings and
    // the graph's start and stop.
    EXPECT_NEAR(seconds, ran, 0.055);
}

TEST_F(CaptureRun, TheCaptureStreamWaitsForTheStartAndThePromptCanCancel)
{
    Open();
    const std::string path = Path("prompt.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    m_capture->m_Settings.m_bPromptBefore = TRUE;
    {
        // For this block the recorder declared here takes the place of the fixture's own and
        // answers Cancel. It goes out of scope before the second start, which has a recorder of
        // its own to show that no question was asked.
        MessageBoxes cancel(IDCANCEL);
        EXPECT_EQ(m_capture->StartCapture(true), E_ABORT);
        EXPECT_EQ(cancel.texts.size(), 1u);
        EXPECT_FALSE(m_capture->IsCaptureRunning());
    }
    // The result is left unchecked. The call puts the manager back to rest after the cancelled
    // start, so that the same capture graph can be started again without a new setup.
    m_capture->StopCapture();
    {
        MessageBoxes none;
        EXPECT_EQ(m_capture->StartCapture(false), S_OK);
        EXPECT_TRUE(none.texts.empty()) << "without asking, Prompt Before shows nothing";
        EXPECT_TRUE(m_capture->IsCaptureRunning());
    }
    EXPECT_EQ(m_capture->StopCapture(), S_OK);
    EXPECT_FALSE(m_capture->IsCaptureRunning());
}

TEST_F(CaptureRun, OutsideACaptureGraphTheRunIsRefused)
{
    Open();
    // Open has selected the devices, but no capture file has been set up. Start and stop therefore
    // both answer E_FAIL, and the two builders refuse null arguments with codes of their own.
    EXPECT_EQ(m_capture->StartCapture(false), E_FAIL);
    EXPECT_EQ(m_capture->StopCapture(), E_FAIL);
    EXPECT_EQ(m_capture->BuildAVICaptureGraph(nullptr, nullptr, nullptr, false), E_INVALIDARG);
    EXPECT_EQ(m_capture->BuildMPEGCaptureGraph(u"x.mpg", nullptr), E_POINTER);
}

TEST_F(CaptureRun, AnErrorAbortEndsOnlyARunningCapture)
{
    Open();
    const std::string path = Path("abort.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    com::ComPtr<IMediaEventSink> sink;
    // Through this interface the test reports events to the graph as a filter would. They wait in
    // the graph's queue until HandleGraphEvent takes them out, so a test decides exactly when they
    // are handled.
    ASSERT_EQ(sink.QueryFrom(m_capture->m_pGraph.Get(), IID_IMediaEventSink), S_OK);
    const HRESULT deviceFailure = static_cast<HRESULT>(0x8007001F);
    // Built but not started: ignored.
    sink->Notify(EC_ERRORABORT, deviceFailure, 0);
    EXPECT_EQ(m_capture->HandleGraphEvent(1), S_OK);
    ASSERT_EQ(m_capture->StartCapture(false), S_OK);
    // The codes drivers report for harmless conditions never stop a capture.
    sink->Notify(EC_ERRORABORT, static_cast<LONG_PTR>(0x80070001), 0);
    sink->Notify(EC_ERRORABORT, static_cast<LONG_PTR>(0x8007013D), 0);
    // One call handles both waiting events. Neither ends the capture nor shows a message, and the
    // count of one box at the end of the test confirms the latter.
    EXPECT_EQ(m_capture->HandleGraphEvent(1), S_OK);
    EXPECT_TRUE(m_capture->IsCaptureRunning());
    sink->Notify(EC_ERRORABORT, deviceFailure, 0);
    // The code carried by the event is returned unchanged, so the caller learns the reason. The
    // capture has already been stopped by then, without a call to StopCapture.
    EXPECT_EQ(m_capture->HandleGraphEvent(1), deviceFailure);
    EXPECT_FALSE(m_capture->IsCaptureRunning());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_NE(m_boxes.texts[0].find("Capture stopped"), std::string::npos);
}

TEST_F(CaptureRun, AnErrorAbortOfThePreviewStopsItAndSaysOnceThatTheDeviceFailed)
{
    Open();
    // No capture file is set up in this test, so the same event meets a running preview instead of
    // a capture. It has to lead to another message and leave the failure flag set.
    ASSERT_EQ(m_capture->StartPreview(), S_OK);
    com::ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(sink.QueryFrom(m_capture->m_pGraph.Get(), IID_IMediaEventSink), S_OK);
    const HRESULT deviceFailure = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    sink->Notify(EC_ERRORABORT, deviceFailure, 0);
    EXPECT_EQ(m_capture->HandleGraphEvent(1), deviceFailure);
    EXPECT_TRUE(m_capture->HasPreviewFailed());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_NE(m_boxes.texts[0].find("capture device stopped working"), std::string::npos) << m_boxes.texts[0];
    EXPECT_NE(m_boxes.texts[0].find("not functioning"), std::string::npos) << "the reason is given";
    EXPECT_EQ(m_boxes.texts[0].find("Capture stopped"), std::string::npos) << "no capture ran";
    // The variable starts as running, so a query that failed without filling it in could not pass
    // for a stopped graph. The query waits up to 1000 ms for a change of state that is still under
    // way.
    OAFilterState state = State_Running;
    com::ComPtr<IMediaControl> control;
    ASSERT_EQ(control.QueryFrom(m_capture->m_pGraph.Get(), IID_IMediaControl), S_OK);
    control->GetState(1000, &state);
    EXPECT_EQ(state, State_Stopped) << "the preview stops";
    // A second report of the same failure is not told again.
    sink->Notify(EC_STREAM_ERROR_STOPPED, deviceFailure, 0);
    // The failure is still returned to the caller. Only the message box is held back, which the
    // unchanged count of one shows.
    EXPECT_EQ(m_capture->HandleGraphEvent(1), deviceFailure);
    EXPECT_EQ(m_boxes.texts.size(), 1u);
    // The device chosen again, and its preview running, are tried afresh.
    ASSERT_TRUE(SUCCEEDED(m_capture->SelectDevice()));
    // Selecting the device clears the flag. Without that, a card that works again would go on
    // being treated as failed, and its next failure would not be told.
    EXPECT_FALSE(m_capture->HasPreviewFailed());
    ASSERT_EQ(m_capture->StartPreview(), S_OK);
    EXPECT_FALSE(m_capture->HasPreviewFailed());
}

class FailingCaptureRun : public CaptureRun {
protected:
    // This member is constructed after the fixture's own devices and before the test body runs, so
    // the failing card is in place by the time Open selects a device.
    capture_test::SimulatedDevices m_failing{"dv=", "fail"};
};

TEST_F(FailingCaptureRun, ADeviceThatFailsDuringACaptureStopsIt)
{
    Open();
    const std::string path = Path("failing.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    ASSERT_EQ(m_capture->StartCapture(false), S_OK);
    // The card fails two seconds into the run, half a second into the capture.
    HRESULT handled = S_OK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Nothing in this test pumps messages, so the events are fetched by asking every 20 ms. The
    // loop ends at the first failure code or after 30 s, and in the second case the expectation
    // below reports S_OK instead of the device's error.
    while (SUCCEEDED(handled) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handled = m_capture->HandleGraphEvent(1);
    }
    EXPECT_EQ(handled, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    EXPECT_FALSE(m_capture->IsCaptureRunning());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_NE(m_boxes.texts[0].find("Capture stopped"), std::string::npos);
    // The stop that follows a device failure has to finish the file properly. An AVI left without
    // its closing data might not open here.
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened) << "the part captured stays readable";
    ASSERT_TRUE(file.Video());
    EXPECT_GT(file.Video()->decoded, 0);
}

TEST_F(CaptureRun, AFullDiskEndsTheCapture)
{
    Open();
    const std::string path = Path("full.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    HRESULT handled = S_OK;
    {
        // About 40 pictures of 320 x 240 fit.
        testing_support::FileSizeLimit limit(6 * 1024 * 1024);
        // A YUY2 picture of 320 x 240 takes 153600 bytes, and the limit of 6291456 bytes divided
        // by that is just under 41. At about 30 a second the disk is full after less than two
        // seconds of capture. Where the limit has no effect the test is skipped, because the loop
        // would find no failure.
        if (!limit.Active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        // The file was set up before the limit came into force, so it is the writing during the
        // run that fails. The limit ends with this block, before the results are judged.
        ASSERT_EQ(m_capture->StartCapture(false), S_OK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (SUCCEEDED(handled) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            handled = m_capture->HandleGraphEvent(1);
        }
    }
    EXPECT_TRUE(FAILED(handled)) << "the writer's failure reaches the capture";
    EXPECT_FALSE(m_capture->IsCaptureRunning());
    EXPECT_FALSE(m_boxes.texts.empty());
}

TEST(CaptureAbortCodes, NoFileOrDeviceFailureReadsAsAnIgnoredAbort)
{
    // The two codes an error abort may carry without ending a capture are
    // never what the platform reports for a system error.
    for (int error = 1; error < 134; ++error) {
        // HRESULT_FROM_WIN32 puts the system error into the low 16 bits below 0x8007. The loop
        // therefore states that no errno from 1 to 133 is translated into Windows error 1 or 317
        // (0x13D); if one were, a real failure with that code would be ignored during a capture.
        const HRESULT hr = HRESULT_FROM_WIN32(win::ErrorFromErrno(error));
        EXPECT_NE(hr, static_cast<HRESULT>(0x80070001)) << error;
        EXPECT_NE(hr, static_cast<HRESULT>(0x8007013D)) << error;
    }
}

// Counts the 0x61A messages the manager sends when the graph pauses.
class PausedWindow : public CWnd {
public:
    int paused = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message is counted and still passed on, so the window otherwise behaves like a plain
        // CWnd.
        if (message == 0x61A)
            ++paused;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(CaptureRun, TheEventTableDecidesWhatEndsTheLoop)
{
    Open();
    ASSERT_EQ(m_capture->SetupCaptureFile(Path("events.avi").c_str(), nullptr, nullptr), S_OK);
    com::ComPtr<IMediaEventSink> sink;
    ASSERT_EQ(sink.QueryFrom(m_capture->m_pGraph.Get(), IID_IMediaEventSink), S_OK);
    PausedWindow window;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "Notify", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    ASSERT_EQ(m_capture->SetNotifyWindow(window.GetSafeHwnd(), WM_APP + 1), S_OK);
    // Two events are queued before the one call that handles them. That the call answers S_OK and
    // the window was told of the pause once shows the loop went through the first without treating
    // it as an end.
    sink->Notify(EC_PAUSED, 0, 0);
    sink->Notify(EC_QUALITY_CHANGE, 0, 0);
    EXPECT_EQ(m_capture->HandleGraphEvent(1), S_OK) << "EC_PAUSED does not end the loop";
    EXPECT_EQ(window.paused, 1);
    // The manager must forget the window before it is destroyed. Otherwise later events would be
    // announced to a handle that no longer exists.
    m_capture->SetNotifyWindow(nullptr, 0);
    window.DestroyWindow();
    sink->Notify(EC_USERABORT, 0, 0);
    // A user abort ends the loop with E_FAIL, and so does the request for a restart below. The
    // event is queued alone each time, so the answer can be put down to that one code.
    EXPECT_EQ(m_capture->HandleGraphEvent(1), E_FAIL);
    sink->Notify(EC_NEED_RESTART, 0, 0);
    EXPECT_EQ(m_capture->HandleGraphEvent(1), E_FAIL);
    EXPECT_EQ(m_capture->HandleGraphEvent(2), E_FAIL) << "no sequence writer";
}

TEST_F(CaptureRun, WithoutCapturePreviewNoPreviewBranchIsBuilt)
{
    Open(false);
    ASSERT_EQ(m_capture->SetupCaptureFile(Path("nopreview.avi").c_str(), nullptr, nullptr), S_OK);
    // The number of filters is remembered for comparison with the second graph, which is built
    // with the preview on by a new manager. The test asks for more filters and no exact number, so
    // it does not depend on how the preview branch is made up.
    const int without = FilterCount(m_capture->m_pGraph.Get());
    EXPECT_EQ(m_capture->StartCapture(false), S_OK) << "the blocked preview stream";
    m_capture->StopCapture();
    Open(true);
    ASSERT_EQ(m_capture->SetupCaptureFile(Path("preview.avi").c_str(), nullptr, nullptr), S_OK);
    EXPECT_GT(FilterCount(m_capture->m_pGraph.Get()), without) << "the preview branch";
}

TEST_F(CaptureRun, WithoutAPreviewStreamToHoldTheCaptureRunsFromTheStart)
{
    // A card without a preview pin and without the preview branch has no
    // preview stream: its stream control answers a failure, and the
    // capture runs from the start of the graph (paused, then run).
    Open(false);
    const std::string path = Path("fromstart.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    CaptureFor(1.0);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened && file.Video());
    const std::vector<long long> numbers = FrameNumbers(path, file.Video()->width);
    ASSERT_FALSE(numbers.empty());
    // A frame interval of 333667 units of 100 ns puts frame 44 at 1.468 s and frame 45 at 1.502 s,
    // so a capture held back to 1.5 s has no number below 44. A lower first number shows that this
    // one was not held back.
    EXPECT_LT(numbers.front(), 44);
}

// A card with a preview pin of its own.
class PreviewPinCaptureRun : public CaptureRun {
protected:
    capture_test::SimulatedDevices m_previewPin{"dv=", "preview"};
};

TEST_F(PreviewPinCaptureRun, CapturePreviewOffBlocksThePreviewStreamAndTheCaptureStartsAtItsTime)
{
    // Both settings go through the same checks with the expected values turned round, so the off
    // case shows what is blocked and the on case that nothing is.
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "Capture Preview on" : "Capture Preview off");
        Open(preview);
        const std::string path = Path(preview ? "withpreview.avi" : "nopreview.avi");
        ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
        EXPECT_EQ(InGraph(m_capture->m_pGraph.Get(), u"Video Renderer"), preview) << "the preview branch";
        // The stream control belongs to the card's preview pin. It is found before the capture and
        // asked after it, so the answer shows how the run left the preview stream.
        com::ComPtr<IAMStreamControl> control;
        ASSERT_EQ(m_capture->m_pBuilder->FindInterface(&PIN_CATEGORY_PREVIEW, m_capture->m_pVideoCapture.Get(),
                                                       IID_IAMStreamControl, control.ReceiveVoid()),
                  S_OK)
            << "the card's preview pin";
        long kept = 0;
        CaptureFor(1.0, &kept);
        AM_STREAM_INFO info{};
        ASSERT_EQ(control->GetInfo(&info), S_OK);
        // With the preview off the stream has to be discarding, and its start time is the largest
        // value there is, a moment no run reaches. With the preview on neither may be true.
        EXPECT_EQ((info.dwFlags & AM_STREAM_INFO_DISCARDING) != 0, !preview);
        EXPECT_EQ(info.tStart == MAXLONGLONG_TIME, !preview);
        const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
        ASSERT_TRUE(file.opened && file.Video());
        EXPECT_NEAR(file.Video()->decoded, kept, 1);
        const std::vector<long long> numbers = FrameNumbers(path, file.Video()->width);
        ASSERT_FALSE(numbers.empty());
        EXPECT_GE(numbers.front(), 44) << "the capture stream starts at stream time 1.5 s";
    }
}

TEST_F(CaptureRun, AnUnwritableFolderShowsTheFileMessageAndLeavesNothing)
{
    // A folder without write permission (the super-user writes there all the
    // same, so only others try it), and a "folder" that is a regular file,
    // which nobody can write into.
    struct Case {
        const char* what;
        bool locked; // the folder without write permission
    };
    for (const Case& c : {Case{"a folder without write permission", true}, Case{"a file for a folder", false}}) {
        // Permissions do not hold back the super-user, so the capture file would be created and
        // the case would fail for the wrong reason. The case with a plain file still runs.
        if (c.locked && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(c.what);
        for (bool mpeg : {false, true}) {
            Open();
            // The recorder lasts for the whole test while the loop makes up to four attempts.
            // Clearing it lets each attempt be checked for exactly one message.
            m_boxes.texts.clear();
            const fs::path folder = m_folder / (c.locked ? "locked" : "plain-file");
            if (c.locked) {
                fs::create_directories(folder);
                // Reading and entering stay allowed, so the folder can be looked into and the
                // refusal comes from the missing write permission alone.
                fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            } else {
                // An ordinary file is created under the folder's name. A path below it cannot be
                // created by anyone, not even the super-user, so this case runs everywhere.
                std::FILE* file = std::fopen(folder.string().c_str(), "wb");
                ASSERT_TRUE(file);
                std::fclose(file);
            }
            const std::string path = (folder / (mpeg ? "denied.mpg" : "denied.avi")).string();
            CCapMpegSettings settings;
            // The pointer to the MPEG settings chooses the kind of capture: with it the MPEG graph
            // is built, with null the AVI graph. Both have to fail in the same way.
            const HRESULT built = m_capture->SetupCaptureFile(path.c_str(), mpeg ? &settings : nullptr, nullptr);
            if (c.locked)
                fs::permissions(folder, fs::perms::owner_all);
            EXPECT_TRUE(FAILED(built)) << (mpeg ? "MPEG" : "AVI");
            ASSERT_EQ(m_boxes.texts.size(), 1u);
            EXPECT_NE(m_boxes.texts[0].find("The capture file could not be created"), std::string::npos);
            EXPECT_FALSE(fs::exists(path));
            EXPECT_FALSE(InGraph(m_capture->m_pGraph.Get(), u"AVI Mux")) << "no half-built file graph stays";
            if (c.locked) {
                // The folder's permissions were given back right after the attempt, before the
                // first assertion that could end the test early, so the folder can be listed here
                // and removed in every case.
                EXPECT_TRUE(fs::is_empty(folder)) << "nothing left behind";
            }
            // The folder or the plain file is removed at the end of each pass, so the MPEG attempt
            // starts from the same state as the AVI attempt before it.
            fs::remove_all(folder);
        }
    }
}

TEST_F(CaptureRun, AFileThatExistsIsReplacedByTheCapture)
{
    Open();
    const std::string path = Path("again.avi");
    {
        std::FILE* old = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(old);
        std::fputs("an earlier file, longer than nothing", old);
        std::fclose(old);
    }
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    CaptureFor(0.5);
    // If the old text were kept in front of the new data, the file would not begin as an AVI and
    // could not be opened as one. Two streams show that it is a complete capture.
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.streams.size(), 2u);
}

TEST_F(CaptureRun, TheMotionJpegCompressorOfTheSettingsCompressesTheVideo)
{
    Open();
    CCapAviSettings settings;
    settings.SetUsesCompressor(TRUE);
    settings.SetCompressorName(u"Motion JPEG");
    settings.SetQuality(0.9);
    settings.SetKeyFrameRate(1);
    settings.m_nOption = 1;
    const std::string path = Path("mjpeg.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), &settings, nullptr), S_OK);
    // The compressor stands in the graph under the name "Codec", whichever one was chosen. Other
    // tests look for the same name to see that no compressor is there.
    EXPECT_TRUE(InGraph(m_capture->m_pGraph.Get(), u"Codec"));
    long kept = 0;
    CaptureFor(3.0, &kept);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    ASSERT_EQ(file.streams.size(), 2u);
    ASSERT_TRUE(file.Video());
    EXPECT_EQ(file.Video()->codec, "mjpeg");
    EXPECT_NEAR(file.Video()->decoded, kept, 1);
}

TEST_F(CaptureRun, ACompressorThatIsNotInstalledLeavesTheCaptureUncompressed)
{
    Open();
    CCapAviSettings settings;
    settings.SetUsesCompressor(TRUE);
    settings.SetCompressorName(u"No Such Codec");
    const std::string path = Path("plain.avi");
    // The same settings are answered in two ways. Applied directly, the unknown compressor is a
    // failure; as part of the setup it is passed over and the capture file is still made, so a
    // template from another machine does not prevent a capture.
    ASSERT_EQ(m_capture->ApplyCompressorTemplate(&settings), E_FAIL);
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), &settings, nullptr), S_OK);
    EXPECT_FALSE(InGraph(m_capture->m_pGraph.Get(), u"Codec"));
    CaptureFor(0.5);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened && file.Video());
    EXPECT_EQ(file.Video()->codec, "rawvideo");
}

struct MpegCase {
    INT streamType;
    const char* format;
    const char* videoCodec;
    INT sampleRate;
};

TEST_F(CaptureRun, MpegCapturesOfEachStreamType)
{
    // Types 1 and 2 look alike in this table and differ in the bit rate checked at the end of the
    // loop. The sound is expected as MPEG layer 2 in every case, with the sampling rate given to
    // the settings.
    const MpegCase cases[] = {
        {0, "mpeg", "mpeg2video", 48000},
        {1, "mpeg", "mpeg1video", 44100},
        {2, "mpeg", "mpeg1video", 44100},
    };
    for (const MpegCase& c : cases) {
        SCOPED_TRACE(c.streamType);
        Open();
        CCapMpegSettings settings;
        settings.SetStreamType(c.streamType);
        // In the MPEG sequence header rate code 4 stands for 30000/1001 pictures a second, which
        // is the 29.97 expected of the file.
        settings.SetFrameRateCode(4);
        settings.SetAudioSampleRate(c.sampleRate);
        settings.SetFrameSize(320, 240);
        const std::string path = Path(("type" + std::to_string(c.streamType) + ".mpg").c_str());
        ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), &settings, nullptr), S_OK);
        EXPECT_TRUE(m_capture->IsMpegCapture());
        CaptureFor(2.0);
        const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
        ASSERT_TRUE(file.opened);
        EXPECT_NE(file.format.find(c.format), std::string::npos) << file.format;
        ASSERT_TRUE(file.Video() && file.Audio());
        EXPECT_EQ(file.Video()->codec, c.videoCodec);
        EXPECT_NEAR(file.Video()->frameRate, 29.97, 0.01);
        // Two seconds give about 60 pictures, so half of that is the least accepted on a slow
        // machine.
        EXPECT_GT(file.Video()->decoded, 30);
        EXPECT_EQ(file.Audio()->codec, "mp2");
        EXPECT_EQ(file.Audio()->sampleRate, c.sampleRate);
        if (c.streamType == 2) {
            // The sequence header counts the rate in units of 400 bit/s.
            EXPECT_NEAR(file.Video()->bitRate, 1149952, 400) << "Video CD runs at its fixed rate";
        }
    }
}

TEST_F(CaptureRun, ALongMpegPathIsCapturedUnderItsOwnName)
{
    const std::string folder = Path(std::string(90, 'd').c_str());
    fs::create_directories(folder);
    Open();
    CCapMpegSettings settings;
    settings.SetStreamType(1);
    const std::string path = folder + "/long.mpg";
    // The folder name alone has 90 letters, so the condition holds wherever the temporary folder
    // is. It is stated because a shorter path would let the test pass without trying what it is
    // for.
    ASSERT_GT(path.size(), 80u);
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), &settings, nullptr), S_OK);
    CaptureFor(0.5);
    EXPECT_TRUE(media_fixtures::ProbeFile(path).opened);
    EXPECT_FALSE(fs::exists("/:\\temp.mpg"));
}

TEST_F(CaptureRun, APathBeyondAsciiIsCapturedUnderItsName)
{
    Open();
    // The two escaped pairs are the letter é in UTF-8. The check afterwards reads the same bytes
    // as UTF-8 again, so the test fails if the name was converted through another code page on its
    // way to the file.
    const std::string path = Path("capture-\xc3\xa9t\xc3\xa9.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    CaptureFor(0.5);
    EXPECT_TRUE(fs::exists(fs::u8path(path)));
}

TEST_F(CaptureRun, ATemplatesCompressorStateReachesTheCompressorAndComesBack)
{
    QORSavedCapDevices compressors;
    ASSERT_TRUE(SUCCEEDED(compressors.Enumerate(CLSID_VideoCompressorCategory)));
    int count = 0;
    compressors.GetCount(&count);
    EXPECT_GT(count, 0);
    int index = -1;
    ASSERT_EQ(compressors.FindByName(u"Motion JPEG", &index), S_OK);

    Open();
    CCapAviSettings settings;
    settings.SetUsesCompressor(TRUE);
    // The name is written in small letters on purpose: the search has to find "Motion JPEG"
    // whatever the case.
    settings.SetCompressorName(u"motion jpeg");
    const DWORD state[3] = {1, 2500, 10};
    settings.SetCompressorState(reinterpret_cast<const BYTE*>(state), sizeof state);
    settings.SetQuality(0.25);
    settings.SetKeyFrameRate(10);
    ASSERT_EQ(m_capture->ApplyCompressorTemplate(&settings), S_OK);
    QORCompressorSettings* made = nullptr;
    ASSERT_EQ(m_capture->CreateCompressorSettings(&made), S_OK);
    // The settings object belongs to the caller and is released by the unique_ptr. The state
    // buffer fetched further down is owned in the same way, as an array.
    std::unique_ptr<QORCompressorSettings> compressor(made);
    ASSERT_TRUE(compressor);
    EXPECT_FALSE(compressor->IsQualityFixed());
    EXPECT_FALSE(compressor->IsKeyFrameRateFixed());
    EXPECT_TRUE(compressor->IsPFrameCountFixed());
    EXPECT_EQ(compressor->QueryDialog(8), S_OK) << "every compressor has an about box";
    int size = 0;
    BYTE* back = nullptr;
    ASSERT_EQ(compressor->GetState(&size, &back), S_OK);
    std::unique_ptr<BYTE[]> held(back);
    // The size is asserted before the comparison, so that memcmp does not read beyond a buffer
    // shorter than the 12 bytes of the three values.
    ASSERT_EQ(size, static_cast<int>(sizeof state));
    EXPECT_EQ(std::memcmp(back, state, sizeof state), 0);
    double quality = 0;
    EXPECT_EQ(compressor->GetQuality(&quality), S_OK);
    EXPECT_NEAR(quality, 0.25, 0.001);

    // Applying a template without a compressor answers E_FAIL but still has an effect: the
    // compressor inserted earlier in this test is taken out of the graph. A caller must not read
    // the failure as nothing having changed.
    CCapAviSettings without;
    EXPECT_EQ(m_capture->ApplyCompressorTemplate(&without), E_FAIL);
    EXPECT_FALSE(InGraph(m_capture->m_pGraph.Get(), u"Codec")) << "a template without compressor removes it";
}

class DvCaptureRun : public CaptureRun {
protected:
    capture_test::SimulatedDevices m_dvDevices{"card=;audio="};
};

TEST_F(DvCaptureRun, DvTypeOneIsOneInterleavedStream)
{
    Open();
    EXPECT_EQ(m_capture->m_nDeviceKind, 5);
    // The variable starts at 0, so the -1 expected below must have been written by the call.
    int audioState = 0;
    m_capture->GetAudioState(&audioState);
    EXPECT_EQ(audioState, -1) << "a DV device carries its own sound";
    const std::string path = Path("dv1.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    CaptureFor(2.0);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    ASSERT_TRUE(file.Video());
    EXPECT_EQ(file.Video()->codec, "dvvideo");
    EXPECT_GT(file.Video()->decoded, 30);
}

TEST_F(DvCaptureRun, DvTypeTwoIsVideoAndSoundThroughTheBeepFilter)
{
    // The configuration asks for DV as two streams.
    HKEY config = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\Config").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &config, nullptr),
              ERROR_SUCCESS);
    const DWORD two = 2;
    // The value has to be in the registry before Open, which hands the key to the manager's Init.
    // SetUp deleted the whole key, so the subkey is made here, and TearDown removes it again with
    // the rest.
    RegSetValueExA(config, "DV", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4);
    RegCloseKey(config);
    Open();
    ASSERT_TRUE(m_capture->m_bDVType2);
    const std::string path = Path("dv2.avi");
    ASSERT_EQ(m_capture->SetupCaptureFile(path.c_str(), nullptr, nullptr), S_OK);
    EXPECT_TRUE(InGraph(m_capture->m_pGraph.Get(), u"Chirpex Filter"));
    CaptureFor(2.0);
    const media_fixtures::ProbedFile file = media_fixtures::ProbeFile(path);
    ASSERT_TRUE(file.opened);
    // Type 2 is told apart by the separate sound stream, which can be probed for its own sampling
    // rate of 48000.
    ASSERT_EQ(file.streams.size(), 2u);
    ASSERT_TRUE(file.Video() && file.Audio());
    EXPECT_EQ(file.Video()->codec, "dvvideo");
    EXPECT_EQ(file.Audio()->sampleRate, 48000);
}

} // namespace
