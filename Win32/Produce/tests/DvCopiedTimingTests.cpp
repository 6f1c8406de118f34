// NTSC DV productions whose DV scenes are copied without decoding, cut
// together at every kind of place a scene's start can take between two
// frames of the output (a few tenths of a millisecond either side of a
// frame's start, up to half a frame either side). Read back from the
// file: every output frame is, byte for byte, the very source frame the
// decoding path shows at its time (the in point twice where the scene's
// first frame begins before its start), each scene's sound is on its
// pictures to a few samples, and the file holds exactly its storyboard's
// frames at exactly 30000/1001 frames a second, none of them empty, also
// where a raw-video clip (a capture's) hands over to a DV clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Dv1394/Dv1394.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/DvProductionFixture.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Media/FramePeriod.h"
#include "tests/support/TempDir.h"

namespace {

constexpr FramePeriod kNtsc{1001, 30000};
constexpr double kNtscFrame = 1001.0 / 30000;
constexpr int kRate = 48000;
// The samples the DV sound's clicks may come late by through the reader's
// resampling, on the decoding path as on this one.
constexpr long long kResamplingDelay = 8;

// The DV clip the scenes cut from: numbered, textured frames (no two
// alike) and a click at every whole second of its sound.
bool WriteSourceClip(const std::string& path, int frames, media_fixtures::ReadBackFile& readBack)
{
    playback_test::Clip clip = playback_test::DvClip(frames, false);
    clip.texture = 5;
    clip.numbered = true;
    clip.clicks = true;
    return playback_test::WriteDvAvi(path, 2, clip) && media_fixtures::ReadBackMediaFile(path, readBack);
}

// The source frame whose video blocks `frame` carries, looked for near
// `near`; -1 for none.
int CopiedFrom(const std::vector<DvFrame>& source, const DvFrame& frame, int near)
{
    const DvFrame video = DvVideoBlocks(frame);
    for (int k = std::max(0, near - 3); k < std::min(near + 4, static_cast<int>(source.size())); ++k)
        if (DvVideoBlocks(source[static_cast<size_t>(k)]) == video)
            return k;
    return -1;
}

// The first stream header's scale and rate.
std::pair<uint32_t, uint32_t> DeclaredRate(const std::string& path)
{
    const std::string bytes = testing_support::ReadFile(path);
    const size_t at = bytes.find("strh");
    auto word = [&](size_t offset) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + offset + static_cast<size_t>(i)]);
        return value;
    };
    if (at == std::string::npos || at + 8 + 28 > bytes.size())
        return {0, 0};
    return {word(8 + 20), word(8 + 24)};
}

// A scene's place in the production: its in point, its start (100 ns)
// and the output frames it gets, those whose middle lies inside it.
struct ScenePlace {
    double in = 0.0;
    long long start = 0;
    long long first = 0;
    long long end = 0;
};

std::vector<ScenePlace> PlacesOf(const Storyboard& storyboard, int scenes, int step)
{
    std::vector<ScenePlace> places;
    for (int s = 0; s < scenes; ++s) {
        const auto* scene = static_cast<const Scene*>(storyboard.GetItem(s * step));
        ScenePlace place;
        place.in = scene->GetInPoint().GetSeconds();
        place.start = scene->GetStart().GetReferenceTime();
        place.first = kNtsc.FirstFrameAfter(place.start);
        place.end = kNtsc.FirstFrameAfter(scene->GetEnd().GetReferenceTime());
        places.push_back(place);
    }
    return places;
}

// The source frame the decoding path shows in output frame `n` of a
// scene: the first frame shows the source at its time on the scene (the
// in point for a frame that begins before the scene does), and every frame
// after it the next source frame, the clip's rate being the movie's.
int ShownSourceFrame(const ScenePlace& place, long long n)
{
    const double time = place.in + static_cast<double>(std::max(0LL, kNtsc.UnitsAt(place.first) - place.start)) / 1e7;
    return static_cast<int>(std::floor(time / kNtscFrame + 1e-5) + (n - place.first));
}

