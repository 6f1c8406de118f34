// The skinned dialog base on the fixture dialog with every kind of child:
// which children are skinned and how the skin goes again, the caption box
// by injected input, and the skinned controls' painting.

#include "Win32/Toolkit/SkinnedDialog.h"

#include <map>
#include <string>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Toolkit/CaptionFrame.h"
#include "Win32/Toolkit/SkinnedControls.h"
#include "Win32/Toolkit/tests/DialogTestSupport.h"
#include "Win32/Toolkit/tests/SkinFixtures.h"

using namespace dialog_test;

namespace {

// Runs a modal fixture dialog through scripted steps and checks it by window styles, handle maps,
// pixels and injected pointer input. CFixtureDialog notes its children's window procedures before
// the base class puts the skin on and again after the base class has taken it off, and the tests
// compare the two once DoModal has returned. Run moves the dialog into reach and then passes its
// window to each step in order. A script has to close the dialog, by End or by a click on the
// close box, because Run returns only when DoModal does.
constexpr int IDC_LEFT_BUTTON = 1001;
constexpr int IDC_LONG_BUTTON = 1002;
constexpr int IDC_AUTO_CHECK = 1011;
constexpr int IDC_DISABLED_RADIO = 1017;
constexpr int IDC_EDIT = 1040;
constexpr int IDC_READ_ONLY_EDIT = 1041;
constexpr int IDC_PICTURE = 1060;
constexpr int IDC_LONG_TEXT = 1034;

// The fixture dialog, with a DDX_Control member on the auto check box and
// a record of the children's procedures before the skin and after it went.
class CFixtureDialog : public KLDialog {
public:
    CFixtureDialog() : KLDialog(IDD_FIXTURE, nullptr) {}

    BOOL OnInitDialog() override
    {
        // Must come before the base call, which subclasses the children; afterwards the original
        // procedures could no longer be read here.
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            m_procsBefore[::GetDlgCtrlID(child)] = ::GetWindowLongPtrA(child, GWLP_WNDPROC);
        return KLDialog::OnInitDialog();
    }
    KLCaptionFrame* CaptionFrame() const { return m_pCaptionFrame; }

    // Both maps are keyed by control id, so children that shared an id would overwrite each
    // other's entry.
    std::map<int, LONG_PTR> m_procsBefore;
    std::map<int, LONG_PTR> m_procsAfter;
    std::map<int, bool> m_wrappedAfter;
    int m_closes = 0;
    int m_sizeMoves = 0;
    CButton m_autoCheck;

protected:
    // The framework's OnInitDialog gets here through UpdateData, and DDX_Control subclasses the
    // check box with the member on the first pass. The box is then already mapped, and the skin is
    // expected to leave it alone.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_AUTO_CHECK, m_autoCheck); }
    afx_msg void OnDestroy()
    {
        // The base call goes first because the record below is meant to show the children without
        // the skin. They still exist at this point: a parent gets WM_DESTROY before its children
        // are destroyed.
        KLDialog::OnDestroy();
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            const int id = ::GetDlgCtrlID(child);
            m_procsAfter[id] = ::GetWindowLongPtrA(child, GWLP_WNDPROC);
            m_wrappedAfter[id] = CWnd::FromHandlePermanent(child) != nullptr;
        }
    }
    afx_msg LRESULT OnEnterSizeMove(WPARAM, LPARAM)
    {
        // Counts entries into the system's move loop, which the close box test uses to tell
        // whether a press was taken for a drag.
        ++m_sizeMoves;
        return Default();
    }
    afx_msg void OnClose()
    {
        ++m_closes;
        // Hands WM_CLOSE on to the dialog's default processing, which turns it into IDCANCEL;
        // without it the click would be counted but the dialog would stay open.
        Default();
    }
    DECLARE_MESSAGE_MAP()
};

// These entries are found before those of KLDialog for the same message, so OnDestroy has to call
// the base handler itself or the skin would not be removed.
BEGIN_MESSAGE_MAP(CFixtureDialog, KLDialog)
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_ENTERSIZEMOVE, OnEnterSizeMove)
END_MESSAGE_MAP()

