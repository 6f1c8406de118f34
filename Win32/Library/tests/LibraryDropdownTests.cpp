/*
 * Exercises the dropdown of recent libraries: the list it keeps in the profile, where its popup
 * opens, how it unrolls, and how the mouse picks an entry or dismisses it. Popup tests seed the
 * profile with WriteRecent first and make the library window afterwards, so that its dropdown
 * finds the seeded list. They then open the popup, call Unroll until it answers false, and send
 * mouse messages in the popup's own coordinates. What the user would be told is read from
 * m_messages.
 */
#include "Win32/Library/LibraryDropdown.h"

#include <gtest/gtest.h>

#include "Win32/Library/LibraryAudioItem.h"
#include "Win32/Library/tests/LibraryWndTesting.h"

namespace {

using library_test::LibraryWindowTest;
using library_test::TestApplication;
using user_test::PumpUntilIdle;

// Copies the list into plain strings, so one comparison covers the order, the number of entries
// and the exact spelling, letter case included.
std::vector<std::string> Entries(const CLibraryDropdown& dropdown)
{
    std::vector<std::string> entries;
    for (int i = 0; i < dropdown.GetEntries().GetSize(); ++i)
        entries.emplace_back(dropdown.GetEntries()[i]);
    return entries;
}

class RecentLibraries : public LibraryWindowTest {
protected:
    void WriteRecent(int count, std::initializer_list<const char*> entries)
    {
        // The count is stored apart from the entries, so a test can make the two disagree, as with
        // -5 beside one real entry.
        TestApplication().WriteProfileInt("Library", "NumRecent", count);
        // Entries are named from "1" upward, so the blank in {"/a.kll", "", "/c.kll"} lands under
        // "2".
        int n = 1;
        for (const char* entry : entries)
            TestApplication().WriteProfileString("Library", std::to_string(n++).c_str(), entry);
    }
};

TEST_F(RecentLibraries, TheListKeepsFiveMostRecentFirstAndSurvivesTheRun)
{
    {
        // The inner block ends this dropdown's life before the second one is made, so whatever the
        // second one lists has come through the profile.
        CLibraryDropdown dropdown;
        for (const char* path : {"/a.kll", "/b.kll", "/c.kll", "/d.kll", "/e.kll"})
            dropdown.AddRecent(path);
        // Paths match without regard to case: "/C.KLL" takes the place of "/c.kll", moves to the
        // front and keeps its new spelling, and the list stays at five.
        dropdown.AddRecent("/C.KLL");
        EXPECT_EQ(Entries(dropdown), (std::vector<std::string>{"/C.KLL", "/e.kll", "/d.kll", "/b.kll", "/a.kll"}));
        // A sixth path pushes out the oldest one, "/a.kll".
        dropdown.AddRecent("/f.kll");
        EXPECT_EQ(Entries(dropdown), (std::vector<std::string>{"/f.kll", "/C.KLL", "/e.kll", "/d.kll", "/b.kll"}));
        dropdown.RemoveRecent("/E.kll");
        EXPECT_EQ(Entries(dropdown), (std::vector<std::string>{"/f.kll", "/C.KLL", "/d.kll", "/b.kll"}));
    }
    CLibraryDropdown reread;
    EXPECT_EQ(Entries(reread), (std::vector<std::string>{"/f.kll", "/C.KLL", "/d.kll", "/b.kll"}));
}

TEST_F(RecentLibraries, OddCountsInTheProfileReadWhatIsThere)
{
    WriteRecent(-5, {"/a.kll"});
    EXPECT_TRUE(Entries(CLibraryDropdown()).empty());
    // A count far above what is stored gives only the entries found, and a blank one is passed
    // over without ending the read: "/c.kll" is still listed.
    WriteRecent(1000, {"/a.kll", "", "/c.kll"});
    EXPECT_EQ(Entries(CLibraryDropdown()), (std::vector<std::string>{"/a.kll", "/c.kll"}));
}

TEST_F(RecentLibraries, ThePopupOpensUnderThePathBoxAndUnrollsAQuarterAtATick)
{
    WriteRecent(2, {"/a.kll", "/b.kll"});
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryDropdown& dropdown = library.GetDropdown();
    ASSERT_EQ(dropdown.GetEntries().GetSize(), 2);
    ASSERT_TRUE(dropdown.Open(&library, CPoint(30, 100)));
    const int rows = dropdown.GetRowHeight() * 2;
    // The point becomes the top left corner; the popup is 180 wide and as high as its two rows.
    EXPECT_EQ(dropdown.GetTargetRect(), CRect(30, 100, 30 + 180, 100 + rows));
    EXPECT_EQ(::GetCapture(), dropdown.GetSafeHwnd());
    int ticks = 0;
    // Three calls answer true and the next one false, after which the window must fill its target
    // rectangle.
    while (dropdown.Unroll())
        ++ticks;
    EXPECT_EQ(ticks, 3) << "four quarters";
    CRect shown;
    dropdown.GetWindowRect(&shown);
    EXPECT_EQ(shown, dropdown.GetTargetRect());
    dropdown.SendMessage(WM_CLOSE);
    EXPECT_FALSE(dropdown.GetSafeHwnd());
}

TEST_F(RecentLibraries, NearTheScreenBottomThePopupGrowsUpward)
{
    WriteRecent(5, {"/a.kll", "/b.kll", "/c.kll", "/d.kll", "/e.kll"});
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryDropdown& dropdown = library.GetDropdown();
    const int screen = ::GetSystemMetrics(SM_CYSCREEN);
    // The popup is pushed back to end at the right and bottom screen edges. For the horizontal
    // half the screen may be at most 1000 + 180 = 1180 pixels wide.
    ASSERT_TRUE(dropdown.Open(&library, CPoint(1000, screen - 20)));
    const int height = dropdown.GetRowHeight() * 5;
    EXPECT_EQ(dropdown.GetTargetRect(),
              CRect(::GetSystemMetrics(SM_CXSCREEN) - 180, screen - height, ::GetSystemMetrics(SM_CXSCREEN), screen));
    while (dropdown.Unroll()) {
    }
    CRect shown;
    dropdown.GetWindowRect(&shown);
    EXPECT_EQ(shown, dropdown.GetTargetRect());
    dropdown.SendMessage(WM_CLOSE);
}

TEST_F(RecentLibraries, ChoosingAnEntryLoadsItAndAMissingOneIsDropped)
{
    const CString kept = LibraryPath("Kept.kll");
    {
        CLibraryWnd saved;
        saved.GetCategory("Audio")->InsertItem(new CLibraryAudioItem(Sound("a.wav", 1).c_str()), -1, false);
        ASSERT_TRUE(saved.SaveLibraryFile(kept));
    }
    // Row 0 is the "-" entry, row 1 a file that does not exist, row 2 the one just saved.
    WriteRecent(3, {"-", LibraryPath("Gone.kll"), kept});
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryDropdown& dropdown = library.GetDropdown();
    ASSERT_TRUE(dropdown.Open(&library, CPoint(30, 100)));
    while (dropdown.Unroll()) {
    }
    const int row = dropdown.GetRowHeight();
    // Half a row down is the middle of row 0; row + row / 2 is the middle of row 1.
    dropdown.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, row / 2));
    EXPECT_EQ(dropdown.GetHotIndex(), -1) << "\"-\" is never hot";
    dropdown.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, row + row / 2));
    EXPECT_EQ(dropdown.GetHotIndex(), 1);
    dropdown.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, row + row / 2));
    dropdown.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, row + row / 2));
    EXPECT_FALSE(dropdown.GetSafeHwnd());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("Gone.kll"), std::string::npos);
    EXPECT_EQ(Entries(dropdown), (std::vector<std::string>{"-", std::string(kept)}));

    // With the missing file gone from the list, the kept one has moved up to row 1, so the same
    // point now chooses it.
    ASSERT_TRUE(dropdown.Open(&library, CPoint(30, 100)));
    while (dropdown.Unroll()) {
    }
    dropdown.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, row + row / 2));
    // The release alone makes the choice; no press is sent this time.
    dropdown.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, row + row / 2));
    EXPECT_EQ(library.GetLibraryFileName(), kept);
    EXPECT_EQ(library.GetCategory("Audio")->GetCount(), 1);
    // Loading a library moves it to the front, here ahead of "-".
    EXPECT_EQ(Entries(dropdown).front(), std::string(kept));
}

TEST_F(RecentLibraries, AClickOutsideOnlyClosesThePopup)
{
    WriteRecent(1, {"/a.kll"});
    CLibraryWnd& library = MakeLibrary(400, 400);
    CLibraryDropdown& dropdown = library.GetDropdown();
    ASSERT_TRUE(dropdown.Open(&library, CPoint(30, 100)));
    dropdown.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-50, -50));
    dropdown.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-50, -50));
    dropdown.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-50, -50));
    EXPECT_FALSE(dropdown.GetSafeHwnd());
    EXPECT_TRUE(m_messages.empty());
    // Nothing was chosen: a missing file would have been reported and dropped, as in the test
    // above.
    EXPECT_EQ(dropdown.GetEntries().GetSize(), 1);

    ASSERT_TRUE(dropdown.Open(&library, CPoint(30, 100)));
    ::ReleaseCapture();
    // The queue is run dry before the check, so the popup may also close through a posted message.
    PumpUntilIdle();
    EXPECT_FALSE(dropdown.GetSafeHwnd()) << "losing the capture closes it";
}

} // namespace
