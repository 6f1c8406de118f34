// The DirectShow grab reader over the runtime's graph, the system filters
// and the plug-in modules of the build tree, with files made at test time.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/DShow/Filters/testing/StandInFilters.h"
#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Platform/Mfc/AfxMessageBox.h"
#include "Platform/Win/Kernel/Modules.h"
#include "Platform/Win/Kernel/System.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Media/DShowReader.h"
#include "Win32/Sb/Media/MediaFrame.h"
#include "Win32/Sb/Media/WaveBuffer.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"
#ifndef KESTRELON_UTILS_FIXTURE_MODULES
#define KESTRELON_UTILS_FIXTURE_MODULES KESTRELON_PROGRAM_MODULES
#endif
#include "Win32/Utils/tests/ResourceModulesFixture.h"

using namespace graph_test;

namespace {

// The plug-in modules the reader builds its graphs with, registered in the
// test's own registry.
class ReaderTest : public GraphFolder {
protected:
    static void SetUpTestSuite()
    {
        for (const char* module : {"Grabwell", "Reverbix", "Switcher", "Quillet"})
            ASSERT_EQ(CallModule(module, "DllRegisterServer"), S_OK) << module;
        // A grab that gets nothing gives up after 3 s here, not 16 s.
        SetEnvironmentVariableA(kGrabWaitVariable, "3000");
    }
    static void TearDownTestSuite() { SetEnvironmentVariableA(kGrabWaitVariable, nullptr); }
    static constexpr char kGrabWaitVariable[] = "KESTRELON_GRAB_WAIT_MS";

    std::unique_ptr<CDShowReader> Open(const std::string& path)
    {
        return std::make_unique<CDShowReader>(path.c_str(), 0, 0);
    }
    std::string Clip(const char* name, const playback_test::Clip& clip)
    {
        std::string path = Path(name);
        EXPECT_TRUE(playback_test::WriteClip(path, clip));
        return path;
    }
    static playback_test::Clip Mjpeg(int width = 320, int height = 240)
    {
        playback_test::Clip clip;
        clip.video = "mjpeg";
        clip.pixels = "yuvj420p";
        clip.width = width;
        clip.height = height;
        clip.frames = 6;
        return clip;
    }
};

// The grey level of the middle of the frame's image.
int GreyOf(const MediaFrame* frame)
{
    COLORREF colour = media_tests::PixelAt(frame->m_pImage, media_tests::WidthOf(frame->m_pImage) / 2,
                                           media_tests::HeightOf(frame->m_pImage) / 2);
    return GetGValue(colour);
}

// The largest difference of a colour component between the frame's image
// and the reference decode of the same frame (256 when the sizes differ).
int LargestDifference(const MediaFrame* frame, const media_fixtures::ReferencePicture& reference)
{
    const CIplImage* image = frame->m_pImage;
    if (media_tests::WidthOf(image) != reference.width || media_tests::HeightOf(image) != reference.height)
        return 256;
    int largest = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const COLORREF got = media_tests::PixelAt(image, x, y);
            const media_fixtures::Rgb want = reference.At(x, y);
            largest = std::max({largest, std::abs(GetRValue(got) - want.r), std::abs(GetGValue(got) - want.g),
                                std::abs(GetBValue(got) - want.b)});
        }
    return largest;
}

TEST_F(ReaderTest, MjpegStreamFormat)
{
    auto reader = Open(Clip("mjpeg.avi", Mjpeg()));
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    EXPECT_TRUE(reader->IsOpen());
    EXPECT_EQ(reader->HasVideo(), 1);
    EXPECT_EQ(reader->HasAudio(), 0);
    EXPECT_EQ(reader->m_nLastFrame - reader->m_nFirstFrame + 1, 6);
    EXPECT_NEAR(reader->m_tSourceFrame.GetTotalMicroseconds(), 40000.0, 1.0);
    GUID subtype{};
    EXPECT_EQ(reader->GetVideoSubtype(&subtype), 1);
    EXPECT_EQ(subtype, MEDIASUBTYPE_MJPG);
}

// Frame n read through the grab reader is libavcodec's decode of frame n:
// the same bytes for DV, whose decoder is the same; within a small error
// for the lossy paths.
TEST_F(ReaderTest, FramesEqualTheReferenceDecode)
{
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
        int frames;
        int tolerance;
    };
    auto clip = [](const char* container, const char* video, int frames) {
        return [=](const std::string& path) {
            playback_test::Clip each = Mjpeg();
            each.container = container;
            each.video = video;
            each.frames = frames;
            if (std::string(video) != "mjpeg")
                each.pixels = "yuv420p";
            return playback_test::WriteClip(path, each);
        };
    };
    const Case cases[] = {
        {"dv-type1.avi", [](const std::string& path) { return playback_test::WriteDvAvi(path, 1, 4); }, 4, 0},
        {"dv-type2.avi", [](const std::string& path) { return playback_test::WriteDvAvi(path, 2, 4); }, 4, 0},
        {"dv-textured.avi", [](const std::string& path) { return media_fixtures::WriteDvBenchmarkClip(path, 3); }, 3,
         0},
        {"mjpeg.avi", clip("avi", "mjpeg", 6), 6, 2},
        {"mpeg1.mpg", clip("mpeg", "mpeg1video", 6), 6, 2},
        {"mpeg2.mpg", clip("vob", "mpeg2video", 6), 6, 2},
        {"asf.wmv", clip("asf", "wmv2", 6), 6, 2},
        {"mpeg4.mov", clip("mov", "mpeg4", 6), 6, 2},
        {"mpeg4.avi", clip("avi", "mpeg4", 6), 6, 2},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string path = Path(each.name);
        ASSERT_TRUE(each.write(path));
        auto reader = Open(path);
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
        for (int n = 0; n < each.frames; ++n) {
            media_fixtures::ReferencePicture reference;
            ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(path, n, reference)) << n;
            INT failed = 0;
            std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 0, nullptr));
            ASSERT_TRUE(frame && frame->m_pImage) << n;
            EXPECT_EQ(failed, 0) << n;
            EXPECT_LE(LargestDifference(frame.get(), reference), each.tolerance) << n;
        }
    }
}

