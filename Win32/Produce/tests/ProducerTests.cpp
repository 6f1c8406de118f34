/*
 * Runs the real producer over short storyboards and checks what reaches the writer, the display
 * and the shell. A test usually calls Prepare with a range of slots, which counts the frames and
 * finds missing media, and goes on to Produce only if that returned 0. Produce writes the frames,
 * closes the writer, and fills in the file name when the production is kept. The frame times are
 * mostly 100000 microseconds, so a second of storyboard is ten writes and the expected counts can
 * be worked out from the layout text.
 */
#include "Win32/Produce/Producer.h"

#include <gtest/gtest.h>

#include <memory>

#include "Platform/Win/User/User.h"
#include "Win32/Produce/AviWriter.h"
#include "Win32/Produce/tests/ProduceStoryboards.h"
#include "Win32/Produce/tests/ProducerFakes.h"
#include "Win32/Sb/Document/ProductionSettings.h"
#include "Win32/Utils/GraphEventMessage.h"

namespace {

constexpr int kWidth = kTestWidth;
constexpr int kHeight = kTestHeight;

// The key is posted, not sent, so nothing happens inside this call. The producer meets it only
// when it next takes messages from the queue, which is why the tests can press Escape from within
// a write.
void PressEscape(CProducer& producer)
{
    PostMessage(producer.GetNotifyWindow()->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST(Producer, FrameCountLabelAndRange)
{
    Production production("C10", 66667);
    // The two arguments are the first and last slot. 0x7FFF lies far beyond these layouts and
    // stands for everything to the end.
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    // 10 s / 66667 microseconds is 149.999, so the count must be rounded; cutting it would lose
    // the last frame.
    EXPECT_EQ(production.producer.GetTotalFrames(), 150);
    EXPECT_EQ(production.writer->m_nTotalFrames, 150);
    ASSERT_FALSE(production.display.m_labels.empty());
    EXPECT_EQ(production.display.m_labels.front(), "000 /150");
    EXPECT_EQ(production.display.m_rangeStart, 0);
    EXPECT_EQ(production.display.m_rangeStop, 151);
}

// More frames than can be counted (a damaged clip's header declaring
// centuries) refuse the production instead of counting in overflow.
TEST(Producer, ATotalThatCannotBeCountedIsRefused)
{
    // A billion seconds at one microsecond a frame are 10 to the 15th frames, while a 32-bit int
    // ends at 2147483647.
    Production production("C1000000000", 1);
    EXPECT_EQ(production.producer.Prepare(0, 0x7FFF), kProduceFailed);
    EXPECT_GE(production.producer.GetTotalFrames(), 0);
}

// The difference must be less than five: 4 microseconds still match and exactly 5 do not,
// whichever of the two times is larger.
TEST(Producer, DvCopyNeedsFrameTimesWithinFiveMicroseconds)
{
    EXPECT_TRUE(CProducer::FrameTimesMatchForCopy(40000, 40000));
    EXPECT_TRUE(CProducer::FrameTimesMatchForCopy(40000, 40004));
    EXPECT_TRUE(CProducer::FrameTimesMatchForCopy(40004, 40000));
    EXPECT_FALSE(CProducer::FrameTimesMatchForCopy(40000, 40005));
    EXPECT_FALSE(CProducer::FrameTimesMatchForCopy(40005, 40000));
}

TEST(Producer, ProducesEveryFrameAndFinishesOnce)
{
    // 2 + 2 - 1 s at 10 frames per second.
    Production production("C2 D1 C2", 100000);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    CString name;
    EXPECT_EQ(production.producer.Produce(name), 0);
    EXPECT_EQ(production.writer->m_writes.size(), 30u);
    // A single entry of 1 means one finishing close and no abandoning close after it.
    EXPECT_EQ(production.writer->m_closes, std::vector<int>{1});
    EXPECT_EQ(std::string(name), "/tmp/kestrelon-producer-test.avi");
    for (const WrittenFrame& frame : production.writer->m_writes) {
        EXPECT_TRUE(frame.image);
        EXPECT_FALSE(frame.audio);
        EXPECT_EQ(frame.smart, 0);
    }
    EXPECT_EQ(production.display.m_begun, 1);
    EXPECT_EQ(production.display.m_ended, 1);
    // The label counts frames from 0, so the last of 30 is shown as 029.
    EXPECT_EQ(production.display.m_labels.back(), "029/030 ");
}

TEST(Producer, TransitionBlendsFromSceneAToSceneB)
{
    Production production("C2 D1 C2", 100000);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    CString name;
    ASSERT_EQ(production.producer.Produce(name), 0);
    const auto& writes = production.writer->m_writes;
    ASSERT_EQ(writes.size(), 30u);
    // Frames 0..9 are scene A alone, 10..19 the dissolve, 20..29 scene B.
    EXPECT_EQ(writes[5].pixel, writes[0].pixel);
    EXPECT_EQ(writes[25].pixel, writes[29].pixel);
    EXPECT_NE(writes[0].pixel, writes[29].pixel);
    // The layout colours scenes by slot: slot 0 has blue 255, and slot 2 has 255 - 40 * 2 = 175.
    // Frame 15 lies halfway through the dissolve, so its blue should be near 215, about 40 from
    // either scene. The margin of 4 leaves room for rounding and still fails a plain cut.
    const int blueA = static_cast<int>(writes[0].pixel & 0xFF);
    const int blueB = static_cast<int>(writes[29].pixel & 0xFF);
    const int blueMid = static_cast<int>(writes[15].pixel & 0xFF);
    EXPECT_GT(std::abs(blueMid - blueA), 4);
    EXPECT_GT(std::abs(blueMid - blueB), 4);
}

// The scenes are plain colours with no sound attached, yet every frame must carry sound bytes once
// audio is switched on. The half-second overlap makes 1 + 1 - 0.5 = 1.5 s, or 15 frames.
TEST(Producer, AudioGoesWithEveryFrame)
{
    Production production("C1 D0.5 C1", 100000, true);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    CString name;
    ASSERT_EQ(production.producer.Produce(name), 0);
    ASSERT_EQ(production.writer->m_writes.size(), 15u);
    DWORD total = 0;
    for (const WrittenFrame& frame : production.writer->m_writes) {
        EXPECT_TRUE(frame.audio);
        EXPECT_GT(frame.audioBytes, 0u);
        total += frame.audioBytes;
    }
    // 1.5 s of the writer's 11,025 Hz mono 8-bit format, within a frame.
    EXPECT_NEAR(static_cast<double>(total), 16537.5, 1103.0);
}

TEST(Producer, EscapeAndKeepStopsAndKeepsTheFramesWritten)
{
    Production production("C2 D1 C2", 100000);
    // The callback must be set before Produce, since Produce does all its writing before it
    // returns.
    production.writer->m_onWrite = [&](int count) {
        if (count == 5)
            PressEscape(production.producer);
    };
    production.shell.m_answers = {IDYES};
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    CString name;
    // Keeping a stopped production counts as success: the result is 0, the file gets its finishing
    // close and the name is filled in. Escape pressed during write 5 is noticed before a sixth
    // frame is written.
    EXPECT_EQ(production.producer.Produce(name), 0);
    EXPECT_EQ(production.writer->m_writes.size(), 5u);
    EXPECT_EQ(production.writer->m_closes, std::vector<int>{1});
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(production.shell.m_buttons, std::vector<UINT>{MB_YESNO});
}

TEST(Producer, EscapeAndDiscardAbandonsTheFile)
{
    Production production("C2 D1 C2", 100000);
    production.writer->m_onWrite = [&](int count) {
        if (count == 12)
            PressEscape(production.producer);
    };
    production.shell.m_answers = {IDNO};
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    CString name;
    // Answering No turns the same key into a cancelled production: the only close is the
    // abandoning one and the name stays empty, so a caller has no file to open.
    EXPECT_EQ(production.producer.Produce(name), kProduceCancelled);
    EXPECT_EQ(production.writer->m_writes.size(), 12u);
    EXPECT_EQ(production.writer->m_closes, std::vector<int>{0});
    EXPECT_TRUE(name.IsEmpty());
}

// All frames are written here and only the finishing close fails. The producer must then close
// once more with 0, so the recorded order is 1, 0. Codes 12, 13 and 18 have results of their own,
// while 2 comes out as the general failure.
TEST(Producer, FailedFinishingCloseAbandonsOnceAndMapsTheCode)
{
    const std::pair<int, int> cases[] = {{12, kProduceStopped}, {13, kProduceCancelled}, {18, kProduceWriteFailed},
                                         {2, kProduceFailed}};
    for (const auto& [code, result] : cases) {
        Production production("C1", 100000);
        production.writer->m_finishCode = code;
        ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
        CString name;
        EXPECT_EQ(production.producer.Produce(name), result) << code;
        EXPECT_EQ(production.writer->m_closes, (std::vector<int>{1, 0})) << code;
        EXPECT_TRUE(name.IsEmpty());
    }
}

TEST(Producer, WriterFailureEndsTheProduction)
{
    Production production("C2", 100000);
    production.writer->m_failAt = 7;
    production.writer->m_failCode = kWriterFrameFailed;
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    CString name;
    EXPECT_EQ(production.producer.Produce(name), kProduceWriteFailed);
    // The failing seventh write is recorded as well, and no further frame is offered after it. The
    // file is abandoned without a try at finishing it.
    EXPECT_EQ(production.writer->m_writes.size(), 7u);
    EXPECT_EQ(production.writer->m_closes, std::vector<int>{0});
}

// A failed write whose cause the writer knows is told by that cause, not
// as a full disk.
TEST(Producer, AWriteFailureTheWriterExplainsIsToldByItsCause)
{
    const std::pair<int, int> cases[] = {{kWriterFailureUnknown, kProduceWriteFailed},
                                         {kWriterFailureSound, kProduceSoundRefused},
                                         {kWriterFailurePictures, kProducePicturesRefused},
                                         {kWriterFailureFilters, kProduceWriterError}};
    for (const auto& [failure, result] : cases) {
        Production production("C2", 100000);
        production.writer->m_failAt = 3;
        // The write returns the same code in all four cases. Only what GetFailure reports differs,
        // so the result must come from there.
        production.writer->m_failCode = kWriterFrameFailed;
        production.writer->m_failure = failure;
        ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
        CString name;
        EXPECT_EQ(production.producer.Produce(name), result) << failure;
    }
}

TEST(Producer, SelectionStartingOnATransitionBeginsAtTheFirstScene)
{
    Production production("C2 D1 C3 D1 C2", 100000);
    // Slot 1 is the first dissolve and slot 4 the last scene. The end slot is included, otherwise
    // the final 2 s scene would be missing from the count.
    ASSERT_EQ(production.producer.Prepare(1, 4), 0);
    EXPECT_EQ(production.producer.GetFirstSlot(), 2);
    // Scene 2 (3 s) to the end of the last: 3 + 2 - 1 s.
    EXPECT_EQ(production.producer.GetTotalFrames(), 40);
}

// The dissolve has a scene before it but none after. Prepare still accepts the layout, and the
// fault shows only in Produce, which then has to abandon the writer it already holds.
TEST(Producer, TransitionWithoutBothNeighbours)
{
    Production production("C2 D1", 100000);
    ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
    CString name;
    EXPECT_EQ(production.producer.Produce(name), kProduceLoneTransition);
    EXPECT_EQ(production.writer->m_closes, std::vector<int>{0});
}

TEST(Producer, MissingMediaAfterThreeSearches)
{
    Production production("C2 D1 M", 100000);
    // The search for the file belongs to Prepare, so a production that lacks its media ends before
    // any frame is written.
    EXPECT_EQ(production.producer.Prepare(0, 0x7FFF), kProduceCancelled);
    EXPECT_EQ(production.shell.m_searches, 3);
    // After the third search fails, one box with just an OK button names the file.
    EXPECT_EQ(production.shell.m_buttons, std::vector<UINT>{MB_OK});
    ASSERT_EQ(production.shell.m_messages.size(), 1u);
    EXPECT_NE(production.shell.m_messages[0].find("missing.avi"), std::string::npos);
}

TEST(Producer, NothingToProduce)
{
    Production empty("", 100000);
    EXPECT_EQ(empty.producer.Prepare(0, 0x7FFF), kProduceNothing);
    // Several productions live in this test at once, each with its own shell. They are destroyed
    // in reverse order, so each shell puts back the one registered before it.
    Production transitionOnly("_ D1", 100000);
    EXPECT_EQ(transitionOnly.producer.Prepare(0, 0x7FFF), kProduceNothing);
    // A scene of zero length is present but yields no frames, which gives the same result as an
    // empty storyboard.
    Production zeroLength("C0", 100000);
    EXPECT_EQ(zeroLength.producer.Prepare(0, 0x7FFF), kProduceNothing);
    EXPECT_TRUE(zeroLength.writer->m_writes.empty());
}

// The video page's interleave check box (the record's word at 724) asks
// the AVI writer for 0.75 s of audio preload: 15 frames at 20 per second.
TEST(Producer, TheInterleaveWordGivesTheAviWriterItsPreload)
{
    auto storyboard = ProduceStoryboard("C2");
    for (const auto& [word, initialFrames] : {std::pair{1, 15u}, std::pair{0, 0u}}) {
        CProductionSettings settings;
        settings.GetParams().m_nFrameMicroseconds = 50000;
        // Both settings must be filled in before the producer is built, because its constructor
        // makes the writer from them.
        settings.GetParams().m_nReserved[1] = word;
        ScriptedShell shell;
        // No writer is passed here, so the producer creates its own, and the cast below confirms
        // that it is the AVI one. The display is null, so no progress is shown.
        CProducer producer(storyboard.get(), &settings, nullptr);
        auto* writer = dynamic_cast<AviWriter*>(producer.GetWriter());
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->m_audioInfo.dwInitialFrames, initialFrames) << word;
    }
}

// 8-bit output holds the standard palette while producing.
TEST(Producer, EightBitOutputHoldsTheStandardPalette)
{
    for (const auto& [bits, held] : {std::pair{8, true}, std::pair{24, false}}) {
        Production production("C1", 100000);
        // The depth is set on the writer before Prepare, and the palette is looked at after
        // Prepare, while the producer still exists.
        production.writer->SetBitDepth(bits);
        ASSERT_EQ(production.producer.Prepare(0, 0x7FFF), 0);
        EXPECT_EQ(production.producer.GetPalette() != nullptr, held) << bits;
    }
}

TEST(Producer, GraphEventsReachTheWriter)
{
    Production production("C2", 100000);
    const HWND window = production.producer.GetNotifyWindow()->GetSafeHwnd();
    ASSERT_NE(window, nullptr);
    // The reply of 1 is the window's own: the recording writer's HandleNotify returns 0. The last
    // message parameter is what reaches the writer, here 77.
    EXPECT_EQ(SendMessage(window, kGraphEventMessage, 0, 77), 1);
    EXPECT_EQ(production.writer->m_notified, std::vector<long>{77});
    production.producer.CreateWriter(production.settings, 0);
    // The writer was replaced by the call before, so from here on only the window's reply is
    // checked and the old writer's records are left alone.
    EXPECT_EQ(SendMessage(window, kGraphEventMessage, 0, 78), 0);
}

// The display supplies the parent through GetWindow, so the parent window must exist before the
// producer is constructed.
TEST(Producer, NotifyWindowIsAHiddenChildWithId999)
{
    struct ParentDisplay : RecordingDisplay {
        HWND GetWindow() override { return parent; }
        HWND parent = nullptr;
    } display;
    display.parent = CreateWindowExA(0, "STATIC", "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                     nullptr);
    ASSERT_NE(display.parent, nullptr);
    {
        // The inner block ends the producer, and with it the notify window, before the parent is
        // destroyed. Windows destroys child windows along with their parent, so the other order
        // would take the window away from a live producer.
        auto storyboard = ProduceStoryboard("C1");
        CProductionSettings settings;
        CProducer producer(storyboard.get(), &settings, &display, new RecordingWriter(kWidth, kHeight, 100000), false);
        const HWND window = producer.GetNotifyWindow()->GetSafeHwnd();
        EXPECT_EQ(GetParent(window), display.parent);
        EXPECT_EQ(GetDlgCtrlID(window), 999);
        EXPECT_FALSE(IsWindowVisible(window));
    }
    DestroyWindow(display.parent);
}

} // namespace
