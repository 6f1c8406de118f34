// The look of the controls against golden images: the fixture dialog in
// four looks and an open popup of owner-drawn items, as the headless
// desktop draws them. KESTRELON_UPDATE_GOLDEN=1 writes the images anew
// (into the source tree) instead of comparing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Display/Display.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/Gallery/Showcase.h"
#include "tests/support/TempDir.h"

namespace {

// Dispatches queued messages until none is left. The cap of 10000 keeps a window that goes on
// producing messages from hanging the test.
void PumpUntilIdle()
{
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Starts and stops the headless display around each test. The fixture module outlasts that,
// because LoadControlsFixture keeps the handle from its first call.
class Golden : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display::Start(display::Backend::Headless));
        m_fixture = gallery::LoadControlsFixture(KESTRELON_CONTROLS_FIXTURES);
        ASSERT_NE(m_fixture, nullptr) << "the build compiles " KESTRELON_CONTROLS_FIXTURES "/ControlsFixture.kres";
        // Parks the cursor in the corner, clear of the windows, which the tests place at 20, 20 or
        // farther, so that no hover state gets into a picture.
        SetCursorPos(0, 0);
    }
    void TearDown() override
    {
        PumpUntilIdle();
        display::Stop();
    }

    // Compares the window's snapshot with the golden image `name`.
    void ExpectLooksLike(HWND window, const std::string& name)
    {
        const std::string shot = m_dir.File(name + ".png");
        // A failed ASSERT here leaves only this helper: the comparison is skipped, but the calling
        // test goes on.
        ASSERT_TRUE(display::SaveWindowPng(window, shot));
        ExpectMatchesGolden(shot, name);
    }

    void ExpectMatchesGolden(const std::string& shot, const std::string& name)
    {
        EXPECT_TRUE(display_test::MatchesGoldenPng(shot, KESTRELON_CONTROLS_GOLDEN, name));
    }

    HMODULE m_fixture = nullptr;
    testing_support::TempDir m_dir;
};

TEST_F(Golden, TheFixtureDialogInEachLook)
{
    // The index serves as both the enum value and the position in kLookNames, so the two must keep
    // the same order.
    for (size_t look = 0; look < std::size(gallery::kLookNames); ++look) {
        // A new dialog for each look, since ApplyLook would leave the controls disabled by one
        // look that way for the next.
        HWND dialog = gallery::MakeSampleDialog(m_fixture, nullptr);
        ASSERT_NE(dialog, nullptr);
        SetWindowPos(dialog, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        gallery::ApplyLook(dialog, static_cast<gallery::DialogLook>(look));
        PumpUntilIdle();
        ExpectLooksLike(dialog, std::string("dialog-") + gallery::kLookNames[look]);
        DestroyWindow(dialog);
        PumpUntilIdle();
    }
}

HWND g_owner = nullptr;

// The menu's measure and draw messages arrive here while the popup is tracked; what
// AnswerOwnerDraw declines gets the default handling.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (gallery::AnswerOwnerDraw(message, lParam, &result))
        return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Golden, AnOpenPopupOfOwnerDrawnItems)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "GoldenOwner";
    RegisterClassA(&wc);
    g_owner = CreateWindowExA(0, "GoldenOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(g_owner, nullptr);
    SetForegroundWindow(g_owner);
    HMENU popup = gallery::MakeOwnerDrawnPopup();
    const std::string shot = m_dir.File("popup-live.png");
    // Starts at -1 so that the 0 expected below can only come from TrackPopupMenu, which with
    // TPM_RETURNCMD returns 0 when nothing is chosen.
    BOOL chosen = -1;
    // TrackPopupMenu does not return until the menu closes, so the picture has to be taken from
    // the callback while the popup is up. Escape then ends the tracking without a choice.
    display_test::RunScript({display_test::OnPopupMenu(
                                [&](HWND shown) {
                                    // Paints what is still pending, so the snapshot does not catch
                                    // a half-drawn menu.
                                    UpdateWindow(shown);
                                    display::SaveWindowPng(shown, shot);
                                    display::TypeKey(VK_ESCAPE);
                                },
                                "the popup shown, shot, then Escape")},
                            [&] { chosen = TrackPopupMenu(popup, TPM_RETURNCMD, 100, 100, 0, g_owner, nullptr); });
    EXPECT_EQ(chosen, 0);
    DestroyMenu(popup);
    ASSERT_TRUE(std::filesystem::exists(shot)) << "the popup was shot while it showed";

    ExpectMatchesGolden(shot, "menu-owner-drawn");
    DestroyWindow(g_owner);
}

TEST_F(Golden, AListViewOfThumbnailsWithTwoLineLabels)
{
    HWND parent = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 40, 40, 420, 260, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(parent, nullptr);
    HWND list = gallery::MakeThumbnailList(parent, RECT{0, 0, 420, 260});
    ASSERT_NE(list, nullptr);
    LVITEMA selected{};
    selected.state = selected.stateMask = LVIS_SELECTED;
    // The item index goes in the WPARAM: 4 is the fifth item, "Scene 5".
    SendMessageA(list, LVM_SETITEMSTATE, 4, reinterpret_cast<LPARAM>(&selected));
    // The list is never given the focus, and without this style a list view hides its selection
    // when unfocused.
    SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | static_cast<LONG>(LVS_SHOWSELALWAYS));
    InvalidateRect(list, nullptr, TRUE);
    PumpUntilIdle();
    ExpectLooksLike(list, "listview-icons");
    // Takes the child list down with it.
    DestroyWindow(parent);
}

} // namespace
