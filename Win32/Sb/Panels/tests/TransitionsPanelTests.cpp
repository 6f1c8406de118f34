// The transitions panel with the real view in mode 2: the neighbours'
// colours and durations, the overlap's limit, the rows, Revert, Apply and
// the hand-over, and the ownership of the edited transition through every
// step that replaces it.

#include <cstdlib>
#include <set>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Sb/Document/Material.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Document/TransitionParams.h"
#include "Win32/Sb/Panels/TransitionsPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Toolkit/FloatSpin.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"

namespace panel_test {
namespace {

// Each test builds a storyboard, enters the transitions mode through Open and works on the panel
// the view made. In these tests scenes sit at even slots and transitions at odd ones: with two
// scenes, items 0 and 2 are the scenes and slot 1 is the transition between them.
class TransitionsPanelTest : public PanelTest {
protected:
    CTransitionsPanel* Open(int slot = 1)
    {
        // A panel of another type, or none, gives null here. EXPECT_NE records that but does not
        // stop the test, so the callers assert the pointer again before they use it.
        auto* panel = dynamic_cast<CTransitionsPanel*>(EnterMode(slot, CTransitionsPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    bool Visible(CTransitionsPanel* panel, int id)
    {
        // IsWindowVisible is also false when a parent is hidden or when GetDlgItem finds no
        // control, so a false result does not prove that the control exists and was hidden.
        return ::IsWindowVisible(::GetDlgItem(panel->GetSafeHwnd(), id)) != FALSE;
    }
};

TEST_F(TransitionsPanelTest, TwoGeneratedNeighboursGiveTheirColoursAndTakeAPickedOne)
{
    Build({ColourScene(RGB(200, 0, 0), 3), ColourScene(RGB(0, 0, 200), 5)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetSlotIndex(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(panel->GetPicture(i), nullptr) << "picture " << i << " is the panel's own";
    EXPECT_EQ(panel->GetAColor(), RGB(200, 0, 0));
    EXPECT_EQ(panel->GetBColor(), RGB(0, 0, 200));
    // Side 0 is A, the scene before the transition, and side 1 is B, the scene after it. A pick
    // for B has to reach two places: the material of the scene in the document and the transition
    // under edit, which keeps its own copy of the colour.
    panel->PickSideColor(1, RGB(0, 180, 0));
    auto* after = dynamic_cast<Scene*>(document->GetItem(2));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetMaterial()->GetColor(), RGB(0, 180, 0));
    EXPECT_EQ(panel->GetEditedTransition(nullptr)->GetBColor(), RGB(0, 180, 0));
}

TEST_F(TransitionsPanelTest, AtTheStoryboardsEndsTheMissingSidesAreColours)
{
    // An empty storyboard, then one scene: the mode opens on slot 1 and
    // stays open; a side without a scene is a colour, black before and
    // white after.
    for (bool oneScene : {false, true}) {
        // The first pass builds nothing, so slot 1 has no scene on either side. The second pass
        // puts one scene before the slot, and then B alone is missing.
        if (oneScene)
            Build({StillScene("a", 3)});
        CTransitionsPanel* panel = Open();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(view->Modes().GetMode(), CTransitionsPanel::kMode) << oneScene;
        EXPECT_EQ(panel->GetSlotIndex(), 1);
        const TransitionEffect* edited = panel->GetEditedTransition(nullptr);
        ASSERT_NE(edited, nullptr);
        // Without scenes A falls back to a colour; with scene "a" before the slot A is a picture
        // and the flag must be 0. B has no scene in either pass, so its flag is set both times.
        EXPECT_EQ(edited->GetAUseColor() != 0, !oneScene);
        EXPECT_NE(edited->GetBUseColor(), 0);
        EXPECT_EQ(panel->GetBColor(), RGB(255, 255, 255));
        if (!oneScene) {
            EXPECT_EQ(panel->GetAColor(), RGB(0, 0, 0));
        }
        // The mode is left before the next pass, so that Open enters it anew and the panel reads
        // the changed storyboard. Pump lets the messages still waiting be handled first.
        view->Modes().SetMode(EditingMode::None);
        Pump();
    }
}

TEST_F(TransitionsPanelTest, TheShorterNeighbourLimitsTheOverlap)
{
    Build({StillScene("a", 3), StillScene("b", 5)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->GetADuration(), 3.0);
    EXPECT_DOUBLE_EQ(panel->GetBDuration(), 5.0);
    // The limit is the smaller of the two durations: min(3.0, 5.0) = 3.0.
    EXPECT_DOUBLE_EQ(panel->GetOverlapLimit(), 3.0);
    ASSERT_NE(panel->GetOverlapSpin(), nullptr);
    // The spin clamps at both ends of its range: 9.0 comes down to the limit of 3.0, and 0.0 goes
    // up to one step, 0.05.
    panel->GetOverlapSpin()->SetValue(9.0);
    EXPECT_DOUBLE_EQ(panel->GetOverlapSpin()->GetValue(), 3.0);
    panel->GetOverlapSpin()->SetValue(0.0);
    EXPECT_DOUBLE_EQ(panel->GetOverlapSpin()->GetValue(), 0.05);
    // Both sides are pictures: a colour picked for either is ignored; a
    // row beyond the catalogue changes nothing.
    panel->PickSideColor(0, RGB(1, 2, 3));
    panel->PickSideColor(1, RGB(1, 2, 3));
    EXPECT_EQ(panel->GetEditedTransition(nullptr)->GetAUseColor(), 0);
    EXPECT_NE(panel->GetAColor(), RGB(1, 2, 3));
    EXPECT_NE(panel->GetBColor(), RGB(1, 2, 3));
    // Rows run from 0 to kRowCount - 1, so kRowCount is the first invalid one. The panel must stay
    // on row 1, where it opened.
    panel->ApplyPreset(TransitionCatalog::kRowCount);
    EXPECT_EQ(panel->GetRow(), 1);
}

TEST(TransitionsOverlap, ARangeBelowOneStepStartsAtZero)
{
    // The lower end is 0.05 while the limit allows it. A limit of 0.02 is less than that, so the
    // range becomes 0 to 0.02. A negative limit gives an empty range at 0 instead of a reversed
    // one, and 900 is cut to 600.
    const struct {
        double limit, lower, upper;
    } cases[] = {{3.0, 0.05, 3.0}, {0.02, 0.0, 0.02}, {0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {900.0, 0.05, 600.0}};
    for (const auto& c : cases) {
        // No case expects -1, so an output that OverlapRange leaves unwritten fails the
        // comparison.
        double lower = -1, upper = -1;
        CTransitionsPanel::OverlapRange(c.limit, &lower, &upper);
        EXPECT_DOUBLE_EQ(lower, c.lower) << c.limit;
        EXPECT_DOUBLE_EQ(upper, c.upper) << c.limit;
        EXPECT_LE(lower, upper);
    }
}

TEST_F(TransitionsPanelTest, BothDurationsZeroShowTwentySeconds)
{
    // Neither scene has a length of its own, so there is no neighbour to take a duration from; the
    // panel then shows 20 seconds for both sides.
    Build({ColourScene(RGB(10, 10, 10), 0), ColourScene(RGB(20, 20, 20), 0)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->GetADuration(), 20.0);
    EXPECT_DOUBLE_EQ(panel->GetBDuration(), 20.0);
}

TEST_F(TransitionsPanelTest, RowZeroHidesTheOverlapAndRevertBringsTheTransitionBack)
{
    Build({StillScene("a", 3), StillScene("b", 3)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetRow(), 1);
    EXPECT_TRUE(panel->IsAnimating());
    EXPECT_TRUE(Visible(panel, CTransitionsPanel::IDC_CONTROL));
    // Command 3235 sent to the panel itself selects row 0. The animation stops, and the three
    // overlap controls go with it.
    panel->SendMessage(WM_COMMAND, 3235, 0);
    EXPECT_EQ(panel->GetRow(), 0);
    EXPECT_FALSE(panel->IsAnimating());
    for (int id : {CTransitionsPanel::IDC_CONTROL, CTransitionsPanel::IDC_OVERLAP_SPIN, CTransitionsPanel::IDC_OVERLAP})
        EXPECT_FALSE(Visible(panel, id)) << id;
    // Command 1338 is Revert. It has to undo all that row 0 changed: the row, the running
    // animation and the visible controls.
    panel->SendMessage(WM_COMMAND, 1338, 0);
    EXPECT_EQ(panel->GetRow(), 1);
    EXPECT_TRUE(panel->IsAnimating());
    EXPECT_TRUE(Visible(panel, CTransitionsPanel::IDC_CONTROL));
}

TEST_F(TransitionsPanelTest, RowZeroShowsTheIdlePictureWhereTheAnimationWas)
{
    Build({StillScene("a", 3), StillScene("b", 3)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->SendMessage(WM_COMMAND, 3235, 0);
    // The comparison below holds only while the idle picture is on show; a running animation would
    // paint over the same rectangle.
    ASSERT_EQ(panel->GetRow(), 0);
    ASSERT_FALSE(panel->IsAnimating());
    // Waiting messages are handled first, then the redraw paints the panel and its children at
    // once, so the snapshot does not catch a half-updated window.
    Pump();
    ::RedrawWindow(panel->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::string shot = files.File("row-zero.png");
    ASSERT_TRUE(display::SaveWindowPng(panel->GetSafeHwnd(), shot));
    std::vector<DWORD> pixels;
    LONG width = 0, height = 0;
    ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
    // The animation's rectangle in the snapshot.
    CRect area;
    ::GetWindowRect(::GetDlgItem(panel->GetSafeHwnd(), CTransitionsPanel::IDC_ANIMATION), &area);
    // Both rectangles are in screen coordinates. Taking off the window's corner, not that of its
    // client area, gives coordinates inside the snapshot, which covers the whole window.
    CRect window;
    panel->GetWindowRect(&window);
    area.OffsetRect(-window.left, -window.top);
    // The checks of right and bottom against the snapshot's size keep the pixel index in the loop
    // from running past the end of the rows and of the array.
    ASSERT_TRUE(area.Width() > 8 && area.Height() > 8 && area.right <= width && area.bottom <= height);
    // Picture 597 drawn into a rectangle of that size as the panel draws it.
    std::unique_ptr<CIplImage> idle;
    {
        // The switch to the bitmap resources lasts for this block only; the picture has to be
        // loaded while it is in force.
        CResourceSwitch bitmaps(kResourceBitmaps);
        idle = std::make_unique<CIplImage>(static_cast<UINT>(CTransitionsPanel::kIdleBitmap));
    }
    ASSERT_NE(idle->GetImage(), nullptr) << "the skin has picture 597";
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context. A fresh memory context holds a monochrome
    // bitmap, and one made compatible with it would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, area.Width(), area.Height());
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    idle->Draw(memory, RECT{0, 0, area.Width(), area.Height()});
    double difference = 0;
    std::set<COLORREF> colours;
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) {
            const COLORREF drawn = ::GetPixel(memory, x, y);
            // The snapshot is stored row by row. With a width of 400 and the area at left 10, top
            // 20, the point x = 3, y = 2 is at 22 * 400 + 13 = 8813.
            const DWORD shown = pixels[static_cast<size_t>((area.top + y) * width + area.left + x)];
            colours.insert(drawn);
            // A COLORREF has red in its lowest byte, while the snapshot has red in bits 16 to 23.
            // The channels are therefore taken out one by one; comparing the whole values would
            // swap red and blue.
            difference += std::abs(static_cast<int>(GetRValue(drawn)) - static_cast<int>((shown >> 16) & 0xFF)) +
                          std::abs(static_cast<int>(GetGValue(drawn)) - static_cast<int>((shown >> 8) & 0xFF)) +
                          std::abs(static_cast<int>(GetBValue(drawn)) - static_cast<int>(shown & 0xFF));
        }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    // Without this check a flat picture over a flat background could pass the comparison although
    // nothing was drawn.
    EXPECT_GT(colours.size(), 4u) << "picture 597 is a picture, not a flat colour";
    // The sum is averaged over three channels per pixel. For an area of 100 by 80 that is 24,000
    // values, so the total must stay below 48,000; small rounding differences pass, a missing or
    // shifted picture does not.
    EXPECT_LT(difference / (3.0 * area.Width() * area.Height()), 2.0) << "the idle picture fills the rectangle";
}

TEST_F(TransitionsPanelTest, TheSoftEdgeBoxFollowsTheFamilyAndStyle)
{
    Build({StillScene("a", 3), StillScene("b", 3)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    for (int row = 1; row < TransitionCatalog::kRowCount; ++row) {
        panel->SelectRow(row);
        // The pointer is fetched again for each row, because selecting a row may replace the
        // edited object and leave an older pointer dangling.
        const TransitionEffect* edited = panel->GetEditedTransition(nullptr);
        ASSERT_NE(edited, nullptr);
        const INT family = edited->GetRendererFamily();
        const INT style = edited->GetParams()->m_nStyle;
        // Either condition alone hides the box. Family 2 with style 2 shows it, family 2 with
        // style 4 hides it, and family 10 hides it whatever the style.
        const bool shown = !(family == 0 || family == 1 || family == 10 || (style >= 3 && style <= 5));
        EXPECT_EQ(Visible(panel, CTransitionsPanel::IDC_SOFT_EDGE), shown) << row;
    }
}

TEST_F(TransitionsPanelTest, ApplyStoresACloneAndTheHandOverTheEditedOne)
{
    Build({StillScene("a", 3), StillScene("b", 3)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->SelectRow(5);
    // Command 3229 is Apply. The document must get a separate object of the same row, so that
    // later edits in the panel do not change what was applied.
    panel->SendMessage(WM_COMMAND, 3229, 0);
    Pump();
    const TransitionEffect* stored = document->GetTransitionEffect(1);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, panel->GetEditedTransition(nullptr)) << "the document has its own";
    EXPECT_EQ(TransitionCatalog::FindRow(stored), 5);
    // The hand-over: the document takes the edit itself; the panel lets go.
    const TransitionEffect* edited = panel->GetEditedTransition(nullptr);
    // The same number, 3235, now goes to the view as a tool command and not to the panel. The
    // pointer was read beforehand because the panel gives up its transition here and returns null
    // afterwards.
    view->SendMessage(EditingMessage::kToolCommand, 3235, 0);
    Pump();
    EXPECT_EQ(panel->GetEditedTransition(nullptr), nullptr);
    EXPECT_EQ(document->GetTransitionEffect(1), edited) << "the very object the panel edited";
    EXPECT_EQ(TransitionCatalog::FindRow(document->GetTransitionEffect(1)), 5);
    EXPECT_EQ(panel->GetRow(), 0);
    EXPECT_FALSE(panel->IsAnimating());
}

TEST_F(TransitionsPanelTest, TheEditedTransitionSurvivesEveryReplacingStep)
{
    Build({StillScene("a", 3), StillScene("b", 3), StillScene("c", 3)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Row changes, revert, apply, a move to the next transition slot and
    // back, then close: every transition the view or the preview reads is
    // alive (the sanitizer builds check the memory).
    for (int row : {3, 7, 0, 12})
        panel->SelectRow(row);
    // Revert and Apply follow directly on four row changes, one of them to row 0, so both work on
    // an object that has already been replaced several times.
    panel->SendMessage(WM_COMMAND, 1338, 0);
    panel->SendMessage(WM_COMMAND, 3229, 0);
    Pump();
    // Leaving a slot stores its edit in the document. Slot 3 is the transition between scenes "b"
    // and "c".
    view->Strip().SetStripCurrentSlot(3);
    Pump();
    EXPECT_EQ(panel->GetSlotIndex(), 3);
    EXPECT_NE(document->GetTransitionEffect(1), nullptr) << "the edit went to the old slot";
    panel->SelectRow(9);
    // The address is kept so that, after the move, the test can tell the edited object itself from
    // a clone of it.
    const TransitionEffect* edited = panel->GetEditedTransition(nullptr);
    view->Strip().SetStripCurrentSlot(1);
    Pump();
    EXPECT_EQ(panel->GetSlotIndex(), 1);
    EXPECT_EQ(document->GetTransitionEffect(3), edited) << "the edit itself went to its slot";
    // The panel must now hold another object; if it still held this one, document and panel would
    // both own it.
    EXPECT_NE(panel->GetEditedTransition(nullptr), edited);
    EXPECT_EQ(TransitionCatalog::FindRow(document->GetTransitionEffect(3)), 9);
    panel->SelectRow(2);
    // A frame is drawn directly, without waiting for the animation, so the preview reads the
    // transition just put in by the row change. Closing the mode follows at once.
    panel->DrawAnimationFrame(0.5);
    view->Modes().SetMode(EditingMode::None);
    Pump();
    EXPECT_EQ(view->Modes().GetModePanelOf(CTransitionsPanel::kMode), nullptr);
}

TEST_F(TransitionsPanelTest, ATransitionDroppedFromTheLibrarySelectsItsRow)
{
    Build({StillScene("a", 3), StillScene("b", 3)}, 1);
    CTransitionsPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The first parameter is the kind of the dragged item: kind 5 is accepted, kind 10 is refused.
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 5, 0), 1);
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 10, 0), 0);
    // The second parameter of a drop is the row plus one, so 9 selects row 8.
    panel->SendMessage(DragMessage::kDrop, 5, 8 + 1);
    EXPECT_EQ(panel->GetRow(), 8);
    ASSERT_NE(panel->GetRowPicture(), nullptr);
    // The picture of the row has to fit into 80 by 60.
    EXPECT_LE(panel->GetRowPicture()->GetImage()->width, 80);
    EXPECT_LE(panel->GetRowPicture()->GetImage()->height, 60);
}

} // namespace
} // namespace panel_test
