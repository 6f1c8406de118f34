// CWnd: objects attached from their window's first message, the handle
// maps, subclassing, reflection of notifications to the child's object,
// owner-drawn menu items to their CMenu, and the PreTranslateMessage walk.

#include <string>
#include <vector>

#include "Platform/Mfc/Private/AfxState.h"
#include "Platform/Mfc/tests/MfcTestSupport.h"

using namespace mfc_test;

namespace {

constexpr int IDC_CHILD_BUTTON = 10;
constexpr int IDC_CHILD_SILENT = 11;
constexpr int IDC_CHILD_STATIC = 12;
constexpr int IDC_CHILD_SCROLL = 13;
constexpr int IDC_CHILD_LIST = 14;
// The code the test puts in its own NMHDR; the parent and the button both have a map entry for it.
constexpr UINT NOTIFY_CODE = 13;

class WndTest : public MfcTest {};

// Parent of the reflection tests: records what reaches it.
class CRecordingParent : public CWnd {
public:
    std::vector<std::string> m_got;
    afx_msg void OnButton() { m_got.push_back("parent clicked"); }
    afx_msg void OnSilent() { m_got.push_back("parent silent"); }
    // Answers 7 where the button answers 42, so the result of WM_NOTIFY shows which of the two
    // handled it.
    afx_msg void OnNotified(NMHDR*, LRESULT* result)
    {
        m_got.push_back("parent notified");
        *result = 7;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecordingParent, CWnd)
    ON_BN_CLICKED(IDC_CHILD_BUTTON, OnButton)
    ON_BN_CLICKED(IDC_CHILD_SILENT, OnSilent)
    ON_NOTIFY(NOTIFY_CODE, IDC_CHILD_BUTTON, OnNotified)
END_MESSAGE_MAP()

// An owner-drawn button that takes its own notifications back.
class CSelfButton : public CButton {
public:
    std::vector<std::string> m_got;
    // Set to TRUE, it makes OnClicked return FALSE, which lets the click go on to the parent.
    BOOL m_passClicks = FALSE;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        m_got.push_back("draw " + std::to_string(dis->CtlID));
    }
    // The _EX form of the map entry uses the return value: TRUE ends the click here, FALSE sends
    // it on to the parent's own map.
    afx_msg BOOL OnClicked()
    {
        m_got.push_back("clicked");
        return !m_passClicks;
    }
    afx_msg void OnNotify13(NMHDR* header, LRESULT* result)
    {
        m_got.push_back("notify " + std::to_string(header->idFrom));
        *result = 42;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfButton, CButton)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
    ON_NOTIFY_REFLECT(NOTIFY_CODE, OnNotify13)
END_MESSAGE_MAP()

class CColouredStatic : public CStatic {
public:
    // A member, because the handler returns its handle and the caller uses the brush after the
    // handler has returned.
    CBrush m_brush{RGB(1, 2, 3)};
    // The start value differs from CTLCOLOR_STATIC, so the test can tell that the handler ran.
    UINT m_type = 99;
    afx_msg HBRUSH CtlColor(CDC*, UINT type)
    {
        m_type = type;
        return m_brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColouredStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CSelfScroll : public CScrollBar {
public:
    std::vector<UINT> m_codes;
    afx_msg void HScroll(UINT code, UINT) { m_codes.push_back(code); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfScroll, CScrollBar)
    ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

class CTallList : public CListBox {
public:
    int m_measured = 0;
    // The list box asks for the item height during its creation, so this runs only if the object
    // is attached before Create returns.
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        ++m_measured;
        mis->itemHeight = 24;
    }
};

TEST_F(WndTest, ReflectedNotificationsReachTheChildObjectFirst)
{
    // Declared before its children, so they are destroyed first and the parent window outlives
    // them.
    CRecordingParent parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr));
    CSelfButton button;
    CSelfButton silent;
    ASSERT_TRUE(button.Create("b", WS_VISIBLE | BS_OWNERDRAW, CRect(5, 5, 60, 30), &parent, IDC_CHILD_BUTTON));
    ASSERT_TRUE(silent.Create("s", WS_VISIBLE | BS_OWNERDRAW, CRect(70, 5, 120, 30), &parent, IDC_CHILD_SILENT));
    silent.m_passClicks = TRUE;
    // Painting makes the parent receive WM_DRAWITEM, which must end in the DrawItem of the button
    // with ID 10, hence "draw 10".
    UpdateWindow(parent.m_hWnd);
    PumpUntilIdle();
    EXPECT_NE(std::find(button.m_got.begin(), button.m_got.end(), "draw 10"), button.m_got.end())
        << "WM_DRAWITEM reaches the button's object";