// The largest magnitude of the 16-bit samples in bytes [from, to) of a
// block.
int Loudest(const CWaveBuffer* block, DWORD from, DWORD to)
{
    int loudest = 0;
    for (DWORD at = from; at + 1 < std::min(to, block->m_nLength); at += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, block->m_pData + at, sizeof sample);
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest;
}

TEST_F(ReaderTest, DvAviFramesAndSound)
{
    for (int type : {1, 2}) {
        std::string path = Path(type == 1 ? "type1.avi" : "type2.avi");
        ASSERT_TRUE(playback_test::WriteDvAvi(path, type, 4));
        auto reader = Open(path);
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen) << type;
        EXPECT_EQ(reader->HasVideo(), 1);
        EXPECT_EQ(reader->HasAudio(), 1) << type;
        EXPECT_EQ(reader->m_nSourceWidth, 720);
        EXPECT_EQ(reader->m_nSourceHeight, 480);
        EXPECT_EQ(reader->m_bFieldBased, 0);
        WAVEFORMATEX format = media_tests::PcmFormat(2, 48000, 16);
        for (int n = 0; n < 4; ++n) {
            INT failed = 0;
            std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &format));
            ASSERT_TRUE(frame && frame->m_pImage) << type << " " << n;
            EXPECT_EQ(failed, 0);
            // The file's sound may end a little before its last block; the
            // blocks carry its tone, not the silence of a grab that waited
            // in vain.
            ASSERT_TRUE(frame->m_pAudio);
            // 1000 bytes hold more than two periods of the tone.
            const DWORD length = frame->m_pAudio->m_nLength;
            EXPECT_GT(Loudest(frame->m_pAudio, 0, 1000), 1000) << type << " " << n;
            if (n < 3) {
                EXPECT_EQ(length, frame->m_pAudio->m_nCapacity) << type << " " << n;
                EXPECT_GT(Loudest(frame->m_pAudio, length - 1000, length), 1000) << type << " " << n;
            }
        }
    }
}

// A 29.97 fps DV AVI whose sound chunks lie far behind the pictures they
// go with (1,601.6 samples a frame, so most frames take from two chunks):
// read frame by frame with its sound, as the producer does, every block is
// the file's tone and no grab waits in vain.
TEST_F(ReaderTest, NtscDvSoundStoredBehindThePicturesKeepsPace)
{
    const std::string path = Path("ntsc_sound.avi");
    constexpr int kFrames = 16;
    ASSERT_TRUE(media_fixtures::WriteDvClipWithSoundStoredLate(path, kFrames));
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    ASSERT_EQ(reader->HasAudio(), 1);
    WAVEFORMATEX format = media_tests::PcmFormat(2, 48000, 16);
    for (int n = 0; n < kFrames - 1; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &format));
        ASSERT_TRUE(frame && frame->m_pImage && frame->m_pAudio) << n;
        ASSERT_EQ(failed, 0) << n;
        const DWORD length = frame->m_pAudio->m_nLength;
        ASSERT_EQ(length, frame->m_pAudio->m_nCapacity) << n;
        // 1000 bytes hold more than two periods of the tone.
        EXPECT_GT(Loudest(frame->m_pAudio, 0, 1000), 1000) << n;
        EXPECT_GT(Loudest(frame->m_pAudio, length - 1000, length), 1000) << n;
    }
}

// A DV AVI whose sound stream header is damaged: no sample size (so the
// header's length counts) and a length twenty times the sound stored. The
// clip lasts as long as its pictures and sound really do, never the
// minute the header declares.
TEST_F(ReaderTest, ADamagedSoundHeaderDoesNotStretchTheClip)
{
    const std::string path = Path("damaged_sound.avi");
    constexpr int kFrames = 30;
    ASSERT_TRUE(media_fixtures::WriteDvBenchmarkClipWithSound(path, kFrames));
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    bool damaged = false;
    for (size_t at = 0; at + 56 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "strh", 4) != 0 || std::memcmp(&bytes[at + 8], "auds", 4) != 0)
            continue;
        // strh: fccType, fccHandler, dwFlags, wPriority, wLanguage,
        // dwInitialFrames, dwScale, dwRate, dwStart, dwLength (at 32),
        // dwSuggestedBufferSize, dwQuality, dwSampleSize (at 44).
        unsigned char* header = &bytes[at + 8];
        uint32_t length = 0;
        std::memcpy(&length, header + 32, 4);
        length *= 20;
        std::memcpy(header + 32, &length, 4);
        std::memset(header + 44, 0, 4);
        damaged = true;
    }
    ASSERT_TRUE(damaged);
    ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));

    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    const double seconds = kFrames * 1001.0 / 30000.0;
    EXPECT_NEAR(reader->m_tLength.GetSeconds(), seconds, 1001.0 / 30000.0);
}