// The loudest sample within a frame of `expected`, as an offset from it;
// `peak` its level.
long long ClickOffset(const std::vector<int16_t>& interleaved, long long expected, int* peak)
{
    const long long reach = kRate / 30;
    long long found = expected;
    *peak = 0;
    for (long long at = std::max(0LL, expected - reach);
         at < std::min(expected + reach, static_cast<long long>(interleaved.size() / 2)); ++at) {
        const int level = std::abs(interleaved[static_cast<size_t>(at) * 2]);
        if (level > *peak) {
            *peak = level;
            found = at;
        }
    }
    return found - expected;
}

class DvCopiedTiming : public DvProductionTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        DvProductionTest::SetUp();
        Dv1394StackSetting stack;
        stack.busLibraryPresent = GetParam() == 2;
        SetDv1394StackSetting(stack);
    }
    // Produces `storyboard` to NTSC DV with 48 kHz sound and reads it back;
    // the producer's frame count in `total`.
    void Produce(Storyboard& storyboard, media_fixtures::ReadBackFile& file, int& total)
    {
        CProductionSettings settings;
        const std::string target = m_dir.File("movie.avi");
        SetDvOutput(settings.GetParams(), target, false, 3);
        CProducer producer(&storyboard, &settings, nullptr);
        m_log.Take();
        ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
        total = producer.GetTotalFrames();
        CString name;
        ASSERT_EQ(producer.Produce(name), 0) << m_log.Take();
        ASSERT_TRUE(media_fixtures::ReadBackMediaFile(target, file));
        EXPECT_EQ(DeclaredRate(target), std::make_pair(1001u, 30000u)) << "the file's frame rate";
        // Every frame the storyboard holds, and none empty (an empty
        // chunk is read back as no frame).
        const double seconds =
            static_cast<double>(storyboard.GetItem(storyboard.GetLastIndex())->GetEnd().GetReferenceTime()) / 1e7;
        EXPECT_EQ(total, static_cast<int>(std::lround(seconds / kNtscFrame)));
        EXPECT_EQ(static_cast<int>(file.videoPackets.size()), total) << m_log.Take();
    }
};

// Thirteen cuts of one DV clip, each scene's first frame beginning this
// long after its start (negative: before it), from this in point.
TEST_P(DvCopiedTiming, EveryFrameIsTheSourceFrameAtItsTimeAndTheSoundOnItsPictures)
{
    struct Cut {
        double in;
        double leadMilliseconds;
    };
    const Cut cuts[] = {{0.0, 0.0}, {0.0, 0.1}, {0.0, -0.1}, {0.3, 3.9}, {0.0, -3.9}, {0.52, -10}, {0.0, 10},
                        {0.0, -16}, {0.3, 16},  {0.52, 1},   {0.0, -1},  {0.3, -0.5}, {0.0, 2}};
    constexpr double kSpacing = 1.6;
    const std::string source = m_dir.File("clip.avi");
    media_fixtures::ReadBackFile sourceFile;
    ASSERT_TRUE(WriteSourceClip(source, 80, sourceFile));

    Storyboard storyboard;
    const int scenes = static_cast<int>(std::size(cuts));
    double start = 0.0;
    for (int s = 0; s < scenes; ++s) {
        const double next = s + 1 < scenes ? std::round(kSpacing * (s + 1) / kNtscFrame) * kNtscFrame -
                                                 cuts[s + 1].leadMilliseconds / 1000
                                           : start + kSpacing;
        auto* scene = new Scene(source.c_str());
        scene->SetInPoint(Seconds(cuts[s].in));
        scene->SetOutPoint(Seconds(cuts[s].in + next - start));
        storyboard.SetItem(scene, 2 * s);
        start = next;
    }
    storyboard.RecomputeTimes();
    media_fixtures::ReadBackFile file;
    int total = 0;
    ASSERT_NO_FATAL_FAILURE(Produce(storyboard, file, total));

    for (const ScenePlace& place : PlacesOf(storyboard, scenes, 2)) {
        const double lead = static_cast<double>(kNtsc.UnitsAt(place.first) - place.start) / 1e4;
        SCOPED_TRACE("the scene from " + std::to_string(place.in) + " s, its first frame " + std::to_string(lead) +
                     " ms after its start");
        for (long long n = place.first; n < place.end && n < static_cast<long long>(file.videoPackets.size()); ++n) {
            const int shown = ShownSourceFrame(place, n);
            EXPECT_EQ(CopiedFrom(sourceFile.videoPackets, file.videoPackets[static_cast<size_t>(n)], shown), shown)
                << "frame " << n;
        }
        // The source's click at 1 s, on its time in the production.
        const long long expected = std::llround((static_cast<double>(place.start) / 1e7 + 1.0 - place.in) * kRate);
        int peak = 0;
        const long long offset = ClickOffset(file.audio16, expected, &peak);
        EXPECT_GT(peak, 5000);
        EXPECT_GE(offset, -1) << "samples early";
        EXPECT_LE(offset, kResamplingDelay) << "samples late";
    }
    // The sound lasts as long as the pictures, to the sample the DV
    // frames' own counts allow.
    EXPECT_NEAR(static_cast<double>(file.audio16.size() / 2), static_cast<double>(kNtsc.SamplesBefore(kRate, total)),
                1.0);
}

