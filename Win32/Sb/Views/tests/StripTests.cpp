/*
 * Drives a real strip window inside the view and checks its cells, selection, scrolling, grabbing
 * and drags. A test lays out a document with Show, where S is a scene, T a transition and a dot an
 * empty slot, then acts through the strip's methods, sent messages or injected input. Pump lets
 * queued messages be handled before results are read. The selection is read as an anchor and a
 * current slot, and the shared log shows which notices and drags reached the strip's neighbours.
 */
#include <algorithm>
#include <memory>

#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Views/StoryboardCell.h"
#include "Win32/Sb/Views/StripGeometry.h"
#include "Win32/Sb/Views/tests/ViewTestSupport.h"
#include "tests/support/TempDir.h"

using namespace view_test;

namespace {

class StripTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        MakeView(1024, 768);
    }
    // The anchor comes first and the current slot second; both are equal for a single slot and -1
    // when nothing is selected.
    std::pair<INT, INT> Selection() const { return {strip->GetAnchorSlot(), strip->GetCurrentSlot()}; }
    void Key(UINT key)
    {
        // The message goes straight to the strip whatever window has the focus, unlike HoldKey,
        // whose key has to find its way through the focused window.
        strip->SendMessage(WM_KEYDOWN, key, 1);
        Pump();
    }
    // Mouse and keys as the desktop delivers them, each step handled before
    // the next, as a user's hand is slower than the queue.
    static void Press(POINT screen, bool down)
    {
        win::user::InjectMouseMove(screen);
        win::user::InjectMouseButton(win::user::MouseButton::Left, down, screen);
        Pump();
    }
    static void Click(POINT screen)
    {
        Press(screen, true);
        Press(screen, false);
    }
    // Down and up are separate calls so that a test can keep Shift held across a click.
    static void HoldKey(UINT key, bool down)
    {
        win::user::InjectKey(key, down);
        Pump();
    }
    // Every cell shows a slot of its own kind, left to right from the
    // first slot, at its place on the film.
    void ExpectCellsInOrder()
    {
        for (INT i = 0; i < strip->GetCellCount(); ++i) {
            CStoryboardCell* cell = strip->GetCell(i);
            const INT slot = strip->GetFirstSlot() + i;
            // A failed ASSERT leaves just this helper, so callers that must stop as well wrap the
            // call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(cell->GetKind(), StripGeometry::IsSceneSlot(slot) ? 1 : 2) << slot;
            CRect rect;
            cell->GetWindowRect(&rect);
            strip->ScreenToClient(&rect);
            // The left edge may be negative, as the first cell can be partly scrolled out: at
            // offset 1500 slot 24 lies at 1476 and so at -24.
            ASSERT_EQ(rect.left, StripGeometry::SlotX(slot) - strip->GetScrollOffset()) << slot;
        }
    }
};

} // namespace

TEST_F(StripTest, CellWindowsFollowTheWidth)
{
    // The view's strip is 1024 - 59 pixels wide.
    EXPECT_EQ(strip->GetVisibleSlots(), 12);
    // 965 pixels hold 7 whole pitches, which gives (7 - 1) * 2 = 12 visible slots and, with the
    // six spare ones, 18 cells.
    EXPECT_EQ(strip->GetCellCount(), 18);
    SetStripWidth(1000);
    EXPECT_EQ(strip->GetVisibleSlots(), 14);
    EXPECT_EQ(strip->GetCellCount(), 20);
    ExpectCellsInOrder();
    SetStripWidth(700);
    EXPECT_EQ(strip->GetCellCount(), 14);
    // Width 0 wants -1 cells, which leaves the 14 cells of the 700 pixel strip in place while the
    // visible slots drop to 0.
    SetStripWidth(0);
    EXPECT_EQ(strip->GetVisibleSlots(), 0);
    EXPECT_EQ(strip->GetCellCount(), 14) << "a strip too narrow keeps its cells";

    // A strip created below one pitch has no earlier cells to keep, so its count is 0 where the
    // shrunken one above stays at 14.
    CStoryboardStrip narrow;
    narrow.SetDocument(document);
    ASSERT_TRUE(narrow.Create(nullptr, "Narrow", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 95), host, 77));
    EXPECT_EQ(narrow.GetVisibleSlots(), 0);
    EXPECT_EQ(narrow.GetCellCount(), 0);
    narrow.DestroyWindow();
}