TEST_F(ReaderTest, AsfFileGoesThroughTheStreamHandlers)
{
    playback_test::Clip clip;
    clip.container = "asf";
    clip.video = "wmv2";
    clip.frames = 6;
    auto reader = Open(Clip("clip.wmv", clip));
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    EXPECT_TRUE(reader->m_bAsfFile);
}

// Video and sound are asked for in one time base: an in point inside the
// file and an output frame rate of its own change neither.
TEST_F(ReaderTest, InPointAndOutputRateKeepPictureAndSoundInStep)
{
    playback_test::Clip clip = Mjpeg();
    clip.frames = 10;
    clip.audio = "pcm_s16le";
    clip.sampleRate = 22050;
    clip.channels = 1;
    const std::string path = Clip("inpoint.avi", clip);
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    reader->SetInOut(media_tests::Seconds(0.12), media_tests::Seconds(0.4));
    reader->SetStartPosition(media_tests::Seconds(0.12));
    reader->SetFrameTime(media_tests::Seconds(0.08)); // 12.5 frames a second out of 25
    WAVEFORMATEX format = media_tests::PcmFormat(1, 22050, 16);
    for (int n = 0; n < 3; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &format));
        ASSERT_TRUE(frame && frame->m_pImage && frame->m_pAudio) << n;
        media_fixtures::ReferencePicture reference;
        ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(path, 3 + 2 * n, reference));
        EXPECT_LE(LargestDifference(frame.get(), reference), 2) << n;
        EXPECT_EQ(frame->m_pAudio->m_nLength, frame->m_pAudio->m_nCapacity) << n;
    }
}

// Every frame of the range reaches the quick grab renderer behind the
// switcher, the last ones too.
TEST_F(ReaderTest, WholeLengthSmartRangeGivesSamplesOnly)
{
    std::string path = Path("smart.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(path, 2, 4));
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    CSmartRange range;
    range.m_tStart = media_tests::Seconds(0.0);
    range.m_tEnd = reader->m_tLength + reader->m_tSourceFrame;
    reader->SetSmartRanges({range});
    for (int n = 0; n < 4; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 0, nullptr));
        ASSERT_TRUE(frame) << n;
        EXPECT_EQ(frame->m_bSample, 1) << n;
        EXPECT_TRUE(frame->m_pSample) << n;
        if (frame->m_pSample)
            frame->m_pSample->Release();
        frame->m_pSample = nullptr;
    }
}

// A grab that finds the picture stream ended (here: the graph was moved
// past the end of the file) hands out no earlier picture as a new frame:
// the frame has none, and the reader tells that its pictures have ended.
TEST_F(ReaderTest, GrabPastThePicturesGivesNoEarlierPicture)
{
    auto reader = Open(Clip("ended.avi", Mjpeg()));
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    INT failed = 0;
    std::unique_ptr<MediaFrame> first(reader->GetFrame(&failed, 1, 0, nullptr));
    ASSERT_TRUE(first && first->m_pImage);
    EXPECT_NEAR(GreyOf(first.get()), playback_test::LevelOf(0), 4);
    ASSERT_TRUE(SUCCEEDED(reader->SeekGraph(media_tests::Seconds(10.0))));
    std::unique_ptr<MediaFrame> second(reader->GetFrame(&failed, 1, 0, nullptr));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_pImage, nullptr);
    EXPECT_TRUE(reader->PicturesEnded());
    std::unique_ptr<MediaFrame> third(reader->GetFrame(&failed, 1, 0, nullptr));
    EXPECT_EQ(failed, 0);
}

// A reader read onward (as a production reads) hands each frame its own
// picture, which later reads leave alone, and gives the same frames as a
// reader read any other way, up to the clip's end; past it, a frame has no
// picture of its own.
TEST_F(ReaderTest, ReadOnwardEachFrameKeepsItsOwnPicture)
{
    const playback_test::Clip clip = Mjpeg();
    std::vector<int> greys[2];
    for (const bool onward : {false, true}) {
        SCOPED_TRACE(onward ? "read onward" : "read as the preview reads");
        auto reader = Open(Clip(onward ? "onward.avi" : "plain.avi", clip));
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
        if (onward)
            reader->SetReadsOnward();
        std::vector<std::unique_ptr<MediaFrame>> frames;
        for (int n = 0; n < clip.frames; ++n) {
            INT failed = 0;
            frames.emplace_back(reader->GetFrame(&failed, 1, 0, nullptr));
            ASSERT_TRUE(frames.back() && frames.back()->m_pImage) << n;
            EXPECT_EQ(failed, 0) << n;
            EXPECT_NE(frames.back()->m_pImage, reader->m_pSourceImage) << n;
        }
        for (int n = 0; n < clip.frames; ++n) {
            greys[onward].push_back(GreyOf(frames[n].get()));
            EXPECT_NEAR(greys[onward].back(), playback_test::LevelOf(n), 4) << n;
        }
        INT failed = 0;
        std::unique_ptr<MediaFrame> past(reader->GetFrame(&failed, 1, 0, nullptr));
        ASSERT_TRUE(past);
        EXPECT_EQ(past->m_pImage, nullptr);
        EXPECT_EQ(failed, 0);
    }
    EXPECT_EQ(greys[true], greys[false]);
}

