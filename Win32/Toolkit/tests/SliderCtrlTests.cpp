/*
 * Checks the slider control on two levels. Plain tests call its static helpers with tables of
 * values; fixture tests lay a real slider over a placeholder in a dialog and then click, drag, tab
 * or call its methods. Make builds the slider and empties the dialog's record, so the scroll
 * messages found later come from the action under test. A test that loops over cases resets the
 * slider before the next one, and TearDown releases it before the dialog.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win32/Imaging/TaggedValue.h"
#include "Win32/Toolkit/BitmapButtonElement.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/tests/PanelTestSupport.h"
#include "Win32/Toolkit/tests/ThumbDrag.h"

namespace {

using namespace panel_test;

constexpr UINT IDD_SLIDERS = 625;
constexpr INT kHorizontalPlace = 1201;
constexpr INT kHorizontalLabel = 1202;
constexpr INT kVerticalPlace = 1203;
constexpr INT kVerticalLabel = 1204;
// Value formats of the tests' language module.
constexpr UINT kPercentFormat = 62010;
constexpr UINT kTextFormat = 62011;
constexpr UINT kTwoValuesFormat = 62012;
constexpr UINT kNoConversionFormat = 62013;

// The slider tests' dialog, recording the scroll messages it gets.
class SliderDialog : public CDialog {
public:
    std::vector<Received> scrolls;

protected:
    // Records ahead of the base class and then passes the message on, so the dialog behaves as it
    // would without the recording.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL || message == WM_VSCROLL)
            scrolls.push_back({message, wParam, lParam});
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

class SliderCtrlTest : public PanelTest {
protected:
    const char* ModuleFolder() const override { return KESTRELON_TOOLKIT_SLIDER_MODULES; }
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(dialog.Create(IDD_SLIDERS, nullptr));
        dialog.SetWindowPos(nullptr, 100, 100, 400, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
        Pump();
    }
    void TearDown() override
    {
        // The slider's windows sit inside the dialog, so the slider goes first, while they still
        // exist. The handle check matters because TearDown also runs when SetUp stopped at a
        // failed Create.
        slider.reset();
        if (dialog.GetSafeHwnd())
            dialog.DestroyWindow();
        PanelTest::TearDown();
    }
    HWND Item(INT id) { return ::GetDlgItem(dialog.GetSafeHwnd(), id); }
    RECT ClientRectOf(HWND window)
    {
        // Despite the name this is the whole window, border included, expressed in the dialog's
        // client coordinates. A null source window means the screen, and the count of 2 converts
        // both corners of the rectangle.
        RECT r{};
        ::GetWindowRect(window, &r);
        ::MapWindowPoints(nullptr, dialog.GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // A slider over the horizontal or vertical placeholder.
    void Make(bool vertical, INT steps, INT minimum = 0, INT maximum = 10, INT position = 10)
    {
        slider = std::make_unique<KLSliderCtrl>();
        ASSERT_TRUE(slider->CreateOnDialogItem(vertical ? kVerticalPlace : kHorizontalPlace, &dialog, minimum,
                                               maximum, position, vertical ? 1 : 0, 0, 0, steps));
        Pump();
        // Creating the slider may already have scrolled the dialog; such messages must not count
        // in a test.
        dialog.scrolls.clear();
    }
    std::string LabelText(INT id)
    {
        char text[128] = {};
        ::GetWindowTextA(Item(id), text, sizeof text);
        return text;
    }

    SliderDialog dialog;
    std::unique_ptr<KLSliderCtrl> slider;
};

TEST(SliderCtrl, ThePlaceholderIsFittedToTheTrack)
{
    // The expected rectangles all follow one sum: each edge moves outward by half of (track +
    // extra - 1 - placeholder), truncated toward zero. A width of 100 against 89 gives -12 / 2 =
    // -6, so 0..100 becomes 6..94, 88 wide. A width of 200 against 150 gives -51 / 2 = -25, so
    // 10..210 becomes 35..185, the full 150.
    struct Case {
        const char* what;
        RECT placeholder;
        SIZE track, extra;
        RECT fitted;
    } const cases[] = {
        {"a larger placeholder shrinks about its middle", {10, 20, 210, 50}, {150, 20}, {0, 0}, {35, 25, 185, 45}},
        {"step buttons add their room along the axis", {10, 20, 133, 39}, {89, 19}, {34, 0}, {10, 20, 133, 39}},
        {"an even difference rounds toward zero", {0, 0, 100, 19}, {89, 19}, {0, 0}, {6, 0, 94, 19}},
        {"a smaller placeholder grows", {40, 40, 50, 50}, {25, 89}, {0, 34}, {33, -16, 57, 106}},
    };
    for (const Case& c : cases) {
        const RECT got = KLSliderCtrl::FitToTrack(c.placeholder, c.track, c.extra);
        EXPECT_EQ(got.left, c.fitted.left) << c.what;
        EXPECT_EQ(got.top, c.fitted.top) << c.what;
        EXPECT_EQ(got.right, c.fitted.right) << c.what;
        EXPECT_EQ(got.bottom, c.fitted.bottom) << c.what;
    }
}

TEST(SliderCtrl, OnlyOneIntegerConversionIsAFormat)
{
    // The format will receive exactly one int. A %s would take it for a pointer, %*d and a second
    // conversion would read an argument that was not passed, and %ld expects another type. An
    // escaped percent sign takes no argument, so "%d%%" is usable and "%%d" is not.
    struct Case {
        const char* format;
        bool usable;
    } const cases[] = {
        {"%3d", true},    {"%d%%", true},     {"%-+5.2x", true}, {"%i items", true}, {"%s", false},
        {"%d to %d", false}, {"100%", false}, {"%", false},      {"%ld", false},      {"%*d", false},
        {"%f", false},    {"plain", false},   {"", false},       {"%%d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KLSliderCtrl::IsIntegerFormat(c.format), c.usable) << '"' << c.format << '"';
    EXPECT_FALSE(KLSliderCtrl::IsIntegerFormat(nullptr));
}

// The arguments are the new minimum and the present maximum. Setting 150 first on 0..100 would
// give 150..100 for a moment, so the maximum has to go first. On 50..200 a minimum of 0 fits at
// once, whereas setting the maximum to 20 first would give 50..20.
TEST(SliderCtrl, TheRangeIsNeverInvertedOnTheWay)
{
    // (150, 300) on 0..100: the maximum first; (0, 20) on 50..200: the
    // minimum first.
    EXPECT_FALSE(KLSliderCtrl::SetsMinimumFirst(150, 100));
    EXPECT_TRUE(KLSliderCtrl::SetsMinimumFirst(0, 200));
}

TEST_F(SliderCtrlTest, APlaceholderTakesTheTracksSizeAtItsCornerAndTheSliderLiesOverIt)
{
    struct Case {
        bool vertical;
        INT steps;
        SIZE placeholder; // pixels, or the template's size
        SIZE track, extra;
    } const cases[] = {
        {false, 0, {200, 30}, {89, 19}, {0, 0}}, // 88 x 18: an even difference rounds toward zero
        {false, 1, {0, 0}, {89, 19}, {34, 0}},
        {true, 2, {0, 0}, {25, 89}, {0, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") + " with steps " + std::to_string(c.steps));
        HWND place = Item(c.vertical ? kVerticalPlace : kHorizontalPlace);
        if (c.placeholder.cx)
            ::SetWindowPos(place, nullptr, 0, 0, c.placeholder.cx, c.placeholder.cy, SWP_NOMOVE | SWP_NOZORDER);
        // Measured afresh for each case, because a row with no size of its own takes the
        // placeholder as it finds it: the second horizontal row starts from the size the first one
        // left.
        const RECT before = ClientRectOf(place);
        Make(c.vertical, c.steps);
        const RECT fitted = KLSliderCtrl::FitToTrack(before, c.track, c.extra);
        const RECT after = ClientRectOf(place);
        // The placeholder is resized but keeps its corner, while the slider takes the centred
        // position. At 200 x 30 the placeholder becomes 88 x 18 where it was, and the slider
        // starts 56 pixels further right and 6 further down.
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.right - after.left, fitted.right - fitted.left);
        EXPECT_EQ(after.bottom - after.top, fitted.bottom - fitted.top);
        const RECT made = ClientRectOf(slider->GetHwnd());
        EXPECT_EQ(made.left, fitted.left);
        EXPECT_EQ(made.top, fitted.top);
        // The container's identifier is the placeholder's plus 3000, so 1201 gives 4201, and the
        // inner slider carries the placeholder's own identifier.
        EXPECT_EQ(::GetDlgCtrlID(slider->GetHwnd()), (c.vertical ? kVerticalPlace : kHorizontalPlace) + 3000);
        ASSERT_NE(slider->GetSlider(), nullptr);
        EXPECT_EQ(::GetDlgCtrlID(slider->GetSlider()->GetHwnd()), c.vertical ? kVerticalPlace : kHorizontalPlace);
        const CGfxRect inner = slider->GetSlider()->GetBounds();
        const LONG skip = c.steps ? KLSliderCtrl::kStepButtonLength : 0;
        EXPECT_EQ(c.vertical ? inner.top : inner.left, skip);
        // The inner slider keeps the track's full size, 89 x 19, even where rounding left the
        // container at 88 x 18.
        EXPECT_EQ(inner.Width(), c.track.cx);
        EXPECT_EQ(inner.Height(), c.track.cy);
        EXPECT_EQ(slider->GetStepButton(1) != nullptr, c.steps != 0);
        EXPECT_EQ(slider->GetStepButton(2) != nullptr, c.steps != 0);
        slider.reset();
    }
}

TEST_F(SliderCtrlTest, AMissingPlaceholderGivesASliderOfNoSizeAtTheCorner)
{
    slider = std::make_unique<KLSliderCtrl>();
    EXPECT_TRUE(slider->CreateOnDialogItem(4321, &dialog, 0, 10, 0, 0, 0, 0, 1));
    ASSERT_NE(slider->GetHwnd(), nullptr);
    const RECT at = ClientRectOf(slider->GetHwnd());
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.top, 0);
    const RECT& r = slider->GetRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    // Before creation the methods must answer with FALSE or 0 instead of reaching for a window;
    // SetRange has no result and just has to return.
    KLSliderCtrl windowless;
    EXPECT_FALSE(windowless.SetPos(3));
    EXPECT_EQ(windowless.GetPos(), 0);
    INT low = -1, high = -1;
    EXPECT_FALSE(windowless.GetRange(low, high));
    windowless.SetRange(5, 1);
    EXPECT_FALSE(windowless.SetValueText(7));
}

TEST_F(SliderCtrlTest, StepButtonsMoveByOneWithinTheRangeAndPostAnEndedScroll)
{
    struct Case {
        bool vertical;
        INT steps;
        INT start;
        INT id;
        INT expected;
    } const cases[] = {
        {false, 1, 10, KLSliderCtrl::kStepUp, 10},  // at the maximum: nothing
        {false, 1, 10, KLSliderCtrl::kStepDown, 9}, // (9 << 16) + 8
        {false, 2, 0, KLSliderCtrl::kStepDown, 0},
        {false, 2, 0, KLSliderCtrl::kStepUp, 1},
        {true, 1, 0, KLSliderCtrl::kStepUp, 0}, // up moves a vertical slider toward its minimum
        {true, 1, 5, KLSliderCtrl::kStepUp, 4},
        {true, 2, 10, KLSliderCtrl::kStepDown, 10},
        {true, 2, 5, KLSliderCtrl::kStepDown, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vertical ? "vertical " : "horizontal ") + std::to_string(c.steps) + " from " +
                     std::to_string(c.start) + " by " + std::to_string(c.id));
        Make(c.vertical, c.steps, 0, 10, c.start);
        BitmapButtonElement* button = nullptr;
        // Which of the two places holds the up button depends on the layout, so the button is
        // looked up by its identifier and not by its number.
        for (INT which : {1, 2})
            if (slider->GetStepButton(which)->GetControlId() == c.id)
                button = slider->GetStepButton(which);
        ASSERT_NE(button, nullptr);
        ClickAt(CentreOf(button->GetHwnd()));
        EXPECT_EQ(slider->GetPos(), c.expected);
        if (c.expected == c.start) {
            EXPECT_TRUE(dialog.scrolls.empty());
        } else {
            const UINT message = c.vertical ? WM_VSCROLL : WM_HSCROLL;
            // The new position is in the high word and the scroll code in the low one: 9 gives 9 *
            // 65536 + 8 = 589832. The sender is the inner slider, not the container or the step
            // button.
            const WPARAM wParam = (static_cast<WPARAM>(c.expected) << 16) + SB_ENDSCROLL;
            EXPECT_EQ(dialog.scrolls, (std::vector<Received>{
                                          {message, wParam, reinterpret_cast<LPARAM>(slider->GetSlider()->GetHwnd())}}));
        }
        slider.reset();
    }
}

TEST_F(SliderCtrlTest, DraggingTheThumbScrollsTheDialogWithTheSlidersOwnMessages)
{
    Make(false, 0, 0, 100, 0);
    SliderElement* inner = slider->GetSlider();
    ThumbDrag drag(*inner);
    drag.MoveTo(40);
    drag.Release();
    const LPARAM from = reinterpret_cast<LPARAM>(inner->GetHwnd());
    // This has to stop the test, since front and back must not be called on an empty vector.
    ASSERT_GE(dialog.scrolls.size(), 2u);
    EXPECT_EQ(dialog.scrolls.back(), (Received{WM_HSCROLL, (WPARAM{40} << 16) | SB_ENDSCROLL, from}));
    EXPECT_EQ(dialog.scrolls.front(), (Received{WM_HSCROLL, (WPARAM{40} << 16) | SB_THUMBTRACK, from}));
    EXPECT_EQ(slider->GetPos(), 40);
}

TEST_F(SliderCtrlTest, SetRangeGivesTheSliderBothEndsAsGiven)
{
    // The first range lies above the old one and the second reaches below it, so they need
    // opposite orders of setting the ends. The third is inverted and must come back unswapped.
    struct Case {
        INT fromLow, fromHigh, low, high;
    } const cases[] = {{0, 100, 150, 300}, {50, 200, 0, 20}, {0, 100, 30, 10}};
    for (const Case& c : cases) {
        Make(false, 1, c.fromLow, c.fromHigh, c.fromLow);
        slider->SetRange(c.low, c.high);
        INT low = -1, high = -1;
        ASSERT_TRUE(slider->GetRange(low, high));
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        slider.reset();
    }
}

TEST_F(SliderCtrlTest, TheValueLabelShowsTheFormattedValue)
{
    Make(false, 1);
    EXPECT_FALSE(slider->SetValueText(7)) << "no label yet";
    slider->m_hValueLabel = Item(kHorizontalLabel);
    // The built-in format pads to three places, so 7 appears behind two spaces. The text,
    // two-value and no-conversion resources must fall back to it, as must an identifier that has
    // no string.
    struct Case {
        UINT format;
        const char* shown;
    } const cases[] = {
        {0, "  7"},          {kPercentFormat, "7%"},     {kTextFormat, "  7"},
        {kTwoValuesFormat, "  7"}, {kNoConversionFormat, "  7"}, {64999, "  7"}, // missing: the built-in one
    };
    for (const Case& c : cases) {
        slider->m_nFormatId = c.format;
        EXPECT_TRUE(slider->SetValueText(7));
        EXPECT_EQ(LabelText(kHorizontalLabel), c.shown) << c.format;
    }
    for (auto [separator, shown] : {std::pair{',', "2,5"}, std::pair{'.', "2.5"}}) {
        slider->SetDecimalSeparator(separator);
        EXPECT_TRUE(slider->SetValueText(2.5));
        EXPECT_EQ(LabelText(kHorizontalLabel), shown);
    }
    slider->m_hValueLabel = reinterpret_cast<HWND>(0x7fff1234);
    EXPECT_FALSE(slider->SetValueText(2.5)) << "a label that is no window";
}

TEST_F(SliderCtrlTest, ShowAndEnableReachTheSliderAndStepsButNotTheContainer)
{
    Make(true, 1, 0, 10, 5);
    // Reads the window's own style bit, because IsWindowVisible would also depend on its parents
    // and could not tell a hidden child from a hidden container.
    auto visible = [](HWND w) { return (::GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0; };
    slider->Enable(false);
    EXPECT_FALSE(slider->GetSlider()->IsEnabled());
    EXPECT_FALSE(::IsWindowEnabled(slider->GetStepButton(1)->GetHwnd()));
    EXPECT_FALSE(::IsWindowEnabled(slider->GetStepButton(2)->GetHwnd()));
    slider->Enable(true);
    EXPECT_TRUE(slider->GetSlider()->IsEnabled());
    slider->Show(false);
    EXPECT_TRUE(visible(slider->GetHwnd()));
    EXPECT_FALSE(visible(slider->GetSlider()->GetHwnd()));
    EXPECT_FALSE(visible(slider->GetStepButton(1)->GetHwnd()));
    slider->Show(true);
    EXPECT_TRUE(visible(slider->GetStepButton(2)->GetHwnd()));
}

TEST_F(SliderCtrlTest, TabReachesTheSliderBetweenItsStepButtonsUnlessItIsDisabled)
{
    Make(false, 1, 0, 10, 5);
    const HWND down = slider->GetStepButton(1)->GetHwnd();
    const HWND inner = slider->GetSlider()->GetHwnd();
    const HWND up = slider->GetStepButton(2)->GetHwnd();
    // The stops lie inside the container, one level below the dialog, yet the dialog's own search
    // must find them in the order down, slider, up. TRUE as the last argument searches backwards.
    EXPECT_EQ(::GetNextDlgTabItem(dialog.GetSafeHwnd(), down, FALSE), inner);
    EXPECT_EQ(::GetNextDlgTabItem(dialog.GetSafeHwnd(), inner, FALSE), up);
    EXPECT_EQ(::GetNextDlgTabItem(dialog.GetSafeHwnd(), up, TRUE), inner);
    slider->Enable(false);
    // A null start asks for the first tab stop, and each further call continues from the one just
    // found.
    HWND at = nullptr;
    for (int stop = 0; stop < 8; ++stop) {
        at = ::GetNextDlgTabItem(dialog.GetSafeHwnd(), at, FALSE);
        EXPECT_NE(at, inner) << "a disabled slider is no tab stop";
        EXPECT_NE(at, down);
    }
}

} // namespace