TEST_F(StripTest, TheEndSlotAndTheCellsAroundIt)
{
    SetStripWidth(700);
    ASSERT_EQ(strip->GetVisibleSlots(), 8);
    EXPECT_EQ(strip->GetEndSlot(), 6);
    // The enabled state depends on the end slot, which the new width has moved, so the cells are
    // brought up to date and painted before they are asked.
    strip->UpdateCells();
    strip->Invalidate();
    Pump();
    // The cells on the screen (the rest are evaluated when they show).
    for (INT slot = 0; slot <= 10; ++slot)
        EXPECT_EQ(strip->GetCellForSlot(slot)->IsWindowEnabled(), slot < 8) << slot;
    // The last item is in slot 12, so the end is 14. In the next layout it is a transition in slot
    // 13, and the next scene slot at least two further on is 16.
    Show("S.STSTSTSTSTS");
    EXPECT_EQ(strip->GetEndSlot(), 14);
    Show("STSTSTSTSTSTST");
    EXPECT_EQ(strip->GetEndSlot(), 16) << "a trailing transition counts";
}

TEST_F(StripTest, ScrollingRecyclesCellsBothWaysAndNeverPastTheStart)
{
    Show(Alternating(40));
    strip->Scroll(-50);
    EXPECT_EQ(strip->GetScrollOffset(), 0) << "nothing to scroll back from";
    EXPECT_EQ(strip->GetFirstSlot(), 0);
    for (int step = 0; step < 30; ++step) {
        strip->Scroll(50);
        ASSERT_NO_FATAL_FAILURE(ExpectCellsInOrder());
    }
    // Thirty steps of 50 pixels pass 12 whole pitches (1476 pixels), and two slots to a pitch make
    // 24 the first slot.
    EXPECT_EQ(strip->GetScrollOffset(), 1500);
    EXPECT_EQ(strip->GetFirstSlot(), 24);
    strip->Scroll(-700);
    ASSERT_NO_FATAL_FAILURE(ExpectCellsInOrder());
    // The step is far larger than the 800 pixels left, so the offset must stop at 0 and the cells
    // be laid out again from slot 0.
    strip->Scroll(-5000);
    EXPECT_EQ(strip->GetScrollOffset(), 0);
    EXPECT_EQ(strip->GetFirstSlot(), 0);
    EXPECT_EQ(strip->GetCellCount(), 18);
    ASSERT_NO_FATAL_FAILURE(ExpectCellsInOrder());
}

TEST_F(StripTest, ALongStoryboardScrollsEndToEndWithTheSameCells)
{
    // Scenes here and there (making thumbnails is not what this checks),
    // holes between them and a transition in the last slot.
    std::string layout(4096, '.');
    // A step of 128 keeps the scenes on even slots, and the transition below goes into 4095, which
    // is odd; each kind has to sit on its own parity.
    for (size_t slot = 0; slot < layout.size(); slot += 128)
        layout[slot] = 'S';
    layout.back() = 'T';
    Show(layout);
    SetStripWidth(1000);
    // Until the end cell shows at the right edge.
    const INT end = StripGeometry::SlotX(strip->GetEndSlot()) + StripGeometry::kSceneWidth - 1000;
    // The loop ends when the offset reaches this value, so a strip that stopped short of it would
    // hang the test instead of failing it.
    while (strip->GetScrollOffset() < end)
        strip->Scroll(50);
    EXPECT_EQ(strip->GetCellCount(), 20);
    EXPECT_GE(strip->GetFirstSlot() + strip->GetCellCount() - 1, strip->GetEndSlot());
    ASSERT_NO_FATAL_FAILURE(ExpectCellsInOrder());
    while (strip->GetScrollOffset() > 0)
        strip->Scroll(-50);
    EXPECT_EQ(strip->GetFirstSlot(), 0);
    EXPECT_EQ(strip->GetCellCount(), 20);
}