TEST_F(ReaderTest, FieldBasedOnlyWhenTallerThanWideAndThan288)
{
    struct Case {
        int width, height;
        INT fieldBased;
    };
    for (const Case& each : {Case{320, 480, 1}, Case{640, 480, 0}, Case{320, 240, 0}}) {
        auto reader = Open(Clip("size.avi", Mjpeg(each.width, each.height)));
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
        EXPECT_EQ(reader->m_bFieldBased, each.fieldBased) << each.width << "x" << each.height;
    }
}

TEST_F(ReaderTest, Mp3GivesAudioBlocksInTheRequestedFormat)
{
    std::string path = Path("tone.mp3");
    media_fixtures::SoundClip clip;
    clip.kind = media_fixtures::SoundKind::Mp3;
    clip.sampleRate = 44100;
    clip.seconds = 1.0;
    ASSERT_TRUE(media_fixtures::WriteSound(path, clip));
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    EXPECT_EQ(reader->HasVideo(), 0);
    EXPECT_EQ(reader->HasAudio(), 1);
    EXPECT_NEAR(reader->m_tSourceFrame.GetTotalMicroseconds(), 66666.67, 0.01);
    EXPECT_NEAR(reader->m_tLength.GetSeconds(), 1.0, 0.1);

    WAVEFORMATEX wanted = media_tests::PcmFormat(1, 22050, 16);
    for (int n = 0; n < 3; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetAudio(&failed, &wanted, 1));
        ASSERT_TRUE(frame && frame->m_pAudio) << n;
        EXPECT_EQ(failed, 0);
        const WAVEFORMATEX* got = frame->m_pAudio->GetFormat();
        EXPECT_EQ(got->nChannels, 1);
        EXPECT_EQ(got->nSamplesPerSec, 22050u);
        EXPECT_EQ(got->wBitsPerSample, 16);
        EXPECT_EQ(frame->m_pAudio->m_nLength, frame->m_pAudio->m_nCapacity) << n;
    }
}

TEST_F(ReaderTest, FileNoSplitterTakesIsNotOpen)
{
    std::string path = Path("noise.avi");
    std::vector<unsigned char> noise(8192);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<unsigned char>((i * 7919) >> 3);
    ASSERT_TRUE(media_fixtures::WriteBytes(path, noise));
    auto reader = Open(path);
    EXPECT_EQ(reader->m_nStatus, CDShowReader::kGraphFailed);
    EXPECT_FALSE(reader->IsOpen());
    auto missing = Open(Path("missing.avi"));
    EXPECT_EQ(missing->m_nStatus, CDShowReader::kGraphFailed);
}

// Compressed sound of the kinds cameras and phones write is read through
// the platform's decoders: AC-3 alone and beside MPEG-2 pictures (a DVD's
// program stream), AAC beside the pictures of a QuickTime movie. Every
// frame carries the file's tone.
TEST_F(ReaderTest, CompressedSoundOfCamerasAndPhonesIsRead)
{
    struct Case {
        const char* name;
        const char* container;
        const char* video;
        const char* pixels;
        const char* audio;
    };
    const Case cases[] = {
        {"ac3.avi", "avi", nullptr, "yuv420p", "ac3"},
        {"dvd.mpg", "vob", "mpeg2video", "yuv420p", "ac3"},
        {"phone.mov", "mov", "mjpeg", "yuvj420p", "aac"},
    };
    for (const Case& c : cases) {
        playback_test::Clip clip = Mjpeg(160, 120);
        clip.container = c.container;
        clip.video = c.video;
        clip.pixels = c.pixels;
        clip.audio = c.audio;
        clip.frames = 10;
        auto reader = Open(Clip(c.name, clip));
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen) << c.name;
        EXPECT_EQ(reader->HasAudio(), 1) << c.name;
        WAVEFORMATEX wanted = media_tests::PcmFormat(2, 48000, 16);
        for (int n = 0; n < 3; ++n) {
            INT failed = 0;
            std::unique_ptr<MediaFrame> frame(c.video ? reader->GetFrame(&failed, 1, 1, &wanted)
                                                      : reader->GetAudio(&failed, &wanted, 1));
            ASSERT_TRUE(frame && frame->m_pAudio) << c.name << " " << n;
            EXPECT_EQ(failed, 0) << c.name;
            EXPECT_GT(Loudest(frame->m_pAudio, 0, frame->m_pAudio->m_nLength), 1000) << c.name << " " << n;
        }
    }
}

// Sound wider than 16 bits or in float, as cameras and sound editors write
// it beside the pictures, is turned into 16-bit PCM and read: every frame
// carries the file's tone.
TEST_F(ReaderTest, WideAndFloatSoundIsRead)
{
    for (const char* audio : {"pcm_s24le", "pcm_s32le", "pcm_f32le"}) {
        playback_test::Clip clip = Mjpeg(160, 120);
        clip.container = "avi";
        clip.audio = audio;
        clip.frames = 10;
        auto reader = Open(Clip((std::string(audio) + ".avi").c_str(), clip));
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen) << audio;
        EXPECT_EQ(reader->HasAudio(), 1) << audio;
        WAVEFORMATEX wanted = media_tests::PcmFormat(2, 44100, 16);
        for (int n = 0; n < 3; ++n) {
            INT failed = 0;
            std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &wanted));
            ASSERT_TRUE(frame && frame->m_pAudio) << audio << " " << n;
            EXPECT_EQ(failed, 0) << audio;
            EXPECT_GT(Loudest(frame->m_pAudio, 0, frame->m_pAudio->m_nLength), 1000) << audio << " " << n;
        }
    }
}

