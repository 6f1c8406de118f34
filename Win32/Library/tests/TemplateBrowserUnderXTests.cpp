// The template browser on a real desktop: opened from the library in the
// colour mode under a virtual X server of the test's own through the sdl
// back end, driven by injected keys and clicks (a file chosen, a template
// chosen, Copy and Close pressed). Its snapshot is kept in the build's test folder.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/tests/TemplateBrowserTesting.h"
#include "tests/support/TempDir.h"

namespace {

using win::user::InjectKey;
using win::user::InjectMouseButton;
using win::user::InjectMouseMove;
using win::user::MouseButton;

class TemplateBrowserUnderX : public template_test::TemplateBrowserTest {
protected:
    void SetUp() override
    {
        m_x.Open();
    }
    void TearDown() override
    {
        // The library goes first, then its parent, and the display last, so that the windows are
        // destroyed while the server they are shown on is still there.
        DestroyLibrary();
        if (m_parent.GetSafeHwnd())
            m_parent.DestroyWindow();
        m_x.Close();
    }
    // Going idle once is not enough, since events from the X server can arrive after the queue has
    // run empty. Twenty rounds with a pause of 10 ms wait at least about 200 ms for them.
    static void Settle()
    {
        for (int i = 0; i < 20; ++i) {
            user_test::PumpUntilIdle();
            Sleep(10);
        }
    }
    static void Press(UINT key)
    {
        InjectKey(key, true);
        InjectKey(key, false);
    }
    // Works in screen coordinates, and moves the pointer there before pressing so that the press
    // falls on the window. The window must be visible and uncovered at its centre.
    static void Click(HWND window)
    {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        InjectMouseMove(centre);
        InjectMouseButton(MouseButton::Left, true, centre);
        InjectMouseButton(MouseButton::Left, false, centre);
    }

    display_test::XDesktop m_x;
};

} // namespace

TEST_F(TemplateBrowserUnderX, CopiesATemplateChosenByTheUserIntoTheCustomTab)
{
    ColourTemplates("A.kll", {{u"Warm", 60}, {u"Cold", -60}});
    ColourTemplates("C.kll", {{u"Dark", -20}, {u"Bright", 20}});
    OpenLibraryB(template_test::kColourMode);
    Settle();

    // These are kept outside the hook because the dialog and its controls are gone by the time the
    // checks run.
    std::string shot;
    LONG shotWidth = 0, shotHeight = 0;
    std::vector<DWORD> pixels;
    bool previewed = false;
    size_t stepsLeft = 0;
    Library().m_browse = [&](CTemplateBrowserDlg& dialog) {
        auto item = [&dialog](int id) { return ::GetDlgItem(dialog.GetSafeHwnd(), id); };
        // Each action is a step of its own, so the dialog can handle one before the next is
        // injected. The steps refer to the dialog and the locals by reference, which holds because
        // the script runs to its end inside this hook.
        std::vector<std::function<void()>> steps = {
            // The second file, then the second of its templates, by keys.
            [&] { ::SetFocus(item(CTemplateBrowserDlg::IDC_FILES)); },
            [&] { Press(VK_DOWN); },
            [&] { ::SetFocus(item(CTemplateBrowserDlg::IDC_TEMPLATES)); },
            [&] { Press(VK_DOWN); },
            [&] {
                previewed = dialog.GetPreview() != nullptr;
                shot = testing_support::OutputFolder() + "/template-browser-x.png";
                if (display::SaveWindowPng(dialog.GetSafeHwnd(), shot))
                    display::ReadPng(shot, &pixels, &shotWidth, &shotHeight);
            },
            [&] { Click(item(CTemplateBrowserDlg::IDC_COPY)); },
            [&] { Click(item(IDCANCEL)); },
        };
        INT_PTR result = 0;
        display_test::ScriptLimits limits;
        limits.tickMs = 150;
        // DoModal blocks in its own message loop, so the steps have to be run from within it. The
        // last one presses the cancel button, without which the dialog would stay open.
        stepsLeft = display_test::RunScript(steps, [&] { result = dialog.DoModal(); }, limits);
        return result;
    };
    Library().OnLibraryCommand(40001);
    Settle();
    EXPECT_EQ(stepsLeft, 0u) << "the dialog ended before its last step";

    EXPECT_TRUE(previewed);
    ASSERT_FALSE(pixels.empty()) << "no snapshot of the browser";
    EXPECT_GT(shotWidth, 200);
    EXPECT_GT(shotHeight, 150);
    // More than a tenth of the pixels must differ from the first one, which a window that was
    // never painted would not manage.
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [&](DWORD p) { return p != pixels.front(); }),
              static_cast<std::ptrdiff_t>(pixels.size() / 10))
        << "the snapshot is a flat picture";

    CLibraryCategory* custom = Library().GetCategory("CustomColor");
    ASSERT_EQ(custom->GetCount(), 1) << "the copy is in the custom tab";
    const std::string name(custom->GetAt(0)->GetName());
    // Either file can be the second in the list, so the name may be A's second template or C's.
    // "Warm" or "Dark" would mean that the key press in the template combo had no effect.
    EXPECT_TRUE(name == "Cold" || name == "Bright") << name;
    CColorFXTemplate own(m_program.c_str(), "B.kll");
    own.Reload();
    // One click must leave exactly one template in B's file on disk, to match the one item in the
    // tab.
    EXPECT_EQ(own.GetList().GetCount(), 1);
}