TEST_F(StripTest, SelectionOperations)
{
    Show("STSTS.STSTSTSTSTSTSTSTSTS");
    const INT end = strip->GetEndSlot();
    ASSERT_EQ(end, 26);
    // The steps run in order on one strip, and each starts from the selection the one before left.
    // Inserting or moving a step changes what the later ones expect. The lambdas capture nothing,
    // which lets them convert to the plain function pointer.
    struct Step {
        const char* what;
        void (*run)(CStoryboardStrip& strip);
        INT anchor, current;
    };
    const Step steps[] = {
        {"select 3", [](CStoryboardStrip& s) { s.Select(3); }, 3, 3},
        {"right", [](CStoryboardStrip& s) { s.MoveCurrent(1, FALSE, FALSE); }, 4, 4},
        {"shift right twice",
         [](CStoryboardStrip& s) {
             s.MoveCurrent(1, TRUE, FALSE);
             s.MoveCurrent(1, TRUE, FALSE);
         },
         4, 6},
        {"shift page down", [](CStoryboardStrip& s) { s.MoveCurrent(s.GetVisibleSlots(), TRUE, TRUE); }, 4, 18},
        {"page down past the end",
         [](CStoryboardStrip& s) {
             s.MoveCurrent(100, FALSE, TRUE);
         },
         26, 26},
        {"left from the end", [](CStoryboardStrip& s) { s.MoveCurrent(-1, FALSE, FALSE); }, 25, 25},
        {"extend to the start", [](CStoryboardStrip& s) { s.ExtendToStart(); }, 0, 25},
        {"reset", [](CStoryboardStrip& s) { s.ResetSelection(); }, -1, -1},
        {"left with nothing selected", [](CStoryboardStrip& s) { s.MoveCurrent(-1, FALSE, FALSE); }, 0, 0},
        {"select all", [](CStoryboardStrip& s) { s.SelectAll(); }, 0, 26},
        {"scroll 20 into view", [](CStoryboardStrip& s) { s.ScrollSlotIntoView(20); }, 20, 20},
        {"select to the end", [](CStoryboardStrip& s) { s.SelectToEnd(); }, 26, 26},
        {"clear", [](CStoryboardStrip& s) { s.ClearSelection(); }, -1, -1},
    };
    for (const Step& step : steps) {
        step.run(*strip);
        Pump();
        EXPECT_EQ(Selection(), std::make_pair(step.anchor, step.current)) << step.what;
        EXPECT_GE(strip->GetScrollOffset(), 0) << step.what;
        EXPECT_GE(strip->GetFirstSlot(), 0) << step.what;
        ASSERT_NO_FATAL_FAILURE(ExpectCellsInOrder()) << step.what;
        // A range is left out because it may be longer than the strip: 0 to 26 cannot fit into 965
        // pixels.
        if (strip->GetCurrentSlot() >= 0 && step.anchor == step.current) {
            // A single selected slot is always on the screen.
            const INT x = StripGeometry::SlotX(strip->GetCurrentSlot()) - strip->GetScrollOffset();
            CRect client;
            strip->GetClientRect(&client);
            EXPECT_GE(x, 0) << step.what;
            EXPECT_LE(x + StripGeometry::SlotWidth(strip->GetCurrentSlot()), client.right) << step.what;
        }
    }
}

