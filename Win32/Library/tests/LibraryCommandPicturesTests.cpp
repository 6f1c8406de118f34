// Pictures of the library's tool tabs and of its import dialog on the
// headless desktop, kept in the build's test folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using library_test::LibraryWindowTest;
using library_test::RecordingLibraryWnd;

// A library whose file dialogs are the real skinned ones.
class RealDialogLibrary : public RecordingLibraryWnd {
public:
    // The qualified call goes straight to the base window's version, past the recording class in
    // between.
    INT_PTR RunFileDialog(CFileDialog& dialog) override { return CLibraryWnd::RunFileDialog(dialog); }
};

class LibraryCommandPictures : public LibraryWindowTest {
protected:
    // Saves a window's picture and checks its size and that it is not one
    // flat colour.
    static void Keep(HWND window, const std::string& name)
    {
        const std::string shot = testing_support::OutputFolder() + "/" + name;
        // A failing ASSERT leaves only this function; the calling test goes on with its next step.
        ASSERT_TRUE(display::SaveWindowPng(window, shot));
        std::vector<DWORD> pixels;
        LONG width = 0, height = 0;
        ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
        RECT rect{};
        ::GetWindowRect(window, &rect);
        EXPECT_EQ(width, rect.right - rect.left);
        EXPECT_EQ(height, rect.bottom - rect.top);
        // Reported on its own, because an empty picture would otherwise fail the next check and be
        // called flat.
        ASSERT_FALSE(pixels.empty());
        // More than a tenth of the pixels must differ from the first one. A picture of 420 by 600
        // has 252000 pixels, so at least 25201 have to differ.
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [&](DWORD p) { return p != pixels.front(); }),
                  static_cast<std::ptrdiff_t>(pixels.size() / 10))
            << name << " is a flat picture";
    }
};

TEST_F(LibraryCommandPictures, TheToolTabsOfTheTransitionAndTextModes)
{
    RecordingLibraryWnd& library = MakeLibrary(420, 600);
    library.NewLibrary(true);
    // The host and the library's tabs each hold the mode, so both are set, here and again for the
    // text mode below.
    m_host.m_nMode = 2;
    library.SetModeTabs(2);
    library.GetItemView()->UpdateLayout(true);
    // Pending messages are handled before the picture is taken, so that it shows the finished
    // layout.
    user_test::PumpUntilIdle();
    EXPECT_EQ(library.GetItemView()->GetCategory()->GetCount(), 60);
    Keep(library.GetSafeHwnd(), "library-transitions.png");

    m_host.m_nMode = 0;
    library.SetModeTabs(0);
    // No tab is chosen here by hand: adding the effect has to bring up the custom text category by
    // itself.
    library.AddCustomEffect(nullptr, "My title", u"title-key", nullptr);
    user_test::PumpUntilIdle();
    EXPECT_EQ(library.GetItemView()->GetCategory()->GetName(), CString("CustomText"));
    Keep(library.GetSafeHwnd(), "library-text-custom.png");
}

TEST_F(LibraryCommandPictures, TheImportDialogIsTheSkinnedFileDialog)
{
    fs::create_directories(Path("media"));
    const std::string still = Still("media/picture.bmp");
    m_host.m_strMediaFolder = Path("media/").c_str();
    auto library = std::make_unique<RealDialogLibrary>();
    ASSERT_TRUE(library->Create(&Host(), CRect(0, 0, 420, 600), 100));
    library->m_bRealImport = true;
    // Stays null if the scripted step never runs, which the check after the script reports.
    HWND shown = nullptr;
    // The dialog's picture is kept, a name typed and OK pressed.
    display_test::RunScript({{[&] {
                                  shown = display_test::WindowOnTop();
                                  Keep(shown, "library-import-dialog.png");
                                  ::SetDlgItemTextA(shown, 0x0480, "picture.bmp");
                                  ::SendMessageA(shown, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                 reinterpret_cast<LPARAM>(::GetDlgItem(shown, IDOK)));
                              },
                              [] { return ::GetDlgItem(display_test::WindowOnTop(), IDOK) != nullptr; },
                              "the import dialog's name typed and OK"}},
                            [&] {
                                library->ShowCategory("Video");
                                // The dialog is modal, so this call returns only after the step
                                // above has pressed OK. That step therefore has to be handed over
                                // beforehand, and it waits until the window on top has an OK
                                // button.
                                library->OnLibraryCommand(52842);
                            });
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(library->IsInLibrary(still.c_str()));
    // This library was made by the test and not by the fixture, so its window is destroyed here,
    // while the object still exists.
    library->DestroyWindow();
}

} // namespace
