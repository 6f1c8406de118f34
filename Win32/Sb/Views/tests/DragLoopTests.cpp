// Dragging between windows of the editing screen: fake windows that answer
// the drag messages and write down what reaches them, in order.

#include <algorithm>
#include <memory>
#include <string>

#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Views/DragLoop.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Sb/Views/tests/ViewTestSupport.h"

namespace view_test {
namespace {

// The kinds' objects are heap strings here: the target deletes what it
// gets; a source whose object was never taken deletes it on 0x604.
int g_liveObjects = 0;

class FakeWindow : public CWnd {
public:
    FakeWindow(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The range test and the index into kNames rely on the six drag messages being consecutive
        // and in the order of the names. A log entry reads "first:enter 3": window, message, kind.
        if (message >= DragMessage::kCanAccept && message <= DragMessage::kHoverLeave) {
            static const char* const kNames[] = {"accept?", "drop", "take", "not dropped", "enter", "leave"};
            m_log.push_back(m_name + ":" + kNames[message - DragMessage::kCanAccept] + " " + std::to_string(wParam));
            switch (message) {
            case DragMessage::kCanAccept:
                return accepts;
            case DragMessage::kTake:
                // Answers null without counting, as a source does that has nothing to give.
                if (!gives)
                    return 0;
                // Counted up on a take and down on a drop, so zero at the end of a case means that
                // no taken object was left undelivered.
                ++g_liveObjects;
                return reinterpret_cast<LRESULT>(new std::string("object of " + m_name));
            case DragMessage::kDrop:
                delete reinterpret_cast<std::string*>(lParam);
                --g_liveObjects;
                return 0;
            default:
                return 0;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    BOOL accepts = TRUE;
    BOOL gives = TRUE;

private:
    Log& m_log;
    std::string m_name;
};

// The view the loop runs in: it passes a lost capture on.
class LoopWindow : public CWnd {
public:
    CDragLoop* loop = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // lParam is the window that gains the capture. The view taking it again itself is not a
        // loss, so that case is not passed on; `loop` is null while the view is being created and
        // torn down.
        if (loop && message == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != m_hWnd)
            loop->OnCaptureLost();
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Has no panel or player windows to offer, so targets can only be the view's own children. It
// counts the scroll requests, of which the loop makes one per mouse move.
class NoPanels : public CDragView {
public:
    HWND GetModePanelAt(CPoint) override { return nullptr; }
    HWND GetModePanel() override { return nullptr; }
    HWND GetVideoPlayer() override { return nullptr; }
    void AutoScrollStrip(CPoint) override { ++scrolls; }
    int scrolls = 0;
};

// Public, so that the cases' actions reach the windows and the loop.
class DragLoop : public testing::Test {
public:
    void SetUp() override
    {
        UseProgramModules();
        // A global outlives the fixture, so each test starts it again from zero.
        g_liveObjects = 0;
        ASSERT_TRUE(view.CreateEx(0, AfxRegisterWndClass(0), "view", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 200),
                                  nullptr, 0));
        loop = std::make_unique<CDragLoop>(view, panels);
        view.loop = loop.get();
        // Three windows side by side: a source and two cells.
        int x = 0;
        for (FakeWindow* window : {&source, &first, &second}) {
            // The windows are 100 wide and start at x = 0, 120 and 240, with gaps of 20 between
            // them.
            ASSERT_TRUE(window->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(x, 0, x + 100, 100), &view, 10 + x));
            x += 120;
        }
    }
    void TearDown() override
    {
        // Cleared before the loop is freed, so that a capture change during the teardown cannot
        // reach a deleted loop.
        view.loop = nullptr;
        loop.reset();
        for (FakeWindow* window : {&source, &first, &second})
            if (window->GetSafeHwnd())
                window->DestroyWindow();
        view.DestroyWindow();
        Pump();
    }
    // Client points of the view over each window, and over nothing.
    static CPoint Over(int index) { return CPoint(50 + 120 * index, 50); }
    // Below the children, which end at y = 100, but still inside the view's height of 200. The
    // points of Over are the windows' middles: Over(2) is x = 290 in a window from 240 to 340.
    static CPoint Outside() { return CPoint(50, 150); }

    // Declared before the windows, which keep a reference to it, and so destroyed after them.
    Log log;
    LoopWindow view;
    NoPanels panels;
    std::unique_ptr<CDragLoop> loop;
    FakeWindow source{log, "source"};
    FakeWindow first{log, "first"};
    FakeWindow second{log, "second"};
};

TEST_F(DragLoop, LeavesTheFirstCellBeforeEnteringTheSecondAndDropsOnTheLast)
{
    ASSERT_TRUE(loop->BeginDrag(3, &source));
    EXPECT_EQ(::GetCapture(), view.GetSafeHwnd());
    loop->OnMouseMove(Over(1));
    loop->OnMouseMove(Over(1));
    loop->OnMouseMove(Over(2));
    loop->OnButtonUp(Over(2));
    Pump();
    // The second move over the same cell asks again but sends no second enter. On the third move
    // the new cell is asked before the old one gets its leave. At the release the hover ends
    // first, then the target is asked once more, and only after its yes is the object taken from
    // the source and dropped.
    EXPECT_EQ(log, (Log{"first:accept? 3", "first:enter 3", "first:accept? 3", "second:accept? 3", "first:leave 3",
                        "second:enter 3", "second:leave 3", "second:accept? 3", "source:take 3", "second:drop 3"}));
    EXPECT_EQ(g_liveObjects, 0);
    EXPECT_FALSE(loop->IsDragging());
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(panels.scrolls, 3);
}

TEST_F(DragLoop, EndsWithoutADropAsTheCasesSay)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as their
        // argument.
        void (*act)(DragLoop& test);
        Log seen;
    } const cases[] = {
        {"a click without movement", [](DragLoop& t) { t.loop->OnButtonUp(Over(1)); }, {"source:not dropped 3"}},
        {"the source as target",
         [](DragLoop& t) {
             // The source is not asked about its own drag: no accept question appears in the log.
             t.loop->OnMouseMove(Over(0));
             EXPECT_EQ(t.loop->GetDropTarget(), nullptr);
             t.loop->OnButtonUp(Over(0));
         },
         {"source:not dropped 3"}},
        {"a target that refuses",
         [](DragLoop& t) {
             t.first.accepts = FALSE;
             t.loop->OnMouseMove(Over(1));
             t.loop->OnButtonUp(Over(1));
             // Put back because the cases share the windows made once in SetUp.
             t.first.accepts = TRUE;
         },
         {"first:accept? 3", "first:accept? 3", "source:not dropped 3"}},
        {"a source with nothing to give",
         [](DragLoop& t) {
             // The source has already been asked to give and had nothing, so it gets no "not
             // dropped" afterwards and the target gets no drop.
             t.source.gives = FALSE;
             t.loop->OnMouseMove(Over(1));
             t.loop->OnButtonUp(Over(1));
             t.source.gives = TRUE;
         },
         {"first:accept? 3", "first:enter 3", "first:leave 3", "first:accept? 3", "source:take 3"}},
        {"a lost capture",
         [](DragLoop& t) {
             t.loop->OnMouseMove(Over(1));
             // Another window taking the capture ends the drag at once: the hovered cell gets its
             // leave and the source is told, with no button release.
             t.second.SetCapture();
             ::ReleaseCapture();
         },
         {"first:accept? 3", "first:enter 3", "first:leave 3", "source:not dropped 3"}},
        {"a target destroyed after the hover",
         [](DragLoop& t) {
             t.loop->OnMouseMove(Over(1));
             // A destroyed target gets neither a leave nor a second question. The window is not
             // made again, so this case has to stay last in the table.
             t.first.DestroyWindow();
             t.loop->OnButtonUp(Over(1));
         },
         {"first:accept? 3", "first:enter 3", "source:not dropped 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ASSERT_TRUE(loop->BeginDrag(3, &source));
        // A second drag while one runs is refused.
        EXPECT_FALSE(loop->BeginDrag(2, &second));
        // Runs while the first drag is still active; the refused second one must not have
        // disturbed it or written to the log.
        c.act(*this);
        Pump();
        EXPECT_EQ(log, c.seen);
        EXPECT_FALSE(loop->IsDragging());
        EXPECT_EQ(g_liveObjects, 0);
    }
}

TEST_F(DragLoop, ShowsTheDropCursorOnlyOverATargetThatTakesTheKind)
{
    EXPECT_FALSE(loop->BeginDrag(3, nullptr));
    ASSERT_TRUE(loop->BeginDrag(3, &source));
    loop->OnMouseMove(Outside());
    HCURSOR noDrop = loop->GetCursor();
    loop->OnMouseMove(Over(1));
    HCURSOR drop = loop->GetCursor();
    EXPECT_NE(noDrop, nullptr);
    EXPECT_NE(drop, nullptr);
    EXPECT_NE(noDrop, drop);
    // Going back over the source restores the no-drop cursor, though the cell before it had
    // accepted.
    loop->OnMouseMove(Over(0));
    EXPECT_EQ(loop->GetCursor(), noDrop);
    loop->OnCaptureLost();
    // With no drag running there is no cursor to offer, so the answer is null.
    EXPECT_EQ(loop->GetCursor(), nullptr);
}

TEST_F(DragLoop, ASourceDestroyedDuringTheDragIsNotTouched)
{
    ASSERT_TRUE(loop->BeginDrag(3, &source));
    loop->OnMouseMove(Over(1));
    source.DestroyWindow();
    loop->OnButtonUp(Over(1));
    Pump();
    // The target still gets its leave and the question at the release, but with the source gone
    // nothing can be taken, so no drop follows.
    EXPECT_EQ(log, (Log{"first:accept? 3", "first:enter 3", "first:leave 3", "first:accept? 3"}));
    EXPECT_FALSE(loop->IsDragging());
}

// A scene that counts itself, given up by a source whose kTake handler
// destroys the window the drag was about to drop on.
int g_liveScenes = 0;

// Scene's destructor is virtual, so the count also falls when the object is deleted through a base
// pointer.
class CountedScene : public Scene {
public:
    CountedScene() { ++g_liveScenes; }
    ~CountedScene() override { --g_liveScenes; }
};

class TargetRemovingSource : public CWnd {
public:
    CWnd* removed = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == DragMessage::kTake) {
            // Destroys the target between its yes and the drop, the one moment when the object has
            // left its source and has no receiver yet.
            removed->DestroyWindow();
            return GiveToDrop<DragKind::kItem>(std::make_unique<CountedScene>());
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(DragLoop, AnObjectWhoseTargetWentBeforeTheDropIsFreed)
{
    TargetRemovingSource giver;
    // Placed below the other three windows, so it covers none of the points the mouse visits.
    ASSERT_TRUE(giver.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 120, 100, 180), &view, 99));
    giver.removed = &first;
    g_liveScenes = 0;
    ASSERT_TRUE(loop->BeginDrag(DragKind::kItem, &giver));
    loop->OnMouseMove(Over(1));
    loop->OnButtonUp(Over(1));
    Pump();
    EXPECT_FALSE(first.GetSafeHwnd());
    EXPECT_EQ(g_liveScenes, 0) << "the scene given up for the drop was left behind";
    EXPECT_FALSE(loop->IsDragging());
    // The giver is local to the test, so its window goes before the object does, ahead of
    // TearDown.
    giver.DestroyWindow();
}

} // namespace
} // namespace view_test
