/*
 * Checks what a producer does with each frame it hands to its writer: written as it comes,
 * preceded by repeats, reduced to its sound, or answered with an error or a question about disk
 * space. Most tests prepare a small storyboard, set the copy ranges, and then push hand-made
 * frames one by one through PassToWriter. The fake writer records what arrives, and the producer's
 * frame count decides where the next frame falls, so the order of the calls is part of each test.
 * The last test runs Produce as a whole instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Win/Registry/Registry.h"
#include "Win32/Produce/FrameHandOver.h"
#include "Win32/Produce/Producer.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Produce/tests/ProducerFakes.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Sb/Document/TextEffect.h"

namespace {

constexpr int kWidth = kTestWidth;
constexpr int kHeight = kTestHeight;
// 25 frames per second.
constexpr DWORD kFrameTime = 40000;

// A production at 25 frames per second.
struct DvProduction : Production {
    explicit DvProduction(const char* layout, bool audioOn = false, int outputType = 1)
        : Production(layout, kFrameTime, audioOn, outputType)
    {
    }
};

// Builds a frame as a reader would deliver it: m_bSample is 1 for a copied (smart) frame and 0 for
// a rendered (dumb) one, and the sound lasts exactly one frame.
std::unique_ptr<MediaFrame> MakeFrame(bool smart, bool audio = true)
{
    auto frame = std::make_unique<MediaFrame>();
    frame->m_pImage = new CIplImage(kWidth, kHeight, 0);
    frame->m_bSample = smart ? 1 : 0;
    if (audio) {
        // One channel of 8 bits at 11,025 samples a second is 11,025 bytes a second, so a frame of
        // 0.04 s carries 441 bytes.
        constexpr WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
        frame->m_pAudio = new CWaveBuffer(CMediaTime(0, 0, 0, kFrameTime), &format);
    }
    return frame;
}

// A copied frame's picture belongs to its sample, which the producer never
// deletes with the frame; the tests' copied frames carry a picture of their
// own, freed here.
void FreeCopiedPicture(MediaFrame& frame)
{
    delete frame.m_pImage;
    frame.m_pImage = nullptr;
}

// Hands over one frame with sound and returns the producer's result. Where the frame lands depends
// on how many were written before it, so callers count their calls.
int Pass(Production& production, bool smart)
{
    std::unique_ptr<MediaFrame> frame = MakeFrame(smart);
    const int result = production.producer.PassToWriter(frame.get());
    // The picture has to outlive PassToWriter, so it is freed only after the call.
    if (smart)
        FreeCopiedPicture(*frame);
    return result;
}

// Turns the ranges into plain pairs of seconds for comparison. It also expects slot 2 for each
// range, so it fits only lists built for item 2.
std::vector<std::pair<double, double>> RangeSeconds(const CSmartRangeList& list)
{
    std::vector<std::pair<double, double>> seconds;
    for (const CSmartRange& range : list) {
        EXPECT_EQ(range.m_nSlot, 2);
        seconds.emplace_back(range.m_tStart.GetSeconds(), range.m_tEnd.GetSeconds());
    }
    return seconds;
}

// Sets an effect that lasts from start to end, counted from the scene's own start. Keys 0 and 1
// coincide, as do keys 2 and 3, so there is no time between them for a fade in or out.
template <typename Kind>
void AddEffect(Scene& scene, double start, double end)
{
    Kind effect;
    effect.SetKeyTime(Seconds(start), 0);
    effect.SetKeyTime(Seconds(start), 1);
    effect.SetKeyTime(Seconds(end), 2);
    effect.SetKeyTime(Seconds(end), 3);
    // The setter is picked at compile time: a Kind other than TextEffect goes to SetColorEffect.
    if constexpr (std::is_same_v<Kind, TextEffect>)
        scene.SetTextEffect(effect);
    else
        scene.SetColorEffect(effect);
}

void ExpectRangesNear(const std::vector<std::pair<double, double>>& actual,
                      const std::vector<std::pair<double, double>>& expected)
{
    // A differing count leaves this helper at once, which keeps the loop from reading past the
    // shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-6) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6) << i;
    }
}

// A scene at 20 s to 30 s of the production, overlapped by 1 s at each end.
constexpr const char* kDvLayout = "C21 D1 C10 D1 C5";

TEST(FrameHandOver, SmartRangesAroundATextEffect)
{
    DvProduction production(kDvLayout);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    AddEffect<TextEffect>(*static_cast<Scene*>(production.storyboard->GetItem(2)), 4.0, 4.3);
    CSmartRangeList list;
    EXPECT_TRUE(production.producer.BuildSmartRanges(list, 2));
    ExpectRangesNear(RangeSeconds(list), {{21.0, 24.0}, {24.3, 29.0}});
}

// The text ends at 24.8 s and the colour effect starts at 25.1 s. The 0.3 s between them is free
// of effects but too short to become a range, so the list goes from 24.0 s straight to 26.0 s.
TEST(FrameHandOver, SmartRangesDropShortGaps)
{
    DvProduction production(kDvLayout);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    auto& scene = *static_cast<Scene*>(production.storyboard->GetItem(2));
    AddEffect<TextEffect>(scene, 4.0, 4.8);
    AddEffect<ColorEffect>(scene, 5.1, 6.0);
    CSmartRangeList list;
    EXPECT_TRUE(production.producer.BuildSmartRanges(list, 2));
    ExpectRangesNear(RangeSeconds(list), {{21.0, 24.0}, {26.0, 29.0}});
}

TEST(FrameHandOver, SmartRangeOfAWholeScene)
{
    DvProduction production("C4 D1 C3", false, 3);
    // Only item 2 is prepared, so its scene opens the production at 0 s and no dissolve cuts into
    // it: the range covers all 3 s. Within the whole storyboard the scene would start at 3 s,
    // under the dissolve.
    ASSERT_EQ(production.producer.Prepare(2, 2), 0);
    CSmartRangeList list;
    EXPECT_TRUE(production.producer.BuildSmartRanges(list, 2));
    ExpectRangesNear(RangeSeconds(list), {{0.0, 3.0}});
}

// A smart range from frame 5 (0.2 s) to frame 55 (2.2 s).
void AddRange(Production& production)
{
    // The range goes straight into the writer's list, so the test and not the storyboard decides
    // where copying is expected. Its halfway point is 1.2 s, which separates rendered frames sent
    // out as sound only from those preceded by repeats.
    production.writer->m_smartRanges.push_back(CSmartRange{0, Seconds(0.2), Seconds(2.2)});
}

// After frames 0 to 51 the rendered frame arrives at 2.08 s, past the range's middle. Positions
// 52, 53 and 54 are filled with repeats up to the range's end at 2.2 s, and the frame itself
// becomes frame 55.
TEST(FrameHandOver, DumbFrameNearARangeEndIsPrecededByDuplicatesWithSound)
{
    DvProduction production("C10", true);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    AddRange(production);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Pass(production, false), 0);
    // Exactly at the range's start a dumb frame is written normally.
    ASSERT_EQ(Pass(production, false), 0);
    for (int i = 6; i < 52; ++i)
        ASSERT_EQ(Pass(production, true), 0);
    const size_t before = production.writer->m_writes.size();
    ASSERT_EQ(Pass(production, false), 0);
    const auto& writes = production.writer->m_writes;
    ASSERT_EQ(writes.size(), before + 4);
    for (size_t i = before; i < before + 3; ++i) {
        EXPECT_EQ(writes[i].smart, 1);
        EXPECT_TRUE(writes[i].audio);
        // One frame of sound each.
        EXPECT_NEAR(writes[i].audioBytes, 441.0, 1.0);
    }
    EXPECT_EQ(writes.back().smart, 0);
    EXPECT_TRUE(writes.back().image);
    EXPECT_EQ(production.producer.GetFramesWritten(), 56);
    // 56 frames of 0.04 s make 2.24 s.
    EXPECT_NEAR(production.producer.GetCurrentTime().GetSeconds(), 2.24, 1e-6);
    // The writer's smart value marks the repeats, not copied frames: frames 6 to 51 were handed
    // over as copied and are still recorded with 0.
    for (size_t i = 0; i < before; ++i)
        EXPECT_EQ(writes[i].smart, 0) << i;
}

// A frame that cannot be placed loses its sound to the writer but keeps its picture, and the frame
// count stays where it was. The next frame is therefore tried at the same position.
TEST(FrameHandOver, FramesInTheWrongSpotGoOutAsTheirSoundOnly)
{
    DvProduction production("C10", true);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    AddRange(production);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(Pass(production, i == 5), 0);
    // A dumb frame inside the first half of a range, not at its start.
    std::unique_ptr<MediaFrame> frame = MakeFrame(false);
    EXPECT_EQ(production.producer.PassToWriter(frame.get()), 0);
    EXPECT_EQ(frame->m_pAudio, nullptr);
    EXPECT_NE(frame->m_pImage, nullptr);
    const WrittenFrame& written = production.writer->m_writes.back();
    EXPECT_FALSE(written.image);
    EXPECT_TRUE(written.audio);
    EXPECT_EQ(written.smart, 0);
    EXPECT_EQ(production.producer.GetFramesWritten(), 6);

    // A smart frame after every range.
    production.writer->m_smartRanges.clear();
    frame = MakeFrame(true);
    // m_failAt counts writes from 1, so one more than the writes so far makes the next one fail.
    production.writer->m_failAt = static_cast<int>(production.writer->m_writes.size()) + 1;
    production.writer->m_failCode = kWriterFrameFailed;
    // A failed write of sound alone has its own result. The same writer code on an ordinary frame
    // gives kProduceWriteFailed.
    EXPECT_EQ(production.producer.PassToWriter(frame.get()), kProduceAudioOnlyRejected);
    EXPECT_EQ(frame->m_pAudio, nullptr);
    FreeCopiedPicture(*frame);
    EXPECT_EQ(production.producer.GetFramesWritten(), 6);
}

// A range whose start lies inside a frame (off the frame grid, as at 29.97
// frames a second): the copied frame holding it is written as the range's
// first; a copied frame before it is still in the wrong spot.
TEST(FrameHandOver, ASmartFrameHoldingARangeStartIsWritten)
{
    DvProduction production("C10", true);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    // Frame 5 spans 0.2 s to 0.24 s.
    production.writer->m_smartRanges.push_back(CSmartRange{0, Seconds(0.21), Seconds(2.2)});
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Pass(production, false), 0);
    // Position 4 spans 0.16 s to 0.2 s, wholly before the range, so this copied frame is not
    // counted. The rendered frame passed next takes position 4, and the copied one after it lands
    // on position 5, whose middle at 0.22 s is past 0.21 s.
    std::unique_ptr<MediaFrame> early = MakeFrame(true);
    EXPECT_EQ(production.producer.PassToWriter(early.get()), 0);
    FreeCopiedPicture(*early);
    EXPECT_EQ(production.producer.GetFramesWritten(), 4);
    ASSERT_EQ(Pass(production, false), 0);
    ASSERT_EQ(Pass(production, true), 0);
    EXPECT_EQ(production.producer.GetFramesWritten(), 6);
    EXPECT_EQ(production.writer->m_writes.back().smart, 0);
    EXPECT_TRUE(production.writer->m_writes.back().image);
}

TEST(FrameHandOver, PlacementAgainstTheCopyRanges)
{
    // Frames of 0.04 s; a range holds the frames whose middle lies inside
    // it: from 0.2 s to 2.2 s, frames 5 to 54.
    constexpr FramePeriod kPeriod{1, 25};
    struct Case {
        const char* name;
        double start, end;
        int frame;
        bool copied;
        FramePlacement::Kind kind;
    };
    // Frame 55 spans 2.2 s to 2.24 s with its middle at 2.22 s, so a range ending at 2.23 s holds
    // it and one ending at 2.21 s does not.
    const Case cases[] = {
        {"re-encoded before the range", 0.2, 2.2, 1, false, FramePlacement::kInPlace},
        {"re-encoded at the range's first frame", 0.2, 2.2, 5, false, FramePlacement::kInPlace},
        {"re-encoded in the range's first half", 0.2, 2.2, 6, false, FramePlacement::kEncodedInACopyRange},
        {"re-encoded past the range's middle", 0.2, 2.2, 52, false, FramePlacement::kAfterRepeats},
        {"copied inside the range", 0.2, 2.2, 6, true, FramePlacement::kInPlace},
        {"copied before the range", 0.2, 2.2, 1, true, FramePlacement::kCopiedOutsideTheRanges},
        {"copied after the range", 0.2, 2.2, 55, true, FramePlacement::kCopiedOutsideTheRanges},
        // Ends off the frame grid: frame 5 (0.2 s to 0.24 s) is the range's
        // when its middle, 0.22 s, lies inside, else the item's before.
        {"copied, its middle past the range's start", 0.21, 2.2, 5, true, FramePlacement::kInPlace},
        {"copied, its middle before the range's start", 0.23, 2.2, 5, true, FramePlacement::kCopiedOutsideTheRanges},
        {"re-encoded, its middle before the range's start", 0.23, 2.2, 5, false, FramePlacement::kInPlace},
        {"copied, its middle before the range's end", 0.2, 2.23, 55, true, FramePlacement::kInPlace},
        {"copied, its middle past the range's end", 0.2, 2.21, 55, true, FramePlacement::kCopiedOutsideTheRanges},
    };
    for (const Case& c : cases) {
        const CSmartRangeList ranges{CSmartRange{0, Seconds(c.start), Seconds(c.end)}};
        const FramePlacement placement = PlaceFrame(ranges, kPeriod, c.frame, c.copied);
        EXPECT_EQ(placement.kind, c.kind) << c.name;
        // Repeats run up to the range's end, which is 2.2 s in the one case that expects them. The
        // other kinds must leave repeatUntil at 0.
        EXPECT_EQ(placement.repeatUntil, c.kind == FramePlacement::kAfterRepeats ? Seconds(2.2).GetReferenceTime() : 0)
            << c.name;
    }
}

// Several writer codes share a result. kWriterClosed counts as success, so a frame that meets a
// closed writer is still added to the frames written, as the end of the test shows.
TEST(FrameHandOver, WriterCodes)
{
    const std::pair<int, int> cases[] = {{0, 0},
                                         {kWriterClosed, 0},
                                         {kWriterOpenFailed, kProduceOpenFailed},
                                         {12, kProduceStopped},
                                         {kWriterFrameFailed, kProduceWriteFailed},
                                         {kWriterStreamFailed, kProduceFailed},
                                         {1, kProduceFailed}};
    for (const auto& [code, result] : cases)
        EXPECT_EQ(CProducer::MapWriterCode(code), result) << code;

    DvProduction production("C10");
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    production.writer->m_failAt = 1;
    production.writer->m_failCode = kWriterClosed;
    EXPECT_EQ(Pass(production, false), 0);
    EXPECT_EQ(production.producer.GetFramesWritten(), 1);
}

// Once the question has been answered in favour of going on, the level drops to 0. That ends the
// checking as well as the asking: 61 frames make one query and one message.
TEST(FrameHandOver, LowDiskAsksOnce)
{
    DvProduction production("C10");
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    int queries = 0;
    production.producer.SetFreeSpaceQuery([&](LPCSTR, ULONGLONG* freeBytes) {
        ++queries;
        *freeBytes = 4900000;
        return TRUE;
    });
    for (int i = 0; i < 61; ++i)
        ASSERT_EQ(Pass(production, false), 0);
    EXPECT_EQ(production.shell.m_buttons, std::vector<UINT>{MB_YESNO});
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(production.producer.GetLowDiskLevel(), 0);
}

// The query reports 0 free bytes but returns FALSE. The number must be ignored then, or a failing
// query would look like a full disk; the level stays at its default too.
TEST(FrameHandOver, FailedFreeSpaceQueryAsksNothing)
{
    DvProduction production("C10");
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    production.producer.SetFreeSpaceQuery([](LPCSTR, ULONGLONG* freeBytes) {
        *freeBytes = 0;
        return FALSE;
    });
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(Pass(production, false), 0);
    EXPECT_TRUE(production.shell.m_messages.empty());
    EXPECT_EQ(production.producer.GetLowDiskLevel(), CProducer::kDefaultLowDiskLevel);
}

// Answering No ends the production with a result that depends on the output type: cancelled for
// types 1 and 3, stopped for 5 and 6. The question comes before the first frame is written, so the
// writer has received nothing.
TEST(FrameHandOver, LowDiskNoStopsTheProduction)
{
    const std::pair<int, int> cases[] = {{1, kProduceCancelled}, {3, kProduceCancelled}, {5, kProduceStopped},
                                         {6, kProduceStopped}};
    for (const auto& [type, result] : cases) {
        DvProduction production("C10", false, type);
        ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
        production.producer.SetFreeSpaceQuery([](LPCSTR, ULONGLONG* freeBytes) {
            *freeBytes = 1000000;
            return TRUE;
        });
        production.shell.m_answers = {IDNO};
        EXPECT_EQ(Pass(production, false), result) << type;
        EXPECT_TRUE(production.writer->m_writes.empty());
    }
}

TEST(FrameHandOver, LowDiskLevelComesFromTheRegistry)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, CProducer::kOptionsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD level = 7;
    // The value has to be in place before the production below is prepared, as the level is
    // checked right after Prepare.
    RegSetValueExA(key, CProducer::kLowDiskValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
    RegCloseKey(key);
    {
        DvProduction production("C10");
        ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
        EXPECT_EQ(production.producer.GetLowDiskLevel(), 7);
    }
    // Deleting the key removes its value as well, so tests that expect kDefaultLowDiskLevel are
    // not affected by the 7.
    RegDeleteKeyA(HKEY_CURRENT_USER, CProducer::kOptionsKey);
}

} // namespace

namespace {

TEST(FrameHandOver, ReadersGetTheirRangesInMediaTime)
{
    // Scene 2 starts at 1 s of the production; its range 2 s..3 s of the
    // production is 1 s..2 s of its media.
    Production production("C2 D1 C3", 100000, false, 3);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    // Slot 2 is the scene's index in the storyboard, and the range its reader receives carries the
    // same slot.
    production.writer->m_smartRanges.push_back(CSmartRange{2, Seconds(2.0), Seconds(3.0)});
    CSmartRangeList seen;
    // Twelve frames of 0.1 s reach 1.2 s, inside the dissolve from 1 s to 2 s, when scene 2 is
    // already being read. The list is copied at that moment so that it can be checked after
    // Produce has ended.
    production.writer->m_onWrite = [&](int count) {
        if (count == 12)
            if (CMediaSource* reader = static_cast<Scene*>(production.storyboard->GetItem(2))->GetReader())
                seen = reader->m_SmartRanges;
    };
    CString name;
    // The colour scene's reader renders every frame, so the frames of the
    // range cannot be placed: the production fails instead of waiting for
    // copied frames that never come.
    EXPECT_EQ(production.producer.Produce(name), kProduceFailed);
    // The storyboard lasts 4 s, or 40 frames, so a bound of 80 writes shows that the producer
    // gives up instead of writing on without end.
    EXPECT_LT(production.writer->m_writes.size(), 80u);
    // The writer is closed exactly once, with 0, the value that abandons a file instead of
    // finishing it.
    EXPECT_EQ(production.writer->m_closes, std::vector<int>{0});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].m_nSlot, 2);
    EXPECT_NEAR(seen[0].m_tStart.GetSeconds(), 1.0, 1e-6);
    EXPECT_NEAR(seen[0].m_tEnd.GetSeconds(), 2.0, 1e-6);
}

} // namespace