// Streams the file splitters never offer, through a stand-in file source:
// a DVD sub-picture stream is refused; a video stream whose format block is
// of none of the four video format types is not supported; a plain one
// opens.
TEST_F(ReaderTest, StreamsOfAStandInSource)
{
    auto video = [](const GUID& subtype, const GUID& format, size_t size) {
        CMediaType type = graph_test::TypeOf(MEDIATYPE_Video, subtype);
        type.SetFormatType(&format);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(static_cast<ULONG>(size)));
        if (size > 0)
            std::memset(info, 0, size);
        if (size >= sizeof(VIDEOINFOHEADER)) {
            info->AvgTimePerFrame = 400000;
            info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info->bmiHeader.biWidth = 320;
            info->bmiHeader.biHeight = 240;
            info->bmiHeader.biBitCount = 24;
            info->bmiHeader.biCompression = subtype.Data1;
        }
        return type;
    };
    struct Case {
        const char* name;
        CMediaType type;
        SHORT status;
    };
    const Case cases[] = {
        {"sub-picture", video(MEDIASUBTYPE_DVD_SUBPICTURE, FORMAT_None, 0), CDShowReader::kGraphFailed},
        {"DV info block", video(MEDIASUBTYPE_dvsd, FORMAT_DvInfo, sizeof(DVINFO)), CDShowReader::kUnsupportedVideo},
        {"video info", video(MEDIASUBTYPE_MJPG, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER)), CDShowReader::kOpen},
    };
    playback_test::SystemFilterStandIn source(CLSID_AVIDoc, &playback_test::CreateStandInSource);
    for (const Case& each : cases) {
        playback_test::SetStandInSourceTypes({each.type});
        // No such file: the asynchronous source fails and the stand-in,
        // which takes any path, is tried next.
        auto reader = Open(Path("stand-in.avi"));
        EXPECT_EQ(reader->m_nStatus, each.status) << each.name;
        EXPECT_EQ(reader->IsOpen(), each.status == CDShowReader::kOpen) << each.name;
    }
    playback_test::SetStandInSourceTypes({});
}

// A file cut short opens with the frames it still holds, which come back
// as they were.
TEST_F(ReaderTest, TruncatedFileGivesWhatItHolds)
{
    const std::string whole = Path("whole.avi");
    ASSERT_TRUE(playback_test::WriteDvAvi(whole, 2, 10));
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(whole);
    ASSERT_FALSE(bytes.empty());
    bytes.resize(bytes.size() * 6 / 10);
    const std::string cut = Path("cut.avi");
    ASSERT_TRUE(media_fixtures::WriteBytes(cut, bytes));
    auto reader = Open(cut);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    const int count = reader->m_nLastFrame - reader->m_nFirstFrame + 1;
    int good = 0, failures = 0;
    for (int n = 0; n < count; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 0, nullptr));
        ASSERT_TRUE(frame) << n;
        media_fixtures::ReferencePicture reference;
        if (!failed && frame->m_pImage && media_fixtures::DecodeReferenceFrame(whole, n, reference) &&
            LargestDifference(frame.get(), reference) == 0)
            ++good;
        failures += failed ? 1 : 0;
    }
    EXPECT_GT(count, 3);
    EXPECT_LT(count, 10);
    EXPECT_EQ(good, count);
    EXPECT_EQ(failures, 0);
}

// A file deleted while its reader is open reads on from what the reader
// holds open.
TEST_F(ReaderTest, FileDeletedWhileOpen)
{
    playback_test::Clip clip = Mjpeg();
    const std::string path = Clip("deleted.avi", clip);
    std::vector<media_fixtures::ReferencePicture> references(6);
    for (int n = 0; n < 6; ++n)
        ASSERT_TRUE(media_fixtures::DecodeReferenceFrame(path, n, references[n]));
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    std::filesystem::remove(path);
    for (int n = 0; n < 6; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 0, nullptr));
        ASSERT_TRUE(frame && frame->m_pImage) << n;
        EXPECT_EQ(failed, 0) << n;
        EXPECT_LE(LargestDifference(frame.get(), references[n]), 2) << n;
    }
}

// The start-up check: a missing required filter names its file and stops
// the start; a missing AVI draw filter names it and the start goes on.
TEST_F(ReaderTest, MissingFiltersAtStartUp)
{
    testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    ASSERT_TRUE(modules.IsLoaded());
    std::vector<std::string> shown;
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&shown](LPCSTR text, UINT, UINT) {
        shown.emplace_back(text ? text : "");
        return IDOK;
    });
    ASSERT_EQ(CallModule("Reverbix", "DllUnregisterServer"), S_OK);
    EXPECT_EQ(CheckRequiredFilters(), 0);
    ASSERT_EQ(CallModule("Reverbix", "DllRegisterServer"), S_OK);
    {
        playback_test::SystemFilterStandIn missing(CLSID_AVIDraw, nullptr);
        EXPECT_EQ(CheckRequiredFilters(), 1);
    }
    EXPECT_EQ(CheckRequiredFilters(), 1);
    AfxSetMessageBoxHandler(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("Reverbix.ax"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("AVIDraw"), std::string::npos) << shown[1];
    EXPECT_NE(shown[0], shown[1]);
}

} // namespace