TEST_F(StripTest, SelectedCellsCarryTheLookAndTheCurrentMark)
{
    Show("STSTS");
    strip->Select(1);
    // Extending from 1 by two selects 1 to 3; the whole range looks selected, but the current mark
    // belongs to slot 3 alone.
    strip->MoveCurrent(2, TRUE, FALSE);
    for (INT slot = 0; slot < 6; ++slot) {
        CStoryboardCell* cell = strip->GetCellForSlot(slot);
        EXPECT_EQ(cell->IsSelected(), slot >= 1 && slot <= 3) << slot;
        EXPECT_EQ(cell->IsCurrent(), slot == 3) << slot;
    }
}

TEST_F(StripTest, KeysOnAnEmptyStoryboardAndDeleteWithoutSelection)
{
    // Delete has nothing to act on, Left takes the missing selection (-1) to slot 0, and Home and
    // Page Up stay there.
    for (UINT key : {VK_DELETE, VK_LEFT, VK_HOME, VK_PRIOR})
        Key(key);
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    // With 12 visible slots an empty storyboard ends at slot 10, so a page forward from 0 is cut
    // to the end and the End key has nowhere further to go.
    Key(VK_NEXT);
    EXPECT_EQ(Selection(), std::make_pair(strip->GetEndSlot(), strip->GetEndSlot()));
    Key(VK_END);
    EXPECT_EQ(Selection(), std::make_pair(strip->GetEndSlot(), strip->GetEndSlot()));
    strip->ClearSelection();
    Key(VK_DELETE);
    EXPECT_EQ(Layout(*document), "");
    EXPECT_GE(strip->GetScrollOffset(), 0);
}

TEST_F(StripTest, DeletingSendsTheNoticeAndALongRangeJumpsToTheEnd)
{
    Show("STSTSTSTSTSTSTSTSTSTSTSTSTSTS");
    strip->Select(2);
    // Extends by a page of 12, from slot 2 to slot 14.
    strip->MoveCurrent(strip->GetVisibleSlots(), TRUE, TRUE);
    // Drops the notices of the selecting above, so that the entries checked by index come from the
    // deletion.
    log.clear();
    Key(VK_DELETE);
    EXPECT_LT(Layout(*document).size(), 29u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "UpdateCommandButtons 1");
    EXPECT_EQ(log[1], "StripSelectionChanged 1 1") << "0x407 asking for a default transition";
    // The end slot is read after the deletion, so the selection has to follow the shorter
    // storyboard. Deleting everything, below, leaves no selection instead.
    EXPECT_EQ(Selection(), std::make_pair(strip->GetEndSlot(), strip->GetEndSlot()));

    strip->SelectAll();
    Key(VK_DELETE);
    EXPECT_EQ(Layout(*document), "");
    EXPECT_EQ(Selection(), std::make_pair(-1, -1));
    EXPECT_EQ(strip->GetScrollOffset(), 0);
}

