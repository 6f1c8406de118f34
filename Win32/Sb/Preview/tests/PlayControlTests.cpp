/*
 * Checks what CPlayControl gives to a player that overrides as little as it must. The getters are
 * compared with their default answers, then the commands are called one after another and the
 * state is read again, so a default that changed it would show.
 */
#include "Win32/Sb/Preview/PlayControl.h"

#include <gtest/gtest.h>

#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace {

using preview_test::BarePlayer;

TEST(PlayControl, ABarePlayerAnswersTheDefaultsAndIgnoresTheRest)
{
    BarePlayer player;
    EXPECT_EQ(player.GetPlayState(), CPlayControl::kStopped);
    const struct {
        const char* what;
        INT answer;
        INT expected;
    } answers[] = {
        {"CanEditPoints", player.CanEditPoints(), 1},     {"NeedsFrameTimer", player.NeedsFrameTimer(), 1},
        {"GetFrameInterval", player.GetFrameInterval(), 67}, {"HasPositionText", player.HasPositionText(), 0},
        {"IsFullScreen", player.IsFullScreen(), 0},       {"GetFullScreenMode", player.GetFullScreenMode(), 0},
        {"HandlePanelMessage", player.HandlePanelMessage(PanelMessage::kClearOut, 0), 0},
        {"ReservedQuery", player.ReservedQuery(), 0},
    };
    for (const auto& a : answers)
        EXPECT_EQ(a.answer, a.expected) << a.what;
    // The text starts filled, so an argument left untouched would not pass as empty.
    CString text("old");
    EXPECT_TRUE(player.GetPositionText(text).IsEmpty());

    player.OnTimer();
    player.Stop();
    player.SeekFirst();
    player.SeekLast();
    player.SeekNext();
    player.SeekPrevious();
    player.SeekTo(1000);
    player.SetLoop(TRUE);
    player.MarkIn(10);
    player.MarkOut(20);
    player.Redraw();
    player.ReleaseAudio();
    // The request for full screen is ignored too: the mode still reads 0 below.
    player.SetFullScreenMode(TRUE);
    player.ReservedHook();
    EXPECT_EQ(player.GetPlayState(), CPlayControl::kStopped);
    EXPECT_EQ(player.GetFullScreenMode(), 0);
}

} // namespace
