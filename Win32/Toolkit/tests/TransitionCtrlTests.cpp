/*
 * Checks the control that shows a transition as two overlapping bars, first as plain geometry and
 * then as a live window. The geometry tests lay out two ranges on a 200 x 40 client area, then set
 * or drag the overlap and compare rectangles worked out by hand. The window tests make the control
 * from a dialog template, work it by mouse and keys, and read its geometry, its pixels and the
 * notifications its parent receives. The window class has to be registered before the dialog is
 * created, and Init has to follow the subclassing, because the scale comes from the parent.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Win32/Toolkit/ToolDialog.h"
#include "Win32/Toolkit/TransitionCtrl.h"
#include "Win32/Toolkit/tests/DialogTestSupport.h"

namespace {

using namespace dialog_test;

constexpr UINT IDD_TRANSITION = 720;
constexpr UINT IDD_TRANSITION_TOOL = 721;
constexpr int kControlId = 1501;
constexpr RECT kClient{0, 0, 200, 40};

RECT Rect(int l, int t, int r, int b)
{
    return RECT{l, t, r, b};
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

KLTransitionGeometry Laid(int a, int b, int c, int d, const RECT& client = kClient)
{
    KLTransitionGeometry g;
    g.SetRanges(client, a, b, c, d);
    return g;
}

TEST(TransitionGeometry, RangesLayTheBarsOutCompressedWhenOneIsMoreThanThreeTimesTheOther)
{
    // Bars get their working width times the pixels per step, cut to whole pixels. The compressed
    // rows all work at 100 and 300, which makes 400 steps on 200 pixels and bars of 50 and 150.
    // The factor tells how far the short range was stretched to reach 100: a range of 50 gives 2.
    // Three to one exactly yields the same bars, but without a long flag.
    struct Case {
        int a, b, c, d;
        bool firstLong, secondLong;
        float factor;
        int working1, working2;
        RECT first, second;
    } const cases[] = {
        // P = 200 / 140: 142 and 57 pixels.
        {0, 100, 0, 40, false, false, 1.0f, 100, 40, Rect(0, 0, 142, 25), Rect(143, 14, 200, 40)},
        {0, 400, 0, 100, true, false, 1.0f, 300, 100, Rect(0, 0, 150, 25), Rect(150, 14, 200, 40)},
        {0, 50, 0, 200, false, true, 2.0f, 100, 300, Rect(0, 0, 50, 25), Rect(50, 14, 200, 40)},
        // A ratio of exactly three is not compressed.
        {0, 300, 0, 100, false, false, 1.0f, 300, 100, Rect(0, 0, 150, 25), Rect(150, 14, 200, 40)},
        // Ranges of width 0 count as 1 for the scale; inverted ranges give
        // no negative width.
        {10, 10, 0, 0, false, false, 1.0f, 0, 0, Rect(0, 0, 0, 25), Rect(200, 14, 200, 40)},
        {50, 0, 0, 100, false, true, 1.0f, 100, 300, Rect(0, 0, 50, 25), Rect(50, 14, 200, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b) + ", " + std::to_string(c.c) + ".." +
                     std::to_string(c.d));
        const KLTransitionGeometry g = Laid(c.a, c.b, c.c, c.d);
        EXPECT_EQ(g.m_bFirstLong != 0, c.firstLong);
        EXPECT_EQ(g.m_bSecondLong != 0, c.secondLong);
        EXPECT_FLOAT_EQ(g.m_fFactor, c.factor);
        EXPECT_EQ(g.WorkingWidth1(), c.working1);
        EXPECT_EQ(g.WorkingWidth2(), c.working2);
        EXPECT_TRUE(Same(g.m_rcFirst, c.first)) << Show(g.m_rcFirst);
        EXPECT_TRUE(Same(g.m_rcSecond, c.second)) << Show(g.m_rcSecond);
        EXPECT_GE(g.m_rcFirst.right - g.m_rcFirst.left, 0);
        EXPECT_GE(g.m_rcSecond.right - g.m_rcSecond.left, 0);
    }
    // The scale is kept as a fraction; only the bar widths are cut to whole pixels.
    EXPECT_DOUBLE_EQ(Laid(0, 100, 0, 40).PixelsPerStep(kClient), 200.0 / 140.0);
}

TEST(TransitionGeometry, AValueOverlapsTheBarsAndOneAboveTheShorterRangeIsIgnored)
{
    KLTransitionGeometry g = Laid(0, 100, 0, 40);
    // round(200 / 140 x 20) = 29 pixels: each bar moves 14 toward the other.
    ASSERT_TRUE(g.SetValueSteps(kClient, 20.0));
    EXPECT_TRUE(Same(g.m_rcFirst, Rect(14, 0, 156, 25))) << Show(g.m_rcFirst);
    EXPECT_TRUE(Same(g.m_rcSecond, Rect(129, 14, 186, 40))) << Show(g.m_rcSecond);
    EXPECT_TRUE(Same(g.m_rcOverlap, Rect(129, 0, 156, 25))) << Show(g.m_rcOverlap);
    const KLTransitionGeometry before = g;
    // 41 is one step more than the shorter range holds. A refused value, infinity and NaN
    // included, must leave both the bars and the stored value as they were.
    for (double bad : {41.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(g.SetValueSteps(kClient, bad)) << bad;
        EXPECT_TRUE(Same(g.m_rcFirst, before.m_rcFirst));
        EXPECT_EQ(g.m_dValue, 20.0);
    }
    EXPECT_TRUE(g.SetValueSteps(kClient, 40.9)); // trunc(40.9) = 40 fits
}

TEST(TransitionGeometry, NewRangesNeverLeaveAStaleOverlap)
{
    KLTransitionGeometry g = Laid(0, 100, 0, 100);
    ASSERT_TRUE(g.SetValueSteps(kClient, 50.0));
    ASSERT_FALSE(::IsRectEmpty(&g.m_rcOverlap));
    // Ranges on which the value cannot move the bars: R3 follows the bars.
    g.SetRanges(Rect(0, 0, 10, 40), 0, 100, 0, 100);
    // Whether the bars overlap at this size is left open. What counts is that the overlap is
    // worked out from the bars as they are now, and not kept from the wider layout.
    if (g.m_rcSecond.left < g.m_rcFirst.right)
        EXPECT_TRUE(Same(g.m_rcOverlap, Rect(g.m_rcSecond.left, g.m_rcFirst.top, g.m_rcFirst.right, g.m_rcFirst.bottom)));
    else
        EXPECT_TRUE(::IsRectEmpty(&g.m_rcOverlap)) << Show(g.m_rcOverlap);
}

TEST(TransitionGeometry, DragStepsOpenAtFullSpeedAndCloseAtHalfWithinTheirLimits)
{
    // 0..100 and 0..100 on 200 pixels: R1 0..100 above, R2 100..200 below;
    // mid 100.
    struct Case {
        int value; // steps of overlap before the drag
        int bar, dx, step;
    } const cases[] = {
        {0, 1, 10, 0},    // apart, but bar 1 lies on the left edge
        {40, 1, 10, 10},  // apart within the room
        {40, 1, 100, 20}, // apart, held at the left edge
        {0, 1, -10, -5},  // together at half speed
        {0, 1, -7, -4},   // halves round away from zero
        {40, 1, -100, -15}, // together, half of the room left to mid + w(R1) / 2
        {0, 2, -10, 0},   // apart, bar 2 on the right edge
        {40, 2, -10, -10},
        {0, 2, 10, 5},
        {40, 2, 100, 15}, // together, half of the room left to mid - w(R2) / 2
        {0, 3, 10, 0},    // no bar
    };
    // One step is one pixel here. At value 40 each bar has moved 20, so R1 is 20..120 and R2
    // 80..180. A positive dx points left: R1 has 20 pixels to the edge, which cuts 100 to 20.
    // Closing, R1's right end may go from 120 to 150, and half of those 30 pixels gives 15.
    for (const Case& c : cases) {
        KLTransitionGeometry g = Laid(0, 100, 0, 100);
        ASSERT_TRUE(g.SetValueSteps(kClient, c.value));
        EXPECT_EQ(g.ClampedStep(kClient, c.dx, c.bar), c.step)
            << "value " << c.value << " bar " << c.bar << " dx " << c.dx << " R1 " << Show(g.m_rcFirst);
    }
}

TEST(TransitionGeometry, AShortBarFlushWithTheLongBarsOuterEndReadsItsWorkingWidthOverTheFactor)
{
    struct Case {
        int a, b, c, d, bar, dx;
        double value;
    } const cases[] = {
        {0, 400, 0, 100, 2, 400, 100.0}, // short lower bar flush right: 100 / 1
        {0, 50, 0, 200, 1, -400, 50.0},  // short upper bar flush left: 100 / 2
    };
    for (const Case& c : cases) {
        KLTransitionGeometry g = Laid(c.a, c.b, c.c, c.d);
        // A dx of 400 is more than the control's width, so ClampedStep alone decides how far the
        // bars go. A closing step covers only half of the room that is left, hence the repetition
        // until they come to rest.
        for (int i = 0; i < 20; ++i) {
            const int step = g.ClampedStep(kClient, c.dx, c.bar);
            g.MoveBars(step, c.bar);
        }
        g.ReadValue(kClient);
        // Compared as an exact value although the bars sit on whole pixels: at the end position
        // the value comes from the range, 100 / 1 or 100 / 2, and not from a pixel count.
        EXPECT_DOUBLE_EQ(g.m_dValue, c.value) << Show(g.m_rcFirst) << " " << Show(g.m_rcSecond);
    }
}

// The control on a dialog made from a template by its class name.
class TransitionCtrlTest : public DialogTest {
protected:
    // The program's modules, the art included, with the test's dialogs.
    const char* ModuleFolder() const override { return KESTRELON_TOOLKIT_SLIDER_MODULES; }
    void SetUp() override
    {
        DialogTest::SetUp();
        // The template names the control's class, and creating a dialog fails if a control's class
        // is not registered.
        KLTransitionCtrl::RegisterWindowClass();
    }
    void TearDown() override
    {
        // The control lets go of its window before the dialog destroys it. Both handles are
        // checked because not every test calls Open.
        if (control.m_hWnd)
            control.UnsubclassWindow();
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        DialogTest::TearDown();
    }
    // The dialog at (100, 100), the control 200 x 40 at (10, 10) of it.
    void Open()
    {
        ASSERT_TRUE(dialog.Create(IDD_TRANSITION, nullptr));
        dialog.SetWindowPos(nullptr, 100, 100, 260, 80, SWP_NOZORDER | SWP_SHOWWINDOW);
        ASSERT_TRUE(control.SubclassDlgItem(kControlId, &dialog));
        // The same size as kClient, so the pixel positions worked out for the geometry tests hold
        // here as well.
        control.SetWindowPos(nullptr, 10, 10, 200, 40, SWP_NOZORDER);
        control.Init();
        PumpUntilIdle();
    }
    POINT Screen(int x, int y)
    {
        POINT p{x, y};
        ::ClientToScreen(control.m_hWnd, &p);
        return p;
    }
    void Drag(POINT from, std::vector<int> xs)
    {
        using win::user::MouseButton;
        win::user::InjectMouseMove(Screen(from.x, from.y));
        win::user::InjectMouseButton(MouseButton::Left, true, Screen(from.x, from.y));
        PumpUntilIdle();
        // The queue is pumped after each move, because Windows merges waiting mouse moves into one
        // and the steps between would be lost.
        for (int x : xs) {
            win::user::InjectMouseMove(Screen(x, from.y));
            PumpUntilIdle();
        }
        // Released where the last move ended, or at the starting point when xs is empty, which
        // makes a plain click.
        win::user::InjectMouseButton(MouseButton::Left, false, Screen(xs.empty() ? from.x : xs.back(), from.y));
        PumpUntilIdle();
    }

    // Records the parent's notifications.
    class NotifiedDialog : public CDialog {
    public:
        std::vector<NMHDR> notes;

    protected:
        BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override
        {
            // Stores a copy, since the header is only sure to be valid while the message is being
            // handled.
            notes.push_back(*reinterpret_cast<NMHDR*>(lParam));
            return TRUE;
        }
    } dialog;
    KLTransitionCtrl control;
};

TEST_F(TransitionCtrlTest, TheTemplatesCustomControlIsMadeByItsClassNameWithTheDefaultScale)
{
    Open();
    char name[64] = {};
    ::GetClassNameA(control.m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, "KLTransitionCtrl");
    // The parent is a plain dialog with no steps of its own, so the default of 20 steps per unit
    // stays.
    EXPECT_EQ(control.m_dScale, 20.0);
    KLTransitionCtrl::RegisterWindowClass(); // twice is harmless
}

TEST_F(TransitionCtrlTest, DraggingTheUpperBarRightOverlapsAndReleasingAtZeroDrawsTheDividerAndNotifies)
{
    Open();
    control.SetRanges(0, 100, 0, 100);
    control.SetValue(0.0);
    PumpUntilIdle();
    // At y = 5 only the upper bar can be hit, as the lower one starts at 14.
    Drag({50, 5}, {60, 70, 80});
    EXPECT_GT(control.GetGeometry().m_dValue, 0.0);
    EXPECT_FALSE(::IsRectEmpty(&control.GetGeometry().m_rcOverlap));
    // Three moves but one notification: the parent is told on release and not during the drag.
    ASSERT_EQ(dialog.notes.size(), 1u);
    EXPECT_EQ(dialog.notes[0].code, KLTransitionCtrl::kDragEnded);
    EXPECT_EQ(dialog.notes[0].idFrom, static_cast<UINT_PTR>(kControlId));
    EXPECT_EQ(dialog.notes[0].hwndFrom, control.m_hWnd);

    // Back out beyond the control and release: value 0, the bars abut and
    // the divider shows between them.
    const RECT first = control.GetGeometry().m_rcFirst;
    // The bar has moved since the first drag, so the grip is taken 5 pixels inside its present
    // left edge. The moves go far outside the control, which also shows that the drag keeps
    // following the mouse there.
    Drag({first.left + 5, 5}, {first.left - 100, -300});
    const KLTransitionGeometry& g = control.GetGeometry();
    EXPECT_EQ(g.m_dValue, 0.0);
    EXPECT_EQ(g.m_rcFirst.right, g.m_rcSecond.left);
    EXPECT_TRUE(::IsRectEmpty(&g.m_rcOverlap));
    EXPECT_EQ(dialog.notes.size(), 2u);
    // This point is just past the upper bar's exclusive right edge and above the lower bar's top
    // at 14, so neither bar covers it.
    const COLORREF divider = ClientPixel(control.m_hWnd, g.m_rcFirst.right, g.m_rcFirst.top + 4);
    EXPECT_EQ(divider, RGB(230, 230, 236));
}

TEST_F(TransitionCtrlTest, TheArrowKeysStepTheOverlapWithinItsRangeAndNotify)
{
    Open();
    control.SetRanges(0, 100, 0, 100);
    control.SetValue(1.0);
    control.SetFocus();
    PumpUntilIdle();
    // Without this flag the dialog would use the arrow keys to move the focus between its
    // controls.
    EXPECT_EQ(control.SendMessage(WM_GETDLGCODE) & DLGC_WANTARROWS, static_cast<LRESULT>(DLGC_WANTARROWS));
    control.SendMessage(WM_KEYDOWN, VK_LEFT);
    // One key press is one step, and a step is 1 / 20 of a unit: 1.0 becomes 0.95, and the next
    // two presses make it 1.05.
    EXPECT_DOUBLE_EQ(control.GetValue(), 0.95);
    control.SendMessage(WM_KEYDOWN, VK_UP);
    control.SendMessage(WM_KEYDOWN, VK_RIGHT);
    EXPECT_DOUBLE_EQ(control.GetValue(), 1.05);
    ASSERT_EQ(dialog.notes.size(), 3u);
    EXPECT_EQ(dialog.notes[2].code, KLTransitionCtrl::kDragEnded);
    // Nothing below no overlap: the key changes nothing and tells nothing.
    control.SetValue(0.0);
    control.SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_DOUBLE_EQ(control.GetValue(), 0.0);
    EXPECT_EQ(dialog.notes.size(), 3u);
}

TEST_F(TransitionCtrlTest, AReleaseWithoutADragNotifiesNothing)
{
    Open();
    control.SetRanges(0, 100, 0, 40);
    // The upper bar ends at 142 and the lower one starts at y = 14, so (199, 2) hits neither and
    // no drag begins.
    Drag({199, 2}, {});
    EXPECT_TRUE(dialog.notes.empty());
    EXPECT_EQ(control.GetDraggedBar(), 0);
}

TEST_F(TransitionCtrlTest, TheCompressedRangeCarriesTheBreakMarkAtAThird)
{
    Open();
    control.SetRanges(0, 400, 0, 100);
    PumpUntilIdle();
    const RECT first = control.GetGeometry().m_rcFirst;
    const int x = first.left + (first.right - first.left) / 3;
    // The mark is a thick solid stroke from (x + 8, top + 2) to (x, bottom - 3).
    const int midY = (first.top + 2 + first.bottom - 3) / 2;
    EXPECT_EQ(ClientPixel(control.m_hWnd, x + 4, midY), KLTransitionCtrl::kBreakMarkColour);
    EXPECT_NE(ClientPixel(control.m_hWnd, x + 40, midY), KLTransitionCtrl::kBreakMarkColour);
}

// A tool dialog with its own steps per unit.
class CStepsPanel : public KLToolDialog {
public:
    explicit CStepsPanel(CWnd* owner) : KLToolDialog(IDD_TRANSITION_TOOL, owner, 0, EditingMode::Text) { m_nStepsPerUnit = 25; }
};

TEST_F(TransitionCtrlTest, TheScaleComesFromAToolDialogParent)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "Static", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    CStepsPanel panel(&owner);
    ASSERT_TRUE(panel.Create(IDD_TRANSITION_TOOL, &owner));
    KLTransitionCtrl inPanel;
    ASSERT_TRUE(inPanel.SubclassDlgItem(kControlId, &panel));
    // Init finds the panel through the control's parent, so the control must already be subclassed
    // and the panel's steps set in its constructor.
    inPanel.Init();
    EXPECT_EQ(inPanel.m_dScale, 25.0);
    inPanel.SetRanges(0, 100, 0, 100);
    // Values are given in units and kept in steps: 2.0 x 25 = 50, and reading back divides by the
    // same scale.
    inPanel.SetValue(2.0); // 50 steps
    EXPECT_DOUBLE_EQ(inPanel.GetGeometry().m_dValue, 50.0);
    EXPECT_DOUBLE_EQ(inPanel.GetValue(), 2.0);
    // This control is a local object outside the fixture's care, so it is detached here, before
    // its window goes with the panel.
    inPanel.UnsubclassWindow();
    panel.DestroyWindow();
    owner.DestroyWindow();
}

} // namespace