namespace {

// A clip's bytes with the sound stream's format damaged: its channel count
// set to `channels`.
bool DamageSoundFormat(const std::string& path, uint16_t channels)
{
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    for (size_t at = 0; at + 64 < bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "strh", 4) != 0 || std::memcmp(&bytes[at + 8], "auds", 4) != 0)
            continue;
        for (size_t f = at + 12; f + 12 < bytes.size() && f < at + 200; ++f) {
            if (std::memcmp(&bytes[f], "strf", 4) == 0) {
                bytes[f + 10] = static_cast<unsigned char>(channels & 0xFF);
                bytes[f + 11] = static_cast<unsigned char>(channels >> 8);
                return media_fixtures::WriteBytes(path, bytes);
            }
        }
    }
    return false;
}

// The sound chunks of an AVI's second stream ("01wb") zeroed: a format the
// decoder takes, and data it can decode nothing from.
bool ZeroSoundChunks(const std::string& path)
{
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    int zeroed = 0;
    for (size_t at = 0; at + 8 < bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "01wb", 4) != 0)
            continue;
        const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t{bytes[at + 7]} << 24;
        if (size == 16 || at + 8 + size > bytes.size())
            continue; // an index entry, not a chunk
        std::fill(bytes.begin() + static_cast<ptrdiff_t>(at + 8), bytes.begin() + static_cast<ptrdiff_t>(at + 8 + size), 0);
        ++zeroed;
    }
    return zeroed > 0 && media_fixtures::WriteBytes(path, bytes);
}

// A picture stream header whose scale reads 0xFFFFFFFF declares frames of
// centuries: the clip is damaged and does not open. A length of 0xFFFFFFFF
// beside the file's index of its real frames counts for those frames.
TEST_F(ReaderTest, AStreamLengthOfCenturiesIsADamagedClip)
{
    for (const size_t field : {size_t{20}, size_t{32}}) { // dwScale, dwLength
        SCOPED_TRACE(field);
        const bool opens = field == 32;
        const std::string path = Clip("centuries.avi", Mjpeg(160, 120));
        std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
        size_t at = 0;
        while (at + 64 < bytes.size() && (std::memcmp(&bytes[at], "strh", 4) != 0 || std::memcmp(&bytes[at + 8], "vids", 4) != 0))
            ++at;
        ASSERT_LT(at + 64, bytes.size());
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(at + 8 + field), 4, 0xFF);
        ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
        auto reader = Open(path);
        EXPECT_EQ(reader->m_nStatus == CDShowReader::kOpen, opens);
        EXPECT_EQ(reader->IsOpen(), opens ? 1 : 0);
        if (opens)
            EXPECT_LT(reader->m_tLength.GetSeconds(), 60.0);
    }
}

// A sound format no file of sound can have (thousands of channels): the
// clip is read as one without sound, so its format never becomes the
// production's.
TEST_F(ReaderTest, ADamagedSoundFormatMakesASilentClip)
{
    for (const uint16_t channels : {uint16_t{0xFFFF}, uint16_t{0x7FFF}, uint16_t{0}}) {
        SCOPED_TRACE(channels);
        playback_test::Clip clip = Mjpeg(160, 120);
        clip.audio = "pcm_s16le";
        const std::string path = Clip("damaged.avi", clip);
        ASSERT_TRUE(DamageSoundFormat(path, channels));
        auto reader = Open(path);
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
        EXPECT_EQ(reader->HasAudio(), 0);
        WAVEFORMATEX format{};
        EXPECT_EQ(reader->GetAudioFormat(&format), 0);
        WAVEFORMATEX wanted = media_tests::PcmFormat(2, 44100, 16);
        for (int n = 0; n < 3; ++n) {
            INT failed = 0;
            std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &wanted));
            ASSERT_TRUE(frame && frame->m_pImage && frame->m_pAudio) << n;
            EXPECT_NEAR(GreyOf(frame.get()), playback_test::LevelOf(n), 3) << n;
            EXPECT_EQ(frame->m_pAudio->m_nLength, frame->m_pAudio->m_nCapacity) << n;
            EXPECT_EQ(Loudest(frame->m_pAudio, 0, frame->m_pAudio->m_nLength), 0) << n;
        }
    }
}

// Sound the branch cannot decode: the reads get whole silent blocks beside
// their pictures (the grab is waited out once at most, never per frame).
TEST_F(ReaderTest, UndecodableSoundGivesWholeSilentBlocks)
{
    playback_test::Clip clip = Mjpeg(160, 120);
    clip.frames = 8;
    clip.audio = "mp2";
    const std::string path = Clip("undecodable.avi", clip);
    ASSERT_TRUE(ZeroSoundChunks(path));
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    WAVEFORMATEX wanted = media_tests::PcmFormat(2, 44100, 16);
    for (int n = 0; n < 8; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &wanted));
        ASSERT_TRUE(frame && frame->m_pImage && frame->m_pAudio) << n;
        EXPECT_EQ(frame->m_pAudio->m_nLength, frame->m_pAudio->m_nCapacity) << n;
        EXPECT_EQ(Loudest(frame->m_pAudio, 0, frame->m_pAudio->m_nLength), 0) << n;
        EXPECT_NEAR(GreyOf(frame.get()), playback_test::LevelOf(n), 3) << n;
    }
}