// A raw-video clip, as a capture writes it, then a DV scene, five times:
// each DV scene starts a tenth to nine tenths into a frame of the output.
// The frame holding the start belongs to the item its middle lies in,
// re-encoded from the raw video or copied from the DV clip; the file has
// every frame.
TEST_P(DvCopiedTiming, ARawVideoClipHandsOverToADvClipWithoutAnEmptyFrame)
{
    const std::string source = m_dir.File("clip.avi");
    media_fixtures::ReadBackFile sourceFile;
    ASSERT_TRUE(WriteSourceClip(source, 60, sourceFile));
    playback_test::Clip raw;
    raw.video = "rawvideo";
    raw.pixels = "bgr24";
    raw.width = 160;
    raw.height = 120;
    raw.rateNum = 30000;
    raw.rateDen = 1001;
    raw.frames = 45;
    raw.audio = "pcm_s16le";
    const std::string capture = m_dir.File("capture.avi");
    ASSERT_TRUE(playback_test::WriteClip(capture, raw));

    constexpr double kFractions[] = {0.1, 0.45, 0.55, 0.6, 0.9};
    Storyboard storyboard;
    double at = 0.0;
    int scenes = 0;
    for (const double fraction : kFractions) {
        const double dvStart = (std::floor(at / kNtscFrame) + 24 + fraction) * kNtscFrame;
        auto* captured = new Scene(capture.c_str());
        captured->SetDuration(Seconds(dvStart - at));
        storyboard.SetItem(captured, 2 * scenes++);
        auto* scene = new Scene(source.c_str());
        scene->SetInPoint(Seconds(0.2));
        scene->SetOutPoint(Seconds(0.2 + 1.0));
        storyboard.SetItem(scene, 2 * scenes++);
        at = dvStart + 1.0;
    }
    storyboard.RecomputeTimes();
    media_fixtures::ReadBackFile file;
    int total = 0;
    ASSERT_NO_FATAL_FAILURE(Produce(storyboard, file, total));

    std::vector<ScenePlace> places = PlacesOf(storyboard, scenes, 2);
    for (size_t s = 0; s < places.size(); ++s) {
        const ScenePlace& place = places[s];
        const bool dv = s % 2 == 1;
        SCOPED_TRACE(std::string(dv ? "the DV scene" : "the raw-video scene") + " starting at frame " +
                     std::to_string(static_cast<double>(place.start) / 1e7 / kNtscFrame));
        for (long long n = place.first; n < place.end && n < static_cast<long long>(file.videoPackets.size()); ++n) {
            const int shown = ShownSourceFrame(place, n);
            const int copied = CopiedFrom(sourceFile.videoPackets, file.videoPackets[static_cast<size_t>(n)], shown);
            EXPECT_EQ(copied, dv ? shown : -1) << "frame " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, DvCopiedTiming, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

} // namespace
