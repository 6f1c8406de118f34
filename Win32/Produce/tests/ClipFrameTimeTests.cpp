// Productions of a clip whose in point and whose start on the storyboard
// may each fall between two frames: every produced frame of the clip shows
// the source frame whose interval holds the frame's time on the clip. A
// frame's time is its start; a frame that begins before the clip's start
// (the clip's start lies in its first half) shows the in point. The clips
// tell their frame numbers in bars.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Platform/DShow/Filters/testing/PlaybackFixtures.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/DvProductionFixture.h"
#include "Win32/Produce/tests/NumberedClips.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Produce/tests/ProducerFakes.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Media/MediaFile.h"
#include "Win32/Sb/Media/tests/MediaTestSupport.h"

namespace {

using media_fixtures::ReferencePicture;

constexpr int kClipFrames = 100; // 4 s at 25 frames a second
constexpr double kSourceFrame = 0.04;
constexpr double kThird = 1.0 / 3.0;

struct SourceKind {
    const char* name;
    const char* file;
    std::function<bool(const std::string&)> write;
};

void PrintTo(const SourceKind& kind, std::ostream* out) { *out << kind.name; }

// Long groups of pictures with B pictures, whose decoding order is not
// their showing order, and pictures that are all key frames.
playback_test::Clip LongGop(playback_test::Clip clip)
{
    clip.gopSize = 12;
    clip.bFrames = 2;
    return clip;
}

const SourceKind kSources[] = {
    {"Mpeg1", "mpeg1.mpg",
     [](const std::string& path) {
         return playback_test::WriteClip(path,
                                         LongGop(SmallNumberedClip("mpeg", "mpeg1video", "yuv420p", "mp2", kClipFrames)));
     }},
    {"Mpeg2", "mpeg2.mpg",
     [](const std::string& path) {
         return playback_test::WriteClip(path,
                                         LongGop(SmallNumberedClip("vob", "mpeg2video", "yuv420p", "mp2", kClipFrames)));
     }},
    {"MotionJpeg", "mjpeg.avi",
     [](const std::string& path) {
         return playback_test::WriteClip(path, SmallNumberedClip("avi", "mjpeg", "yuvj420p", "pcm_s16le", kClipFrames));
     }},
};

enum class Output { Avi, Mpeg2 };

// A black scene of `before` seconds ahead of the clip (none for 0), joined
// to it by a dissolve of `overlap` seconds (a cut for 0); the clip trimmed
// to [in, out); the output's frame time in microseconds.
struct Placement {
    double before;
    double overlap;
    double in;
    double out;
    int frameTime;
    Output output;
};

std::ostream& operator<<(std::ostream& out, const Placement& p)
{
    return out << "before " << p.before << " overlap " << p.overlap << " in " << p.in << " out " << p.out << " at "
               << p.frameTime << " us to " << (p.output == Output::Avi ? "AVI" : "MPEG-2");
}

// Times in whole 100 ns units, as the producer compares them.
long long Units(double seconds) { return std::llround(seconds * 1e7); }

// The first output frame whose middle lies past `seconds`: the writing
// loops give the frames whose middle lies at or before an item's end to
// that item.
int FirstFrameAfter(double seconds, int frameTime)
{
    const long long frame = frameTime * 10LL;
    const long long half = Units(frameTime / 2e6);
    const long long at = Units(seconds);
    return at < half ? 0 : static_cast<int>((at - half) / frame + 1);
}

// The source frame output frame n of the clip scene shows: the one whose
// interval holds the frame's time on the clip, counted from the clip's
// start, or from the clip's first frame when that begins before the start.
// A time on a frame's boundary (up to rounding to 100 ns) is that frame's.
int IndexAtTime(const Placement& p, int n)
{
    const double frame = p.frameTime / 1e6;
    const double start = p.before - p.overlap;
    const double origin = std::min(FirstFrameAfter(start, p.frameTime) * frame, start);
    const double source = p.in + n * frame - origin;
    return static_cast<int>(std::floor(source / kSourceFrame + 5e-8 / kSourceFrame));
}

// The clip at `path` placed on a storyboard as `p` says.
std::unique_ptr<Storyboard> PlacedClip(const Placement& p, const std::string& path)
{
    auto storyboard = std::make_unique<Storyboard>();
    auto* scene = new Scene(path.c_str());
    scene->SetInPoint(Seconds(p.in));
    scene->SetDuration(Seconds(p.out));
    int slot = 0;
    if (p.before > 0) {
        storyboard->SetItem(MakeColourScene(p.before, RGB(0, 0, 0)), slot++);
        if (p.overlap > 0)
            storyboard->SetItem(MakeTransition(1, p.overlap), slot);
        ++slot;
    }
    storyboard->SetItem(scene, slot);
    storyboard->RecomputeTimes();
    return storyboard;
}

// The frames of the clip alone (from the first after the dissolve or the
// cut to the last a source frame before the out point) that do not show
// the source frame at their time, as "frame:shown/expected"; `right` and
// `checked` count on.
std::string WrongFrames(const Placement& p, const std::vector<int>& numbers, int& right, int& checked)
{
    const double frame = p.frameTime / 1e6;
    std::string wrong;
    for (int n = FirstFrameAfter(p.before, p.frameTime); n < static_cast<int>(numbers.size()); ++n) {
        if (p.in + n * frame - (p.before - p.overlap) >= p.out - kSourceFrame)
            break;
        const int expected = IndexAtTime(p, n);
        ++checked;
        if (numbers[static_cast<size_t>(n)] == expected)
            ++right;
        else
            wrong += " " + std::to_string(n) + ":" + std::to_string(numbers[static_cast<size_t>(n)]) + "/" +
                     std::to_string(expected);
    }
    return wrong;
}

class ClipFramesAtTheirTime : public DvProductionTest, public testing::WithParamInterface<SourceKind> {
protected:
    void SetUp() override
    {
        DvProductionTest::SetUp();
        m_clip = m_dir.File(GetParam().file);
        ASSERT_TRUE(GetParam().write(m_clip));
        int frames = 0;
        media_fixtures::ForEachReferenceFrame(m_clip, [&](int n, const ReferencePicture& picture) {
            EXPECT_EQ(NumberOf(picture), n);
            ++frames;
            return true;
        });
        ASSERT_EQ(frames, kClipFrames);
    }

