// The library window as it looks: its item view in each of the four modes
// with a selected and a hovered item, a video's sub-level of scenes, and
// the open recent-library list, compared with golden pictures.

#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Win32/Library/tests/LibraryWndTesting.h"

namespace {

using library_test::LibraryWindowTest;
using library_test::TestApplication;
using user_test::PumpUntilIdle;

// An item named by its number, drawn with the library's default picture.
class NumberedItem : public CLibraryItem {
public:
    explicit NumberedItem(int number) : m_nNumber(number) {}
    int GetKind() override { return 9; }
    CString GetName() override
    {
        CString name;
        name.Format("Clip number %d", m_nNumber);
        return name;
    }
    // The path is built from the name, so number 2 gives "/media/Clip number 2.avi". Nothing here
    // creates that file.
    CString GetPath() override { return "/media/" + GetName() + ".avi"; }

private:
    int m_nNumber;
};

// A video whose sub-level holds two scenes.
class VideoWithScenes : public NumberedItem {
public:
    VideoWithScenes() : NumberedItem(99), m_scenes("Scenes", true)
    {
        m_scenes.SetOwner(this);
        m_scenes.InsertItem(new NumberedItem(100), -1, false);
        m_scenes.InsertItem(new NumberedItem(101), -1, false);
    }
    bool HasSubCategory() override { return true; }
    // Hands out the address of a member, so the pointer holds only as long as this item exists.
    // The view that shows the scenes relies on that.
    CLibraryCategory* GetSubCategory() override { return &m_scenes; }

private:
    CLibraryCategory m_scenes;
};

class LibraryGolden : public LibraryWindowTest {
protected:
    // Saves the window as a PNG in the test's own folder and compares that file with the golden
    // picture of the same name. A failed save is returned as its own failure, so no comparison
    // runs on a file that was not written.
    testing::AssertionResult Matches(HWND window, const std::string& name)
    {
        const std::string shot = m_folder.File(name + ".png");
        if (!display::SaveWindowPng(window, shot))
            return testing::AssertionFailure() << "no snapshot of " << name;
        return display_test::MatchesGoldenPng(shot, KESTRELON_LIBRARY_GOLDEN, name);
    }
};

TEST_F(LibraryGolden, TheItemViewInEachMode)
{
    CLibraryWnd& library = MakeLibrary(420, 460);
    CLibraryCategory* video = library.GetCategory("Video");
    // Goes in ahead of the numbered clips because the end of the test fetches it again with
    // GetAt(0).
    video->InsertItem(new VideoWithScenes, -1, false);
    for (int i = 0; i < 5; ++i)
        video->InsertItem(new NumberedItem(i), -1, false);
    library.ShowCategory("Video");
    CLibraryItemView& view = *library.GetItemView();
    static const char* const kNames[] = {"library-icons", "library-icons-with-names", "library-report", "library-list"};
    // The same index picks the view mode and the picture name, so the order of kNames must follow
    // the numbering of LibraryViewModeOf.
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        view.SetViewMode(LibraryViewModeOf(mode));
        view.UpdateLayout(true);
        // The category and its items live on through the four passes, so the selection is reset
        // before each picture. In insertion order, index 2 is "Clip number 1" and the hovered
        // index 3 is "Clip number 2".
        video->ClearSelection();
        video->GetAt(2)->ModifyFlags(1, 0);
        view.SetHoverIndex(3);
        library.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpUntilIdle();
        EXPECT_TRUE(Matches(library.GetSafeHwnd(), kNames[mode]));
    }
    // Index 3 would not exist among the two scenes, so the hover is taken away before the view
    // changes category.
    view.SetHoverIndex(-1);
    view.SetViewMode(LibraryViewMode::IconsWithNames);
    view.SetCategory(video->GetAt(0)->GetSubCategory());
    library.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpUntilIdle();
    EXPECT_TRUE(Matches(library.GetSafeHwnd(), "library-scenes"));
}

TEST_F(LibraryGolden, TheOpenRecentList)
{
    TestApplication().WriteProfileInt("Library", "NumRecent", 3);
    TestApplication().WriteProfileString("Library", "1", "/libraries/Holidays.kll");
    TestApplication().WriteProfileString("Library", "2", "/libraries/A library with a long name.kll");
    TestApplication().WriteProfileString("Library", "3", "/libraries/Family.kll");
    CLibraryWnd& library = MakeLibrary(420, 460);
    CLibraryDropdown& dropdown = library.GetDropdown();
    ASSERT_TRUE(dropdown.Open(&library, CPoint(40, 60)));
    // Each call unrolls the list a step further; the loop runs until it reports no more, so that
    // the picture shows the open list and not a stage of it.
    while (dropdown.Unroll()) {
    }
    const int row = dropdown.GetRowHeight();
    // One and a half row heights below the top of the client: a row height of 16 gives y = 24, the
    // middle of the second row.
    dropdown.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, row + row / 2));
    dropdown.UpdateWindow();
    PumpUntilIdle();
    EXPECT_TRUE(Matches(dropdown.GetSafeHwnd(), "library-recent-list"));
    dropdown.SendMessage(WM_CLOSE);
}

} // namespace