TEST_F(StripTest, GrabbingTheFilmScrollsWithTheCapture)
{
    Show(Alternating(60));
    strip->BeginGrabScroll(ScreenPoint(strip, 500, 40));
    EXPECT_TRUE(strip->IsGrabbing());
    EXPECT_EQ(::GetCapture(), strip->GetSafeHwnd());
    // The offset follows the distance from the grab point, not the sum of the moves: 500 - 400 =
    // 100, then 500 - 450 = 50.
    strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 40));
    EXPECT_EQ(strip->GetScrollOffset(), 100);
    strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(450, 40));
    EXPECT_EQ(strip->GetScrollOffset(), 50);
    // The release scrolls to its own position (500 - 300 = 200) before the grab ends.
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 40));
    EXPECT_EQ(strip->GetScrollOffset(), 200);
    EXPECT_FALSE(strip->IsGrabbing());
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(StripTest, InjectedClicksKeysAndGrabsReachTheStrip)
{
    Show(Alternating(60));
    // Presses on the scenes' pictures select; the frame below them grabs.
    const auto picture = [this](INT slot) { return ScreenPoint(strip->GetCellForSlot(slot), 40, 40); };
    Click(picture(2));
    EXPECT_EQ(Selection(), std::make_pair(2, 2));
    HoldKey(VK_SHIFT, true);
    Click(picture(6));
    HoldKey(VK_SHIFT, false);
    EXPECT_EQ(Selection(), std::make_pair(2, 6)) << "a Shift-click extends the selection from its anchor";
    EXPECT_EQ(::GetFocus(), strip->GetCellForSlot(6)->GetSafeHwnd());
    HoldKey(VK_RIGHT, true);
    HoldKey(VK_RIGHT, false);
    EXPECT_EQ(Selection(), std::make_pair(7, 7)) << "the focused cell hands the key to the strip";

    const INT before = strip->GetScrollOffset();
    // The same x as the picture but 45 pixels lower, on the frame, which makes the press a grab
    // instead of a selection.
    const POINT grab = ScreenPoint(strip->GetCellForSlot(8), 40, 85);
    Press(grab, true);
    EXPECT_TRUE(strip->IsGrabbing());
    EXPECT_EQ(::GetCapture(), strip->GetSafeHwnd());
    win::user::InjectMouseMove(POINT{grab.x - 100, grab.y});
    Pump();
    EXPECT_EQ(strip->GetScrollOffset(), before + 100);
    // Press moves the pointer before it releases the button, so the last 50 pixels count. The 30
    // pixels downwards do not change the offset.
    Press(POINT{grab.x - 150, grab.y + 30}, false);
    EXPECT_EQ(strip->GetScrollOffset(), before + 150) << "the film follows the pointer to the release";
    EXPECT_FALSE(strip->IsGrabbing());
    // The strip lets the mouse go; the library under the pointer may take it
    // to follow the pointer over its items.
    EXPECT_NE(::GetCapture(), strip->GetSafeHwnd());
    EXPECT_EQ(Selection(), std::make_pair(7, 7)) << "grabbing the film leaves the selection";
}

TEST_F(StripTest, APressReadAfterItsReleaseWasQueuedIsStillADragOrAClick)
{
    // A busy program reads a quick hand's press when its moves and its
    // release are queued already: they must still make a drag of it, or a
    // click when they never leave the press's place.
    Show("STSTS");
    const auto picture = [this](INT slot) { return ScreenPoint(strip->GetCellForSlot(slot), 40, 40); };
    // Queues the whole gesture before a single Pump, where Press pumps after each step; this is
    // what puts the release in the queue before the press is handled.
    const auto hand = [](POINT from, POINT to) {
        win::user::InjectMouseMove(from);
        win::user::InjectMouseButton(win::user::MouseButton::Left, true, from);
        win::user::InjectMouseMove(to);
        win::user::InjectMouseButton(win::user::MouseButton::Left, false, to);
        Pump();
    };
    log.clear();
    hand(picture(2), picture(0));
    EXPECT_NE(std::find(log.begin(), log.end(), "BeginDrag 3"), log.end()) << "the queued moves start the drag";
    EXPECT_EQ(::GetCapture(), nullptr);

    // Clears the first gesture's BeginDrag, which the search below would otherwise find.
    log.clear();
    hand(picture(4), picture(4));
    EXPECT_EQ(Selection(), std::make_pair(4, 4));
    EXPECT_EQ(std::find(log.begin(), log.end(), "BeginDrag 3"), log.end()) << "a press without a move is a click";
    EXPECT_FALSE(strip->IsDragPending());
    EXPECT_EQ(::GetCapture(), nullptr) << "the queued release gives the mouse back";
}

TEST_F(StripTest, TheFilmStopsWhereTheEndIsInView)
{
    Show("STS");
    // The end (slot 14 with 12 visible slots) ends well inside the strip.
    EXPECT_TRUE(strip->CanScrollAt(CPoint(300, 40)));
    // Once a grab is on, the answer depends on the side of the grab point: x 200 would pull the
    // film towards the end, x 350 towards the start.
    strip->BeginGrabScroll(ScreenPoint(strip, 300, 40));
    EXPECT_FALSE(strip->CanScrollAt(CPoint(200, 40))) << "no grabbing further towards the end";
    EXPECT_TRUE(strip->CanScrollAt(CPoint(350, 40)));
    strip->EndGrabScroll(CPoint(300, 40));
    EXPECT_FALSE(strip->CanScrollAt(CPoint(2000, 40))) << "a blank cell refuses";
}

