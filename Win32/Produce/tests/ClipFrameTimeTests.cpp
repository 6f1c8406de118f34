// Productions of a clip whose in point and whose start on the storyboard
// may each fall between two frames, at the clip's rate and at others. At
// the clip's own rate every produced frame of the clip shows the next
// source frame, from the one that holds the first frame's time on the clip
// (the in point when that frame begins before the clip's start). At other
// rates every frame shows the source frame whose interval holds the
// frame's middle on the clip, the in point plus the time from the clip's
// start to the frame's middle; frame n begins n exact periods in
// (1001/30000 s at 29.97 frames a second). The clips tell their frame
// numbers in bars.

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
#include "Win32/Sb/Media/FramePeriod.h"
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

// The output's exact frame in seconds: 33,367 us stands for 1001/30000 s.
double ExactFrame(int frameTime)
{
    const FramePeriod period = FramePeriod::OfMicroseconds(static_cast<DWORD>(frameTime));
    return static_cast<double>(period.units) / static_cast<double>(period.perSecond);
}

// The first output frame whose middle lies past `seconds`: the writing
// loops give the frames whose middle lies at or before an item's end to
// that item.
int FirstFrameAfter(double seconds, int frameTime)
{
    const double frame = ExactFrame(frameTime);
    const long long at = Units(seconds);
    int n = 0;
    while (Units((n + 0.5) * frame) <= at)
        ++n;
    return n;
}

// The clip's time output frame n shows: the in point plus the time from
// the clip's start to the frame's start, and the in point for a frame that
// begins before the clip's start.
double ClipTimeOf(const Placement& p, int n)
{
    const double start = p.before - p.overlap;
    return p.in + std::max(0.0, n * ExactFrame(p.frameTime) - start);
}

// The source frame (of `sourceFrame` seconds) output frame n of the clip
// scene shows. At the clip's own rate the first frame shows the source
// frame that holds its time on the clip, and every frame after it the next
// source frame. At any other rate each frame shows the source frame whose
// interval holds the frame's middle on the clip (the in point plus the
// time from the clip's start to the middle). A time on a frame's boundary
// (up to rounding to 100 ns) is that frame's.
int IndexAtTime(const Placement& p, int n, double sourceFrame = kSourceFrame)
{
    const double frame = ExactFrame(p.frameTime);
    const double start = p.before - p.overlap;
    const double slack = 5e-8 / sourceFrame;
    if (std::abs(frame - sourceFrame) < 1e-6) {
        const int first = FirstFrameAfter(start, p.frameTime);
        return static_cast<int>(std::floor(ClipTimeOf(p, first) / sourceFrame + slack)) + n - first;
    }
    return static_cast<int>(std::floor((p.in + (n + 0.5) * frame - start) / sourceFrame + slack));
}