// The grey a frame of `level` shows: Motion-JPEG's pictures use the whole
// range of levels, DV's and MPEG's the video range (16 to 235).
int GreyOfLevel(int level, bool wholeRange) { return wholeRange ? level : (level - 16) * 255 / 219; }

// The stream header ("strh") of the AVI stream of `kind` ("vids", "auds",
// "iavs") given the rate `rate` / `scale` a second.
bool SetStreamRate(std::vector<unsigned char>& bytes, const char* kind, uint32_t scale, uint32_t rate)
{
    for (size_t at = 0; at + 64 < bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "strh", 4) != 0 || std::memcmp(&bytes[at + 8], kind, 4) != 0)
            continue;
        std::memcpy(&bytes[at + 8 + 20], &scale, 4); // dwScale
        std::memcpy(&bytes[at + 8 + 24], &rate, 4);  // dwRate
        return true;
    }
    return false;
}

// A sound format naming `rate` samples a second, in its stream header as
// in its format (whose bytes a second follow).
bool SetSoundRate(const std::string& path, uint32_t rate)
{
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    if (!SetStreamRate(bytes, "auds", 1, rate))
        return false;
    for (size_t at = 0; at + 24 < bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], "strf", 4) != 0 || bytes[at + 8] != 1 || bytes[at + 9] != 0)
            continue; // not the PCM format
        uint16_t align = 0;
        std::memcpy(&align, &bytes[at + 8 + 12], 2);
        const uint32_t perSecond = rate * align;
        std::memcpy(&bytes[at + 8 + 4], &rate, 4);      // nSamplesPerSec
        std::memcpy(&bytes[at + 8 + 8], &perSecond, 4); // nAvgBytesPerSec
        return media_fixtures::WriteBytes(path, bytes);
    }
    return false;
}

// A sound header naming a rate no sound has (1 Hz, as a damaged header
// can): three seconds of sound read at it would last a day and be
// resampled by a ratio of forty thousand. The clip has no sound and lasts
// as long as its pictures.
TEST_F(ReaderTest, ASoundRateNoSoundHasMakesASilentClip)
{
    for (const uint32_t rate : {1u, 999u}) {
        SCOPED_TRACE(rate);
        playback_test::Clip clip = Mjpeg(160, 120);
        clip.frames = 10;
        clip.audio = "pcm_s16le";
        const std::string path = Clip("one_hertz.avi", clip);
        ASSERT_TRUE(SetSoundRate(path, rate));
        auto reader = Open(path);
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
        EXPECT_EQ(reader->HasAudio(), 0);
        EXPECT_NEAR(reader->m_tLength.GetSeconds(), 0.4, 0.041);
        WAVEFORMATEX wanted = media_tests::PcmFormat(2, 44100, 16);
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &wanted));
        ASSERT_TRUE(frame && frame->m_pImage && frame->m_pAudio);
        EXPECT_EQ(Loudest(frame->m_pAudio, 0, frame->m_pAudio->m_nLength), 0);
    }
}

// An AVI whose picture stream header says one frame a second: a DV
// stream's frames take the time their system gives them (PAL, 25 a
// second), whatever the header; Motion-JPEG pictures beside three seconds
// of sound that they would outlast twenty-five times share the sound's
// length. Each clip lasts as long as its material, its frames in order.
TEST_F(ReaderTest, APictureHeaderOfOneFrameASecondDoesNotStretchTheClip)
{
    playback_test::Clip mjpeg = Mjpeg(160, 120);
    mjpeg.frames = 20;
    mjpeg.audio = "pcm_s16le";
    const struct Case {
        const char* name;
        const char* kind;
        std::function<bool(const std::string&)> write;
        bool wholeRange;
    } cases[] = {
        {"Motion-JPEG with sound", "vids",
         [&](const std::string& path) { return playback_test::WriteClip(path, mjpeg); }, true},
        {"DV type 2", "vids", [](const std::string& path) { return playback_test::WriteDvAvi(path, 2, 20, true); },
         false},
        {"DV type 1", "iavs", [](const std::string& path) { return playback_test::WriteDvAvi(path, 1, 20, true); },
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string path = Path("one_fps.avi");
        ASSERT_TRUE(each.write(path));
        std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
        ASSERT_TRUE(SetStreamRate(bytes, each.kind, 1, 1));
        ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
        auto reader = Open(path);
        ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
        EXPECT_NEAR(reader->m_tLength.GetSeconds(), 20 / 25.0, 0.041);
        WAVEFORMATEX wanted = media_tests::PcmFormat(2, 48000, 16);
        for (int n = 0; n < 4; ++n) {
            INT failed = 0;
            std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &wanted));
            ASSERT_TRUE(frame && frame->m_pImage) << n;
            EXPECT_NEAR(GreyOf(frame.get()), GreyOfLevel(playback_test::LevelOf(n), each.wholeRange), 4) << n;
        }
    }
}

