/*
 * Drives a slider in a test panel and checks the thumb's place, the stored position and the scroll
 * messages the panel records. MakeSlider comes first in a test: it creates the slider, loads its
 * bitmaps and empties panel->scrolls, so that Scrolls sees nothing from the set-up. Mouse points
 * are in the panel's coordinates, hence kLeft and kTop, while thumb and marker points are relative
 * to the slider. The thumb can travel 200 pixels, so a range of 0 to 200 makes one unit one pixel.
 */
#include <gtest/gtest.h>

#include "Win32/Imaging/DrawContext.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/tests/ElementFixtures.h"

namespace {

using namespace element_fixtures;
using SP = SliderElementProperties;

// The slider's origin in the panel.
constexpr LONG kLeft = 20;
constexpr LONG kTop = 40;

class SliderTest : public ElementTest {
protected:
    SliderElement* MakeSlider(LONG minimum, LONG maximum, LONG orientation = 0)
    {
        SliderElementProperties list;
        // This small rectangle doesn't last: once the bitmaps are set, the bounds have the track's
        // size, as the first test checks.
        Describe(list, 300, CGfxRect(kLeft, kTop, kLeft + 9, kTop + 9), PanelRef());
        list.SetProperty(SP::kOrientation, CTaggedValue(orientation));
        list.SetProperty(SP::kMinimum, CTaggedValue(minimum));
        list.SetProperty(SP::kMaximum, CTaggedValue(maximum));
        SliderElement* slider = AddChild(std::make_unique<SliderElement>(), list);
        // A failed load gives null, so the tests check the pointer before they use it.
        if (slider && !slider->SetBitmaps(orientation ? kVerticalTrack : kTrack, kThumb, kThumb, 0, 0, nullptr,
                                          nullptr, nullptr, nullptr, nullptr))
            return nullptr;
        // Messages left from creation are handled before the record is emptied; the other way
        // round they could show up among a test's own scrolls.
        Pump();
        panel->scrolls.clear();
        return slider;
    }
    LONG ThumbLeft(SliderElement* slider) { return slider->GetThumb()->GetBounds().left; }
    LONG Position(SliderElement* slider)
    {
        LONG value = 0;
        slider->GetProperty(SP::kPosition)->CopyLong(value);
        return value;
    }
    // (position, code) of every scroll notification so far.
    std::vector<std::pair<LONG, LONG>> Scrolls(UINT message = WM_HSCROLL)
    {
        std::vector<std::pair<LONG, LONG>> out;
        for (const auto& s : panel->scrolls) {
            // EXPECT and not ASSERT, since a fatal assertion can't stand in a function that
            // returns a value.
            EXPECT_EQ(s.message, message);
            // The position travels in 16 unsigned bits, so a negative one would read as a large
            // number, -5 as 65531.
            out.emplace_back(HIWORD(s.wParam), LOWORD(s.wParam));
        }
        return out;
    }
};

TEST_F(SliderTest, TheRangeMapsOntoTheTrackAndPositionsBeyondItShowAtTheEnd)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetBounds(), CGfxRect(kLeft, kTop, kLeft + 219, kTop + 29)) << "the track's size";
    EXPECT_DOUBLE_EQ(slider->GetPixelsPerUnit(), 1.0);
    EXPECT_EQ(slider->GetThumbHome(), CGfxRect(0, 4, 19, 23));
    struct Case {
        LONG value;
        LONG left;
        LONG stored;
    };
    // Only the thumb is held to the track: 300 shows at 200 and -5 at 0.
    for (const Case& c : {Case{100, 100, 100}, Case{300, 200, 300}, Case{-5, 0, -5}}) {
        EXPECT_EQ(slider->SetProperty(SP::kPosition, CTaggedValue(c.value), nullptr), 0);
        EXPECT_EQ(ThumbLeft(slider), c.left) << c.value;
        EXPECT_EQ(Position(slider), c.stored) << c.value << ": the property keeps the value as set";
    }
    EXPECT_EQ(slider->SetProperty(SP::kOrientation, CTaggedValue(LONG{1}), nullptr), PanelElement::kFixedAfterCreation);
    EXPECT_FALSE(IsWindowVisible(slider->GetThumb()->GetHwnd()));
}

TEST_F(SliderTest, ATrackClickCentresTheThumbOnTheClick)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    MoveTo(kLeft + 60, kTop + 15);
    Press(kLeft + 60, kTop + 15);
    Release(kLeft + 60, kTop + 15);
    // The click is 60 pixels into the slider and half the thumb is 10, so its left edge goes to
    // 50. No move came between press and release, hence an end message and no SB_THUMBTRACK.
    EXPECT_EQ(ThumbLeft(slider), 50);
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<LONG, LONG>>{{50, SB_ENDSCROLL}}));
    EXPECT_EQ(panel->scrolls[0].lParam, reinterpret_cast<LPARAM>(slider->GetHwnd()));
}