class SkinnedDialog : public DialogTest {
protected:
    // Runs the fixture dialog; each step gets its window.
    INT_PTR Run(CFixtureDialog& dialog, std::vector<std::function<void(HWND)>> steps)
    {
        // The template places the dialog at the screen's corner, its caption
        // above the top: it moves where the pointer can reach it first.
        std::vector<std::function<void()>> wrapped{[&dialog] {
            ::SetWindowPos(dialog.m_hWnd, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }};
        // m_hWnd is read when the step runs, not when it is queued: the window does not exist
        // until DoModal creates it. The step is copied into its wrapper.
        for (auto& step : steps)
            wrapped.push_back([&dialog, step] { step(dialog.m_hWnd); });
        return RunWith(std::move(wrapped), [&] { return dialog.DoModal(); });
    }
    static void End(HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }
};

// Which object each child is mapped to after OnInitDialog: the skinned
// wrapper, the data-exchange member, or none.
struct ChildRow {
    int id;
    const CRuntimeClass* expected; // null: no object
    bool ownerDrawn;
};

TEST_F(SkinnedDialog, EveryChildIsSkinnedByItsClassAndStyleAndLetGoOnDestroy)
{
    const ChildRow rows[] = {
        {IDOK, nullptr, true},
        {IDCANCEL, nullptr, true},
        {IDC_LEFT_BUTTON, nullptr, true},
        {IDC_LONG_BUTTON, nullptr, true},
        {1010, RUNTIME_CLASS(KLRadioCheck), false},        // check box
        {IDC_AUTO_CHECK, RUNTIME_CLASS(CButton), false},   // mapped by DDX_Control first
        {1012, RUNTIME_CLASS(KLRadioCheck), false},        // radio button
        {1013, RUNTIME_CLASS(KLRadioCheck), false},        // auto radio buttons
        {1014, RUNTIME_CLASS(KLRadioCheck), false},
        {1015, nullptr, false},                            // three-state boxes
        {1016, nullptr, false},
        {IDC_DISABLED_RADIO, RUNTIME_CLASS(KLRadioCheck), false},
        {1020, RUNTIME_CLASS(KLGroupBox), false},          // group boxes
        {1021, RUNTIME_CLASS(KLGroupBox), false},
        {1022, RUNTIME_CLASS(KLGroupBox), false},
        {1030, RUNTIME_CLASS(KLStatic), false},            // left, centre, right statics
        {1031, RUNTIME_CLASS(KLStatic), false},
        {1032, RUNTIME_CLASS(KLStatic), false},
        {IDC_LONG_TEXT, RUNTIME_CLASS(KLStatic), false},
        {1033, nullptr, false},                            // icon
        {IDC_EDIT, nullptr, false},
        {IDC_READ_ONLY_EDIT, nullptr, false},
        {1050, nullptr, false},                            // list view
        {1051, RUNTIME_CLASS(KLToolbar), false},
        {IDC_PICTURE, nullptr, false},                     // black rectangle
    };
    // The object outlives its window, so the maps filled during WM_DESTROY can still be read after
    // Run.
    CFixtureDialog dialog;
    Run(dialog, {[&](HWND d) {
        for (const ChildRow& row : rows) {
            HWND child = ::GetDlgItem(d, row.id);
            ASSERT_NE(child, nullptr) << row.id;
            CWnd* object = CWnd::FromHandlePermanent(child);
            // Compares the exact runtime class, not IsKindOf, so a wrapper of a derived class
            // fails the row.
            EXPECT_EQ(object ? object->GetRuntimeClass() : nullptr, row.expected) << "child " << row.id;
            // The button type is a number in the low four bits, so it is masked and compared, not
            // tested as a flag.
            EXPECT_EQ((::GetWindowLongA(child, GWL_STYLE) & 0xF) == BS_OWNERDRAW, row.ownerDrawn) << "child " << row.id;
        }
        EXPECT_EQ(::GetWindowLongA(d, GWL_STYLE) & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
        ASSERT_NE(dialog.CaptionFrame(), nullptr);
        End(d);
    }});
    EXPECT_EQ(dialog.CaptionFrame(), nullptr) << "deleted in WM_DESTROY";
    for (const ChildRow& row : rows) {
        if (row.id == IDC_AUTO_CHECK)
            continue; // the member keeps its own to the end
        EXPECT_FALSE(dialog.m_wrappedAfter[row.id]) << "child " << row.id;
        // An unmapped child could still run through the skin's procedure; equal addresses show
        // that the subclassing itself was undone.
        EXPECT_EQ(dialog.m_procsAfter[row.id], dialog.m_procsBefore[row.id]) << "child " << row.id;
    }
}

TEST_F(SkinnedDialog, PushButtonsAreDrawnInTheSkinAndReadAtMost63Characters)
{
    CFixtureDialog dialog;
    Run(dialog, {[&](HWND d) {
        // Without its frame bitmap the button shows the frame shade.
        EXPECT_EQ(ClientPixel(::GetDlgItem(d, IDOK), 1, 1), GetSkinState().m_crFrameShade[0]);
        HWND button = ::GetDlgItem(d, IDC_LONG_BUTTON);
        // An item wide enough for the whole text.
        const RECT r{0, 0, 700, 24};
        // Draws through a hand-filled DRAWITEMSTRUCT into a memory canvas, so the result depends
        // neither on the button's real size nor on pending paints.
        auto drawn = [&](const std::string& text) {
            ::SetWindowTextA(button, text.c_str());
            skin_fixtures::Canvas canvas(r.right, r.bottom);
            DRAWITEMSTRUCT item{ODT_BUTTON, IDC_LONG_BUTTON, 0, ODA_DRAWENTIRE, 0, button, canvas.dc.m_hDC, r, 0};
            EXPECT_TRUE(DrawSkinnedItem(&item));
            std::vector<COLORREF> pixels;
            for (int y = 0; y < r.bottom; ++y)
                for (int x = 0; x < r.right; ++x)
                    pixels.push_back(canvas.At(x, y));
            return pixels;
        };
        // 68 characters, of which the first 63 are 62 narrow letters and one W. The narrow ones
        // keep the 63rd within the 700 pixels, and its width makes it easy to see.
        const std::string text = std::string(62, 'i') + "WWWWWW";
        // Equal pictures for 68 and 63 characters show that nothing past the 63rd is read; the
        // next check shows that the limit is not lower.
        EXPECT_EQ(drawn(text), drawn(text.substr(0, 63)));
        EXPECT_NE(drawn(text.substr(0, 63)), drawn(text.substr(0, 62))) << "the 63rd character shows";
        End(d);
    }});
}

TEST_F(SkinnedDialog, APushButtonShowsTheFocusMarkOnlyWhileItHasTheFocus)
{
    CFixtureDialog dialog;
    Run(dialog, {[&](HWND d) {
        HWND button = ::GetDlgItem(d, IDC_LONG_BUTTON);
        const RECT r{0, 0, 120, 24};
        // The mark's row, three pixels in from the top edge.
        auto markRow = [&](UINT action, UINT state) {
            // Each call starts on a blank white canvas, so no mark can be left over from the call
            // before.
            skin_fixtures::Canvas canvas(r.right, r.bottom);
            DRAWITEMSTRUCT item{ODT_BUTTON, IDC_LONG_BUTTON, 0, action, state, button, canvas.dc.m_hDC, r, 0};
            EXPECT_TRUE(DrawSkinnedItem(&item));
            std::vector<COLORREF> row;
            // Leaves four pixels out at either end, so for a width of 120 the row covers x from 4
            // to 115 and misses the side edges.
            for (int x = 4; x < r.right - 4; ++x)
                row.push_back(canvas.At(x, 3));
            return row;
        };
        const auto plain = markRow(ODA_DRAWENTIRE, 0);
        EXPECT_NE(markRow(ODA_FOCUS, ODS_FOCUS), plain) << "the focus coming: the mark is drawn";
        EXPECT_NE(markRow(ODA_DRAWENTIRE, ODS_FOCUS), plain) << "a repaint while focused keeps the mark";
        // On a blank canvas this can only match if the focus action draws the button's face again,
        // not just the mark.
        EXPECT_EQ(markRow(ODA_FOCUS, 0), plain) << "the focus going: the mark goes with it";
        End(d);
    }});
}

TEST_F(SkinnedDialog, TheCloseBoxClicksOnlyWhenReleasedOverIt)
{
    CFixtureDialog dialog;
    POINT box{};
    POINT away{};
    // A window layer whose default processing of a caption press still
    // enters the move loop while the window holds the capture takes the
    // moves and the release from the box: the script cannot run there.
    bool moveLoop = false;
    // Box 0 is the close box; its state is 1 while it is shown pressed and 0 otherwise.
    auto state = [&] { return dialog.CaptionFrame()->GetBoxState(0); };
    // Wraps a step so that it does nothing once the move loop has been seen. The step is held by
    // value; the flag and points are references to locals that last until Run returns.
    auto scripted = [&](std::function<void(HWND)> step) {
        return [&, step](HWND d) {
            if (!moveLoop)
                step(d);
        };
    };
    const INT_PTR result = Run(dialog, {
        [&](HWND d) {
            RECT w{};
            ::GetWindowRect(d, &w);
            const int caption = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYDLGFRAME);
            // Screen coordinates, 17 pixels in from the right edge and halfway down the caption.
            // The other point lies 40 pixels below the caption, well away from the box.
            box = POINT{w.right - 5 - 12, w.top + caption / 2};
            away = POINT{w.left + 60, w.top + caption + 40};
            ASSERT_EQ(dialog.CaptionFrame()->HitTest(box), 0);
            win::user::InjectMouseMove(box);
            // Injected input comes last in its step, and its effect is read at the start of the
            // next one.
            win::user::InjectMouseButton(win::user::MouseButton::Left, true, box);
        },
        [&](HWND d) {
            // The assignment is intended: it stores the answer for the later steps. If the loop
            // was entered, the button is released to end it and the script skips to closing the
            // dialog.
            if ((moveLoop = dialog.m_sizeMoves > 0)) {
                win::user::InjectMouseButton(win::user::MouseButton::Left, false, box);
                return;
            }
            // Holding the capture lets the dialog go on receiving moves and the release when the
            // pointer has left the box.
            EXPECT_EQ(::GetCapture(), d);
            EXPECT_EQ(state(), 1) << "pressed";
            win::user::InjectMouseMove(away);
        },
        scripted([&](HWND) {
            EXPECT_EQ(state(), 0) << "left";
            win::user::InjectMouseMove(box);
        }),
        scripted([&](HWND) {
            EXPECT_EQ(state(), 1) << "back over it";
            win::user::InjectMouseMove(away);
            win::user::InjectMouseButton(win::user::MouseButton::Left, false, away);
        }),
        [&](HWND d) {
            if (moveLoop) {
                End(d);
                return;
            }
            EXPECT_EQ(state(), 0);
            EXPECT_EQ(dialog.m_closes, 0) << "released outside";
            // The release must give the capture back even though it did not count as a click.
            EXPECT_NE(::GetCapture(), d);
            // Stamped past the double-click time: a second press, not a double click.
            win::user::InjectMouseButton(win::user::MouseButton::Left, true, box,
                                         ::GetTickCount() + ::GetDoubleClickTime() + 1);
        },
        scripted([&](HWND) { win::user::InjectMouseButton(win::user::MouseButton::Left, false, box); }),
    });
    ASSERT_FALSE(moveLoop) << "a press on a caption box entered the move loop";
    EXPECT_EQ(dialog.m_closes, 1);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(SkinnedDialog, APressOnTheCaptionOutsideTheBoxMovesTheDialog)
{
    CFixtureDialog dialog;
    RECT before{};
    RECT after{};
    Run(dialog, {
        [&](HWND d) {
            ::GetWindowRect(d, &before);
            // 40 pixels right of and 10 below the window's corner, which is on the caption but at
            // the far end from the box; HitTest answers -1 where there is no box.
            const POINT grip{before.left + 40, before.top + 10};
            ASSERT_EQ(dialog.CaptionFrame()->HitTest(grip), -1);
            win::user::InjectMouseMove(grip);
            // Press, move and release are injected in one step, because the press starts the move
            // loop and that runs until the release arrives.
            win::user::InjectMouseButton(win::user::MouseButton::Left, true, grip);
            win::user::InjectMouseMove(POINT{grip.x + 30, grip.y + 20});
            win::user::InjectMouseButton(win::user::MouseButton::Left, false, POINT{grip.x + 30, grip.y + 20});
        },
        [&](HWND d) {
            ::GetWindowRect(d, &after);
            End(d);
        },
    });
    // The window has to follow the pointer exactly: the drag went 30 to the right and 20 down.
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);
}

TEST_F(SkinnedDialog, ANewTitleRepaintsTheCaptionInTheActiveLook)
{
    CFixtureDialog dialog;
    // A point of the caption's inner band, clear of the title and the box.
    auto captionPixel = [](HWND d) {
        RECT w{};
        ::GetWindowRect(d, &w);
        const int caption = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYDLGFRAME);
        return WindowPixel(d, (w.right - w.left) - 60, caption / 2);
    };
    Run(dialog, {[&](HWND d) {
        EXPECT_EQ(captionPixel(d), kActiveCaption);
        ::SendMessageA(d, WM_NCACTIVATE, FALSE, 0);
        EXPECT_EQ(captionPixel(d), kInactiveCaption);
        ::SetWindowTextA(d, "A new title");
        // The last activation message said inactive, so the active colour here comes from the
        // title change itself.
        EXPECT_EQ(captionPixel(d), kActiveCaption);
        End(d);
    }});
}