TEST_F(StripTest, AQuickGrabStopsTheFilmAtItsEnd)
{
    Show(Alternating(30));
    CRect client;
    strip->GetClientRect(&client);
    const INT end = strip->GetEndSlot();
    // Where slow moves stop: the end slot's cell a pitch before the right edge.
    const INT stop = StripGeometry::SlotX(end) + StripGeometry::SlotWidth(end) + StripGeometry::kPitch - client.Width();
    // The film has to be longer than the strip, or there would be no stop to run into.
    ASSERT_GT(stop, 0);
    strip->BeginGrabScroll(ScreenPoint(strip, client.right - 10, 40));
    // One step longer than the whole film.
    strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right - 10 - (stop + 500), 40));
    EXPECT_EQ(strip->GetScrollOffset(), stop);
    strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right - 10 - (stop + 600), 40));
    EXPECT_EQ(strip->GetScrollOffset(), stop) << "no further towards the end";
    // The pointer comes back 100 pixels from the last move yet is still stop + 500 from the grab
    // point. The offset drops by 100 at once because a move past the stop shifts the point the
    // grab is measured from.
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.right - 10 - (stop + 500), 40));
    EXPECT_EQ(strip->GetScrollOffset(), stop - 100) << "back towards the start at once";
}

TEST_F(StripTest, AutoScrollNearTheEdges)
{
    Show(Alternating(80));
    CRect client;
    strip->GetClientRect(&client);
    // Four pixels from an edge scrolls by 50, while 20 pixels away does nothing; at the left edge
    // the offset stays at 0.
    strip->AutoScroll(CPoint(client.right - 4, 40));
    EXPECT_EQ(strip->GetScrollOffset(), 50);
    strip->AutoScroll(CPoint(client.right - 20, 40));
    EXPECT_EQ(strip->GetScrollOffset(), 50);
    strip->AutoScroll(CPoint(4, 40));
    EXPECT_EQ(strip->GetScrollOffset(), 0);
    strip->AutoScroll(CPoint(0, 40));
    EXPECT_EQ(strip->GetScrollOffset(), 0);
}