TEST_F(SliderTest, DraggingSendsOneThumbTrackPerMoveAndOneEndWithinTheRange)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    // This lies on the thumb, which covers 0 to 19 across and 4 to 23 down, so the press starts a
    // drag, with the thumb held 5 pixels from its left edge.
    MoveTo(kLeft + 5, kTop + 10);
    Press(kLeft + 5, kTop + 10);
    EXPECT_TRUE(slider->IsDragging());
    MoveTo(kLeft + 35, kTop + 10);
    MoveTo(kLeft + 105, kTop + 12);
    MoveTo(kLeft + 380, kTop + 12);
    Release(kLeft + 380, kTop + 12);
    // Each move less the grip of 5: 35 gives 30, 105 gives 100, and 380 gives 375, which is held
    // at 200. The release repeats the last position.
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<LONG, LONG>>{
                             {30, SB_THUMBTRACK}, {100, SB_THUMBTRACK}, {200, SB_THUMBTRACK}, {200, SB_ENDSCROLL}}));
    EXPECT_EQ(ThumbLeft(slider), 200);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(slider->GetThumb()->GetCurrentImage(), slider->GetThumb()->GetDownImage());
}

TEST_F(SliderTest, ADisabledSliderIgnoresTheMouseButStillPaints)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    slider->Enable(false);
    MoveTo(kLeft + 5, kTop + 10);
    Press(kLeft + 5, kTop + 10);
    MoveTo(kLeft + 90, kTop + 10);
    Release(kLeft + 90, kTop + 10);
    EXPECT_TRUE(panel->scrolls.empty());
    EXPECT_EQ(ThumbLeft(slider), 0);
    // The canvas starts black, so the grey at row 3, just above the thumb's top at 4, has to come
    // from painting the track.
    Canvas canvas(220, 30, RGB(0, 0, 0));
    CDrawContext context(canvas.dc.GetSafeHdc());
    slider->Paint(&context, slider->GetLocalRect(), CGfxPoint());
    EXPECT_EQ(canvas.At(100, 3), RGB(200, 200, 200));
    EXPECT_TRUE(IsWindowEnabled(slider->GetHwnd())) << "the slider's own window stays enabled";
}

TEST_F(SliderTest, MarkersLieTwoPixelsApartAndGoWithZeroZero)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    slider->SetRangeMarker(0, 20, 120);
    slider->SetRangeMarker(1, 20, 120);
    // 0.9 * 30 + 1 is 28, so marker 1 lies on row 28 and marker 0 on row 26.
    const LONG y = static_cast<LONG>(0.9 * 30) + 1;
    // The ends are 20 and 120 units plus half a thumb, 10, which gives 30 and 130.
    EXPECT_EQ(slider->GetMarkerStart(0), CGfxPoint(30, y - 2));
    EXPECT_EQ(slider->GetMarkerEnd(0), CGfxPoint(130, y - 2));
    EXPECT_EQ(slider->GetMarkerStart(1), CGfxPoint(30, y)) << "marker 0 lies higher";
    Canvas canvas(220, 30);
    CDrawContext context(canvas.dc.GetSafeHdc());
    slider->Paint(&context, slider->GetLocalRect(), CGfxPoint());
    EXPECT_EQ(canvas.At(80, y - 2), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(80, y), RGB(255, 0, 0));
    slider->SetRangeMarker(0, 0, 0);
    EXPECT_EQ(slider->GetMarkerStart(0), CGfxPoint());
    EXPECT_EQ(slider->GetMarkerEnd(0), CGfxPoint());
}

TEST_F(SliderTest, AVerticalSliderRunsDownItsTrack)
{
    SliderElement* slider = MakeSlider(0, 100, 1);
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->GetPixelsPerUnit(), 2.0);
    slider->SetProperty(SP::kPosition, CTaggedValue(LONG{25}), nullptr);
    EXPECT_EQ(slider->GetThumb()->GetBounds().top, 50);
    MoveTo(kLeft + 15, kTop + 150);
    Press(kLeft + 15, kTop + 150);
    Release(kLeft + 15, kTop + 150);
    // The click at 150 less half a thumb puts the top at 140, and 140 / 2.0 is 70. A vertical
    // slider reports with WM_VSCROLL.
    EXPECT_EQ(Scrolls(WM_VSCROLL), (std::vector<std::pair<LONG, LONG>>{{70, SB_ENDSCROLL}}));
    slider->SetRangeMarker(2, 0, 50);
    EXPECT_EQ(slider->GetMarkerEnd(2), CGfxPoint(28, 100));
}