    // Drops the records of the first painting before the clicks are looked at.
    button.m_got.clear();
    silent.m_got.clear();
    button.SendMessage(BM_CLICK);
    silent.SendMessage(BM_CLICK);
    // Counts the clicks instead of comparing the whole list, since a click may also redraw the
    // button and add "draw" entries.
    EXPECT_EQ(std::count(button.m_got.begin(), button.m_got.end(), "clicked"), 1);
    EXPECT_EQ(std::count(silent.m_got.begin(), silent.m_got.end(), "clicked"), 1);
    EXPECT_EQ(parent.m_got, std::vector<std::string>{"parent silent"}) << "only the _EX handler that declined passes on";

    // Sent by hand to the parent, as a control would send it. The child's handler sets 42 and the
    // parent's, which would set 7, must not run.
    NMHDR header{button.m_hWnd, IDC_CHILD_BUTTON, NOTIFY_CODE};
    parent.m_got.clear();
    const LRESULT answer = parent.SendMessage(WM_NOTIFY, IDC_CHILD_BUTTON, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(answer, 42) << "the child's result comes back";
    EXPECT_TRUE(parent.m_got.empty());
}

TEST_F(WndTest, ColourScrollAndMeasureMessagesReachTheChildObject)
{
    CRecordingParent parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
    CColouredStatic label;
    ASSERT_TRUE(label.Create("label", WS_VISIBLE, CRect(5, 5, 60, 20), &parent, IDC_CHILD_STATIC));
    CClientDC dc(&label);
    // The message goes to the parent with the child's window in lParam, and that handle is what
    // leads it back to the label's object. The answer must be the label's own brush.
    const LRESULT brush = parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                             reinterpret_cast<LPARAM>(label.m_hWnd));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), static_cast<HBRUSH>(label.m_brush));
    EXPECT_EQ(label.m_type, static_cast<UINT>(CTLCOLOR_STATIC));

    CSelfScroll bar;
    ASSERT_TRUE(bar.Create(SBS_HORZ | WS_VISIBLE, CRect(5, 30, 100, 45), &parent, IDC_CHILD_SCROLL));
    // lParam carries the scroll bar's window; the parent has no scroll handler, so the code can
    // only be recorded by the bar itself.
    parent.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(bar.m_hWnd));
    EXPECT_EQ(bar.m_codes, std::vector<UINT>{SB_PAGERIGHT});

    CTallList list;
    ASSERT_TRUE(list.Create(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VISIBLE, CRect(5, 50, 100, 150), &parent,
                            IDC_CHILD_LIST));
    // With a fixed item height one measurement serves the whole list, and the 24 set there is what
    // GetItemHeight reports even with no items.
    EXPECT_EQ(list.m_measured, 1) << "measured once, while the list box is made";
    EXPECT_EQ(list.GetItemHeight(0), 24);
}

TEST_F(WndTest, SubclassingTakesTheWindowAndUnsubclassingGivesItBack)
{
    // Made through the plain window API, so no CWnd object is attached at first.
    HWND edit = CreateWindowExA(0, "EDIT", "text", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // Kept to check below that unsubclassing puts back exactly this procedure.
    const LONG_PTR original = GetWindowLongPtrA(edit, GWLP_WNDPROC);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr) << "no object owns it yet";

    CEdit wrapper;
    ASSERT_TRUE(wrapper.SubclassWindow(edit));
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &wrapper);
    EXPECT_TRUE(CWnd::FromHandlePermanent(edit)->IsKindOf(RUNTIME_CLASS(CEdit)));
    EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(AfxGetAfxWndProc()));
    // The window already belongs to wrapper, so a second object must be refused and the permanent
    // map must keep its one entry.
    CWnd second;
    EXPECT_FALSE(second.SubclassWindow(edit)) << "one object per window";

    // The edit control's own procedure stores the text, so reading it back shows that messages
    // without a handler still reach it.
    wrapper.SetWindowText("through the old procedure");
    CString text;
    wrapper.GetWindowText(text);
    EXPECT_STREQ(text, "through the old procedure");

    // Returns the handle and lets go of it: the old procedure is back, the map entry is gone and
    // wrapper holds no window.
    EXPECT_EQ(wrapper.UnsubclassWindow(), edit);
    EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_WNDPROC), original);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
    EXPECT_EQ(wrapper.m_hWnd, nullptr);
    // The wrapper no longer holds the window, so the test has to destroy it itself.
    DestroyWindow(edit);
}