TEST_F(SkinnedDialog, SetTextSkinnedRepaintsUnderDisabledOrReadOnlyControlsOnly)
{
    struct Row {
        int id;
        bool disable;
        bool repainted;
    };
    // The same edit control appears twice: left alone when enabled, repainted when disabled. The
    // read-only one is repainted while still enabled.
    const Row rows[] = {{IDC_EDIT, false, false}, {IDC_READ_ONLY_EDIT, false, true}, {IDC_EDIT, true, true}};
    for (const Row& row : rows) {
        // A new dialog for each row, so a control disabled in one row does not stay disabled in
        // the next.
        CFixtureDialog dialog;
        Run(dialog, {[&](HWND d) {
            HWND control = ::GetDlgItem(d, row.id);
            ::EnableWindow(control, !row.disable);
            // Enabling or disabling can leave a paint pending. It has to be done before the mark
            // is set, or it would wipe the mark and look like the repaint under test.
            PumpUntilIdle();
            // A mark the repaint would cover, where the text does not go.
            const RECT r = ClientRectOf(control);
            const POINT mark{r.right - 2, r.bottom - 2};
            HDC dc = ::GetDC(control);
            ::SetPixel(dc, mark.x, mark.y, RGB(255, 0, 0));
            ::ReleaseDC(control, dc);
            dialog.SetDlgItemTextSkinned(row.id, "x");
            const COLORREF after = ClientPixel(control, mark.x, mark.y);
            // Only the dialog's background colour counts as a repaint; a mark that stays red, or
            // is covered by another colour, counts as none.
            EXPECT_EQ(after == kDialogBack, row.repainted) << "control " << row.id << " disabled " << row.disable;
            char text[8] = {};
            ::GetWindowTextA(control, text, sizeof text);
            EXPECT_STREQ(text, "x");
            End(d);
        }});
    }
}

