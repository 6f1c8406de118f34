/*
 * Checks the strip's scene and transition cells inside a real view. Painting is tested by
 * rendering a cell into memory and comparing pixels with the program's own bitmaps; behaviour is
 * tested by sending drag, mouse and key messages straight to a cell, then reading the strip's
 * selection, the document's layout, the messages shown, the menus opened or the call log. A layout
 * string has one character per slot: S a scene, T a transition, a dot an empty slot, with scenes
 * on even slots and transitions on odd ones.
 */
#include <cstdio>
#include <memory>

#include "Platform/Win/Shell/ShellSeams.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Views/SceneCell.h"
#include "Win32/Sb/Views/StripGeometry.h"
#include "Win32/Sb/Views/TransitionCell.h"
#include "Win32/Sb/Views/tests/ViewTestSupport.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "tests/support/TempDir.h"

using namespace view_test;

namespace {

// A cell painted into a memory bitmap of its size.
class Painted {
public:
    // Calls the cell's Paint directly, with no WM_PAINT involved, so the result does not depend on
    // what is visible on the screen.
    explicit Painted(CStoryboardCell& cell)
    {
        CRect client;
        cell.GetClientRect(&client);
        CClientDC screen(&cell);
        m_dc.CreateCompatibleDC(&screen);
        // Made compatible with the screen DC, since a new memory DC holds a monochrome bitmap and
        // would yield another monochrome one.
        m_bitmap.CreateCompatibleBitmap(&screen, client.Width(), client.Height());
        m_previous = m_dc.SelectObject(&m_bitmap);
        cell.Paint(&m_dc, client);
    }
    // The old bitmap goes back first: m_bitmap is destroyed before m_dc, and GDI does not delete a
    // bitmap that is still selected into a DC.
    ~Painted() { m_dc.SelectObject(m_previous); }
    COLORREF At(int x, int y) { return m_dc.GetPixel(x, y); }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_previous = nullptr;
};

// A pixel of a bitmap of the program's bitmap module.
COLORREF ModulePixel(UINT id, int x, int y)
{
    // The switch lasts until the function returns, so the load below looks in the bitmap module
    // and the caller's module is unaffected.
    CResourceSwitch bitmaps(2);
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(id))
        return CLR_INVALID;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* previous = dc.SelectObject(&bitmap);
    const COLORREF colour = dc.GetPixel(x, y);
    dc.SelectObject(previous);
    return colour;
}

// Fixture with a view of fixed size and a strip of fixed width; the slot numbers in the cases
// below depend on both.
class CellTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        MakeView(1024, 768);
        SetStripWidth(700); // 8 visible slots, end slot 6 when short
    }
    CStoryboardCell* Cell(INT slot) { return strip->GetCellForSlot(slot); }
    // Null for a scene cell, so callers pass odd slots.
    CTransitionCell* Transition(INT slot) { return dynamic_cast<CTransitionCell*>(Cell(slot)); }
    // The send is synchronous: the cell's answer and its effects can be checked on the next line.
    LRESULT Send(INT slot, UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        return Cell(slot)->SendMessage(message, wParam, lParam);
    }
};

} // namespace

TEST_F(CellTest, ScenesPaintTheirFrameThumbnailAndTheEnd)
{
    Show("S.S");
    // The file does not exist, so the scene has no thumbnail to show. Filling slot 4 also leaves
    // slot 6 as the first free scene slot, which is the end slot expected further down.
    ASSERT_EQ(document->GetStoryboard()->SetItem(new Scene("/nonexistent/missing.avi"), 4), 0);
    strip->Select(2);
    const COLORREF scene0 = RGB(40, 160, 200);
    {
        Painted live(*Cell(0));
        EXPECT_EQ(live.At(1, 1), ModulePixel(476, 1, 1)) << "the frame";
        EXPECT_EQ(live.At(40, 40), scene0) << "the thumbnail";
    }
    {
        Painted selected(*Cell(2));
        EXPECT_EQ(selected.At(1, 1), ModulePixel(477, 1, 1)) << "the selected frame";
        EXPECT_NE(ModulePixel(476, 1, 1), ModulePixel(477, 1, 1));
    }
    {
        Painted noPicture(*Cell(4));
        // The substitute picture starts at (4, 14) in the cell: cell pixel (4, 14) is its (0, 0),
        // and (44, 44) is its (40, 30).
        EXPECT_EQ(noPicture.At(4, 14), ModulePixel(703, 0, 0)) << "a scene without a thumbnail";
        EXPECT_EQ(noPicture.At(44, 44), ModulePixel(703, 40, 30));
    }
    {
        Painted empty(*Cell(6));
        EXPECT_EQ(empty.At(40, 40), ModulePixel(476, 40, 40)) << "an empty slot shows only the frame";
    }
    ASSERT_EQ(strip->GetEndSlot(), 6);
    {
        Painted end(*Cell(8));
        // The end image is drawn from (4, 7), so cell pixel (44, 47) is its (40, 40). It stands in
        // slot 8, one scene slot after the empty end slot 6.
        EXPECT_EQ(end.At(44, 47), ModulePixel(241, 40, 40)) << "the end image";
        EXPECT_NE(end.At(1, 1), RGB(255, 0, 255)) << "its key shows the background";
    }
    {
        Painted blank(*Cell(10)), background(*Cell(12));
        EXPECT_EQ(blank.At(40, 40), background.At(40, 40)) << "beyond the end: the background";
        EXPECT_NE(blank.At(40, 40), ModulePixel(476, 40, 40));
    }
    // Slots 0 to 7 take input, which includes the empty end slot 6 and transition slot 7; the end
    // image's slot 8 and those after it are disabled.
    for (INT slot = 0; slot <= 10; ++slot)
        EXPECT_EQ(Cell(slot)->IsWindowEnabled(), slot < 8) << slot;
}

