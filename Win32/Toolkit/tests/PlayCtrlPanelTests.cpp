/*
 * Drives the transport panel inside a recording owner window and checks what the owner hears, how
 * times map to the shuttle, where pane texts go and when a preview area is refreshed. Clicks and
 * drags travel as injected input through real windows, and the resulting messages are read back
 * from the owner. CountingPlayPanel notes drawing and RecordingPreviewLink notes refresh requests;
 * the fixture installs the link before it creates the panel. A new panel has its buttons disabled,
 * so tests that click them call EnableAll first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/PanelMessages.h"
#include "Win32/Toolkit/PlayCtrlPanel.h"
#include "Win32/Toolkit/PreviewAreaLink.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/WinPanel.h"
#include "Win32/Toolkit/tests/PanelTestSupport.h"

namespace {

using namespace panel_test;
using SP = SliderElementProperties;

// A preview-area link that knows some windows as preview areas and records
// every refresh it is asked for.
class RecordingPreviewLink : public CPreviewAreaLink {
public:
    bool IsPreviewArea(CWnd* window) override { return previewAreas.count(window) != 0; }
    void Refresh(CWnd* window, INT what) override { refreshes.push_back({window, what}); }

    std::set<CWnd*> previewAreas;
    std::vector<std::pair<CWnd*, INT>> refreshes;
};

// The transport, recording the panes it draws.
class CountingPlayPanel : public QKLPlayCtrlPanel {
public:
    void DrawPaneText(CDrawContext* context, const CGfxString& text, INT pane) override
    {
        // Noted before the base class draws, so an entry means that drawing was asked for, not
        // that ink appeared; InkInPaneOne checks the ink.
        drawn.push_back(pane);
        QKLPlayCtrlPanel::DrawPaneText(context, text, pane);
    }
    std::vector<INT> drawn;
};

class PlayPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_previousLink = CPreviewAreaLink::Set(&link);
        const RECT bounds{10, 10, 350, 122};
        ASSERT_TRUE(panel.Create(owner.get(), 53350, &bounds, 0, nullptr));
        Pump();
    }
    void TearDown() override
    {
        // The panel object is destroyed after TearDown, so it lets go of the owner before the base
        // class deletes it. The former link is put back because link is a fixture member and must
        // not stay installed after the fixture is gone.
        panel.SetOwnerWindow(nullptr);
        CPreviewAreaLink::Set(m_previousLink);
        PanelTest::TearDown();
    }
    void EnableAll()
    {
        panel.EnableButtons(0xFFFFFFFF, -1);
        Pump();
    }
    // The :: is needed, because this member hides the panel_test function of the same name.
    LONG ThumbPosition() { return ::ThumbPosition(panel); }
    std::vector<Received> OwnerHears() const { return TransportMessages(*owner); }

    RecordingPreviewLink link;
    CountingPlayPanel panel;

private:
    CPreviewAreaLink* m_previousLink = nullptr;
};

TEST_F(PlayPanelTest, ANewPanelIsDisabledWithItsStripsHiddenAndTipped)
{
    for (const ButtonTableRow& row : QKLPlayCtrlPanel::kRows) {
        ButtonElement* button = panel.FindButton(row.id);
        ASSERT_NE(button, nullptr) << row.id;
        EXPECT_FALSE(::IsWindowEnabled(button->GetHwnd())) << row.id;
    }
    EXPECT_FALSE(panel.GetShuttle()->IsEnabled());
    EXPECT_EQ(panel.GetLoop(), 0);
    EXPECT_EQ(panel.GetRangeStart(), 0.0);
    EXPECT_EQ(panel.GetRangeEnd(), 100.0);
    for (klFourButton* strip : {&panel.GetOneButtonStrip(), &panel.GetTwoButtonStrip(),
                                &panel.GetThreeButtonStrip(), &panel.GetFourButtonStrip()}) {
        ASSERT_NE(strip->GetHwnd(), nullptr);
        EXPECT_FALSE(::IsWindowVisible(strip->GetHwnd()));
        EXPECT_EQ(strip->GetPanel()->m_hToolTipModule, GetLanguageResourceModule());
        EXPECT_EQ(strip->GetOwnerWindow(), panel.GetWnd());
    }
    // IsWindowVisible is false for every child of a hidden parent, so the child's own WS_VISIBLE
    // bit is read to tell the buttons of the hidden strip apart.
    auto shown = [](HWND window) { return (::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_FALSE(shown(panel.GetThreeButtonStrip().FindButton(53377)->GetHwnd()));
    EXPECT_TRUE(shown(panel.GetThreeButtonStrip().FindButton(53380)->GetHwnd()));
    EXPECT_EQ(ToolTipText(panel.GetThreeButtonStrip(), panel.GetThreeButtonStrip().FindButton(53380)->GetHwnd()),
              "Mark the in point (Shift: clear it)");
}

TEST_F(PlayPanelTest, EachButtonSendsItsMessageToTheOwner)
{
    EnableAll();
    klFourButton& marks = panel.GetThreeButtonStrip();
    // The strip and its button 53377 start hidden, and an injected click can only reach a window
    // that shows.
    marks.Show(true);
    marks.ShowButton(53377, true);
    Pump();
    struct Case {
        QKLCtrlPanel* on;
        INT id;
        bool shift;
        Received expected;
    } const cases[] = {
        {&panel, 53363, false, {PanelMessage::kPlayer, PanelMessage::kPlayPause, 0}},
        {&panel, 53364, false, {PanelMessage::kPlayer, PanelMessage::kPause, 0}},
        {&panel, 53375, false, {PanelMessage::kPlayer, PanelMessage::kStop, 0}},
        {&panel, 53367, false, {PanelMessage::kPlayer, PanelMessage::kToStart, 0}},
        {&panel, 53373, false, {PanelMessage::kPlayer, PanelMessage::kPreviousFrame, 0}},
        {&panel, 53371, false, {PanelMessage::kPlayer, PanelMessage::kNextFrame, 0}},
        {&panel, 53369, false, {PanelMessage::kPlayer, PanelMessage::kToEnd, 0}},
        {&panel, 53365, false, {PanelMessage::kPlayer, PanelMessage::kLoopChanged, 0}},
        {&marks, 53380, false, {PanelMessage::kPoint, PanelMessage::kMarkIn, 0}},
        {&marks, 53380, true, {PanelMessage::kPoint, PanelMessage::kClearIn, 0}},
        {&marks, 53381, false, {PanelMessage::kPoint, PanelMessage::kMarkOut, 0}},
        {&marks, 53381, true, {PanelMessage::kPoint, PanelMessage::kClearOut, 0}},
        {&marks, 53377, false, {PanelMessage::kPoint, PanelMessage::kClearBoth, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.shift ? " with Shift" : ""));
        owner->Clear();
        ASSERT_TRUE(ClickButton(*c.on, c.id, c.shift));
        // Comparing with a list of one also catches a second message for the same click; the Clear
        // above keeps earlier cases out.
        EXPECT_EQ(OwnerHears(), std::vector<Received>{c.expected});
    }
    owner->Clear();
    EXPECT_TRUE(panel.OnCommand(4242, 0, nullptr));
    EXPECT_EQ(OwnerHears(), (std::vector<Received>{{WM_COMMAND, 4242, 0}})) << "any other id";
    EXPECT_TRUE(main->window.All().empty());
}

TEST_F(PlayPanelTest, TheLoopButtonTogglesAndIsReadBack)
{
    EnableAll();
    // Two clicks take the loop flag from 0 to 1 and back. The message is the same both times, so
    // the owner has to ask GetLoop for the new state.
    for (INT expected : {1, 0}) {
        owner->Clear();
        ASSERT_TRUE(ClickButton(panel, QKLPlayCtrlPanel::kLoopButton));
        EXPECT_EQ(panel.GetLoop(), expected);
        EXPECT_EQ(OwnerHears(), (std::vector<Received>{{PanelMessage::kPlayer, PanelMessage::kLoopChanged, 0}}));
    }
    panel.SetLoop(1);
    EXPECT_EQ(panel.GetLoop(), 1);
}

TEST_F(PlayPanelTest, DraggingTheShuttleTracksAndEndsWithTheTimeUnderTheThumb)
{
    ASSERT_TRUE(panel.SetShuttleRange(0, 10000));
    SliderElement* shuttle = panel.GetShuttle();
    ASSERT_TRUE(shuttle->IsEnabled());
    const CGfxRect thumb = shuttle->GetThumb()->GetBounds();
    RECT track{};
    ::GetWindowRect(shuttle->GetHwnd(), &track);
    const LONG y = track.top + (thumb.top + thumb.bottom) / 2;
    const LONG x = track.left + (thumb.left + thumb.right + 1) / 2;
    // The shuttle runs over 200 units, so a drag of 100 units is half of the range 0 to 10000,
    // which gives the 5000 expected below.
    const LONG to = x + static_cast<LONG>(std::lround(100 * shuttle->GetPixelsPerUnit()));
    using win::user::MouseButton;
    win::user::InjectMouseMove(POINT{x, y});
    win::user::InjectMouseButton(MouseButton::Left, true, POINT{x, y});
    Pump();
    // Messages from pressing the button are dropped, so only the drag is judged. It may send
    // several tracking messages, hence only the last one is compared.
    owner->Clear();
    win::user::InjectMouseMove(POINT{to, y});
    Pump();
    ASSERT_FALSE(OwnerHears().empty());
    EXPECT_EQ(OwnerHears().back(), (Received{PanelMessage::kPlayer, PanelMessage::kShuttleTracking, 5000}));
    owner->Clear();
    win::user::InjectMouseButton(MouseButton::Left, false, POINT{to, y});
    Pump();
    EXPECT_EQ(OwnerHears(), (std::vector<Received>{{PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 5000}}));
}

TEST_F(PlayPanelTest, RangesAndPositionsMapOntoTheShuttle)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The thumb stands at 200 * (position - start) / (end - start). The empty range at 3000
    // becomes 3000 to 3010, where 3005 gives 200 * 5 / 10 = 100; 2501 of 10000 gives 50.02, stored
    // as 50. A position outside the range moves the nearer end to itself, so 12000 stands at 200.
    struct Case {
        const char* what;
        double rangeStart, rangeEnd; // given to SetShuttleRange
        double position;             // given to SetShuttlePosition unless NaN is meant as the range start
        double start, end;
        LONG thumb;
    } const cases[] = {
        {"backwards", 5000, 2000, 2000, 2000, 5000, 0},
        {"empty: ten long", 3000, 3000, 3005, 3000, 3010, 100},
        {"past the end widens it", 0, 10000, 12000, 0, 12000, 200},
        {"before the start widens it", 1000, 2000, 0, 0, 2000, 0},
        {"rounded half up", 0, 10000, 2501, 0, 10000, 50},
        {"a position that is not a number is the start", 0, 10000, kNaN, 0, 10000, 0},
        {"an infinite end is the range start before", 400, kInfinity, 200, 0, 400, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The infinite case depends on this reset: its end is replaced by the start in force, 0,
        // and 400 and 0 are then swapped into 0 to 400, where position 200 gives 100.
        panel.SetShuttleRange(0, 100);
        EXPECT_TRUE(panel.SetShuttleRange(c.rangeStart, c.rangeEnd));
        EXPECT_TRUE(panel.GetShuttle()->IsEnabled());
        panel.SetShuttlePosition(c.position);
        EXPECT_EQ(panel.GetRangeStart(), c.start);
        EXPECT_EQ(panel.GetRangeEnd(), c.end);
        EXPECT_EQ(ThumbPosition(), c.thumb);
    }
    panel.SetShuttleRange(0, 1000);
    panel.SetShuttleMarker1(250, 5000);
    EXPECT_NE(panel.GetShuttle()->GetMarkerEnd(1), CGfxPoint()) << "a marker past the range is limited, not lost";
    panel.ClearShuttleMarker1();
    EXPECT_EQ(panel.GetShuttle()->GetMarkerEnd(1), CGfxPoint());
}

TEST_F(PlayPanelTest, PlayStateChecksPlayOrPause)
{
    // Set beforehand to show that SetPlayState also clears a button other than the two it switches
    // between.
    panel.SetButtonState(53367, 1);
    panel.SetPlayState(true);
    EXPECT_EQ(panel.GetButtonState(53363), 1);
    EXPECT_EQ(panel.GetButtonState(53364), 0);
    EXPECT_EQ(panel.GetButtonState(53367), 0);
    panel.SetPlayState(false);
    EXPECT_EQ(panel.GetButtonState(53363), 0);
    EXPECT_EQ(panel.GetButtonState(53364), 1);
}

// Dark pixels of pane 1 (34, 64, 98, 16), where the panel draws label 3.
int InkInPaneOne(HWND window)
{
    int ink = 0;
    // Both edges count: 64 + 16 = 80 and 34 + 98 = 132. A pixel is taken as dark when its green
    // part is below 100.
    for (int y = 64; y <= 80; ++y)
        for (int x = 34; x <= 132; ++x)
            ink += GetGValue(ClientPixel(window, x, y)) < 100 ? 1 : 0;
    return ink;
}

TEST_F(PlayPanelTest, TheLastPaneDrawsHereOnlyWhileNoStripWithPanesShows)
{
    HWND window = panel.GetHwnd();
    // The pane may hold dark pixels before it gets any text, so the later count is compared with
    // this one.
    const int before = InkInPaneOne(window);
    panel.GetThreeButtonStrip().Show(true);
    panel.drawn.clear();
    // The text is still stored here as label 3 and passed to the four-button strip as its label 2,
    // even though this panel draws nothing.
    panel.SetPaneText(CGfxString("Scene 3 of 12"), 3);
    EXPECT_TRUE(panel.drawn.empty()) << "nothing drawn while the three-button strip shows";
    EXPECT_STREQ(panel.GetLabel(3).GetString(), "Scene 3 of 12");
    EXPECT_STREQ(panel.GetFourButtonStrip().GetLabel(2).GetString(), "Scene 3 of 12");

    panel.GetThreeButtonStrip().Show(false);
    // Hiding the strip may cause a repaint. It is let through before the list is cleared, so that
    // the single entry 1 comes from SetPaneText alone.
    Pump();
    panel.drawn.clear();
    panel.SetPaneText(CGfxString("Scene 4 of 12"), 3);
    EXPECT_EQ(panel.drawn, std::vector<INT>{1});
    EXPECT_GT(InkInPaneOne(window), before + 10);

    panel.drawn.clear();
    // Index 7 draws nothing. Index 2 draws nothing here either, but the two-button and
    // three-button strips both keep its text as their label 3.
    panel.SetPaneText(CGfxString("ignored"), 7);
    panel.SetPaneText(CGfxString("in and out"), 2);
    EXPECT_TRUE(panel.drawn.empty());
    EXPECT_STREQ(panel.GetTwoButtonStrip().GetLabel(3).GetString(), "in and out");
    EXPECT_STREQ(panel.GetThreeButtonStrip().GetLabel(3).GetString(), "in and out");
}

TEST_F(PlayPanelTest, OnlyAPreviewAreaOwnerIsAskedToRefresh)
{
    // The owner ends at 40 + 600 = 640 and 40 + 400 = 440, so this window at (700, 500) covers no
    // part of the panel.
    RecordingWindow other;
    ASSERT_TRUE(other.Make("mode panel", 700, 500, 100, 100));
    link.previewAreas.insert(owner.get());
    struct Case {
        CWnd* owner;
        bool asked;
    } const cases[] = {{owner.get(), true}, {&other, false}, {nullptr, false}};
    for (const Case& c : cases) {
        link.refreshes.clear();
        // The paint forced below happens before UpdateWindow returns, so the refresh can be
        // checked without a pump. The null owner comes last, which also leaves the panel without a
        // pointer to other when that window goes away.
        panel.SetOwnerWindow(c.owner);
        ::InvalidateRect(panel.GetHwnd(), nullptr, TRUE);
        ::UpdateWindow(panel.GetHwnd());
        if (c.asked)
            EXPECT_EQ(link.refreshes, (std::vector<std::pair<CWnd*, INT>>{{c.owner, 1}}));
        else
            EXPECT_TRUE(link.refreshes.empty());
    }
}

} // namespace