TEST_F(SkinnedDialog, ADisabledRadioIsGreyAndRepaintsWhenEnabled)
{
    CFixtureDialog dialog;
    Run(dialog, {[&](HWND d) {
        HWND radio = ::GetDlgItem(d, IDC_DISABLED_RADIO);
        const RECT r = ClientRectOf(radio);
        // Counts colours over the whole control and does not probe fixed points, so the test does
        // not depend on where the font puts its strokes.
        EXPECT_GT(CountClientPixels(radio, r, 0x969696), 0);
        EXPECT_EQ(CountClientPixels(radio, r, GetSkinState().m_crDialogText), 0);
        ::EnableWindow(radio, TRUE);
        PumpUntilIdle();
        EXPECT_EQ(CountClientPixels(radio, r, 0x969696), 0);
        EXPECT_GT(CountClientPixels(radio, r, GetSkinState().m_crDialogText), 0);
        End(d);
    }});
}

TEST_F(SkinnedDialog, AShorterStaticTextLeavesNoRemains)
{
    CFixtureDialog dialog;
    Run(dialog, {[&](HWND d) {
        HWND text = ::GetDlgItem(d, IDC_LONG_TEXT);
        RECT r = ClientRectOf(text);
        // Looks at the right half only: the long text reaches into it and the short one does not.
        r.left = r.right / 2;
        EXPECT_GT(CountClientPixels(text, r, kDialogBack), 0);
        // Some background but not all of it means that text is really there; without this the last
        // check could pass on an empty control. The client rectangle's top is 0, so width times
        // bottom is the area.
        EXPECT_LT(CountClientPixels(text, r, kDialogBack), (r.right - r.left) * r.bottom) << "the long text shows";
        ::SetWindowTextA(text, "Short");
        PumpUntilIdle();
        // All pixels of the half must be background again, so the new text has to erase the old
        // one and not just draw over it.
        EXPECT_EQ(CountClientPixels(text, r, kDialogBack), (r.right - r.left) * r.bottom);
        End(d);
    }});
}