// An MPEG-2 program stream whose time stamps jump ten hours halfway (two
// recordings joined without care): the clip lasts as long as its two
// halves, and the second half's frames follow the first's.
TEST_F(ReaderTest, AJumpInAProgramStreamsTimeStampsIsSteppedOver)
{
    const std::string path = Path("jump.mpg");
    ASSERT_TRUE(playback_test::WriteJumpingProgramStream(path, 20, 352, 288, 36000.0));
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    EXPECT_NEAR(reader->m_tLength.GetSeconds(), 40 / 25.0, 0.15);
    WAVEFORMATEX wanted = media_tests::PcmFormat(2, 48000, 16);
    for (int n = 0; n < 40; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 1, &wanted));
        ASSERT_TRUE(frame && frame->m_pImage) << n;
        if (n >= 18 && n <= 22) // across the jump
            EXPECT_NEAR(GreyOf(frame.get()), GreyOfLevel(playback_test::LevelOf(n % 20), false), 6) << n;
    }
    // A clip that starts in the second half starts at its frame.
    auto later = Open(path);
    ASSERT_EQ(later->m_nStatus, CDShowReader::kOpen);
    later->SetInOut(media_tests::Seconds(1.2), media_tests::Seconds(1.6));
    later->SetStartPosition(media_tests::Seconds(1.2));
    INT failed = 0;
    std::unique_ptr<MediaFrame> frame(later->GetFrame(&failed, 1, 1, &wanted));
    ASSERT_TRUE(frame && frame->m_pImage);
    EXPECT_NEAR(GreyOf(frame.get()), GreyOfLevel(playback_test::LevelOf(10), false), 6);
}

// An MPEG-2 program stream whose second half has its presentation stamps
// raised by ten hours (their top bits damaged), its decoding stamps left
// as they were: the clip reads as it did undamaged, as long, with the same
// frames in order and the same frame at a start in the second half.
TEST_F(ReaderTest, PresentationStampsDamagedByHoursReadAsTheUndamagedClip)
{
    const std::string whole = Path("whole.mpg");
    const std::string damaged = Path("damaged.mpg");
    constexpr int kFrames = 26;
    ASSERT_TRUE(playback_test::WriteProgramStreamParts(whole, kFrames, 352, 288, {{0.0, 0.0}}));
    std::filesystem::copy_file(whole, damaged, std::filesystem::copy_options::overwrite_existing);
    ASSERT_GT(playback_test::RaiseLaterPresentationStamps(damaged), 0);
    auto reference = Open(whole);
    auto reader = Open(damaged);
    ASSERT_EQ(reference->m_nStatus, CDShowReader::kOpen);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    EXPECT_NEAR(reference->m_tLength.GetSeconds(), kFrames / 25.0, 0.15);
    EXPECT_NEAR(reader->m_tLength.GetSeconds(), reference->m_tLength.GetSeconds(), 0.001);
    WAVEFORMATEX wanted = media_tests::PcmFormat(2, 48000, 16);
    const auto frameOf = [&wanted](CDShowReader& from) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(from.GetFrame(&failed, 1, 1, &wanted));
        return frame && frame->m_pImage ? GreyOf(frame.get()) : -1;
    };
    for (int n = 0; n < kFrames; ++n) {
        const int expected = frameOf(*reference);
        ASSERT_GE(expected, 0) << n;
        EXPECT_NEAR(frameOf(*reader), expected, 2) << n;
    }
    // A clip that starts near the end starts where the undamaged one does.
    const CMediaTime start = media_tests::Seconds((kFrames - 4) / 25.0);
    reference = Open(whole);
    reader = Open(damaged);
    for (CDShowReader* one : {reference.get(), reader.get()}) {
        ASSERT_EQ(one->m_nStatus, CDShowReader::kOpen);
        one->SetInOut(media_tests::Seconds(kFrames / 25.0), start);
        one->SetStartPosition(start);
    }
    const int expected = frameOf(*reference);
    ASSERT_GE(expected, 0);
    EXPECT_NEAR(frameOf(*reader), expected, 2);
}

// A sound stream header of an AVI whose format gives no sample rate, which
// the demuxer refuses the whole file for: the clip opens with its pictures
// and no sound.
TEST_F(ReaderTest, ASoundFormatWithoutARateKeepsThePicturesAndLeavesOutTheSound)
{
    playback_test::Clip clip = Mjpeg(160, 120);
    clip.audio = "pcm_s16le";
    const std::string path = Clip("norate.avi", clip);
    std::vector<unsigned char> bytes = media_fixtures::ReadBytes(path);
    const auto sound = std::search(bytes.begin(), bytes.end(), "auds", "auds" + 4);
    const auto format = std::search(sound, bytes.end(), "strf", "strf" + 4);
    ASSERT_LT(format + 16, bytes.end());
    std::fill_n(format + 12, 4, 0); // nSamplesPerSec
    ASSERT_TRUE(media_fixtures::WriteBytes(path, bytes));
    auto reader = Open(path);
    ASSERT_EQ(reader->m_nStatus, CDShowReader::kOpen);
    EXPECT_EQ(reader->HasAudio(), 0);
    EXPECT_EQ(reader->HasVideo(), 1);
    for (int n = 0; n < 3; ++n) {
        INT failed = 0;
        std::unique_ptr<MediaFrame> frame(reader->GetFrame(&failed, 1, 0, nullptr));
        ASSERT_TRUE(frame && frame->m_pImage) << n;
        EXPECT_NEAR(GreyOf(frame.get()), playback_test::LevelOf(n), 3) << n;
    }
}

} // namespace
