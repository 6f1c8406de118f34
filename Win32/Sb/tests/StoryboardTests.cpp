/*
 * Drives the slot array and the storyboard through small text layouts such as "S0 T1 _ S4", where
 * a token's position is its slot. Edits are written as text too: Apply turns "cut 2 3" into the
 * matching call, and Layout or ArrayLayout turns the result back into text to compare. A
 * storyboard keeps one undo record, so a first Undo takes the last edit back, a second redoes it,
 * and a refused edit must leave that record alone. Change notices are caught by a recording
 * sender, except in the last test, which sends to a real window.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Win/User/User.h"
#include "StoryboardTestItems.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/StoryboardSlotArray.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/DocumentMessages.h"

namespace {

// Every test must end with as many labelled items alive as it began with:
// more means a leak, fewer an item deleted while still in use.
class StoryboardTest : public ::testing::Test {
protected:
    // The counter is static, so it is compared with its value at the start rather than with zero.
    // Locals of a test body are gone before TearDown runs, so boards and arrays have by then
    // deleted what they own.
    void SetUp() override { m_nAliveBefore = LabelledItem::s_nAlive; }
    void TearDown() override { EXPECT_EQ(LabelledItem::s_nAlive, m_nAliveBefore); }

private:
    int m_nAliveBefore = 0;
};

class StoryboardSlotArrayTest : public StoryboardTest {};

struct Notice {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

HWND FrameWindow()
{
    // The address of a static object serves as a handle that is not null and stays the same
    // between calls. No real window stands behind it, so it has to be used together with a
    // recording sender.
    static HWND__ window;
    return &window;
}

// Points the storyboard's change notices at the frame window and records
// what would be sent there.
std::shared_ptr<std::vector<Notice>> RecordNotices(Storyboard& storyboard)
{
    // Shared between the test and the lambda stored in the storyboard, so the list stays valid
    // whichever of the two is destroyed first.
    auto notices = std::make_shared<std::vector<Notice>>();
    storyboard.SetNotifyWindow(FrameWindow());
    storyboard.SetMessageSender([notices](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        notices->push_back({window, message, wParam, lParam});
        return 0;
    });
    return notices;
}

// The storyboard that "from t f l" takes its items from.
constexpr const char* kOtherBoard = "Sa Tb Sc Td Se";

// Runs one edit written as text: "cut f l", "remove f l", "clear f l",
// "copy f l", "move t f l", "from t f l" (slots f..l of kOtherBoard inserted
// at t), "set LABEL i", "insert LABEL i" or "undo". A new item that the
// storyboard refuses is deleted here, since the caller keeps it.
INT Apply(Storyboard& storyboard, const std::string& action)
{
    std::istringstream in(action);
    std::string verb;
    in >> verb;
    if (verb == "undo")
        return storyboard.Undo();
    if (verb == "set" || verb == "insert") {
        std::string label;
        INT slot = 0;
        in >> label >> slot;
        LabelledItem* item = MakeItem(label);
        const INT result = verb == "set" ? storyboard.SetItem(item, slot) : storyboard.InsertItem(item, slot);
        if (result != Storyboard::kResultOk)
            delete item;
        return result;
    }
    INT a = 0;
    INT b = 0;
    INT c = 0;
    in >> a >> b;
    if (verb == "cut")
        return storyboard.CutRange(a, b);
    if (verb == "remove")
        return storyboard.RemoveRange(a, b);
    if (verb == "clear")
        return storyboard.ClearRange(a, b);
    if (verb == "copy")
        return storyboard.CopyRange(a, b);
    if (verb == "move") {
        in >> c;
        return storyboard.MoveRange(a, b, c);
    }
    if (verb == "from") {
        in >> c;
        // This board is destroyed on return, along with the items that were not taken. The
        // storyboard must own what it took, and its later undo and redo must work without the
        // other board.
        auto other = StoryboardFrom(kOtherBoard);
        return storyboard.InsertFrom(*other, a, b, c);
    }
    ADD_FAILURE() << "unknown action " << action;
    return -1;
}

// A storyboard of labelled items with lengths in seconds, from slot 0 on.
std::unique_ptr<Storyboard> StoryboardOfLengths(const std::vector<std::pair<const char*, double>>& items)
{
    auto storyboard = std::make_unique<Storyboard>();
    for (size_t slot = 0; slot < items.size(); ++slot) {
        // A label's first letter must fit its slot, 'S' on even and 'T' on odd ones. SetItem's
        // result is not looked at here, and a refused item would have no owner left to delete it.
        if (items[slot].first[0] != '_')
            storyboard->SetItem(MakeItem(items[slot].first, items[slot].second), static_cast<INT>(slot));
    }
    return storyboard;
}

// Slot 0 item, then one item on the given slot far up the storyboard.
std::unique_ptr<Storyboard> StoryboardReaching(INT slot)
{
    auto storyboard = StoryboardFrom("S0 T1 S2 T3");
    std::string label = (slot & 1) ? "T" : "S";
    storyboard->SetItem(MakeItem(label + std::to_string(slot)), slot);
    return storyboard;
}

std::unique_ptr<StoryboardSlotArray> ArrayFrom(std::string_view layout)
{
    // Starts with the two slots 0 and 1 and grows as SetAt writes further up. For "S0 _ _ T3" the
    // write to slot 3 makes 3 + 11 = 14 slots, so an array can have empty slots behind its last
    // item, and some expected counts below include them.
    auto array = std::make_unique<StoryboardSlotArray>(1, 0, 10);
    std::istringstream tokens{std::string(layout)};
    std::string token;
    for (INT slot = 0; tokens >> token; ++slot) {
        if (token != "_")
            array->SetAt(slot, MakeItem(token));
    }
    return array;
}

// From the lower bound to the last occupied slot.
std::string ArrayLayout(const StoryboardSlotArray& array)
{
    std::string text;
    for (INT slot = array.GetLowerBound(); slot <= array.GetLastOccupied(); ++slot) {
        if (!text.empty())
            text += ' ';
        text += LabelOf(array.PeekAt(slot));
    }
    return text;
}

TEST_F(StoryboardSlotArrayTest, ConstructionSizesFromTheBounds)
{
    struct Case {
        INT upper, lower;
        INT count, upperBound;
    };
    // The count is upper - lower + 1 but not less than 0, and the upper bound is then lower +
    // count - 1. For 7 and 5 that is 3 slots ending at 7; for 0 and 5 the sum gives -4, so 0 slots
    // and an upper bound of 4.
    const Case cases[] = {
        {1, 0, 2, 1},
        {7, 5, 3, 7},
        {4, 5, 0, 4},  // an empty range
        {0, 5, 0, 4},  // upper below lower holds nothing
    };
    for (const Case& c : cases) {
        StoryboardSlotArray array(c.upper, c.lower, 1);
        EXPECT_EQ(array.GetCount(), c.count) << c.upper << ".." << c.lower;
        EXPECT_EQ(array.GetLowerBound(), c.lower);
        EXPECT_EQ(array.GetUpperBound(), c.upperBound);
    }
}

TEST_F(StoryboardSlotArrayTest, ReadingOrWritingPastTheEndGrowsByElevenBeyondTheIndex)
{
    struct Case {
        INT lower;
        INT index;
        bool write;
        INT count;
    };
    // An index past the end makes the array index - lower + 11 slots long: 20 in an array from 7
    // gives 13 + 11 = 24, and the upper bound becomes 7 + 24 - 1 = 30. Reads through GetAt grow
    // the array just as writes do; PeekAt is the way to look without growing it.
    const Case cases[] = {
        {0, 5000, false, 5011},
        {0, 2, false, 13},
        {0, 1, false, 2},  // inside: no growth
        {7, 20, false, 24},
        {0, 4090, true, 4101},
        {7, 9, true, 13},
    };
    for (const Case& c : cases) {
        StoryboardSlotArray array(c.lower + 1, c.lower, 10);
        if (c.write)
            array.SetAt(c.index, MakeItem("S"));
        else
            EXPECT_EQ(array.GetAt(c.index), nullptr);
        EXPECT_EQ(array.GetCount(), c.count) << "index " << c.index;
        EXPECT_EQ(array.GetUpperBound(), c.lower + c.count - 1);
    }
}

TEST_F(StoryboardSlotArrayTest, PeekingNeverGrows)
{
    StoryboardSlotArray array(1, 0, 10);
    EXPECT_EQ(array.PeekAt(5000), nullptr);
    EXPECT_EQ(array.PeekAt(-1), nullptr);
    EXPECT_EQ(array.GetCount(), 2);
}

TEST_F(StoryboardSlotArrayTest, AbsurdIndicesNeitherAllocateNorLeak)
{
    StoryboardSlotArray array(1, 0, 10);
    EXPECT_EQ(array.GetAt(INT_MAX), nullptr);
    // SetAt takes ownership even when it cannot store the item: it has to delete the item itself,
    // or the fixture would count two more alive at the end. Storyboard::SetItem differs and leaves
    // a refused item with its caller.
    array.SetAt(INT_MAX, MakeItem("S"));
    array.SetAt(-5, MakeItem("S"));
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array.GetLastOccupied(), -1);
}

TEST_F(StoryboardSlotArrayTest, WritingDeletesTheOccupantAndClearingDoesNot)
{
    const int alive = LabelledItem::s_nAlive;
    StoryboardSlotArray array(1, 0, 10);
    array.SetAt(0, MakeItem("S0"));
    array.SetAt(0, MakeItem("S1"));
    EXPECT_EQ(LabelledItem::s_nAlive, alive + 1);
    EXPECT_EQ(LabelOf(array.GetAt(0)), "S1");

    // The pointer is taken out before ClearAt, which empties the slot without deleting and would
    // leave no way to reach the item. From there on the unique_ptr is the owner.
    std::unique_ptr<StoryboardItem> kept(array.GetAt(0));
    array.ClearAt(0);
    EXPECT_EQ(array.GetAt(0), nullptr);
    EXPECT_EQ(LabelledItem::s_nAlive, alive + 1);

    StoryboardItem* item = MakeItem("S2");
    array.SetAt(0, item);
    array.SetAt(0, item);  // the same item again is not deleted
    EXPECT_EQ(array.GetAt(0), item);
}

TEST_F(StoryboardSlotArrayTest, LastOccupiedScansDownToZero)
{
    struct Case {
        INT lower;
        const char* layout;
        INT last;
    };
    const Case cases[] = {
        {0, "", -1},
        {0, "S0 T1 _ _", 1},
        {0, "_ _ _ T3", 3},
        {5, "", 4},  // below the lower bound counts as occupied
    };
    for (const Case& c : cases) {
        // ArrayFrom makes arrays that start at 0, so the last case builds its own with empty slots
        // 5 to 7. The scan passes 7, 6 and 5 and stops at 4, one below the lower bound; with a
        // lower bound of 0 the same rule gives -1.
        std::unique_ptr<StoryboardSlotArray> array =
            c.lower == 0 ? ArrayFrom(c.layout) : std::make_unique<StoryboardSlotArray>(c.lower + 2, c.lower, 1);
        EXPECT_EQ(array->GetLastOccupied(), c.last) << c.layout;
    }
}

TEST_F(StoryboardSlotArrayTest, RangeEmptinessTreatsNegativeSlotsAsEmpty)
{
    std::unique_ptr<StoryboardSlotArray> array = ArrayFrom("S0 _ _ T3");
    struct Case {
        INT a, n;
        BOOL empty;
    };
    // The second number is a count, not a last slot: from -3, three slots end at -1 and hold
    // nothing, while a fourth reaches S0 in slot 0. A count of zero or less is an empty range.
    // With 3 and INT_MAX the end lies beyond what an INT holds, and T3 must still be found.
    const Case cases[] = {
        {1, 2, TRUE}, {1, 3, FALSE}, {0, 1, FALSE}, {-3, 3, TRUE}, {-3, 4, FALSE},
        {0, 0, TRUE}, {0, -4, TRUE}, {4, 100, TRUE}, {3, INT_MAX, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(array->IsRangeEmpty(c.a, c.n), c.empty) << c.a << ", " << c.n;
    EXPECT_EQ(array->GetCount(), 14);
}

TEST_F(StoryboardSlotArrayTest, ShiftUpOpensAndShiftDownDropsSlots)
{
    struct Case {
        const char* layout;
        bool up;
        INT a, b;
        INT result;
        const char* after;
    };
    // The two results count different things. ShiftUp tells how many items moved: in "S0 _ S2"
    // two, the empty slot between them not counted. ShiftDown tells how many slots moved, empty
    // ones included: the write to slot 3 made 14 slots, so dropping slots 1 and 2 moves slots 3 to
    // 13, which is 11.
    const Case cases[] = {
        {"S0 T1 S2", true, 1, 2, 2, "S0 _ _ T1 S2"},
        {"S0 _ S2", true, 0, 1, 2, "_ S0 _ S2"},
        {"S0 T1 S2", true, 3, 2, 0, "S0 T1 S2"},   // nothing at or above a
        {"S0 T1 S2", true, -4, 1, 3, "_ S0 T1 S2"}, // never below 0
        {"S0 T1 S2", true, 0, 0, 0, "S0 T1 S2"},
        {"S0 _ _ T3 S4", false, 1, 2, 11, "S0 T3 S4"},
        {"S0 _ _ T3 S4", false, 2, 100, 0, "S0 _ _ T3 S4"}, // nothing follows
        {"S0 _ T2", false, -1, 1, 0, "S0 _ T2"},             // below the array
    };
    for (const Case& c : cases) {
        std::unique_ptr<StoryboardSlotArray> array = ArrayFrom(c.layout);
        const INT result = c.up ? array->ShiftUp(c.a, c.b) : array->ShiftDown(c.a, c.b);
        EXPECT_EQ(ArrayLayout(*array), c.after) << c.layout << (c.up ? " up " : " down ") << c.a << ", " << c.b;
        EXPECT_EQ(result, c.result) << c.layout << (c.up ? " up " : " down ") << c.a << ", " << c.b;
    }
}

TEST_F(StoryboardSlotArrayTest, TakeRangeKeepsSlotNumbers)
{
    std::unique_ptr<StoryboardSlotArray> array = ArrayFrom("S0 T1 S2 T3 S4");
    std::unique_ptr<StoryboardSlotArray> taken = array->TakeRange(1, 2);
    EXPECT_EQ(ArrayLayout(*array), "S0 T3 S4");
    EXPECT_EQ(taken->GetLowerBound(), 1);
    EXPECT_EQ(taken->GetCount(), 2);
    EXPECT_EQ(ArrayLayout(*taken), "T1 S2");

    std::unique_ptr<StoryboardSlotArray> kept = array->TakeRangeKeepGap(1, 1);
    EXPECT_EQ(ArrayLayout(*array), "S0 _ S4");
    EXPECT_EQ(ArrayLayout(*kept), "T3");

    // Opens two slots at 1, which pushes the gap and S4 up by two, and takes over the items
    // together with their array.
    array->InsertArray(1, std::move(taken));
    EXPECT_EQ(ArrayLayout(*array), "S0 T1 S2 _ S4");
}

TEST_F(StoryboardSlotArrayTest, ReplaceRangeExchangesItems)
{
    std::unique_ptr<StoryboardSlotArray> array = ArrayFrom("S0 T1 S2");
    // Replacing hands the old contents back as an array with the same slot numbers. Passing that
    // array to ReplaceRange swaps the two again, so one kind of call serves for both directions.
    std::unique_ptr<StoryboardSlotArray> replaced = array->ReplaceAt(2, MakeItem("S9"));
    EXPECT_EQ(ArrayLayout(*array), "S0 T1 S9");
    EXPECT_EQ(replaced->GetLowerBound(), 2);
    EXPECT_EQ(ArrayLayout(*replaced), "S2");

    std::unique_ptr<StoryboardSlotArray> back = array->ReplaceRange(2, std::move(replaced));
    EXPECT_EQ(ArrayLayout(*array), "S0 T1 S2");
    EXPECT_EQ(ArrayLayout(*back), "S9");

    std::unique_ptr<StoryboardSlotArray> fromEmpty = array->ReplaceAt(6, MakeItem("S6"));
    EXPECT_EQ(ArrayLayout(*array), "S0 T1 S2 _ _ _ S6");
    EXPECT_EQ(fromEmpty->GetCount(), 1);
    EXPECT_EQ(fromEmpty->PeekAt(6), nullptr);
}

TEST_F(StoryboardSlotArrayTest, MovingBetweenArraysClosesTheSourceGap)
{
    std::unique_ptr<StoryboardSlotArray> source = ArrayFrom("S0 T1 S2 T3");
    std::unique_ptr<StoryboardSlotArray> destination = ArrayFrom("Sa Tb");
    destination->InsertItems(0, *source, 1, 2);
    EXPECT_EQ(ArrayLayout(*destination), "T1 S2 Sa Tb");
    EXPECT_EQ(ArrayLayout(*source), "S0 T3");

    StoryboardSlotArray::MoveItems(*source, 0, *source, 1, 1);  // same array: nothing
    EXPECT_EQ(ArrayLayout(*source), "S0 T3");
}

TEST_F(StoryboardTest, NewStoryboardIsEmpty)
{
    Storyboard storyboard;
    EXPECT_EQ(storyboard.GetLastIndex(), -1);
    EXPECT_EQ(storyboard.GetItem(0), nullptr);
    EXPECT_FALSE(storyboard.HasUndo());
    EXPECT_FALSE(storyboard.IsModified());
    EXPECT_EQ(storyboard.GetSlots().GetCount(), 2);
    EXPECT_EQ(Storyboard::GetMaxSlots(), 4096);
}

TEST_F(StoryboardTest, SlotParityIsAPlainFunctionOfTheIndex)
{
    struct Case {
        INT index;
        BOOL scene, transition;
    };
    // Negative indices are neither scene nor transition slots, even where the parity would fit.
    // That is why setting an item on slot -2 is refused as the wrong kind and not as beyond the
    // limit.
    const Case cases[] = {
        {-2, FALSE, FALSE}, {-1, FALSE, FALSE}, {0, TRUE, FALSE}, {1, FALSE, TRUE}, {4094, TRUE, FALSE}, {4095, FALSE, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Storyboard::IsSceneIndex(c.index), c.scene) << c.index;
        EXPECT_EQ(Storyboard::IsTransitionIndex(c.index), c.transition) << c.index;
    }
}

TEST_F(StoryboardTest, GetItemNeverEnlargesTheArray)
{
    auto storyboard = StoryboardFrom("S0 T1");
    const INT count = storyboard->GetSlots().GetCount();
    EXPECT_EQ(storyboard->GetItem(5000), nullptr);
    EXPECT_EQ(storyboard->GetItem(-1), nullptr);
    EXPECT_EQ(storyboard->GetSlots().GetCount(), count);
}

TEST_F(StoryboardTest, SetAndInsertCheckSlotLimitAndKind)
{
    struct Case {
        const char* action;
        INT result;
        const char* layout;
    };
    // Result 0 is success, 1 the wrong kind for the slot and 4 a slot beyond the limit. An
    // insertion pushes what follows up by two slots, not one, so that scenes stay on even and
    // transitions on odd slots: S9 at 2 moves S2 to 4 and leaves 3 empty. With nothing at or above
    // the slot, as for 6, nothing is pushed.
    const Case cases[] = {
        {"set T9 0", 1, "S0 T1 S2"},
        {"set S9 1", 1, "S0 T1 S2"},
        {"set S9 4096", 4, "S0 T1 S2"},
        {"set T9 4097", 4, "S0 T1 S2"},
        {"set S9 -2", 1, "S0 T1 S2"},
        {"set S9 2", 0, "S0 T1 S9"},
        {"set T9 3", 0, "S0 T1 S2 T9"},
        {"insert T9 0", 1, "S0 T1 S2"},
        {"insert S9 4096", 4, "S0 T1 S2"},
        {"insert S9 -2", 1, "S0 T1 S2"},
        {"insert S9 2", 0, "S0 T1 S9 _ S2"},
        {"insert T9 1", 0, "S0 T9 _ T1 S2"},
        {"insert S9 6", 0, "S0 T1 S2 _ _ _ S9"},
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardFrom("S0 T1 S2");
        EXPECT_EQ(Apply(*storyboard, c.action), c.result) << c.action;
        EXPECT_EQ(Layout(*storyboard), c.layout) << c.action;
    }
}

TEST_F(StoryboardTest, NullItemsAreRefused)
{
    auto storyboard = StoryboardFrom("S0");
    auto notices = RecordNotices(*storyboard);
    // Building the board left it modified, so the refused SetItem still sends its notice, for slot
    // 2.
    EXPECT_EQ(storyboard->SetItem(nullptr, 2), Storyboard::kResultWrongKind);
    EXPECT_EQ(storyboard->InsertItem(nullptr, 2), Storyboard::kResultWrongKind);
    EXPECT_EQ(Layout(*storyboard), "S0");
    // A missing item to insert is turned away before anything else happens.
    ASSERT_EQ(notices->size(), 1u);
    EXPECT_EQ(notices->back().wParam, 2u);
}

TEST_F(StoryboardTest, RefusedItemsStayWithTheCaller)
{
    auto storyboard = StoryboardFrom("S0 T1 S2");
    storyboard->CutRange(2, 2);
    const int alive = LabelledItem::s_nAlive;
    std::unique_ptr<LabelledItem> item(MakeItem("T9"));
    EXPECT_EQ(storyboard->SetItem(item.get(), 0), Storyboard::kResultWrongKind);
    // T9 on slot 4096 is both the wrong kind and beyond the limit; the insertion reports the
    // limit.
    EXPECT_EQ(storyboard->InsertItem(item.get(), 4096), Storyboard::kResultBeyondLimit);
    EXPECT_EQ(LabelledItem::s_nAlive, alive + 1);
    // The undo state still belongs to the cut.
    storyboard->Undo();
    EXPECT_EQ(Layout(*storyboard), "S0 T1 S2");
}

// The edits and their undo and redo on S0 T1 S2 T3 S4; each row runs from a
// fresh storyboard and checks the result and the layout after every step.
TEST_F(StoryboardTest, EditsUndoAndRedoOnFiveSlots)
{
    struct Step {
        const char* action;
        INT result;
        const char* layout;
    };
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
    const char* const start = "S0 T1 S2 T3 S4";
    // Closing a cut must not move a transition to an even slot: after cutting slot 2 alone, T3
    // would land on 2, so the slot stays open, while cutting 2 and 3 closes both. A last slot of
    // -1 reaches to the end of the board. A move's target is counted before the block is taken
    // out: "move 4 0 1" puts the block in front of S4, at slot 4 - 2 = 2. Refused edits keep the
    // earlier undo record, so the last undo takes back "cut 1 2".
    const Scenario scenarios[] = {
        {"cut one scene re-opens its slot",
         {{"cut 2 2", 0, "S0 T1 _ T3 S4"},
          {"undo", 0, "S0 T1 S2 T3 S4"},
          {"undo", 0, "S0 T1 _ T3 S4"},
          {"undo", 0, "S0 T1 S2 T3 S4"}}},
        {"cut a scene and its transition",
         {{"cut 2 3", 0, "S0 T1 S4"}, {"undo", 0, start}, {"undo", 0, "S0 T1 S4"}}},
        {"cut one transition", {{"cut 1 1", 0, "S0 _ S2 T3 S4"}, {"undo", 0, start}}},
        {"cut to the end", {{"cut 2 -1", 0, "S0 T1"}, {"undo", 0, start}}},
        {"remove", {{"remove 2 3", 0, "S0 T1 S4"}, {"undo", 0, start}, {"undo", 0, "S0 T1 S4"}}},
        {"clear range",
         {{"clear 2 3", 0, "S0 T1 _ _ S4"}, {"undo", 0, start}, {"undo", 0, "S0 T1 _ _ S4"}, {"undo", 0, start}}},
        {"clear everything", {{"clear -1 -1", 0, ""}, {"undo", 0, start}}},
        {"set", {{"set S9 2", 0, "S0 T1 S9 T3 S4"}, {"undo", 0, start}, {"undo", 0, "S0 T1 S9 T3 S4"}}},
        {"set into a new slot", {{"set T9 5", 0, "S0 T1 S2 T3 S4 T9"}, {"undo", 0, start}}},
        {"insert",
         {{"insert S9 2", 0, "S0 T1 S9 _ S2 T3 S4"}, {"undo", 0, start}, {"undo", 0, "S0 T1 S9 _ S2 T3 S4"}}},
        {"move forward",
         {{"move 4 0 1", 0, "S2 T3 S0 T1 S4"},
          {"undo", 0, start},
          {"undo", 0, "S2 T3 S0 T1 S4"},
          {"undo", 0, start}}},
        {"move backward", {{"move 0 2 3", 0, "S2 T3 S0 T1 S4"}, {"undo", 0, start}, {"undo", 0, "S2 T3 S0 T1 S4"}}},
        {"move into an empty target",
         {{"move 6 0 1", 0, "S2 T3 S4 _ S0 T1"}, {"undo", 0, "S0 T1 S2 T3 S4"}}},
        {"move with the target inside the range",
         {{"move 2 0 3", 0, start}, {"undo", 0, start}, {"undo", 0, start}}},
        {"move onto its own first slot", {{"move 2 2 3", 0, start}, {"undo", 0, start}}},
        {"copy", {{"copy 0 4", 0, start}, {"undo", 0, start}, {"undo", 0, start}}},
        {"refused edits",
         {{"move 3 2 3", 3, start},
          {"move 4094 0 3", 4, start},
          {"cut 1 2", 0, "S0 T3 S4"},
          {"cut 5000 5000", 4, "S0 T3 S4"},
          {"undo", 0, start}}},
    };
    for (const Scenario& scenario : scenarios) {
        auto storyboard = StoryboardFrom(start);
        for (const Step& step : scenario.steps) {
            EXPECT_EQ(Apply(*storyboard, step.action), step.result) << scenario.name << ": " << step.action;
            EXPECT_EQ(Layout(*storyboard), step.layout) << scenario.name << ": " << step.action;
        }
    }
}

// Every edit of every kind on a board of the given number of slots: set and
// insert on each slot and just past the end, ranges of one to four slots for
// cut, remove, clear and copy, those ranges moved to every target of their
// parity forward and backward, and ranges of the other board inserted at
// every target.
std::vector<std::string> EveryEdit(INT slots)
{
    // For 7 slots this gives 302 edits: 18 for set and insert on slots 0 to 8, 112 for the four
    // range verbs on 28 ranges, 140 moves with five targets per range, and 32 insertions from the
    // other board. Ranges may run past the last item, since last goes up to first + 3.
    std::vector<std::string> edits;
    auto add = [&edits](const std::string& verb, std::initializer_list<INT> numbers) {
        std::string edit = verb;
        for (INT number : numbers)
            edit += ' ' + std::to_string(number);
        edits.push_back(edit);
    };
    for (INT i = 0; i <= slots + 1; ++i) {
        const std::string label = Storyboard::IsSceneIndex(i) ? "S9" : "T9";
        edits.push_back("set " + label + ' ' + std::to_string(i));
        edits.push_back("insert " + label + ' ' + std::to_string(i));
    }
    for (INT first = 0; first < slots; ++first) {
        for (INT last = first; last <= first + 3; ++last) {
            for (const char* verb : {"cut", "remove", "clear", "copy"})
                add(verb, {first, last});
            for (INT target = first & 1; target <= slots + 2; target += 2)
                add("move", {target, first, last});
        }
    }
    const std::pair<INT, INT> otherRanges[] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 3}, {0, 4}};
    for (const auto& [first, last] : otherRanges) {
        for (INT target = first & 1; target <= slots + 1; target += 2)
            add("from", {target, first, last});
    }
    return edits;
}

// Undo gives back the board slot for slot, Redo the edit's result, and so on
// back and forth, whatever the edit and wherever the gaps lie.
TEST_F(StoryboardTest, UndoGivesBackTheBoardAndRedoTheEditAfterEveryEdit)
{
    const char* const boards[] = {
        "S0 T1 S2 T3 S4 T5 S6",
        "S0 _ S2 T3 S4 _ S6",
        "S0 T1 _ _ S4 T5 S6",
        "_ _ S2 T3 S4",
        "S0 T1 S2 _ _ _ _ T7 S8",
        "S0 _ _ _ S4 _ _ _ S8",
    };
    for (const char* board : boards) {
        const INT slots = StoryboardFrom(board)->GetLastIndex() + 1;
        for (const std::string& edit : EveryEdit(slots)) {
            auto storyboard = StoryboardFrom(board);
            const INT result = Apply(*storyboard, edit);
            const std::string edited = Layout(*storyboard);
            // A refused edit records nothing, so Undo would here take back the last SetItem that
            // built the board; the loop goes on to the next edit.
            if (result != Storyboard::kResultOk) {
                EXPECT_EQ(edited, board) << board << ": " << edit << " refused";
                continue;
            }
            // Three undos in a row: back to the board, forward to the edit's result, back again.
            // The third shows that the redo left a usable record.
            for (const std::string& expected : {std::string(board), edited, std::string(board)}) {
                EXPECT_EQ(storyboard->Undo(), Storyboard::kResultOk) << board << ": " << edit;
                EXPECT_EQ(Layout(*storyboard), expected) << board << ": " << edit;
            }
        }
    }
}

TEST_F(StoryboardTest, MoveRangeChecksParityAndTheSlotLimit)
{
    struct Case {
        INT target, first, last;
        INT result;
    };
    const Case cases[] = {
        {3, 2, 3, 3},        // target and first differ in parity
        {4094, 0, 3, 4},     // the last target slot would be 4097
        {4092, 0, 3, 0},     // the last target slot is 4095
        {0, 0, 4096, 4},     // the range ends beyond the limit
        {-2, 0, 1, 4},       // a target below slot 0
        {2, 4, 1, 4},        // a range that ends before it starts
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardFrom("S0 T1 S2 T3 S4");
        auto notices = RecordNotices(*storyboard);
        EXPECT_EQ(storyboard->MoveRange(c.target, c.first, c.last), c.result)
            << c.target << " " << c.first << " " << c.last;
        if (c.result != 0) {
            EXPECT_EQ(Layout(*storyboard), "S0 T1 S2 T3 S4");
            EXPECT_TRUE(notices->empty());
        }
    }
}

TEST_F(StoryboardTest, RangeEditsRefuseRangesOutsideTheSlots)
{
    // The first row ends past slot 4095, the second starts below 0 and the third ends before it
    // starts. The second uses -2, because -1 has a meaning of its own, as in "cut 2 -1".
    const char* const actions[] = {
        "cut 0 4096", "remove 0 4096", "clear 4 4096", "copy 0 4096",
        "cut -2 1", "remove -2 1", "clear -2 1", "copy -2 1",
        "cut 4 1", "remove 4 1", "clear 4 1", "copy 4 1",
    };
    for (const char* action : actions) {
        auto storyboard = StoryboardFrom("S0 T1 S2 T3 S4");
        // Building the board left the last SetItem as the undo record, and undoing that would
        // remove S4. The copy puts a record in its place that changes nothing, so the Undo below
        // shows whether the refused edit left the record alone.
        storyboard->CopyRange(0, 0);
        EXPECT_EQ(Apply(*storyboard, action), Storyboard::kResultBeyondLimit) << action;
        EXPECT_EQ(Layout(*storyboard), "S0 T1 S2 T3 S4") << action;
        storyboard->Undo();  // still the copy: nothing changes
        EXPECT_EQ(Layout(*storyboard), "S0 T1 S2 T3 S4") << action;
    }
}

TEST_F(StoryboardTest, InsertNeverPushesItemsPastTheLastSlot)
{
    struct Case {
        INT lastSlot;
        const char* action;
        INT result;
        INT lastIndex;
    };
    // An insertion moves what lies at or above its slot up by two, so the last item to be pushed
    // may be on 4093 at most: 4093 + 2 = 4095 fits, 4094 + 2 = 4096 does not. Empty slots lower
    // down do not help, though the board is nearly empty.
    const Case cases[] = {
        {4094, "insert S9 0", 4, 4094},
        {4094, "insert S9 4094", 4, 4094},
        {4095, "insert T9 3", 4, 4095},
        {4093, "insert S9 2", 0, 4095},
        {4092, "insert S9 0", 0, 4094},
        {4094, "insert T9 1", 4, 4094},
        {100, "insert S9 4094", 0, 4094},   // nothing above to push
        {100, "insert T9 4095", 0, 4095},
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardReaching(c.lastSlot);
        EXPECT_EQ(Apply(*storyboard, c.action), c.result) << c.lastSlot << ": " << c.action;
        EXPECT_EQ(storyboard->GetLastIndex(), c.lastIndex) << c.lastSlot << ": " << c.action;
    }
}

TEST_F(StoryboardTest, CutNearTheEndIsAllowed)
{
    auto storyboard = StoryboardReaching(4094);
    EXPECT_EQ(storyboard->CutRange(0, 3), Storyboard::kResultOk);
    EXPECT_EQ(LabelOf(storyboard->GetItem(4090)), "S4094");
    EXPECT_EQ(storyboard->GetLastIndex(), 4090);
    storyboard->Undo();
    EXPECT_EQ(LabelOf(storyboard->GetItem(4094)), "S4094");
    EXPECT_EQ(LabelOf(storyboard->GetItem(0)), "S0");
}

TEST_F(StoryboardTest, ClearEmptiesEvenAfterTheHighestSlotsWereWritten)
{
    // By the slot array's growth rule, a write to slot 4085 makes 4085 + 11 = 4096 slots, exactly
    // the limit, and one to 4086 makes 4097. Clearing has to work on both sides of that point and
    // on the very last slot.
    for (INT slot : {4, 4085, 4086, 4090, 4094, 4095}) {
        auto storyboard = StoryboardReaching(slot);
        auto notices = RecordNotices(*storyboard);
        // Clear starts the board over rather than editing it: unlike ClearRange it leaves neither
        // an undo record nor a modified mark, but it still sends one notice, for slot 0.
        EXPECT_EQ(storyboard->Clear(), Storyboard::kResultOk);
        EXPECT_EQ(storyboard->GetLastIndex(), -1) << slot;
        EXPECT_EQ(storyboard->GetItem(slot), nullptr) << slot;
        EXPECT_FALSE(storyboard->HasUndo()) << slot;
        EXPECT_FALSE(storyboard->IsModified()) << slot;
        ASSERT_EQ(notices->size(), 1u) << slot;
        EXPECT_EQ(notices->back().wParam, 0u);
        // Nothing remains to come back.
        storyboard->Undo();
        EXPECT_EQ(storyboard->GetLastIndex(), -1) << slot;
    }
}

TEST_F(StoryboardTest, CopyRecordsAnUndoThatChangesNothing)
{
    auto storyboard = StoryboardFrom("S0 T1 S2");
    // Building the board set the mark, so it is taken off here; otherwise the check after
    // CopyRange would prove nothing.
    storyboard->SetModified(FALSE);
    auto notices = RecordNotices(*storyboard);
    Storyboard fresh;
    EXPECT_FALSE(fresh.HasUndo());

    EXPECT_EQ(storyboard->CopyRange(0, 1), Storyboard::kResultOk);
    EXPECT_TRUE(storyboard->IsModified());
    EXPECT_TRUE(storyboard->HasUndo());
    EXPECT_TRUE(notices->empty());

    EXPECT_EQ(storyboard->Undo(), Storyboard::kResultOk);
    EXPECT_EQ(Layout(*storyboard), "S0 T1 S2");
    EXPECT_EQ(notices->size(), 1u);
    storyboard->Clear();
    EXPECT_FALSE(storyboard->HasUndo());
}

TEST_F(StoryboardTest, NoticeNamesTheFirstSlotTouched)
{
    struct Case {
        std::vector<const char*> actions;
        std::vector<WPARAM> slots;
    };
    // Undoing a move sends two more notices, the target of the move back and the slot where the
    // block lands. After "move 4 0 1" the block goes back to 0 and lands on 0. After "move 0 2 3"
    // it lies on 0 and 1, its target is 4, in front of what followed it, and it lands on 4 - 2 =
    // 2.
    const Case cases[] = {
        {{"set S9 2"}, {2}},
        {{"insert S9 4"}, {4}},
        {{"cut 2 3"}, {2}},
        {{"remove 2 3"}, {2}},
        {{"clear 2 3"}, {2}},
        {{"move 4 0 1"}, {4}},
        {{"copy 0 1"}, {}},
        {{"set T9 0"}, {0}},       // refused, but the storyboard was changed before
        {{"clear 0 4096"}, {0}},   // likewise
        {{"cut 5 3"}, {}},         // refused range edits other than remove and clear stay silent
        {{"move 3 2 3"}, {}},
        // After an undo the notice carries the last position.
        {{"cut 2 3", "undo"}, {2, 2}},
        {{"move 4 0 1", "undo"}, {4, 0, 0}},
        // A redo tells the move's target and where the block landed again.
        {{"move 4 0 1", "undo", "undo"}, {4, 0, 0, 4, 2}},
        {{"move 0 2 3", "undo"}, {0, 4, 2}},
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardFrom("S0 T1 S2 T3 S4");
        auto notices = RecordNotices(*storyboard);
        for (const char* action : c.actions)
            Apply(*storyboard, action);
        std::vector<WPARAM> slots;
        for (const Notice& notice : *notices) {
            EXPECT_EQ(notice.window, FrameWindow());
            EXPECT_EQ(notice.message, 0x419u);
            EXPECT_EQ(notice.lParam, 0);
            slots.push_back(notice.wParam);
        }
        EXPECT_EQ(slots, c.slots) << c.actions.front();
    }
}

TEST_F(StoryboardTest, NoticesNeedAWindowAndUnsavedChanges)
{
    auto storyboard = std::make_unique<Storyboard>();
    auto notices = RecordNotices(*storyboard);
    // A fresh storyboard is unchanged, so a refused edit says nothing.
    EXPECT_EQ(Apply(*storyboard, "set T9 0"), 1);
    EXPECT_TRUE(notices->empty());

    EXPECT_EQ(Apply(*storyboard, "set S0 0"), 0);
    EXPECT_EQ(notices->size(), 1u);

    // The recording sender stays in place, so it is the missing window that keeps the count where
    // it is.
    storyboard->SetNotifyWindow(nullptr);
    EXPECT_EQ(Apply(*storyboard, "set S2 2"), 0);
    EXPECT_EQ(notices->size(), 1u);
}

TEST_F(StoryboardTest, UndoAfterSavingCountsAsAChange)
{
    auto storyboard = StoryboardFrom("S0 T1 S2");
    storyboard->CutRange(2, 2);
    // Stands for a save. The undo then makes the board differ from what was saved, so the mark
    // must come back. Notices are recorded from here on, so the single one is the undo's.
    storyboard->SetModified(FALSE);
    auto notices = RecordNotices(*storyboard);
    storyboard->Undo();
    EXPECT_EQ(Layout(*storyboard), "S0 T1 S2");
    EXPECT_TRUE(storyboard->IsModified());
    EXPECT_EQ(notices->size(), 1u);
}

TEST_F(StoryboardTest, InsertFromTakesTheOtherStoryboardsItems)
{
    struct Case {
        const char* layout;
        INT target;
        const char* after;
        const char* undone;
    };
    const Case cases[] = {
        {"S0 T1 S2", 2, "S0 T1 Sa Tb S2", "S0 T1 S2"},
        {"S0", 2, "S0 _ Sa Tb", "S0"},
        {"", 0, "Sa Tb", ""},
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardFrom(c.layout);
        auto other = StoryboardFrom("Sa Tb Sc");
        EXPECT_EQ(storyboard->InsertFrom(*other, c.target, 0, 1), Storyboard::kResultOk) << c.layout;
        EXPECT_EQ(Layout(*storyboard), c.after) << c.layout;
        EXPECT_EQ(Layout(*other), "Sc") << c.layout;
        // The other board was built with SetItem and so had an undo record; giving up items drops
        // it.
        EXPECT_FALSE(other->HasUndo());
        EXPECT_TRUE(storyboard->HasUndo());
        storyboard->Undo();
        EXPECT_EQ(Layout(*storyboard), c.undone) << c.layout;
        storyboard->Undo();
        EXPECT_EQ(Layout(*storyboard), c.after) << c.layout;
    }
}

TEST_F(StoryboardTest, InsertFromChecksRoomOnBothStoryboards)
{
    struct Case {
        INT lastSlot;
        INT target, first, last;
        INT result;
    };
    // Two slots going in push the last item up by two: from 4094 it would reach 4096 and is
    // refused, from 4092 it reaches 4094. For target 4094 the block itself is too long, as its
    // last slot would be 4094 + 3 = 4097.
    const Case cases[] = {
        {10, 3, 0, 1, 3},      // parity
        {10, 4094, 0, 3, 4},   // beyond the last slot
        {4094, 0, 0, 1, 4},    // this storyboard's items would pass slot 4095
        {4095, 2, 0, 1, 4},
        {4092, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardReaching(c.lastSlot);
        auto other = StoryboardFrom("Sa Tb Sc");
        EXPECT_EQ(storyboard->InsertFrom(*other, c.target, c.first, c.last), c.result) << c.lastSlot;
        if (c.result != 0) {
            EXPECT_EQ(Layout(*other), "Sa Tb Sc");
            EXPECT_EQ(storyboard->GetLastIndex(), c.lastSlot);
        } else {
            EXPECT_EQ(storyboard->GetLastIndex(), c.lastSlot + 2);
        }
    }
}

TEST_F(StoryboardTest, MoveWithAnEmptyTargetReachingIntoTheRangeKeepsItsItems)
{
    auto storyboard = StoryboardFrom("_ _ _ _ S4 T5 S6");
    // The range 2 to 5 reads _ _ S4 T5, and its target slots 0 to 3 share 2 and 3 with it. The
    // target slots are empty, so the block overwrites them instead of pushing anything up: S4 and
    // T5 land on 2 and 3, and S6 stays where it was.
    EXPECT_EQ(storyboard->MoveRange(0, 2, 5), Storyboard::kResultOk);
    EXPECT_EQ(Layout(*storyboard), "_ _ S4 T5 _ _ S6");
    storyboard->Undo();
    EXPECT_EQ(Layout(*storyboard), "_ _ _ _ S4 T5 S6");
}

// Edits whose closing rule, parity fix or empty target reshape the board
// around the edited slots: Undo still gives back the board slot for slot and
// Redo the edit's own result.
TEST_F(StoryboardTest, UndoGivesBackTheSlotsThatClosingAndParityRulesReshaped)
{
    struct Case {
        const char* what;
        const char* board;
        const char* edit;
        const char* edited;
    };
    // A cut of one slot would shift what follows by one, so a neighbouring empty slot goes too:
    // without slot 1, T3 moves from 3 to 1. Where no empty slot can be dropped, one is added
    // instead: S0 moved to 4 gets an empty slot behind it, so that S4 lands on 6. Two items from
    // the other board fit the empty slots 2 and 3, but three do not, so S4 moves up by four, the
    // next even number, to 8.
    const Case cases[] = {
        {"cut whose closing rule dropped the empty slot before the range", "S0 _ S2 T3 S4", "cut 2 2", "S0 T3 S4"},
        {"remove likewise", "S0 _ S2 T3 S4", "remove 2 2", "S0 T3 S4"},
        {"cut whose closing rule dropped the empty slot after the range", "S0 T1 S2 _ _ _ _ T7 S8", "cut 2 2",
         "S0 T1 _ _ _ T7 S8"},
        {"cut of a transition before a gap", "S0 T1 _ _ S4 T5 S6", "cut 1 1", "S0 _ S4 T5 S6"},
        {"scene moved forward on a board without gaps", "S0 T1 S2 T3 S4", "move 4 0 0", "_ T1 S2 T3 S0 _ S4"},
        {"scene moved backward on a board without gaps", "S0 T1 S2 T3 S4 T5 S6", "move 0 2 2", "S2 _ S0 T1 _ T3 S4 T5 S6"},
        {"one slot moved onto itself", "S0 T1 S2 T3 S4 T5 S6", "move 0 0 0", "S0 T1 S2 T3 S4 T5 S6"},
        {"backward move into empty slots", "S0 T1 _ _ S4 T5 S6", "move 2 4 5", "S0 T1 S4 T5 S6"},
        {"forward move out of a board with a gap", "S0 T1 _ _ S4 T5 S6", "move 6 0 1", "_ _ S4 T5 S0 T1 S6"},
        {"move of empty slots onto themselves", "S0 T1 _ _ S4 T5 S6", "move 2 2 3", "S0 T1 S4 T5 S6"},
        {"insertion from another storyboard into empty slots", "S0 T1 _ _ S4 T5 S6", "from 2 0 1",
         "S0 T1 Sa Tb S4 T5 S6"},
        {"odd insertion from another storyboard at an empty slot", "S0 T1 _ _ S4 T5 S6", "from 2 0 2",
         "S0 T1 Sa Tb Sc _ _ _ S4 T5 S6"},
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardFrom(c.board);
        // Fatal, because after a refused edit the undo record would still be that of building the
        // board, and the checks below would say nothing about the edit.
        ASSERT_EQ(Apply(*storyboard, c.edit), Storyboard::kResultOk) << c.what;
        EXPECT_EQ(Layout(*storyboard), c.edited) << c.what;
        EXPECT_EQ(storyboard->Undo(), Storyboard::kResultOk) << c.what;
        EXPECT_EQ(Layout(*storyboard), c.board) << c.what << ": undo";
        EXPECT_EQ(storyboard->Undo(), Storyboard::kResultOk) << c.what;
        EXPECT_EQ(Layout(*storyboard), c.edited) << c.what << ": redo";
    }
}

TEST_F(StoryboardTest, TimesOverlapByTheTransitionBetweenScenes)
{
    struct Case {
        std::vector<std::pair<const char*, double>> items;
        // Start and end in seconds per slot; negative means not checked.
        std::vector<std::pair<double, double>> times;
    };
    // A scene starts where the previous one ends, less the length of the transition between them,
    // and the transition starts with it: 4 - 1 = 3. A longer transition is held at the start of
    // the board, since 4 - 6 gives 0 and not -2, but keeps its 6 seconds. Without a transition the
    // next scene starts at the end of the one before, even across several empty slots.
    const Case cases[] = {
        {{{"S0", 4}, {"T1", 1}, {"S2", 5}}, {{0, 4}, {3, 4}, {3, 8}}},
        {{{"S0", 4}, {"T1", 6}, {"S2", 5}}, {{0, 4}, {0, 6}, {0, 5}}},
        {{{"S0", 4}, {"_", 0}, {"S2", 5}}, {{0, 4}, {-1, -1}, {4, 9}}},
        {{{"S0", 4}, {"_", 0}, {"_", 0}, {"_", 0}, {"S4", 2}}, {{0, 4}, {-1, -1}, {-1, -1}, {-1, -1}, {4, 6}}},
        {{{"_", 0}, {"T1", 2}, {"S2", 5}}, {{-1, -1}, {0, 2}, {0, 5}}},
        {{{"S0", 2}, {"T1", 1}, {"S2", 3}, {"T3", 2}, {"S4", 1}},
         {{0, 2}, {1, 2}, {1, 4}, {2, 4}, {2, 3}}},
    };
    for (const Case& c : cases) {
        auto storyboard = StoryboardOfLengths(c.items);
        for (size_t slot = 0; slot < c.times.size(); ++slot) {
            if (c.times[slot].first < 0)
                continue;
            const StoryboardItem* item = storyboard->GetItem(static_cast<INT>(slot));
            ASSERT_NE(item, nullptr);
            EXPECT_DOUBLE_EQ(Seconds(item->GetStart()), c.times[slot].first) << c.items.front().first << " slot " << slot;
            EXPECT_DOUBLE_EQ(Seconds(item->GetEnd()), c.times[slot].second) << c.items.front().first << " slot " << slot;
        }
    }
}

TEST_F(StoryboardTest, TransitionWithoutAFollowingSceneKeepsItsTimes)
{
    auto storyboard = StoryboardOfLengths({{"S0", 4}, {"T1", 1}});
    StoryboardItem* transition = storyboard->GetItem(1);
    transition->SetStart(CMediaTime(0, 0, 7));
    transition->SetEnd(CMediaTime(0, 0, 9));
    // There is no scene after T1, so the pass must leave its times alone; the usual rule would
    // have given 3 to 4.
    storyboard->RecomputeTimes();
    EXPECT_DOUBLE_EQ(Seconds(transition->GetStart()), 7.0);
    EXPECT_DOUBLE_EQ(Seconds(transition->GetEnd()), 9.0);
}

TEST_F(StoryboardTest, EditsLayTheItemsOutAgain)
{
    auto storyboard = StoryboardOfLengths({{"S0", 4}, {"T1", 1}, {"S2", 5}, {"T3", 2}, {"S4", 3}});
    // S2 runs from 4 - 1 = 3 to 8, so S4 starts at 8 - 2 = 6. After the cut T1 stands before S4,
    // which then runs from 4 - 1 = 3 to 6.
    EXPECT_DOUBLE_EQ(Seconds(storyboard->GetItem(4)->GetStart()), 6.0);
    storyboard->CutRange(2, 3);
    EXPECT_DOUBLE_EQ(Seconds(storyboard->GetItem(2)->GetStart()), 3.0);
    EXPECT_DOUBLE_EQ(Seconds(storyboard->GetItem(2)->GetEnd()), 6.0);
    storyboard->Undo();
    EXPECT_DOUBLE_EQ(Seconds(storyboard->GetItem(4)->GetStart()), 6.0);
}

TEST_F(StoryboardTest, EmptyScenesAndTransitionsTakeTheirSlots)
{
    Storyboard storyboard;
    auto* scene = new Scene(static_cast<Material*>(nullptr));
    auto* transition = new Transition(nullptr);
    EXPECT_EQ(storyboard.SetItem(scene, 0), Storyboard::kResultOk);
    EXPECT_EQ(storyboard.SetItem(transition, 1), Storyboard::kResultOk);
    // On the stack, which works because a refused item stays with the caller; a storyboard that
    // took it would delete it.
    Transition refused(nullptr);
    EXPECT_EQ(storyboard.SetItem(&refused, 2), Storyboard::kResultWrongKind);
    EXPECT_EQ(storyboard.GetItem(0), scene);
    EXPECT_EQ(storyboard.GetItem(1), transition);
}

TEST_F(StoryboardTest, DestroyingDeletesSlotsAndUndoStore)
{
    const int alive = LabelledItem::s_nAlive;
    {
        auto storyboard = StoryboardFrom("S0 T1 S2 T3 S4");
        storyboard->CutRange(2, 3);
        storyboard->SetItem(MakeItem("S7"), 0);  // the replaced S0 goes to the undo store
        // Of the five items, the cut parks S2 and T3 in the undo store. Replacing S0 then puts S0
        // there and deletes those two, so T1, S4 and S7 on the board and S0 in the store remain: 5
        // + 1 - 2 = 4.
        EXPECT_EQ(LabelledItem::s_nAlive, alive + 4);
    }
    EXPECT_EQ(LabelledItem::s_nAlive, alive);
}

} // namespace

namespace {

// Global, because a window procedure is a plain function and cannot carry a captured list as the
// recording sender does.
std::vector<WPARAM> g_changedSlots;

LRESULT CALLBACK RecordChanges(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == DocumentMessage::kStoryboardChanged)
        g_changedSlots.push_back(wParam);
    // Needed for creation too: the default handling answers WM_NCCREATE with TRUE, and a zero
    // there would make CreateWindowExA fail.
    return DefWindowProcA(window, message, wParam, lParam);
}

// No sender is set here, so the notice takes the storyboard's own way to the window. A message
// sent to a window of the same thread runs its procedure before the call returns, so no message
// loop is needed.
TEST(StoryboardNotice, ReachesTheNotifyWindowThroughSendMessage)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordChanges;
    windowClass.lpszClassName = "StoryboardNoticeTest";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "StoryboardNoticeTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    g_changedSlots.clear();
    {
        // The block ends the storyboard before the window is destroyed, so it does not outlive the
        // handle it sends to.
        Storyboard storyboard;
        storyboard.SetNotifyWindow(window);
        ASSERT_EQ(storyboard.SetItem(MakeItem("S2"), 2), Storyboard::kResultOk);
    }
    DestroyWindow(window);
    ASSERT_FALSE(g_changedSlots.empty());
    EXPECT_EQ(g_changedSlots.front(), 2u);
}

} // namespace