TEST_F(WndTest, TemporaryObjectsLiveUntilTheTempMapsAreFreed)
{
    HWND plain = CreateWindowExA(0, RecordingClass(), "plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Clears temporary objects left from earlier work, so that the count of 1 below stands for
    // this window alone.
    AfxDeleteTempMaps();
    AFX_THREAD_STATE* state = AfxGetThreadState();
    CWnd* first = CWnd::FromHandle(plain);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_hWnd, plain);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    // Pumping messages and sending one must not free the temporary object; the pointer has to stay
    // the same afterwards.
    PumpUntilIdle();
    SendMessageA(plain, WM_NULL, 0, 0);
    EXPECT_EQ(CWnd::FromHandle(plain), first) << "the same object until the thread idles";
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    EXPECT_EQ(state->windows.TemporaryCount(), 1u);
    // From here on first points to a freed object and must not be used.
    AfxDeleteTempMaps();
    EXPECT_EQ(state->windows.TemporaryCount(), 0u);
    EXPECT_TRUE(IsWindow(plain)) << "freeing a temporary object leaves its window alone";
    DestroyWindow(plain);
}

// A control's temporary object is of its control class, so that a dialog
// item cast to that class is one.
TEST_F(WndTest, TemporaryObjectsOfControlsAreOfTheirControlClass)
{
    struct Case {
        const char* windowClass;
        CRuntimeClass* expected;
    };
    // RecordingClass() is the contrast: a window class that is not a known control gets a plain
    // CWnd.
    const Case cases[] = {
        {"ComboBox", RUNTIME_CLASS(CComboBox)}, {"Edit", RUNTIME_CLASS(CEdit)},     {"Button", RUNTIME_CLASS(CButton)},
        {"ListBox", RUNTIME_CLASS(CListBox)},   {"Static", RUNTIME_CLASS(CStatic)}, {RecordingClass(), RUNTIME_CLASS(CWnd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowClass);
        HWND control = CreateWindowExA(0, c.windowClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(control, nullptr);
        // Looked up without an earlier object for this window, so FromHandle has to choose the
        // class from the window itself.
        CWnd* temporary = CWnd::FromHandle(control);
        ASSERT_NE(temporary, nullptr);
        EXPECT_STREQ(temporary->GetRuntimeClass()->m_lpszClassName, c.expected->m_lpszClassName);
        DestroyWindow(control);
    }
    AfxDeleteTempMaps();
}

// Deletes itself when its window is gone, so it must be made with new and not touched after
// DestroyWindow. The flag it reports through belongs to the caller and has to outlive it.
class CSelfDeleting : public CWnd {
public:
    explicit CSelfDeleting(bool* deleted) : m_deleted(deleted) {}
    ~CSelfDeleting() override { *m_deleted = true; }
    void PostNcDestroy() override { delete this; }

private:
    bool* m_deleted;
};

TEST_F(WndTest, PostNcDestroyRunsAfterTheLastMessage)
{
    bool deleted = false;
    auto* window = new CSelfDeleting(&deleted);
    ASSERT_TRUE(window->CreateEx(0, AfxRegisterWndClass(0), "self", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // Copied out first, because window is already deleted when the map is checked with this
    // handle.
    HWND handle = window->m_hWnd;
    DestroyWindow(handle);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), nullptr);
}

class CFailingCreate : public CWnd {
public:
    // Throws out of WM_CREATE. The exception must be caught inside the framework and turned into a
    // failed creation, not travel through the window system's call.
    afx_msg int OnCreate(LPCREATESTRUCT) { AfxThrowResourceException(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFailingCreate, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(WndTest, AnExceptionInAHandlerIsReportedAndFailsTheMessage)
{
    // Three results are checked: CreateEx returns false, the object keeps no handle, and the
    // exception's text arrives once at the fixture's message box handler.
    CFailingCreate window;
    EXPECT_FALSE(window.CreateEx(0, AfxRegisterWndClass(0), "fails", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(window.m_hWnd, nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "A required resource was unavailable.");
}

// Records the item ID when measured and the item data when drawn, so the two kinds of call can be
// told apart.
class CDrawnMenu : public CMenu {
public:
    std::vector<UINT> m_measured;
    std::vector<ULONG_PTR> m_drawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        m_measured.push_back(mis->itemID);
        mis->itemHeight = 20;
        mis->itemWidth = 80;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override { m_drawn.push_back(dis->itemData); }
};

TEST_F(WndTest, OwnerDrawnMenuItemsGoToTheMenuObject)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CDrawnMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    // For an owner-drawn item the last argument is not text but the value handed back later as
    // itemData.
    popup.AppendMenu(MF_OWNERDRAW, 500, reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(0xABC)));
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.m_hMenu), "&Drawn");
    // The menu has to be attached to the owner, since the messages below go to that window and the
    // popup is found from there.
    owner.SetMenu(&bar);

    // MEASUREITEMSTRUCT has no menu handle, so the item is known by its ID, 500, inside the popup
    // below the bar.
    MEASUREITEMSTRUCT measure{ODT_MENU, 0, 500, 0, 0, 0xABC};
    owner.SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    EXPECT_EQ(popup.m_measured, std::vector<UINT>{500});
    EXPECT_EQ(measure.itemHeight, 20u);

    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.itemID = 500;
    // For menus this field carries the menu handle instead of a window, which names the popup
    // directly.
    draw.hwndItem = reinterpret_cast<HWND>(popup.m_hMenu);
    draw.itemData = 0xABC;
    owner.SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    EXPECT_EQ(popup.m_drawn, std::vector<ULONG_PTR>{0xABC});

    // The bar is detached first, so the owner window does not take it along when it is destroyed.
    // RemoveMenu then takes the popup out without destroying it; otherwise both the bar and the
    // popup object would answer for the same handle.
    owner.SetMenu(nullptr);
    bar.RemoveMenu(0, MF_BYPOSITION);
}

class CKeyFilter : public CWnd {
public:
    std::vector<HWND> m_seen;
    // TRUE makes the filter claim the message and so end the walk.
    BOOL m_take = FALSE;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        m_seen.push_back(msg->hwnd);
        return m_take;
    }
};

TEST_F(WndTest, PreTranslateMessageWalksFromTheWindowUpToTheStop)
{
    CKeyFilter top;
    ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "top", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    CKeyFilter middle;
    ASSERT_TRUE(middle.Create(nullptr, "middle", WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
    // The message is addressed to this innermost window, made as a bare handle; the walk climbs
    // from it through middle to top.
    HWND leaf = MakeChild(middle.m_hWnd, RECT{0, 0, 10, 10}, 2);
    // Passed straight to the walk and not queued, so just the two filters' records show where it
    // went.
    MSG msg{leaf, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};

    EXPECT_FALSE(CWnd::WalkPreTranslateTree(top.m_hWnd, &msg));
    EXPECT_EQ(middle.m_seen.size(), 1u);
    EXPECT_EQ(top.m_seen.size(), 1u);

    // Now middle is the stop: it sees the message a second time, while top stays at one.
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(middle.m_hWnd, &msg));
    EXPECT_EQ(top.m_seen.size(), 1u) << "the walk stops at the given window";

    // The stop is top again, but middle claims the message first, so top's count still does not
    // rise.
    middle.m_take = TRUE;
    EXPECT_TRUE(CWnd::WalkPreTranslateTree(top.m_hWnd, &msg));
    EXPECT_EQ(top.m_seen.size(), 1u) << "a window that takes the message ends the walk";
}

TEST_F(WndTest, CenterWindowCentresOnTheOwner)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr));
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(0, AfxRegisterWndClass(0), "popup", WS_POPUP, 0, 0, 100, 50, owner.m_hWnd, nullptr));
    // The owner's middle is 100 + 400/2 = 300 across and 100 + 300/2 = 250 down. Half the popup's
    // 100 by 50 taken off gives the corner 250, 225, and its size gives the far corner 350, 275.
    popup.CenterWindow();
    CRect placed;
    popup.GetWindowRect(&placed);
    EXPECT_EQ(placed, CRect(250, 225, 350, 275));
}

} // namespace