TEST_F(SkinnedDialog, APictureShowsBlackAColourOrAnImageInsideItsFrame)
{
    CFixtureDialog dialog;
    Run(dialog, {[&](HWND d) {
        HWND control = ::GetDlgItem(d, IDC_PICTURE);
        // The test owns this wrapper and deletes it below while the control still exists.
        auto* picture = new KLPictureWnd(control);
        ASSERT_TRUE(picture->IsSubclassed());
        picture->m_bDialogLook = TRUE;
        const RECT r = ClientRectOf(control);
        // The frame takes 1 pixel at the left and top and 9 at the right and bottom. A client area
        // of 100 x 60 leaves an inner rectangle of 90 x 50, or 4500 pixels.
        const RECT inner{1, 1, r.right - 9, r.bottom - 9};
        const int innerPixels = (inner.right - inner.left) * (inner.bottom - inner.top);
        picture->SetColor(RGB(10, 200, 30));
        EXPECT_EQ(CountClientPixels(control, inner, RGB(10, 200, 30)), innerPixels);
        // Four pixels in from the corner lies inside the 9-pixel band, so the frame must show
        // there and not the fill.
        EXPECT_EQ(ClientPixel(control, r.right - 4, r.bottom - 4), kDialogPictureFrame);
        // A null image is allowed and shows black; it also replaces the colour set before.
        picture->SetImage(nullptr);
        EXPECT_EQ(CountClientPixels(control, inner, RGB(0, 0, 0)), innerPixels);
        // A small image of one colour: a full count below shows that it covers the whole inner
        // area and not just 8 x 8 pixels. It stays alive on the stack until after the picture is
        // deleted.
        CIplImage image(8, 8, RGB(200, 40, 90));
        picture->SetImage(&image);
        EXPECT_EQ(CountClientPixels(control, inner, RGB(200, 40, 90)), innerPixels);
        EXPECT_EQ(ClientPixel(control, 0, 0), kDialogPictureFrame);
        delete picture;
        // Deleting the wrapper must also take the control out of the handle map, or the map would
        // point to freed memory.
        EXPECT_EQ(CWnd::FromHandlePermanent(control), nullptr);
        EXPECT_TRUE(::IsWindow(control)) << "the wrapper never destroys its control";
        End(d);
    }});
}