TEST_F(CellTest, TransitionIconsShowTheFrameThroughTheirKey)
{
    Show("STS");
    const CRect icon = strip->IconRect();
    Painted cell(*Transition(1));
    // Icon corners are the sheet's key: the frame shows there.
    EXPECT_EQ(cell.At(icon.left, icon.top), ModulePixel(478, icon.left, icon.top));
    // The icons share one sheet, so the expected pixel is the icon's place in the sheet plus the
    // same offset of 12 that is used in the cell, well away from the keyed corners.
    const POINT at = TransitionCatalog::GetIconPosition(1);
    EXPECT_EQ(cell.At(icon.left + 12, icon.top + 12), ModulePixel(295, at.x + 12, at.y + 12));
    Painted empty(*Transition(3));
    const POINT first = TransitionCatalog::GetIconPosition(0);
    EXPECT_EQ(empty.At(icon.left + 12, icon.top + 12), ModulePixel(295, first.x + 12, first.y + 12))
        << "an empty transition slot shows the first icon";
    // With end slot 6 the end image of the transitions falls in slot 9, next to the scenes' one in
    // slot 8. It starts at (7, 7): 17 - 7 = 10 and 47 - 7 = 40.
    Painted end(*Transition(9));
    EXPECT_EQ(end.At(17, 47), ModulePixel(242, 10, 40)) << "the transition end image";
}

TEST_F(CellTest, TheInsertionMarkIsDrawnOnceAndGoesOnLeave)
{
    Show("STSTS");
    // Enter is sent twice with no leave between. A mark drawn by inverting pixels would cancel
    // itself on the second, so the black pixel below shows that the repeat drew nothing.
    Send(3, DragMessage::kHoverEnter, 1);
    Send(3, DragMessage::kHoverEnter, 1);
    EXPECT_TRUE(Transition(3)->IsMarked());
    {
        // Read from the window's own DC, without pumping messages first: the mark has to be on the
        // screen as soon as the enter message returns.
        CClientDC dc(Cell(3));
        EXPECT_EQ(dc.GetPixel(17, 50), RGB(0, 0, 0));
    }
    Send(3, DragMessage::kHoverLeave, 1);
    EXPECT_FALSE(Transition(3)->IsMarked());
}

TEST_F(CellTest, HoversAreRedirectedToTheMarkedTransition)
{
    Show("STSTSTSTS");
    // `low` and `high` are the selected range, -1 for none; `over` is the hovered slot and
    // `marked` the transition expected to carry the mark. A single scene over scene 4 marks
    // transition 3, the one before it. A range that starts with a transition, 1..3, marks 5, after
    // the scene. Range 2..4 over transition 3, which lies inside it, marks 1. Before scene 0 there
    // is no transition, so -1 matches no slot.
    const struct {
        const char* what;
        INT low, high, over;
        UINT kind;
        INT marked;
    } cases[] = {
        {"a scene over scene 4", -1, -1, 4, 1, 3},
        {"range 1..3 over scene 4", 1, 3, 4, 3, 5},
        {"range 2..4 over transition 3", 2, 4, 3, 3, 1},
        {"a scene over scene 0", -1, -1, 0, 1, -1},
    };
    for (const auto& c : cases) {
        if (c.low >= 0) {
            strip->Select(c.low);
            // Extends the selection from the anchor by the difference: for 1..3, Select(1) and a
            // move of 2.
            strip->MoveCurrent(c.high - c.low, TRUE, FALSE);
        } else {
            strip->ClearSelection();
        }
        Send(c.over, DragMessage::kHoverEnter, c.kind);
        // Looks at transitions 1, 3, 5 and 7, so a mark left on a wrong cell fails too.
        for (INT slot = 1; slot < 8; slot += 2)
            EXPECT_EQ(Transition(slot)->IsMarked(), slot == c.marked) << c.what << " slot " << slot;
        // The leave goes to the hovered cell, not the marked one, and must still remove the mark
        // from the other.
        Send(c.over, DragMessage::kHoverLeave, c.kind);
        for (INT slot = 1; slot < 8; slot += 2)
            EXPECT_FALSE(Transition(slot)->IsMarked()) << c.what;
    }
}