    // The frame numbers the produced file shows, in order; empty when the
    // production failed.
    std::vector<int> Produce(const Placement& p);

    std::string m_clip;
};

std::vector<int> ClipFramesAtTheirTime::Produce(const Placement& p)
{
    std::unique_ptr<Storyboard> storyboard = PlacedClip(p, m_clip);
    CProductionSettings settings;
    ProductionParams& params = settings.GetParams();
    const std::string target = m_dir.File(p.output == Output::Avi ? "movie.avi" : "movie.mpg");
    if (p.output == Output::Avi) {
        SetAviOutput(params, target, mmioFOURCC('D', 'I', 'B', ' '), 176, 144, p.frameTime);
        params.m_nPcmFormatIndex = 13; // 44.1 kHz stereo 16-bit
    } else {
        std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
        params.m_nOutputType = 2;
        params.m_wBitsPerPixel = 24;
        params.m_nFrameMicroseconds = p.frameTime;
        MpegDefaults(params);
        params.m_nMpegWidth = 176;
        params.m_nMpegHeight = 144;
        params.m_nMpegRateCode = 3; // 25 frames a second
        params.m_nMpegBitRate = 6000000;
    }

    std::vector<int> numbers;
    CProducer producer(storyboard.get(), &settings, nullptr);
    CString name;
    if (producer.Prepare(0, 0x7FFF) != 0 || producer.Produce(name) != 0)
        return numbers;
    media_fixtures::ForEachReferenceFrame(target, [&](int, const ReferencePicture& picture) {
        numbers.push_back(NumberOf(picture));
        return true;
    });
    std::remove(target.c_str());
    return numbers;
}

const Placement kPlacements[] = {
    // The clip's start and its in point both half a frame off, and each
    // alone; odd fractions; whole frames.
    {0.5, 0, 0.5, 3.5, 40000, Output::Avi},
    {0.5, 0, 0.5, 3.5, 40000, Output::Mpeg2},
    {0.5, 0, 0.52, 3.5, 40000, Output::Avi},
    {0.52, 0, 0.5, 3.5, 40000, Output::Avi},
    {0.5, 0, 0, 3, 40000, Output::Avi},
    {0, 0, 0.5, 3.5, 40000, Output::Avi},
    {kThird, 0, 0.52, 3.5, 40000, Output::Avi},
    {kThird, 0, kThird, 3.5, 40000, Output::Avi},
    {0.5, 0, kThird, 3.5, 40000, Output::Avi},
    // An ordinary storyboard: the clip after a 1 s scene and a dissolve.
    {1.0, 0.5, 0.5, 3.5, 40000, Output::Avi},
    {1.0, 0.5, 0.5, 3.5, 40000, Output::Mpeg2},
    {1.0, kThird, 0.52, 3.5, 40000, Output::Avi},
    // Output rates other than the clip's.
    {0.5, 0, 0.5, 3.5, 33367, Output::Avi},
    {kThird, 0, 0.52, 3.5, 33367, Output::Avi},
    {1.0, 0.5, 0.5, 3.5, 33367, Output::Avi},
    {0.5, 0, 0.5, 3.5, 66667, Output::Avi},
    {0.52, 0, kThird, 3.5, 66667, Output::Avi},
    {1.0, 0.5, 0.5, 3.5, 66667, Output::Avi},
};

TEST_P(ClipFramesAtTheirTime, EveryFrameShowsTheSourceFrameAtItsTime)
{
    int right = 0, checked = 0;
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(testing::Message() << p);
        const std::vector<int> numbers = Produce(p);
        ASSERT_FALSE(numbers.empty()) << m_log.Take();
        const std::string wrong = WrongFrames(p, numbers, right, checked);
        EXPECT_TRUE(wrong.empty()) << "frame:shown/expected" << wrong;
    }
    RecordProperty("FramesAtTheirTime", std::to_string(right) + " of " + std::to_string(checked));
}