TEST_F(SliderTest, ARangeOfOnePositionKeepsTheThumbHome)
{
    SliderElement* slider = MakeSlider(5, 5);
    ASSERT_NE(slider, nullptr);
    // Maximum less minimum is 0 here, which leaves nothing to divide the travel by, so the scale
    // is 0.
    EXPECT_EQ(slider->GetPixelsPerUnit(), 0.0);
    slider->SetProperty(SP::kPosition, CTaggedValue(LONG{9}), nullptr);
    EXPECT_EQ(slider->GetThumb()->GetBounds(), slider->GetThumbHome());
    MoveTo(kLeft + 100, kTop + 15);
    Press(kLeft + 100, kTop + 15);
    Release(kLeft + 100, kTop + 15);
    // With no scale to turn a place into a position, the click reports the minimum, 5, and not the
    // 9 set above.
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<LONG, LONG>>{{5, SB_ENDSCROLL}}));
    EXPECT_EQ(slider->GetThumb()->GetBounds(), slider->GetThumbHome());
}

} // namespace

// This test stands after the unnamed namespace's end, yet still sees SliderTest, because the names
// in an unnamed namespace are visible in the scope around it.
TEST_F(SliderTest, KeysMoveTheSliderAsADragDoesAndTheirReleaseEndsTheMove)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    slider->SetProperty(SP::kPosition, CTaggedValue(LONG{100}), nullptr);
    EXPECT_EQ(SendMessageA(slider->GetHwnd(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS) << "the arrows are the slider's";
    struct Case {
        UINT key;
        LONG position;
    };
    // A page is a fifth of the range.
    for (const Case& c : {Case{VK_RIGHT, 101}, Case{VK_DOWN, 102}, Case{VK_LEFT, 101}, Case{VK_UP, 100},
                          Case{VK_NEXT, 140}, Case{VK_PRIOR, 100}, Case{VK_END, 200}, Case{VK_HOME, 0}}) {
        // Only the record is emptied between cases. Each starts where the one before left the
        // slider, so their order matters: Page Down takes 100 to 140 and Page Up takes it back.
        panel->scrolls.clear();
        SendMessageA(slider->GetHwnd(), WM_KEYDOWN, c.key, 0);
        SendMessageA(slider->GetHwnd(), WM_KEYUP, c.key, 0);
        EXPECT_EQ(Scrolls(),
                  (std::vector<std::pair<LONG, LONG>>{{c.position, SB_THUMBTRACK}, {c.position, SB_ENDSCROLL}}))
            << c.key;
        EXPECT_EQ(ThumbLeft(slider), c.position) << c.key;
        EXPECT_EQ(Position(slider), c.position) << c.key;
    }
}

TEST_F(SliderTest, AHeldKeyStepsOnEachPressAndEndsOnceWhileAKeyAtTheEndSaysNothing)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    for (int press = 0; press < 3; ++press)
        SendMessageA(slider->GetHwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    // One release closes the whole run of presses, at the last position.
    SendMessageA(slider->GetHwnd(), WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<LONG, LONG>>{
                             {1, SB_THUMBTRACK}, {2, SB_THUMBTRACK}, {3, SB_THUMBTRACK}, {3, SB_ENDSCROLL}}));
    panel->scrolls.clear();
    SendMessageA(slider->GetHwnd(), WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(slider->GetHwnd(), WM_KEYUP, VK_HOME, 0);
    // Home was only there to bring the slider to 0; its messages don't count.
    panel->scrolls.clear();
    SendMessageA(slider->GetHwnd(), WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(slider->GetHwnd(), WM_KEYUP, VK_LEFT, 0);
    // Not even the release sends an end, since the key began no move.
    EXPECT_TRUE(panel->scrolls.empty()) << "Left at the minimum moves nothing";
}

TEST_F(SliderTest, TheFocusLeavingEndsAMoveAndADisabledSliderIgnoresKeys)
{
    SliderElement* slider = MakeSlider(0, 200);
    ASSERT_NE(slider, nullptr);
    SetFocus(slider->GetHwnd());
    EXPECT_TRUE(slider->HasFocus());
    // No WM_KEYUP follows, so the end message can come only from the loss of focus.
    SendMessageA(slider->GetHwnd(), WM_KEYDOWN, VK_END, 0);
    SetFocus(panel->GetHwnd());
    EXPECT_FALSE(slider->HasFocus());
    EXPECT_EQ(Scrolls(), (std::vector<std::pair<LONG, LONG>>{{200, SB_THUMBTRACK}, {200, SB_ENDSCROLL}}));
    panel->scrolls.clear();
    slider->Enable(false);
    SendMessageA(slider->GetHwnd(), WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(slider->GetHwnd(), WM_KEYUP, VK_HOME, 0);
    EXPECT_TRUE(panel->scrolls.empty());
    EXPECT_EQ(Position(slider), 200);
}