TEST_F(CellTest, WhatEachCellAccepts)
{
    // Runs from 0 to 18, one past the accepted kinds at both ends. Kind 13 is the one on which the
    // two sorts of cell differ. The answer is compared with a bool, so it must be exactly 0 or 1.
    for (UINT kind = 0; kind <= 18; ++kind) {
        const bool common = kind == 1 || kind == 2 || kind == 3 || kind == 12 || kind == 15 || kind == 16 || kind == 17;
        EXPECT_EQ(Send(0, DragMessage::kCanAccept, kind), common || kind == 13) << kind;
        EXPECT_EQ(Send(1, DragMessage::kCanAccept, kind), common) << kind;
    }
    EXPECT_EQ(strip->SendMessage(DragMessage::kCanAccept, 1, 0), 0) << "the strip itself takes no drop";
}

TEST_F(CellTest, RefusedDropsLeaveTheirObjects)
{
    Show("STS");
    auto list = std::make_unique<CStringList>();
    list->AddTail("/nowhere/a.bmp");
    // The list still belongs to the test after a refused drop; its count is read afterwards to
    // show that the cell neither emptied nor deleted it.
    EXPECT_EQ(Send(1, DragMessage::kDrop, 13, reinterpret_cast<LPARAM>(list.get())), 0);
    EXPECT_EQ(list->GetCount(), 1) << "a transition cell takes no desktop file list";
    // Kinds a scene cell does accept, dropped with a null object: the drop must answer 0 and leave
    // the storyboard as it was.
    for (UINT kind : {1u, 2u, 3u, 12u, 13u, 17u})
        EXPECT_EQ(Send(0, DragMessage::kDrop, kind, 0), 0) << kind;
    EXPECT_EQ(Layout(*document), "STS");
}

TEST_F(CellTest, DesktopDropsRefuseStreamingFilesOnce)
{
    Show("STS");
    ShownMessages().clear();
    const std::string folder = testing_support::OutputFolder();
    // A still picture stands for a media file that makes a scene.
    const std::string picture = folder + "/strip-drop.bmp";
    FILE* out = std::fopen(picture.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // A 2 x 2 24-bit BMP.
    const unsigned char bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0,
                                 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0};
    std::fwrite(bmp, 1, sizeof bmp, out);
    std::fclose(out);
    const POINT over = ScreenPoint(Cell(2), 40, 40);
    // The refused file comes first in the list, so the picture after it shows that a refusal does
    // not end the drop.
    ASSERT_TRUE(win::shell::DropFiles({"/media/clip.wmv", picture}, over));
    Pump();
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_NE(ShownMessages()[0].find("/media/clip.wmv"), std::string::npos) << ShownMessages()[0];
    // The new scene takes slot 2 and the scene that was there moves to slot 4, with the transition
    // slot 3 between them empty: "STS" becomes "STS.S".
    EXPECT_EQ(Layout(*document), "STS.S") << "the picture became a scene at slot 2";
}