TEST_F(StripTest, ARangeDragStartsPastTheThresholdAndHandsItsRecordOver)
{
    Show("STSTSTS");
    strip->Select(2);
    strip->MoveCurrent(2, TRUE, FALSE);
    // Slot 3 is the middle of the range 2 to 4, so the record must hold a pressed offset of 3 - 2
    // = 1.
    CStoryboardCell* cell = strip->GetCellForSlot(3);
    const CPoint press(17, 47);
    const POINT screen = ScreenPoint(cell, press.x, press.y);
    // The distance is judged on each axis by itself: 6 and 6 together do not start a drag, but 7
    // on one axis does.
    const struct {
        INT dx, dy;
        bool starts;
    } moves[] = {{6, 6, false}, {-6, -6, false}, {7, 0, true}, {0, 7, true}};
    for (const auto& m : moves) {
        strip->PrepareDrag(cell, press);
        log.clear();
        strip->OnDragMove(CPoint(screen.x + m.dx, screen.y + m.dy));
        EXPECT_EQ(!log.empty(), m.starts) << m.dx << "," << m.dy;
        EXPECT_EQ(strip->IsDragPending(), !m.starts);
        if (m.starts) {
            EXPECT_EQ(log.back(), "BeginDrag 3");
        }
        EXPECT_EQ(strip->GetDragRange() != nullptr, !m.starts) << "a refused drag frees the record";
        // Puts the strip back to no pending drag, so that each distance is tried from a fresh
        // PrepareDrag.
        strip->CancelDragPrep();
    }
    // From here the drag is accepted, so the record outlives OnDragMove and waits in the strip
    // until kTake fetches it.
    drag->acceptDrag = TRUE;
    strip->PrepareDrag(cell, press);
    strip->OnDragMove(CPoint(screen.x + 20, screen.y));
    ASSERT_NE(strip->GetDragRange(), nullptr);
    EXPECT_EQ(strip->SendMessage(DragMessage::kTake, 1, 0), 0) << "only kind 3 is the strip's";
    // Taking passes the ownership to the caller: the strip forgets the record, and the unique_ptr
    // frees it.
    std::unique_ptr<StripRange> record(
        reinterpret_cast<StripRange*>(strip->SendMessage(DragMessage::kTake, 3, 0)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->first, 2);
    EXPECT_EQ(record->last, 4);
    EXPECT_EQ(record->pressedOffset, 1);
    EXPECT_EQ(strip->GetDragRange(), nullptr);

    // A drag that ends without a drop must also clear the record, as nobody comes to take it.
    strip->PrepareDrag(cell, press);
    strip->SendMessage(DragMessage::kNotDropped, 3, 0);
    EXPECT_EQ(strip->GetDragRange(), nullptr);
}

TEST_F(StripTest, ASceneRangeDroppedOnATransitionLandsOnTheNextScene)
{
    Show("STSTS.S.S");
    StoryboardItem* moved = document->GetItem(2);
    strip->Select(2);
    strip->MoveCurrent(1, TRUE, FALSE);
    // The record goes to the strip with kDrop, so the test does not delete it; kCanAccept before
    // it just asks.
    auto record = new StripRange{2, 3, 0};
    EXPECT_EQ(strip->GetCellForSlot(5)->SendMessage(DragMessage::kCanAccept, 3, 0), 1);
    strip->GetCellForSlot(5)->SendMessage(DragMessage::kDrop, 3, reinterpret_cast<LPARAM>(record));
    // The range still spans two slots, and the moved scene is known by its pointer, not its slot
    // number, since taking the range out can shift the others.
    EXPECT_EQ(Selection().second - Selection().first, 1);
    EXPECT_EQ(document->GetItem(Selection().first), moved);
}

TEST_F(StripTest, AFailedInsertKeepsTheSelectionAndTellsNobody)
{
    Show("STS");
    strip->Select(0);
    // Forgets the notice of the selecting, so that an entry in the log can come just from the
    // failed insert.
    log.clear();
    strip->InsertFile("/nonexistent/notes.unknown", -1, TRUE);
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Layout(*document), "STS");
}

TEST_F(StripTest, InsertedItemsAndStoryboardFilesArriveThroughDrops)
{
    Show("STS");
    strip->Select(2);
    auto* scene = new Scene(RGB(1, 2, 3));
    strip->GetCellForSlot(3)->SendMessage(DragMessage::kDrop, 1, reinterpret_cast<LPARAM>(scene));
    // Slot 3 is a transition slot, so the scene lands on 4. The document holds the very object
    // that was dropped, not a copy, and the test must not delete it.
    EXPECT_EQ(document->GetItem(4), scene) << Layout(*document);
    EXPECT_EQ(Selection(), std::make_pair(4, 4));

    const std::string path = testing_support::OutputFolder() + "/strip-drop.sbd";
    ASSERT_TRUE(document->SaveStoryboard(path.c_str()));
    const std::string before = Layout(*document);
    strip->GetCellForSlot(0)->SendMessage(DragMessage::kDrop, 12, reinterpret_cast<LPARAM>(new CString(path.c_str())));
    // The file's slots go in front of the old ones with one transition slot between the two runs:
    // 5 slots become 5 + 1 + 5 = 11.
    EXPECT_EQ(Layout(*document).size(), 2 * before.size() + 1) << Layout(*document);
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
}