TEST_F(SkinnedDialog, CaptionBoxIndexesOutsideTheRangeAreIgnored)
{
    CFixtureDialog dialog;
    Run(dialog, {[&](HWND d) {
        KLCaptionFrame* frame = dialog.CaptionFrame();
        // Takes one index just below the range, the first one above it and one further out;
        // writing must do nothing and reading must give 0.
        for (int box : {-1, 2, 7}) {
            frame->SetBoxState(box, 1);
            EXPECT_EQ(frame->GetBoxState(box), 0);
        }
        // Shows that the ignored writes were not redirected to the first box.
        EXPECT_EQ(frame->GetBoxState(0), 0);
        End(d);
    }});
}

TEST_F(SkinnedDialog, NonClientMessagesWithoutTheCaptionFrameSkipTheSkin)
{
    // A dialog never initialised has no caption frame: painting falls back
    // to the window's own, and a press reaches no box.
    CFixtureDialog dialog;
    // Creates a bare window without DoModal, so no WM_INITDIALOG comes, OnInitDialog does not run
    // and the caption frame is not made.
    dialog.CreateEx(0, "Static", "bare", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 120, nullptr, nullptr);
    ASSERT_NE(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.CaptionFrame(), nullptr);
    ::SendMessageA(dialog.m_hWnd, WM_NCPAINT, 1, 0);
    ::SendMessageA(dialog.m_hWnd, WM_NCACTIVATE, TRUE, 0);
    ::SendMessageA(dialog.m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(200, 15));
    // The press was at screen point (200, 15), which is 190 across and 5 down in this 200-wide
    // window: the end of the caption where a box would be. No capture means that no box took it.
    EXPECT_NE(::GetCapture(), dialog.m_hWnd);
    dialog.DestroyWindow();
}

} // namespace