// The clip at `path` placed on a storyboard as `p` says.
std::unique_ptr<Storyboard> PlacedClip(const Placement& p, const std::string& path)
{
    auto storyboard = std::make_unique<Storyboard>();
    auto* scene = new Scene(path.c_str());
    scene->SetInPoint(Seconds(p.in));
    scene->SetOutPoint(Seconds(p.out));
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
std::string WrongFrames(const Placement& p, const std::vector<int>& numbers, int& right, int& checked,
                        double sourceFrame = kSourceFrame)
{
    std::string wrong;
    for (int n = FirstFrameAfter(p.before, p.frameTime); n < static_cast<int>(numbers.size()); ++n) {
        if (ClipTimeOf(p, n) >= p.out - sourceFrame)
            break;
        const int expected = IndexAtTime(p, n, sourceFrame);
        ++checked;
        if (numbers[static_cast<size_t>(n)] == expected)
            ++right;
        else
            wrong += " " + std::to_string(n) + ":" + std::to_string(numbers[static_cast<size_t>(n)]) + "/" +
                     std::to_string(expected);
    }
    return wrong;
}

// The frame numbers the file produced from `clip` placed as `p` says shows,
// in order; empty when the production failed. `stem` names the output
// without its extension.
std::vector<int> ProduceNumbers(const Placement& p, const std::string& clip, const std::string& stem)
{
    std::unique_ptr<Storyboard> storyboard = PlacedClip(p, clip);
    CProductionSettings settings;
    ProductionParams& params = settings.GetParams();
    const std::string target = stem + (p.output == Output::Avi ? ".avi" : ".mpg");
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
        // 25, 29.97 or 30 frames a second.
        params.m_nMpegRateCode = p.frameTime == 40000 ? 3 : p.frameTime == 33333 ? 5 : 4;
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

    std::vector<int> Produce(const Placement& p) { return ProduceNumbers(p, m_clip, m_dir.File("movie")); }

    std::string m_clip;
};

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

// Sources at the film and NTSC rates and at 30 a second, produced at 25
// and at 29.97 frames a second into Motion-JPEG AVI and MPEG-2: the clip
// starts on a third, a half or two thirds of an output frame, its in point
// on a whole, a half or a third of a source frame. A start less than half
// a frame after a frame's start makes a first frame that begins before
// the clip: every frame after it still shows the source at its time, the
// next source frame at the clip's own rate.
class SourceRatesAtTheirTime : public DvProductionTest {};

TEST_F(SourceRatesAtTheirTime, EveryFrameShowsTheSourceFrameAtItsTime)
{
    struct Source {
        const char* name;
        int rateNum;
        int rateDen;
    };
    const Source sources[] = {{"23.976", 24000, 1001}, {"29.97", 30000, 1001}, {"30", 30, 1}};
    // Output frames before the clip, and source frames to its in point.
    struct Case {
        double startFrames;
        double inFrames;
        int frameTime;
        Output output;
    };
    const Case cases[] = {
        {71.0 + kThird, 49.0, 40000, Output::Avi},   {40.5, 49.5, 33367, Output::Avi},
        {33.0 + kThird, 20.0 + kThird, 40000, Output::Mpeg2}, {47.0 + 2 * kThird, 49.0, 33366, Output::Mpeg2},
        {30.0 + kThird, 12.5, 33367, Output::Avi},
    };
    int right = 0, checked = 0;
    for (const Source& source : sources) {
        playback_test::Clip made = SmallNumberedClip("avi", "mjpeg", "yuvj420p", nullptr, 110);
        made.rateNum = source.rateNum;
        made.rateDen = source.rateDen;
        const std::string clip = m_dir.File(std::string("clip-") + source.name + ".avi");
        ASSERT_TRUE(playback_test::WriteClip(clip, made));
        const double sourceFrame = static_cast<double>(source.rateDen) / source.rateNum;
        for (const Case& c : cases) {
            const double frame = ExactFrame(c.frameTime);
            const Placement p{c.startFrames * frame, 0, c.inFrames * sourceFrame, c.inFrames * sourceFrame + 2.0,
                              c.frameTime, c.output};
            SCOPED_TRACE(testing::Message() << source.name << " fps source, " << p);
            const std::vector<int> numbers = ProduceNumbers(p, clip, m_dir.File("rates"));
            ASSERT_FALSE(numbers.empty()) << m_log.Take();
            const std::string wrong = WrongFrames(p, numbers, right, checked, sourceFrame);
            EXPECT_TRUE(wrong.empty()) << "frame:shown/expected" << wrong;
        }
    }
    RecordProperty("FramesAtTheirTime", std::to_string(right) + " of " + std::to_string(checked));
    std::printf("[ source rates ] %d of %d frames show the source at their time\n", right, checked);
}

// A 29.97 frames a second clip of 150 frames cut in two at its frame 60,
// both halves placed after 0.64 s of colour scenes: at 29.97 and at 30
// frames a second each half starts less than half a frame after an output
// frame's start, so its first frame begins before it. At the clip's own
// rate every output frame of the clip is the next source frame, from the
// first to the last; at 30 frames a second (a thousandth faster) each
// half still shows all its source frames once; at 25 frames a second the
// frames follow on without a repeat.
class SplitClipAfterOtherScenes : public DvProductionTest {};

TEST_F(SplitClipAfterOtherScenes, EveryFrameOfTheClipFollowsOnAtItsOwnRate)
{
    constexpr int kFrames = 150;
    constexpr int kSplit = 60;
    const double sourceFrame = 1001.0 / 30000.0;
    playback_test::Clip made = SmallNumberedClip("avi", "mjpeg", "yuvj420p", nullptr, kFrames);
    made.rateNum = 30000;
    made.rateDen = 1001;
    const std::string clip = m_dir.File("ntsc.avi");
    ASSERT_TRUE(playback_test::WriteClip(clip, made));

    struct Movie {
        const char* name;
        int frameTime;
        Output output;
    };
    const Movie movies[] = {{"29.97 AVI", 33367, Output::Avi},
                            {"29.97 MPEG-2", 33366, Output::Mpeg2},
                            {"30 AVI", 33333, Output::Avi},
                            {"30 MPEG-2", 33333, Output::Mpeg2},
                            {"25 AVI", 40000, Output::Avi}};
    for (const Movie& movie : movies) {
        SCOPED_TRACE(movie.name);
        Storyboard storyboard;
        storyboard.SetItem(MakeColourScene(0.4, RGB(0, 0, 0)), 0);
        storyboard.SetItem(MakeColourScene(0.24, RGB(0, 0, 0)), 2);
        auto* first = new Scene(clip.c_str());
        first->SetInPoint(Seconds(0));
        first->SetOutPoint(Seconds(kSplit * sourceFrame));
        storyboard.SetItem(first, 4);
        auto* second = new Scene(clip.c_str());
        second->SetInPoint(Seconds(kSplit * sourceFrame));
        second->SetOutPoint(Seconds(kFrames * sourceFrame));
        storyboard.SetItem(second, 6);
        storyboard.RecomputeTimes();

        CProductionSettings settings;
        ProductionParams& params = settings.GetParams();
        const std::string target = m_dir.File(movie.output == Output::Avi ? "split.avi" : "split.mpg");
        if (movie.output == Output::Avi) {
            SetAviOutput(params, target, mmioFOURCC('D', 'I', 'B', ' '), 176, 144, movie.frameTime);
        } else {
            std::strncpy(params.m_szOutputPath, target.c_str(), sizeof params.m_szOutputPath - 1);
            params.m_nOutputType = 2;
            params.m_wBitsPerPixel = 24;
            params.m_nFrameMicroseconds = movie.frameTime;
            MpegDefaults(params);
            params.m_nMpegWidth = 176;
            params.m_nMpegHeight = 144;
            params.m_nMpegRateCode = movie.frameTime == 33333 ? 5 : 4;
            params.m_nMpegBitRate = 6000000;
        }
        CProducer producer(&storyboard, &settings, nullptr);
        CString name;
        ASSERT_EQ(producer.Prepare(0, 0x7FFF), 0);
        ASSERT_EQ(producer.Produce(name), 0) << m_log.Take();

        // The numbers the movie's frames show once the colour scenes are
        // over: from the first frame whose middle lies past their end.
        const int firstOfClip = FirstFrameAfter(0.64, movie.frameTime);
        std::vector<int> shown;
        media_fixtures::ForEachReferenceFrame(target, [&](int n, const ReferencePicture& picture) {
            if (n >= firstOfClip)
                shown.push_back(NumberOf(picture));
            return true;
        });
        std::remove(target.c_str());
        ASSERT_FALSE(shown.empty());
        std::string sequence;
        for (const int number : shown)
            sequence += " " + std::to_string(number);
        std::vector<int> counts(kFrames, 0);
        for (const int number : shown)
            if (number >= 0 && number < kFrames)
                ++counts[static_cast<size_t>(number)];
        if (movie.frameTime != 40000) {
            // Every source frame once, in order.
            std::vector<int> all(kFrames);
            for (int i = 0; i < kFrames; ++i)
                all[static_cast<size_t>(i)] = i;
            EXPECT_EQ(shown, all) << "shown:" << sequence;
        } else {
            for (size_t i = 1; i < shown.size(); ++i)
                EXPECT_GT(shown[i], shown[i - 1]) << "frame " << i << " of the clip; shown:" << sequence;
            EXPECT_EQ(shown.front(), 0) << sequence;
        }
        for (const int frame : {0, kSplit - 1, kSplit, kFrames - 1})
            EXPECT_GE(counts[static_cast<size_t>(frame)], 1) << "source frame " << frame << "; shown:" << sequence;
        std::printf("[ split clip ] %s: D0 %dx, D59 %dx, D60 %dx, D149 %dx, %zu frames\n", movie.name, counts[0],
                    counts[kSplit - 1], counts[kSplit], counts[kFrames - 1], shown.size());
    }
}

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
        const int first = FirstFrameAfter(p.before - p.overlap, p.frameTime);
        ASSERT_GT(readers.m_positions.size(), 10u);
        for (size_t k = 0; k < readers.m_positions.size(); ++k) {
            const double expected = ClipTimeOf(p, first + static_cast<int>(k));
            if (expected >= p.out)
                break;
            EXPECT_NEAR(readers.m_positions[k], expected, 1e-6) << "frame " << first + static_cast<int>(k);
        }
    }
}

} // namespace