INSTANTIATE_TEST_SUITE_P(Sources, ClipFramesAtTheirTime, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<SourceKind>& info) { return std::string(info.param.name); });

// A reader that keeps the position (its media time) of every frame it is
// asked for, whatever the source frame it decodes there.
class PositionReader : public media_tests::NumberedReader {
public:
    explicit PositionReader(std::vector<double>* positions)
        : NumberedReader(kTestWidth, kTestHeight, 1.0 / kSourceFrame, kClipFrames), m_pPositions(positions)
    {
        m_dFrameRate = 1.0 / kSourceFrame;
    }
    void ReadVideo(INT index, INT held, MediaFrame* frame) override
    {
        m_pPositions->push_back(m_tPosition.GetSeconds());
        NumberedReader::ReadVideo(index, held, frame);
    }

private:
    std::vector<double>* m_pPositions;
};

class PositionReaders : public CMediaReaderFactory {
public:
    explicit PositionReaders(std::string path)
        : m_path(std::move(path)), m_previous(CMediaFile::SetReaderFactory(this))
    {
    }
    ~PositionReaders() override { CMediaFile::SetReaderFactory(m_previous); }
    CMediaSource* CreateDShowReader(LPCSTR path) override
    {
        // The scene's material reads the clip's length with readers of its
        // own; the production's reader is the last one made.
        m_positions.clear();
        return m_path == path ? new PositionReader(&m_positions) : m_previous->CreateDShowReader(path);
    }

    std::vector<double> m_positions;

private:
    std::string m_path;
    CMediaReaderFactory* m_previous;
};

// Whatever the reader, the producer reads every frame of the clip at its
// time on the clip: the in point plus the frame's time after the clip's
// start (or after its first frame, when that begins before the start).
TEST(ClipReadAtItsTime, EveryFrameIsReadAtItsTimeOnTheClip)
{
    testing_support::TempDir dir;
    const std::string clip = dir.Write("clip.avi", "frames");
    PositionReaders readers(clip);
    for (const Placement& p : kPlacements) {
        // The output's kind does not reach the reader.
        if (p.output != Output::Avi)
            continue;
        SCOPED_TRACE(testing::Message() << p);
        std::unique_ptr<Storyboard> storyboard = PlacedClip(p, clip);
        CProductionSettings settings;
        RecordingDisplay display;
        ScriptedShell shell;
        CProducer producer(storyboard.get(), &settings, &display,
                           new RecordingWriter(kTestWidth, kTestHeight, static_cast<DWORD>(p.frameTime)), false);
        CString name;
        ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
        ASSERT_EQ(producer.Produce(name), 0);
        // The clip's frames follow the black scene's, the first of them in
        // the dissolve.
        const double frame = p.frameTime / 1e6;
        const double start = p.before - p.overlap;
        const int first = FirstFrameAfter(start, p.frameTime);
        const double origin = std::min(first * frame, start);
        ASSERT_GT(readers.m_positions.size(), 10u);
        for (size_t k = 0; k < readers.m_positions.size(); ++k) {
            const double expected = p.in + (first + static_cast<double>(k)) * frame - origin;
            if (expected >= p.out)
                break;
            EXPECT_NEAR(readers.m_positions[k], expected, 1e-6) << "frame " << first + static_cast<int>(k);
        }
    }
}

} // namespace
