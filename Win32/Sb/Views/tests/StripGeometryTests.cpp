/*
 * Pins down the arithmetic of the film strip as functions over plain integers, without a window.
 * Even slots are scenes 88 pixels wide and odd slots are transitions 35 wide, so a pair makes a
 * pitch of 123 on which the expected values build. Sizes come first, then the end slot and the
 * cell states, then scrolling and stepping, and last the targets of drops and hovers.
 */
#include "Win32/Sb/Views/StripGeometry.h"

#include <gtest/gtest.h>

using namespace StripGeometry;

// Both results follow from the whole pitches that fit: 615 / 123 = 5, less one and doubled, is 8
// visible slots, and six spare cells make 14. Below one pitch the wanted count is -1, which asks
// for no count at all.
TEST(StripGeometry, WidthsGiveVisibleSlotsAndCells)
{
    const struct {
        INT width, visible, cells;
    } cases[] = {{0, 0, -1}, {100, 0, -1}, {122, 0, -1}, {123, 0, 6},  {245, 0, 6},
                 {246, 2, 8}, {615, 8, 14}, {737, 8, 14}, {1000, 14, 20}, {1024, 14, 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(VisibleSlots(c.width), c.visible) << c.width;
        EXPECT_EQ(WantedCells(c.width), c.cells) << c.width;
    }
}

TEST(StripGeometry, SlotsLieOnThePitch)
{
    const struct {
        INT slot, x, width;
    } cases[] = {{0, 0, 88}, {1, 88, 35}, {2, 123, 88}, {3, 211, 35}, {4095, 2047 * 123 + 88, 35}};
    for (const auto& c : cases) {
        EXPECT_EQ(SlotX(c.slot), c.x) << c.slot;
        EXPECT_EQ(SlotWidth(c.slot), c.width) << c.slot;
    }
}

// The end is the first scene slot at least two past the last item, or the visible slots less two
// if that is more: last 13 gives 16, while last 0 with 14 visible gives 12.
TEST(StripGeometry, TheEndSlotKeepsFourSlotsOfRoomAndIsEven)
{
    const struct {
        INT last, visible, end;
    } cases[] = {{-1, 8, 6}, {0, 8, 6}, {0, 0, 2}, {0, 14, 12}, {1, 0, 4}, {2, 0, 4},
                 {11, 14, 14}, {12, 14, 14}, {13, 14, 16}, {4095, 14, 4098}};
    for (const auto& c : cases)
        EXPECT_EQ(EndSlot(c.last, c.visible), c.end) << c.last << " " << c.visible;
}

TEST(StripGeometry, CellStatesAroundTheEnd)
{
    // An empty storyboard with 8 visible slots: end slot 6.
    const struct {
        INT slot;
        CellState state;
    } cases[] = {{0, CellState::Live}, {6, CellState::Live}, {7, CellState::Live}, {8, CellState::End},
                 {9, CellState::End},  {10, CellState::Blank}, {11, CellState::Blank}};
    for (const auto& c : cases)
        EXPECT_EQ(StateOfSlot(c.slot, 6), c.state) << c.slot;
}

TEST(StripGeometry, ScrollingBringsASlotIntoViewAndNeverBelowZero)
{
    // A scene before the view gets a margin of 88 - 35 = 53 pixels: slot 4 lies at 246 and wants
    // 193. Transition 3 lies flush at its own x, 211.
    const struct {
        INT slot, offset, visible, width;
        BOOL margin;
        INT wanted;
    } cases[] = {
        {0, 0, 14, 1000, TRUE, 0},                       // already at the start
        {5, 0, 14, 1000, TRUE, 0},                       // in view
        {0, 500, 14, 1000, TRUE, 0},                     // before the view: back to the start
        {4, 615, 14, 1000, TRUE, 2 * 123 + 35 - 88},          // scene before the view
        {3, 615, 14, 1000, TRUE, 2 * 123 - 35},     // transition before the view
        {20, 0, 14, 1000, TRUE, 10 * 123 - 984 + 53},    // past the view, a margin
        {20, 0, 14, 1000, FALSE, 10 * 123 - 984},        // past the view, no margin
        {0, 40, 14, 1000, TRUE, 0},                      // never negative
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffsetShowingSlot(c.slot, c.offset, c.visible, c.width, c.margin), c.wanted) << c.slot;
}

// Going right, the widths of slots 14 to 20 add up. Going left, it is the widths from the wanted
// slot up to the first one plus one more scene, and a negative slot counts as 0.
TEST(StripGeometry, UncoveredSlotsScrollByTheirWidths)
{
    EXPECT_EQ(ScrollToUncoveredSlot(20, 0, 14), 88 + 35 + 88 + 35 + 88 + 35 + 88);
    EXPECT_EQ(ScrollToUncoveredSlot(4, 8, 14), -(88 + 35 + 88 + 35) - 88);
    EXPECT_EQ(ScrollToUncoveredSlot(-3, 2, 14), -(88 + 35) - 88);
}

TEST(StripGeometry, StepsStayBetweenZeroAndTheEnd)
{
    // An end of 0 sets no upper limit, so 3 still steps on to 4.
    const struct {
        INT current, step, end, next;
    } cases[] = {{-1, 1, 6, 0}, {0, -1, 6, 0}, {5, 14, 6, 6}, {3, -14, 6, 0}, {3, 1, 0, 4}, {4, 0, 6, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(StepCurrent(c.current, c.step, c.end), c.next) << c.current << " " << c.step;
}

TEST(StripGeometry, InsertionsAndMovesLandOnSlotsOfTheirKind)
{
    EXPECT_EQ(InsertionSlot(-1, FALSE), 0);
    EXPECT_EQ(InsertionSlot(4, TRUE), 6);
    EXPECT_EQ(InsertionSlot(4, FALSE), 4);
    EXPECT_EQ(InsertionSlot(5, FALSE), 6);
    EXPECT_EQ(RaiseToSceneSlot(5), 6);
    EXPECT_EQ(RaiseToSceneSlot(4), 4);
    EXPECT_EQ(RaiseToSceneSlot(-7), 0);
    EXPECT_EQ(MoveTarget(5, 0), 6) << "a scene range dropped on a transition lands on the next scene";
    // The parity of the second argument decides the kind of the target: 1 is odd, so 4 is raised
    // to 5.
    EXPECT_EQ(MoveTarget(4, 1), 5);
    EXPECT_EQ(MoveTarget(4, 2), 4);
}

TEST(StripGeometry, HoveringDragsMarkTheTransitionBesideTheInsertion)
{
    EXPECT_EQ(SceneHoverTarget(4, 1, -1), 3) << "a scene over scene 4 marks transition 3";
    EXPECT_EQ(SceneHoverTarget(4, kRangeDrag, 1), 5) << "range 1..3 over scene 4 marks 5";
    EXPECT_EQ(SceneHoverTarget(4, kRangeDrag, 2), 3);
    EXPECT_EQ(SceneHoverTarget(0, 1, -1), -1);
    EXPECT_EQ(TransitionHoverTarget(5, kRangeDrag, 1, 3), 5) << "right after range 1..3 is past it";
    // The mark moves back by two slots to stay on a transition; from slot 1 the same step gives
    // -1, no target.
    EXPECT_EQ(TransitionHoverTarget(3, kRangeDrag, 2, 4), 1) << "range 2..4 over transition 3 marks 1";
    EXPECT_EQ(TransitionHoverTarget(3, 1, 2, 4), 3);
    EXPECT_EQ(TransitionHoverTarget(1, kRangeDrag, 0, 2), -1);
}