TEST_F(CellTest, WindowsMediaAndRealMediaAreNamedOnEveryWayOntoTheStripAndNeverBecomeScenes)
{
    Show("STS");
    ShownMessages().clear();
    const struct {
        const char* what;
        UINT kind;
        const char* path;
    } cases[] = {
        {"a Windows Media item from the library", 16, "/media/party.wmv"},
        {"a RealMedia item from the library", 15, "/media/talk.rm"},
        {"the preview's scene of a Windows Media file", 1, "/media/clip.wmv"},
        {"an ASF file's path", 2, "/media/clip.asf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShownMessages().clear();
        // The kind decides the payload's type: a Scene for kind 1, a CString path for the others.
        // It is made on the heap and not freed here, because the cell that takes the drop becomes
        // its owner.
        const LPARAM payload = c.kind == 1 ? reinterpret_cast<LPARAM>(new Scene(c.path))
                                           : reinterpret_cast<LPARAM>(new CString(c.path));
        for (INT slot : {2, 1}) {
            // Acceptance goes by kind alone, so the cell still says yes; the file is turned down
            // at the drop.
            EXPECT_NE(Send(slot, DragMessage::kCanAccept, c.kind), 0) << slot;
        }
        Send(2, DragMessage::kDrop, c.kind, payload);
        ASSERT_EQ(ShownMessages().size(), 1u);
        CString expected;
        // Built from the same language string the program shows, so the check holds whatever its
        // wording.
        expected.Format(CSBDoc::LoadLanguageString(3375), c.path);
        EXPECT_EQ(ShownMessages()[0], static_cast<LPCSTR>(expected));
        EXPECT_EQ(Layout(*document), "STS");
    }
}

TEST_F(CellTest, ContextMenusFollowTheSelection)
{
    Show("ST.");
    // `slot` to `high` is the selection, and `firstItem` what the recording shell notes for the
    // menu. Filled and empty transition slots (1 and 3) give the same menu, an empty scene slot
    // (2) has its own, and the range 0..2 gives that of a single scene.
    const struct {
        INT slot;
        INT high;
        UINT firstItem;
    } cases[] = {{0, 0, 133}, {1, 1, 53323}, {2, 2, 131}, {3, 3, 53323}, {0, 2, 133}};
    for (const auto& c : cases) {
        strip->Select(c.slot);
        strip->MoveCurrent(c.high - c.slot, TRUE, FALSE);
        shell.menus.clear();
        CStoryboardCell* cell = Cell(c.slot);
        // A point inside the picture or icon; presses nearer the cell's edge, such as (2, 2)
        // below, open no menu.
        const CPoint hot = c.slot % 2 == 0 ? CPoint(40, 40) : CPoint(17, 47);
        cell->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(hot.x, hot.y));
        ASSERT_EQ(shell.menus.size(), 1u) << c.slot;
        EXPECT_EQ(shell.menus[0], c.firstItem) << c.slot;
    }
    shell.menus.clear();
    Cell(4)->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
    EXPECT_TRUE(shell.menus.empty()) << "the grab area has no menu";
    // Slot 0 is the anchor left by the last case, so the press on slot 4 changed nothing.
    EXPECT_EQ(strip->GetAnchorSlot(), 0) << "and selects nothing";
}

TEST_F(CellTest, KeysFocusAndDoubleClicks)
{
    Show("STS");
    strip->Select(0);
    Cell(0)->SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(strip->GetCurrentSlot(), 1) << "Right goes to the strip";
    Cell(1)->SendMessage(WM_KEYDOWN, VK_UP, 1);
    Cell(1)->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(strip->GetCurrentSlot(), 1) << "Up and Down are swallowed";

    // Set to the library first, so that the 1 read back can only come from the cell gaining the
    // focus.
    shell.SetEditFocus(0);
    Cell(2)->SetFocus();
    Pump();
    EXPECT_EQ(shell.GetEditFocus(), 1);

    strip->Select(0);
    log.clear();
    Cell(0)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, 40));
    EXPECT_EQ(log, (Log{"EditPreviewedScene 0"}));
    strip->Select(1);
    log.clear();
    Cell(1)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(17, 47));
    ASSERT_FALSE(log.empty());
    // Only the first entry is compared; the mode change may be followed by other calls.
    EXPECT_EQ(log[0], "SetMode 2");
}

TEST_F(CellTest, PressingSelectedCellsKeepsTheRange)
{
    Show("STSTS");
    strip->Select(0);
    strip->MoveCurrent(2, TRUE, FALSE);
    // Slot 1 lies inside the selected range 0..2. The press must keep the range, since it may
    // start a drag of all three slots; narrowing to the one cell waits for a release without a
    // drag.
    Cell(1)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(17, 47));
    EXPECT_EQ(strip->GetAnchorSlot(), 0);
    EXPECT_EQ(strip->GetCurrentSlot(), 2) << "a selected cell's press keeps the selection";
    EXPECT_TRUE(strip->IsDragPending());
    Cell(1)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(17, 47));
    EXPECT_FALSE(strip->IsDragPending());
    EXPECT_EQ(strip->GetAnchorSlot(), 1) << "a release without a drag selects the cell";
    EXPECT_EQ(GetCapture(), nullptr);

    // A press whose drag preparation was dropped before the release still
    // gives the mouse back: the next click elsewhere reaches its window.
    Cell(1)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(17, 47));
    ASSERT_EQ(GetCapture(), Cell(1)->GetSafeHwnd());
    strip->CancelDragPrep();
    Cell(1)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(17, 47));
    EXPECT_EQ(GetCapture(), nullptr);
}
