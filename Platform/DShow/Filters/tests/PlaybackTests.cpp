// Files rendered through the system filters to the end: frame and sample
// counts, the decoded pictures, seeking, and bad files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "Platform/DShow/Filters/Splitter/PooledThread.h"
#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/DShow/Filters/tests/PlaybackSupport.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Outside/Testing/ThreadCount.h"
#include "tests/support/TempDir.h"

namespace playback_test {
namespace {

// One frame at 30000/1001 frames a second in 100 ns units: 10000000 * 1001 / 30000 = 333666.67,
// rounded up. Multiples of it therefore drift slightly past the exact frame times.
constexpr REFERENCE_TIME kNtscFrame = 333667;

// One row of the rendering test: write creates the file at the path it is given, and the remaining
// fields say what the sinks must have recorded when the graph ends.
struct FileCase {
    const char* name;
    const char* file;
    std::function<bool(const std::string&)> write;
    size_t frames;           // video frames, 0: no video
    long long samples;       // PCM samples, 0: no sound
    long long sampleSlack;   // allowed difference (encoder delay and padding)
    // Chooses the expected pixel: the fixture level unchanged when true, the level stretched by
    // RgbOfLevel when false.
    bool fullRange = false;  // pictures in full-range YUV
};

// A null audio or video name leaves that stream out, and the rows that do so expect 0 samples or 0
// frames. Fields not set here keep the defaults of Clip.
Clip VideoClip(const char* container, const char* video, const char* pixels, const char* audio)
{
    Clip clip;
    clip.container = container;
    clip.video = video;
    clip.pixels = pixels;
    clip.audio = audio;
    clip.sampleRate = 44100;
    return clip;
}

// An AVI file whose index's entries all point past the file: the
// splitter reads its chunks from its 'movi' list instead.
bool WriteAviWithIndexPastTheFile(const std::string& path, const Clip& clip)
{
    if (!WriteClip(path, clip))
        return false;
    std::vector<char> bytes;
    {
        // The inner scope closes the input stream before the same path is opened again for
        // writing.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    static const char kTag[] = {'i', 'd', 'x', '1'};
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(kTag), std::end(kTag));
    if (found == bytes.end())
        return false;
    const size_t index = static_cast<size_t>(found - bytes.begin());
    uint32_t size = 0;
    // A RIFF chunk is a four-byte tag, a four-byte little-endian size, then the data, so the size
    // sits at index + 4 and the first entry at index + 8.
    std::memcpy(&size, &bytes[index + 4], 4);
    // Entries are 16 bytes with the chunk offset at byte 8. The loop is bounded by both the
    // declared size and the bytes really read, so a partial entry at the end is left alone. The
    // first entry gets 0x7FFF0008, the second 0x7FFF0018, and so on.
    for (size_t entry = index + 8; entry + 16 <= index + 8 + size && entry + 16 <= bytes.size(); entry += 16) {
        const uint32_t offset = 0x7FFF0000u + static_cast<uint32_t>(entry - index);
        std::memcpy(&bytes[entry + 8], &offset, 4);
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller renders it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
}

// Expected samples are duration times rate: ten NTSC frames at 48000 Hz give 10 * 1001 / 30000 *
// 48000 = 16016, and 17640 is 0.4 s at 44100 Hz. PCM and DV sound must match exactly; the
// compressed formats get slack.
const FileCase kFiles[] = {
    {"DvType2", "dv2.avi", [](const std::string& p) { return WriteDvAvi(p, 2, 10); }, 10, 16016, 0},
    {"DvType1", "dv1.avi", [](const std::string& p) { return WriteDvAvi(p, 1, 10); }, 10, 16016, 0},
    {"MjpegAvi", "mjpeg.avi",
     [](const std::string& p) {
         Clip clip = VideoClip("avi", "mjpeg", "yuvj420p", nullptr);
         // Packs the four characters with the first in the lowest byte, the order a FOURCC has in
         // the file.
         clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
         return WriteClip(p, clip);
     },
     10, 0, 0, true},
    {"MjpegAviWithAnIndexPastTheFile", "broken.avi",
     [](const std::string& p) {
         Clip clip = VideoClip("avi", "mjpeg", "yuvj420p", "pcm_s16le");
         clip.codecTag = 'M' | 'J' << 8 | 'P' << 16 | 'G' << 24;
         return WriteAviWithIndexPastTheFile(p, clip);
     },
     10, 17640, 0, true},
    {"Mpeg1Program", "clip.mpg",
     [](const std::string& p) { return WriteClip(p, VideoClip("mpeg", "mpeg1video", "yuv420p", "mp2")); }, 10,
     17640, 2400},
    {"Mpeg2Program", "clip.vob",
     [](const std::string& p) { return WriteClip(p, VideoClip("vob", "mpeg2video", "yuv420p", "mp2")); }, 10,
     17640, 2400},
    {"QuickTime", "clip.mov",
     [](const std::string& p) {
         return WriteClip(p, VideoClip("mov", "mjpeg", "yuvj420p", nullptr));
     },
     10, 0, 0, true},
    {"RawDv", "clip.dv",
     [](const std::string& p) {
         // Raw DV has a fixed NTSC picture size, frame rate and sound rate, so the clip's values
         // are set to match, which also makes the sample count 16016.
         Clip clip = VideoClip("dv", "dvvideo", "yuv411p", "pcm_s16le");
         clip.width = 720;
         clip.height = 480;
         clip.rateNum = 30000;
         clip.rateDen = 1001;
         clip.sampleRate = 48000;
         return WriteClip(p, clip);
     },
     10, 16016, 0},
    {"Mpeg1Video", "clip.m1v",
     [](const std::string& p) { return WriteClip(p, VideoClip("mpeg1video", "mpeg1video", "yuv420p", nullptr)); },
     10, 0, 0},
    {"Mpeg2Video", "clip.m2v",
     [](const std::string& p) { return WriteClip(p, VideoClip("mpeg2video", "mpeg2video", "yuv420p", nullptr)); },
     10, 0, 0},
    {"Mp2", "tone.mp2",
     [](const std::string& p) {
         return media_fixtures::WriteSound(p, {media_fixtures::SoundKind::Mp2, 22050, 2, 1.0});
     },
     0, 22050, 2400},
    {"Wav", "tone.wav",
     [](const std::string& p) {
         return media_fixtures::WriteSound(p, {media_fixtures::SoundKind::Wav16, 22050, 2, 1.0});
     },
     0, 22050, 0},
    {"WindowsMediaVideo", "clip.wmv",
     [](const std::string& p) { return WriteClip(p, VideoClip("asf", "wmv2", "yuv420p", "wmav2")); }, 10, 17640,
     4096},
    {"WindowsMediaAudio", "song.wma",
     [](const std::string& p) {
         Clip clip = VideoClip("asf", nullptr, "yuv420p", "wmav2");
         return WriteClip(p, clip);
     },
     0, 17640, 4096},
    {"Mp3", "tone.mp3",
     [](const std::string& p) {
         return media_fixtures::WriteSound(p, {media_fixtures::SoundKind::Mp3, 22050, 2, 1.0});
     },
     0, 22050, 2400},
};

class RenderFileCase : public testing::TestWithParam<FileCase> {
protected:
    // Runs once before the first case of the suite, not before each file.
    static void SetUpTestSuite() { media_fixtures::QuietMediaLogs(); }
};

TEST_P(RenderFileCase, RunsToTheEndWithEveryFrameAndSample)
{
    const FileCase& c = GetParam();
    testing_support::TempDir dir;
    std::string path = dir.File(c.file);
    ASSERT_TRUE(c.write(path));
    // Declared after dir, so it is destroyed first: the graph is stopped and released before the
    // directory object goes.
    Playback playback;
    HRESULT hr = playback.Render(path);
    // Any success code will do here, whereas the DV tests below insist on S_OK.
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
    std::vector<Record> frames = playback.Video().Records();
    EXPECT_EQ(frames.size(), c.frames);
    // Sound-only rows skip the picture checks, but the size check above still requires that no
    // frame came.
    if (c.frames) {
        ASSERT_FALSE(frames.empty());
        // Compares one byte of the first and last pictures, within 4 levels to allow for lossy
        // coding. The last index is frames - 1, so a ten-frame file must end on the level of frame
        // 9.
        auto rgb = [&](int frame) { return c.fullRange ? LevelOf(frame) : RgbOfLevel(LevelOf(frame)); };
        EXPECT_NEAR(frames[0].first[0], rgb(0), 4);
        EXPECT_NEAR(frames.back().first[0], rgb(static_cast<int>(c.frames) - 1), 4);
        EXPECT_GE(frames[0].start, 0);
        // The first frame may start late by less than its own duration; a larger start would mean
        // that leading frames were lost.
        EXPECT_LT(frames[0].start, frames[0].stop - frames[0].start) << "within the first frame's time";
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_GT(frames[i].start, frames[i - 1].start);
    }
    EXPECT_NEAR(static_cast<double>(playback.Audio().AudioSamples()), static_cast<double>(c.samples),
                static_cast<double>(c.sampleSlack));
    EXPECT_EQ(playback.Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Files, RenderFileCase, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// A production opens and runs a reader for every scene: the streaming
// threads of one graph after another come from the same few, however many
// graphs run in turn, and each graph still delivers every frame.
TEST(StreamingThreads, GraphsRunInTurnReuseTheirThreads)
{
    media_fixtures::QuietMediaLogs();
    testing_support::TempDir dir;
    const std::string path = dir.File("dv.avi");
    ASSERT_TRUE(WriteDvAvi(path, 2, 10));
    int afterFirst = 0;
    int createdAfterFirst = 0;
    for (int graph = 0; graph < 20; ++graph) {
        Playback playback;
        ASSERT_EQ(playback.Render(path), S_OK);
        ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
        EXPECT_EQ(playback.Video().Records().size(), 10u) << "graph " << graph;
        EXPECT_EQ(playback.Stop(), S_OK);
        // The first graph sets the baseline, read after Stop, so the other 19 graphs are measured
        // against a pool that is already filled.
        if (graph == 0) {
            afterFirst = dshow::PooledThread::PoolSize();
            createdAfterFirst = media_fixtures::ThreadsCreated();
        }
    }
    // Without this check, a pool that was never used would pass the equality below with 0 on both
    // sides.
    EXPECT_GT(afterFirst, 0);
    EXPECT_EQ(dshow::PooledThread::PoolSize(), afterFirst);
    EXPECT_EQ(media_fixtures::ThreadsCreated() - createdAfterFirst, 0) << "threads started by 19 graphs";
}

// A ten-frame type-2 DV AVI rendered into the recording sinks, and the
// graph's seeking.
class DvSeeking : public testing::Test {
protected:
    // Each test gets a fresh file and graph. A fatal failure here makes googletest skip the test
    // body, so the bodies can rely on seeking being set.
    void SetUp() override
    {
        media_fixtures::QuietMediaLogs();
        std::string path = m_dir.File("dv.avi");
        ASSERT_TRUE(WriteDvAvi(path, 2, 10));
        ASSERT_EQ(playback.Render(path), S_OK);
        ASSERT_EQ(playback.Graph()->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()), S_OK);
    }
    // Members are destroyed in reverse order: the seeking interface is released first, then the
    // graph, and the directory last.
    testing_support::TempDir m_dir;
    Playback playback;
    com::ComPtr<IMediaSeeking> seeking;
};

TEST_F(DvSeeking, SeekToTheMiddleDeliversTheFrameAtThatTime)
{
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_NEAR(static_cast<double>(duration), 10.0 * kNtscFrame, 2.0 * kNtscFrame);
    // Five and a half frames in, 1668335 + 166833 = 1835168, which lies well inside frame 5, so
    // rounding cannot move it to a neighbour. Frames 5 to 9 remain, hence five records.
    LONGLONG middle = 5 * kNtscFrame + kNtscFrame / 2;
    ASSERT_EQ(seeking->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
    std::vector<Record> frames = playback.Video().Records();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_NEAR(frames[0].first[0], RgbOfLevel(LevelOf(5)), 4) << "frame 5 covers the seek position";
    // Frame 5 began about half a frame before the seek position, so its start is negative and its
    // stop positive relative to the new zero.
    EXPECT_LE(frames[0].start, 0);
    EXPECT_GT(frames[0].stop, 0);
    EXPECT_EQ(frames[1].start, frames[0].start + kNtscFrame) << "times count from the new start";
    EXPECT_EQ(playback.Video().SegmentStart(), middle);

    // The splitter's own pin: media time only, rate 1 only.
    com::ComPtr<IBaseFilter> splitter;
    ASSERT_EQ(playback.Graph()->FindFilterByName(u"AVI Splitter", splitter.Receive()), S_OK);
    com::ComPtr<IEnumPins> pins;
    splitter->EnumPins(pins.Receive());
    IPin* pin = nullptr;
    com::ComPtr<IMediaSeeking> pinSeeking;
    // Next returns a referenced pin and QueryInterface takes its own reference, so the pin is
    // released on every pass. The loop ends at the first pin that offers seeking.
    while (!pinSeeking && pins->Next(1, &pin, nullptr) == S_OK) {
        pin->QueryInterface(IID_IMediaSeeking, pinSeeking.ReceiveVoid());
        pin->Release();
    }
    ASSERT_TRUE(pinSeeking);
    EXPECT_EQ(pinSeeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
    // S_FALSE is a success code, so the exact value is compared; SUCCEEDED would not tell the two
    // answers apart.
    EXPECT_EQ(pinSeeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
    EXPECT_EQ(pinSeeking->SetRate(2.0), E_INVALIDARG);
    double rate = 0;
    // The refused SetRate must leave the rate at 1.
    EXPECT_EQ(pinSeeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 1.0);
    LONGLONG current = 0;
    EXPECT_EQ(pinSeeking->GetCurrentPosition(&current), S_OK);
    EXPECT_GE(current, middle);
    long long samples = playback.Audio().AudioSamples();
    // The seek skips 1835168 * 48000 / 10000000 = 8808.8 samples, leaving about 7207. The
    // tolerance of 1700 is a little over one frame's sound, 1601.6 samples.
    EXPECT_NEAR(static_cast<double>(samples), 16016.0 - middle * 48000.0 / UNITS, 1700);
}

TEST_F(DvSeeking, PausedRendererHoldsAFrameAndShowsTheOneASeekBrings)
{
    com::ComPtr<IMediaControl> control;
    playback.Graph()->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    control->Pause();
    OAFilterState state = 0;
    // Pause can return before the graph has finished the change; GetState waits for it, up to the
    // given milliseconds.
    ASSERT_EQ(control->GetState(static_cast<LONG>(kLongWait), &state), S_OK) << "the pause completes";
    EXPECT_EQ(state, State_Paused);
    EXPECT_TRUE(playback.Video().Records().empty()) << "held, not shown, while paused";

    LONGLONG position = 7 * kNtscFrame;
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    // The seek replaces the held frame, so the state is waited for again before running. A stale
    // frame 0 would show up as a fourth record and with the wrong level.
    ASSERT_EQ(control->GetState(static_cast<LONG>(kLongWait), &state), S_OK);
    ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
    std::vector<Record> frames = playback.Video().Records();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(frames[0].first[0], RgbOfLevel(LevelOf(7)), 4) << "the frame the seek brought";
}

// NTSC frame times do not fall on whole 100 ns units: each frame ends
// exactly where the next one starts, never a unit after it.
TEST_F(DvSeeking, FramesInARowAbut)
{
    ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
    std::vector<Record> frames = playback.Video().Records();
    ASSERT_EQ(frames.size(), 10u);
    // Exact equality over the nine neighbouring pairs, because a tolerance would hide a one-unit
    // gap or overlap.
    for (size_t n = 1; n < frames.size(); ++n)
        EXPECT_EQ(frames[n - 1].stop, frames[n].start) << n;
}

TEST_F(DvSeeking, ARangeWithAStopDeliversOnlyItsFrames)
{
    // The stop is exclusive: frames 2, 3 and 4 are delivered, and frame 5, which begins at the
    // stop, is not.
    LONGLONG start = 2 * kNtscFrame, stop = 5 * kNtscFrame;
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    ASSERT_EQ(playback.RunToEnd(), EC_COMPLETE);
    std::vector<Record> frames = playback.Video().Records();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(frames[0].first[0], RgbOfLevel(LevelOf(2)), 4);
    EXPECT_NEAR(frames[2].first[0], RgbOfLevel(LevelOf(4)), 4);
    // Times count from the requested start, so frame 2 is stamped 0.
    EXPECT_EQ(frames[0].start, 0);
}

} // namespace
} // namespace playback_test
