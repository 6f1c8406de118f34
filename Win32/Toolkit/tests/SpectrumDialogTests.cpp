/*
 * Runs the colour dialog with simulated input and checks its fields, colour, custom table and
 * eyedropper. Run takes a list of steps that are executed while DoModal holds the thread; they
 * copy what they see into locals, the last one ends the dialog, and the checks follow. Injected
 * input goes in with one step and its effect is read in a later one, so that the messages between
 * have been handled. SetUp empties the profile section and reloads the shared skin state, which
 * would otherwise carry custom colours between tests. Colours are COLORREF values, 0xBBGGRR.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "Win32/Toolkit/SkinState.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Toolkit/ToolDialogHost.h"
#include "Win32/Toolkit/tests/DialogTestSupport.h"
#include "tests/support/ThreadWatch.h"

namespace {

using namespace dialog_test;
using namespace std::chrono_literals;
using Dialog = KLSpectrumDialog;

// Profile section of the custom table, whose entries are Color0 to Color23.
constexpr const char* kSection = "Custom Colour Table";

std::string Text(HWND dialog, int id)
{
    // Zeroed, so a control that can't be read gives an empty string; text past 63 characters is
    // cut.
    char text[64] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Types into an edit as a user does: the edit takes the focus, its text is
// selected and the characters replace it.
void TypeInto(HWND dialog, int id, const std::string& text)
{
    HWND edit = ::GetDlgItem(dialog, id);
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    win::user::InjectText(text);
}

// A main window whose view shows a preview video area: a grey window with
// a 3 x 3 patch of known colours around (60, 40) of its client area.
class CStubMainWindow : public CWnd, public KLToolDialogHost {
public:
    static constexpr POINT kPatch{60, 40};
    static constexpr COLORREF kGrey = RGB(128, 128, 128);

    bool Make()
    {
        // A popup without a border, so its client area and its window rectangle agree, with the
        // corner at the screen's origin.
        return CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE | SS_OWNERDRAW, CRect(0, 0, 160, 100), nullptr, 0);
    }
    CRect GetModePanelRect() override { return CRect(0, 0, 0, 0); }
    StoryboardItem* GetPreviewedItem() override { return nullptr; }
    void RedrawPreviewVideo() override {}
    bool GetPreviewVideoArea(RECT* area, HWND* player) override
    {
        // Leaves both outputs untouched when there is no preview.
        if (!hasPreview)
            return false;
        *area = RECT{20, 10, 100, 70}; // centred on the patch
        *player = m_hWnd;
        return true;
    }
    // Paints the grey and the patch on the window.
    void Paint()
    {
        // Draws straight to the window and not in answer to WM_PAINT, so the pixels last only
        // until something erases or covers them.
        HDC dc = ::GetDC(m_hWnd);
        RECT all{0, 0, 160, 100};
        ::SetBkColor(dc, kGrey);
        ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                ::SetPixel(dc, kPatch.x + dx, kPatch.y + dy, Patch(dx, dy));
        ::ReleaseDC(m_hWnd, dc);
    }
    // Red 10 x (3 + dx), green 20 x (3 + dy), blue 90: the mean is (30, 60, 90).
    static COLORREF Patch(int dx, int dy)
    {
        // Red runs 20, 30, 40 across and green 40, 60, 80 down, so each averages to its middle
        // value.
        return RGB(static_cast<BYTE>(10 * (3 + dx)), static_cast<BYTE>(20 * (3 + dy)), 90);
    }

    bool hasPreview = true;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // BeginPaint and EndPaint mark the window as painted; without them WM_PAINT would keep
        // coming. Nothing is drawn here because Paint supplies the pixels.
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            ::BeginPaint(m_hWnd, &ps);
            ::EndPaint(m_hWnd, &ps);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Gives each test an application object, an empty profile section and a main window that isn't
// created until ShowMainWindow is called.
class SpectrumDialog : public DialogTest {
protected:
    const char* ModuleFolder() const override { return KESTRELON_PROGRAM_MODULES; }
    void SetUp() override
    {
        DialogTest::SetUp();
        // MFC allows one application object in a process, so one is made only if none exists yet.
        if (!AfxGetThread())
            m_app = std::make_unique<CWinApp>("Kestrelon Colour Test");
        // Sends the profile calls to the registry and not to an .ini file.
        App().SetRegistryKey("Kestrelon Tests");
        // A null entry name deletes the whole section.
        App().WriteProfileString(kSection, nullptr, nullptr);
        // Must follow the deletion: with no entries to read, the slots go back to white.
        GetSkinState().LoadCustomColours();
    }
    void TearDown() override
    {
        App().WriteProfileString(kSection, nullptr, nullptr);
        // The thread object can outlive the fixture, so it mustn't keep a pointer to main.
        if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == &main)
            thread->m_pMainWnd = nullptr;
        if (main.m_hWnd)
            main.DestroyWindow();
        DialogTest::TearDown();
        // Comes last, because App() needs the application until then. It does nothing if the
        // fixture made none.
        m_app.reset();
    }
    static CWinApp& App() { return *AfxGetApp(); }
    void SetCustom(int index, COLORREF colour)
    {
        COLORREF table[24];
        // SetCustomColours takes a table and not a slot, so all 24 are read, one is changed and
        // all are written back. The index must be 0 to 23, and the tests call this before they
        // construct the dialog.
        GetSkinState().GetCustomColours(table, 24);
        table[index] = colour;
        GetSkinState().SetCustomColours(table, 24);
    }
    void ShowMainWindow()
    {
        // A failure here marks the test as failed but returns from this helper only; the caller
        // goes on.
        ASSERT_TRUE(main.Make());
        AfxGetThread()->m_pMainWnd = &main;
        // Pending paint messages are handled first, so that a late erase can't wipe what Paint
        // draws.
        PumpUntilIdle();
        main.Paint();
    }
    // Runs the dialog with the steps; the last step should end it.
    INT_PTR Run(Dialog& dialog, std::vector<std::function<void()>> steps)
    {
        // DoModal returns only when the dialog has been ended, so the caller's locals that the
        // steps refer to stay alive throughout.
        return RunWith(std::move(steps), [&] { return dialog.DoModal(); });
    }
    // The screen point of a point of a control's client area.
    static POINT OnControl(HWND dialog, int id, int x, int y)
    {
        POINT p{x, y};
        ::ClientToScreen(::GetDlgItem(dialog, id), &p);
        return p;
    }

    CStubMainWindow main;

private:
    // Empty if an application existed before the test.
    std::unique_ptr<CWinApp> m_app;
};

TEST_F(SpectrumDialog, TypedNumbersAreCappedAndRewriteTheOtherFields)
{
    Dialog dialog(0x0000FF, 0, nullptr);
    struct Seen {
        std::string hue, saturation, red, green, blue, value;
        // Starts at a value the check can't accept, so a step that never ran can't pass for
        // position 0.
        int slider = -1;
    } seen;
    Run(dialog, {
                    [&] { TypeInto(dialog.m_hWnd, Dialog::kHueEdit, "400"); },
                    [&] {
                        seen.hue = Text(dialog.m_hWnd, Dialog::kHueEdit);
                        // Slider positions run against the hue, as 360 less the hue, so the capped
                        // 360 is position 0.
                        seen.slider = dialog.GetHueSlider().GetPos();
                        TypeInto(dialog.m_hWnd, Dialog::kSaturationEdit, "150");
                    },
                    [&] {
                        // Setting an edit's text raises the same change notification as typing, so
                        // these need no focus. The comma in 50,0 is read as a decimal point.
                        seen.saturation = Text(dialog.m_hWnd, Dialog::kSaturationEdit);
                        ::SetDlgItemTextA(dialog.m_hWnd, Dialog::kHueEdit, "120");
                        ::SetDlgItemTextA(dialog.m_hWnd, Dialog::kValueEdit, "50,0");
                    },
                    [&] {
                        seen.red = Text(dialog.m_hWnd, Dialog::kRedEdit);
                        seen.green = Text(dialog.m_hWnd, Dialog::kGreenEdit);
                        seen.blue = Text(dialog.m_hWnd, Dialog::kBlueEdit);
                        ::SetDlgItemTextA(dialog.m_hWnd, Dialog::kRedEdit, "-300");
                        ::SetDlgItemTextA(dialog.m_hWnd, Dialog::kGreenEdit, "abc");
                        ::SetDlgItemTextA(dialog.m_hWnd, Dialog::kBlueEdit, "0");
                    },
                    [&] {
                        seen.value = Text(dialog.m_hWnd, Dialog::kValueEdit);
                        dialog.EndDialog(IDCANCEL);
                    },
                });
    EXPECT_EQ(seen.hue, "360");
    EXPECT_EQ(seen.slider, 0);
    EXPECT_EQ(seen.saturation, "100");
    // (120, 1000, 500) is green 127.
    EXPECT_EQ(seen.red, "0");
    // 255 * 500 / 1000 is 127.5, cut to 127.
    EXPECT_EQ(seen.green, "127");
    EXPECT_EQ(seen.blue, "0");
    // Red -300 reads 255 and is rewritten; the letters read 0.
    EXPECT_EQ(dialog.GetColour(), 0x0000FFu);
    // The colour is full red again, so the value field is rewritten from 50 to 100, now with one
    // decimal.
    EXPECT_EQ(seen.value, "100.0");
}

TEST_F(SpectrumDialog, TheHueSliderSetsTheHueAndTheColour)
{
    Dialog dialog(0x0000FF, 0, nullptr);
    std::string hue;
    Run(dialog, {
                    [&] {
                        // SetPos sends no notification, so the scroll message after it has to be
                        // sent by hand.
                        dialog.GetHueSlider().SetPos(360 - 240);
                        ::SendMessageA(dialog.m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
                        hue = Text(dialog.m_hWnd, Dialog::kHueEdit);
                        dialog.EndDialog(IDCANCEL);
                    },
                });
    // stoi stops at a decimal point, so only whole degrees are compared.
    EXPECT_EQ(std::stoi(hue), 240);
    EXPECT_EQ(dialog.GetColour(), 0xFF0000u);
}

TEST_F(SpectrumDialog, ADragInTheFieldSetsSaturationAndValueWithTheCursorClipped)
{
    Dialog dialog(0x0000FF, 0, nullptr);
    RECT clip{}, field{};
    std::string saturation, value;
    using win::user::MouseButton;
    Run(dialog, {
                    [&] {
                        HWND f = ::GetDlgItem(dialog.m_hWnd, Dialog::kSpectrum);
                        ::GetWindowRect(f, &field);
                        // Inside the field, so the press starts the drag, and the next step can
                        // read the clip while the button is still down.
                        const POINT p = OnControl(dialog.m_hWnd, Dialog::kSpectrum, 10, 10);
                        win::user::InjectMouseMove(p);
                        win::user::InjectMouseButton(MouseButton::Left, true, p);
                    },
                    [&] {
                        ::GetClipCursor(&clip);
                        // The right edge, half way up.
                        const int w = field.right - field.left, h = field.bottom - field.top;
                        const POINT p = OnControl(dialog.m_hWnd, Dialog::kSpectrum, w - 1, (h - 1) / 2);
                        win::user::InjectMouseMove(p);
                    },
                    [&] {
                        const int w = field.right - field.left, h = field.bottom - field.top;
                        win::user::InjectMouseButton(MouseButton::Left, false,
                                                     OnControl(dialog.m_hWnd, Dialog::kSpectrum, w - 1, (h - 1) / 2));
                    },
                    [&] {
                        saturation = Text(dialog.m_hWnd, Dialog::kSaturationEdit);
                        value = Text(dialog.m_hWnd, Dialog::kValueEdit);
                        dialog.EndDialog(IDCANCEL);
                    },
                });
    EXPECT_EQ(clip.left, field.left - 1);
    EXPECT_EQ(clip.top, field.top - 1);
    EXPECT_EQ(clip.right, field.right + 1);
    EXPECT_EQ(clip.bottom, field.bottom + 1);
    // The point one past the field's left edge (R is inflated by 1).
    const int w = field.right - field.left;
    // The column is w - 1 and the origin lies one to the left of the field, so the distance is w
    // over a span of w - 1. That passes 1000 tenths and is capped: for w = 201, 201000 / 200 is
    // 1005, held at 1000 and shown as 100.0.
    EXPECT_EQ(saturation, std::to_string(std::min(1000, w * 1000 / (w - 1)) / 10) + ".0");
    // (h - 1) / 2 may round down, hence the tolerance of one percent.
    EXPECT_NEAR(std::stod(value), 50.0, 1.0);
    RECT released{};
    ::GetClipCursor(&released);
    EXPECT_FALSE(::EqualRect(&released, &clip)) << "the clip is released";
}

TEST_F(SpectrumDialog, TheCrosshairDrawnTwiceLeavesTheFieldAsItWas)
{
    Dialog dialog(RGB(200, 40, 40), 0, nullptr);
    bool changed = false, restored = false;
    // Reads the field's pixels row by row, so two snapshots are equal only if every pixel is.
    auto snapshot = [&] {
        HWND f = ::GetDlgItem(dialog.m_hWnd, Dialog::kSpectrum);
        RECT r = ClientRectOf(f);
        std::vector<COLORREF> pixels;
        HDC dc = ::GetDC(f);
        for (int y = 0; y < r.bottom; y += 1)
            for (int x = 0; x < r.right; x += 1)
                pixels.push_back(::GetPixel(dc, x, y));
        ::ReleaseDC(f, dc);
        return pixels;
    };
    Run(dialog, {
                    [&] {
                        const auto before = snapshot();
                        // Two draws have to cancel out. The check after the first guards against a
                        // draw that does nothing, which would also leave the field as it was.
                        dialog.Refresh(Dialog::kCrosshairPart);
                        changed = snapshot() != before;
                        dialog.Refresh(Dialog::kCrosshairPart);
                        restored = snapshot() == before;
                        dialog.EndDialog(IDCANCEL);
                    },
                });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(restored);
}

TEST_F(SpectrumDialog, TheStripAndGridAreHitOnTheirSquaresOnly)
{
    SetCustom(4, RGB(1, 2, 3));
    // Grey to start with, unlike the colours expected below, so a click that misses a square
    // shows.
    Dialog dialog(RGB(90, 90, 90), 0, nullptr);
    std::vector<COLORREF> colours;
    int selected = -1;
    auto square = [&](int id, int index) {
        // Finds the centre of a square in rows of eight: index 4 is column 4 of row 0, and index 8
        // would be column 0 of row 1.
        const int pitch = dialog.GetCellSize() + Dialog::kCellSpacing;
        const int x = Dialog::kCellInset + pitch * (index % 8) + dialog.GetCellSize() / 2;
        const int y = Dialog::kCellInset + pitch * (index / 8) + dialog.GetCellSize() / 2;
        return OnControl(dialog.m_hWnd, id, x, y);
    };
    auto between = [&](int id) {
        // The middle of the gap between squares 0 and 1, but two pixels down into the row, so only
        // the horizontal place can make it miss.
        const int x = Dialog::kCellInset + dialog.GetCellSize() + Dialog::kCellSpacing / 2;
        return OnControl(dialog.m_hWnd, id, x, Dialog::kCellInset + 2);
    };
    Run(dialog, {
                    [&] { Click(square(Dialog::kBasicStrip, 3)); },
                    [&] { colours.push_back(dialog.GetColour()); },
                    [&] { Click(between(Dialog::kBasicStrip)); },
                    [&] { colours.push_back(dialog.GetColour()); },
                    [&] { Click(square(Dialog::kCustomGrid, 4)); },
                    [&] {
                        colours.push_back(dialog.GetColour());
                        selected = dialog.GetSelectedCell();
                        dialog.EndDialog(IDCANCEL);
                    },
                });
    // The click in the gap leaves the colour of square 3 in place, which is why it appears twice.
    EXPECT_EQ(colours, (std::vector<COLORREF>{0x0E11DC, 0x0E11DC, RGB(1, 2, 3)}));
    EXPECT_EQ(selected, 4);
}

TEST_F(SpectrumDialog, AddingFillsTheSlotsAfterTheSelectionOrTheClickedCellThenOkSavesTheTable)
{
    SetCustom(5, RGB(10, 20, 30));
    // The same colour as slot 5, so the dialog opens with that cell selected.
    Dialog dialog(RGB(10, 20, 30), 0, nullptr);
    int openedOn = -1;
    Run(dialog, {
                    [&] {
                        openedOn = dialog.GetSelectedCell();
                        // Replace selected is set at construction: the first
                        // add writes the selected cell, the next ones after it.
                        ::SetDlgItemTextA(dialog.m_hWnd, Dialog::kRedEdit, "200");
                        ::SendMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kAddCustom, 0);
                        ::SendMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kAddCustom, 0);
                        ::SendMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kAddCustom, 0);
                    },
                    [&] { ::PostMessageA(dialog.m_hWnd, WM_COMMAND, IDOK, 0); },
                });
    EXPECT_EQ(openedOn, 5);
    const COLORREF added = RGB(200, 20, 30);
    const COLORREF* table = dialog.GetCustomColours();
    // The three adds go to 5, 6 and 7, and slot 8 keeps its white.
    EXPECT_EQ(table[5], added);
    EXPECT_EQ(table[6], added);
    EXPECT_EQ(table[7], added);
    EXPECT_EQ(table[8], 0xFFFFFFu);
    // SetCustom had saved white for this slot, so the new value shows that OK wrote the table.
    EXPECT_EQ(App().GetProfileInt(kSection, "Color7", 0), added);
    EXPECT_EQ(dialog.GetSelectedCell(), 7);
}

TEST_F(SpectrumDialog, CancelLeavesTheTableAndTheProfile)
{
    Dialog dialog(RGB(10, 20, 30), 0, nullptr);
    Run(dialog, {
                    [&] {
                        ::SendMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kAddCustom, 0);
                        ::PostMessageA(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
                    },
                });
    COLORREF table[24];
    GetSkinState().GetCustomColours(table, 24);
    // The add went to the dialog's own table, so the shared one still has white in slot 0.
    EXPECT_EQ(table[0], 0xFFFFFFu);
    // SetUp deleted the section, so the default of 7 comes back as long as no entry was written.
    EXPECT_EQ(App().GetProfileInt(kSection, "Color0", 7), 7u) << "nothing written";
}

TEST_F(SpectrumDialog, OptionEightDisablesTheEyedropper)
{
    // 0xFFF7 has the low sixteen bits set except the one worth 8, which shows that the others
    // don't disable the button.
    for (UINT options : {8u, 0xFFF7u}) {
        Dialog dialog(0, options, nullptr);
        BOOL enabled = FALSE;
        Run(dialog, {[&] {
                enabled = ::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, Dialog::kEyedropper));
                dialog.EndDialog(IDCANCEL);
            }});
        EXPECT_EQ(enabled != 0, (options & 8) == 0) << options;
    }
}

TEST_F(SpectrumDialog, TheEyedropperTakesTheMeanOfThePatchUnderTheClick)
{
    // The main window must exist and be painted before the eyedropper asks for the preview area
    // and reads its pixels.
    ShowMainWindow();
    Dialog dialog(RGB(1, 1, 1), 0, nullptr);
    POINT cursor{};
    // The command is posted because the eyedropper waits in a message loop of its own. Sent, it
    // would hold up this step; posted, it lets the next steps run inside that loop.
    Run(dialog, {
                    [&] { ::PostMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kEyedropper, 0); },
                    [&] {
                        ::GetCursorPos(&cursor);
                        // The test doesn't move the cursor: the eyedropper has already put it at
                        // the middle of the preview area, (60, 40), as the checks below confirm.
                        win::user::InjectMouseButton(win::user::MouseButton::Left, true, cursor);
                    },
                    [&] {
                        win::user::InjectMouseButton(win::user::MouseButton::Left, false, cursor);
                        dialog.EndDialog(IDCANCEL);
                    },
                });
    POINT expected = CStubMainWindow::kPatch;
    ::ClientToScreen(main.m_hWnd, &expected);
    EXPECT_EQ(cursor.x, expected.x);
    EXPECT_EQ(cursor.y, expected.y);
    EXPECT_EQ(dialog.GetColour(), RGB(30, 60, 90));
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(SpectrumDialog, TheEyedropperKeepsTheColourOffTheMainWindowOrWithoutAPreview)
{
    ShowMainWindow();
    {
        // A click far from the main window reads nothing.
        Dialog dialog(RGB(1, 1, 1), 0, nullptr);
        // The main window covers 160 by 100 pixels at the screen's origin, so (1000, 700) is well
        // outside it.
        Run(dialog, {
                        [&] { ::PostMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kEyedropper, 0); },
                        [&] { win::user::InjectMouseButton(win::user::MouseButton::Left, true, POINT{1000, 700}); },
                        [&] {
                            win::user::InjectMouseButton(win::user::MouseButton::Left, false, POINT{1000, 700});
                            dialog.EndDialog(IDCANCEL);
                        },
                    });
        EXPECT_EQ(dialog.GetColour(), RGB(1, 1, 1));
    }
    {
        // No preview: the eyedropper does nothing, not even capture.
        main.hasPreview = false;
        Dialog dialog(RGB(1, 1, 1), 0, nullptr);
        // Starts non-null, so a null can only have come from GetCapture.
        HWND capture = reinterpret_cast<HWND>(1);
        // Sent and not posted: with no preview the command returns without waiting, so the capture
        // can be read right after it.
        Run(dialog, {[&] {
                ::SendMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kEyedropper, 0);
                capture = ::GetCapture();
                dialog.EndDialog(IDCANCEL);
            }});
        EXPECT_EQ(capture, nullptr);
    }
}

TEST_F(SpectrumDialog, APaintEndsTheEyedropper)
{
    ShowMainWindow();
    Dialog dialog(RGB(1, 1, 1), 0, nullptr);
    HWND captureAfter = reinterpret_cast<HWND>(1);
    // Invalidating the dialog brings a WM_PAINT into the eyedropper's loop, which then gives back
    // the capture and leaves the colour alone, with no click involved.
    Run(dialog, {
                    [&] { ::PostMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kEyedropper, 0); },
                    [&] { ::InvalidateRect(dialog.m_hWnd, nullptr, FALSE); },
                    [&] {
                        captureAfter = ::GetCapture();
                        dialog.EndDialog(IDCANCEL);
                    },
                });
    EXPECT_EQ(captureAfter, nullptr);
    EXPECT_EQ(dialog.GetColour(), RGB(1, 1, 1));
}

TEST_F(SpectrumDialog, TheEyedropperWaitsForMessagesAndEndsOnAQuitItPostsAgain)
{
    ShowMainWindow();
    Dialog dialog(RGB(1, 1, 1), 0, nullptr);
    // Modeless, since the test itself sends the command and stays inside it until the quit
    // arrives.
    ASSERT_TRUE(dialog.Create(Dialog::IDD, nullptr));
    PumpUntilIdle();
    using testing_support::KernelThreadCpuMilliseconds;
    using testing_support::KernelThreadState;
    // Both ids are taken here, on the thread that will wait, because the watcher would get its
    // own. One serves the state and processor readings, the other the posted quit.
    const int tid = testing_support::CurrentKernelThreadId();
    const DWORD threadId = ::GetCurrentThreadId();
    // A watcher proves the waiting thread asleep and using no processor
    // while it waits, then asks it to quit.
    auto watcher = std::async(std::launch::async, [&] {
        for (auto until = std::chrono::steady_clock::now() + 10s; KernelThreadState(tid) != 'S';)
            if (std::chrono::steady_clock::now() > until)
                return std::string("the thread never slept");
        // Read after the first sleep, so the work of starting the eyedropper isn't counted.
        const double cpuBefore = KernelThreadCpuMilliseconds(tid);
        int asleep = 0, looks = 0;
        for (auto until = std::chrono::steady_clock::now() + 200ms; std::chrono::steady_clock::now() < until; ++looks) {
            asleep += KernelThreadState(tid) == 'S';
            std::this_thread::yield();
        }
        // Taken before the quit is posted, so the work of waking up isn't counted.
        const double cpu = KernelThreadCpuMilliseconds(tid) - cpuBefore;
        ::PostThreadMessageA(threadId, WM_QUIT, 7, 0);
        // Nine looks in ten must find the thread asleep, and it may use up to 50 ms: 900 of 1000
        // looks pass, 899 fail. An empty string means success.
        if (asleep * 10 < looks * 9 || cpu > 50.0)
            return "asleep at " + std::to_string(asleep) + " of " + std::to_string(looks) + " looks, " +
                   std::to_string(cpu) + " ms of processor";
        return std::string();
    });
    ::SendMessageA(dialog.m_hWnd, WM_COMMAND, Dialog::kEyedropper, 0);
    EXPECT_EQ(watcher.get(), "");
    MSG quit{};
    // The eyedropper's loop takes the quit off the queue, so without a second post the loops
    // further out would never learn of it. Removing it here keeps it from ending a later test's
    // loop.
    ASSERT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is posted again";
    EXPECT_EQ(quit.wParam, 7u);
    EXPECT_EQ(::GetCapture(), nullptr);
    // There is no modal loop to close this dialog, so the test destroys it.
    dialog.DestroyWindow();
}

TEST_F(SpectrumDialog, TheCustomTableReadsBadProfileValuesSafely)
{
    // These go straight to the profile, so the skin state sees them only after the reload below.
    App().WriteProfileInt(kSection, "Color0", 0x12345678);
    App().WriteProfileString(kSection, "Color1", "green");
    App().WriteProfileInt(kSection, "Color2", 0x00ABCDEF);
    CSkinState& skin = GetSkinState();
    skin.LoadCustomColours();
    // Six slots more than the custom table has, zeroed, so that a write past slot 23 would show.
    COLORREF table[30];
    std::fill(std::begin(table), std::end(table), 0u);
    skin.GetCustomColours(table, 30);
    // The top byte is dropped, leaving 0x345678. Text in place of a number gives white, as a
    // missing entry does.
    EXPECT_EQ(table[0], 0x345678u);
    EXPECT_EQ(table[1], 0xFFFFFFu);
    EXPECT_EQ(table[2], 0xABCDEFu);
    EXPECT_EQ(table[23], 0xFFFFFFu);
    EXPECT_EQ(table[24], 0u) << "never more than 24";
    // Slots 0 and 1 change, yet all 24 are written: Color23 reads white and not the default 0.
    const COLORREF two[2] = {1, 2};
    skin.SetCustomColours(two, 2);
    EXPECT_EQ(App().GetProfileInt(kSection, "Color1", 0), 2u);
    EXPECT_EQ(App().GetProfileInt(kSection, "Color23", 0), 0xFFFFFFu) << "the whole table is saved";
}

} // namespace
