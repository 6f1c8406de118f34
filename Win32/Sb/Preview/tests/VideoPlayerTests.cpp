// The video player panel on the headless desktop: its layout at every kind
// of preview size, the fitted title, the drag acceptance table, the menu
// button and the context menu, and its look at two sizes.

#include <string>

#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Outside/Testing/MediaFixtures.h"
#include "Win32/Sb/Document/AudioClipList.h"
#include "Win32/Sb/Document/ShellServices.h"
#include "Win32/Sb/Preview/PlayControl.h"
#include "Win32/Sb/Preview/VideoPlayer.h"
#include "Win32/Sb/Preview/tests/PreviewTestSupport.h"
#include "Win32/Toolkit/FourButton.h"
#include "Win32/Toolkit/PopupMenuService.h"
#include "tests/support/TempDir.h"
#include "Win32/Toolkit/PanelMessages.h"

using namespace preview_test;

namespace {

// Sends window messages to a c_VideoPlayer inside a host window and checks its answers, its
// geometry and what it passes on to its parent. The host supplies the editing mode, the scene
// audio and a stub player, and records the messages it receives. Menus and profile settings come
// from services shared by the whole process, so a test that swaps one must put the old one back.
// The panel asks for mode and full screen state when a message arrives, so a test can change them
// between two messages on one panel.
constexpr UINT kPanelId = 705;

// Stands in for the popup menu service: it notes the menu and the screen point and returns at
// once, so no menu waits for input.
class RecordingMenus : public CPopupMenuService {
public:
    void DoPopupMenuById(UINT menuId, POINT screenPoint, UINT) override { opened.push_back({menuId, screenPoint}); }
    struct Opened {
        UINT menu;
        POINT at;
    };
    std::vector<Opened> opened;
};

// Profile settings of the test's choosing.
class StoredPreviewSize : public CShellServices {
public:
    explicit StoredPreviewSize(INT size) : m_size(size) {}
    // Answers by entry name whatever the section; other entries get the caller's own default, as
    // if nothing were stored.
    INT GetProfileInt(LPCSTR, LPCSTR entry, INT missing) override
    {
        return std::string(entry) == "PreviewSize" ? m_size : missing;
    }

private:
    INT m_size;
};

// Returns void because ASSERT_EQ can only leave a function without a result. A failure there ends
// this helper, not the test that called it.
void SetMenuButtonSetting(DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QOR\\Kestrelon\\Setup", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "KLMenuBtn", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

class VideoPanelTest : public PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        // Install hands back the service it replaces, which TearDown needs, because m_menus goes
        // away with the fixture.
        m_previousMenus = CPopupMenuService::Install(&m_menus);
        // Larger than the biggest panel in the size table, 790 by 616.
        ASSERT_TRUE(m_host.Make(0, 0, 820, 660));
        m_host.player = &m_player;
    }
    void TearDown() override
    {
        CPopupMenuService::Install(m_previousMenus);
        PreviewTest::TearDown();
    }
    // A panel of size `index`, made and placed as the preview makes it.
    std::unique_ptr<c_VideoPlayer> MakePanel(int index)
    {
        auto panel = std::make_unique<c_VideoPlayer>();
        // The index comes before GetPanelSize, whose answer depends on it: index 4 gives 390 by
        // 280.
        panel->SetSizeIndex(index);
        const CSize size = panel->GetPanelSize();
        EXPECT_TRUE(panel->CreatePanel(&m_host, CRect(0, 0, size.cx, size.cy), kPanelId));
        panel->CreateMenuButton(kPanelId + 21);
        panel->PositionPanel(CRect(0, 0, size.cx, size.cy));
        Pump();
        return panel;
    }

    HostWindow m_host;
    StubPlayer m_player;
    RecordingMenus m_menus;
    CPopupMenuService* m_previousMenus = nullptr;
};

TEST_F(VideoPanelTest, EachSizeLaysThePanelOut)
{
    struct Case {
        int index;
        // The index in effect after the range check: 13 and -3 lie outside the table and fall back
        // to 4.
        int laidOut;
        CSize panel;
        CRect area;
        // Sizes below 4 keep the 320 by 240 area and show a smaller picture in it. Size 0 is 160
        // by 120, with 80 pixels free on each side, 61 above and 59 below.
        CRect video;
        BOOL singleSkin;
    } const cases[] = {
        {0, 0, {390, 280}, {21, 21, 341, 261}, {101, 82, 261, 202}, TRUE},
        {3, 3, {390, 280}, {21, 21, 341, 261}, {85, 70, 277, 214}, TRUE},
        {4, 4, {390, 280}, {21, 21, 341, 261}, {21, 21, 341, 261}, TRUE},
        {7, 7, {430, 280}, {21, 21, 381, 261}, {21, 21, 381, 261}, FALSE},
        {11, 11, {790, 520}, {21, 21, 741, 501}, {21, 21, 741, 501}, FALSE},
        {12, 12, {790, 616}, {21, 21, 741, 597}, {21, 21, 741, 597}, FALSE},
        {13, 4, {390, 280}, {21, 21, 341, 261}, {21, 21, 341, 261}, TRUE},
        {-3, 4, {390, 280}, {21, 21, 341, 261}, {21, 21, 341, 261}, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // No window is created: the layout follows from the index alone.
        c_VideoPlayer panel;
        panel.SetSizeIndex(c.index);
        EXPECT_EQ(panel.GetSizeIndex(), c.laidOut);
        EXPECT_EQ(panel.GetPanelSize(), c.panel);
        EXPECT_EQ(panel.GetVideoAreaRect(), c.area);
        EXPECT_EQ(panel.GetVideoRect(), c.video);
        EXPECT_EQ(panel.IsSingleSkin(), c.singleSkin);
        // The title's right edge follows the area's width: 310 for size 4, whose area is 320 wide,
        // and 710 for size 11, whose area is 720.
        EXPECT_EQ(panel.GetTitleRect(), CRect(15, 1, c.area.Width() - 10, 22));
    }
}

TEST_F(VideoPanelTest, AStoredSizeOutsideTheTableLaysOutAtTheDefault)
{
    for (const INT stored : {77, -1, 11}) {
        StoredPreviewSize services(stored);
        CShellServices* previous = CShellServices::Set(&services);
        c_VideoPlayer panel;
        // The old services return before the check, which works because the panel reads its stored
        // size while it is constructed.
        CShellServices::Set(previous);
        EXPECT_EQ(panel.GetSizeIndex(), stored == 11 ? 11 : 4) << stored;
    }
}

TEST_F(VideoPanelTest, TheTitleIsTheFileNameFittedToItsLine)
{
    auto panel = MakePanel(4);
    const std::string wide(400, 'w');
    struct Case {
        // The bytes FF and FE are not valid UTF-8, and each is shown as the replacement character
        // EF BF BD. The literals are split before "clip" because c is a hex digit and would be
        // read as part of the escape.
        std::string text;
        std::string shown;
    } const cases[] = {
        {"C:\\clips\\holiday.avi", "holiday.avi"},
        {"[C:\\a\\b.avi]", "[b.avi]"},
        {"caption without a folder", "caption without a folder"},
        {"C:\\x\\\xFF\xFE" "clip.avi", "\xEF\xBF\xBD\xEF\xBF\xBD" "clip.avi"},
        {"", ""},
    };
    for (const Case& c : cases) {
        panel->SetTitle(c.text.c_str());
        EXPECT_STREQ(panel->GetTitle(), c.shown.c_str()) << c.text;
    }

    // A name too wide keeps the longest prefix that fits, with "...".
    panel->SetTitle(("D:\\" + wide).c_str());
    const std::string shown(panel->GetTitle());
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    CClientDC dc(panel.get());
    // The measurement must use the panel's own font, or the widths below would not be those the
    // title was fitted with.
    dc.SelectObject(&panel->GetPanelFont());
    const LONG available = panel->GetTitleRect().Width();
    EXPECT_LT(dc.GetTextExtent(shown.c_str(), static_cast<int>(shown.size())).cx, available);
    // Every character of the name is a w, so adding one gives the next longer prefix. That one
    // must no longer fit, which proves the title was not cut too short.
    const std::string longer = shown.substr(0, shown.size() - 3) + "w...";
    EXPECT_GE(dc.GetTextExtent(longer.c_str(), static_cast<int>(longer.size())).cx, available);
}

TEST_F(VideoPanelTest, ATitleWithoutAWindowChangesNothing)
{
    c_VideoPlayer panel;
    // Without a window the title is not fitted, and the unfitted name must not be kept in its
    // place.
    panel.SetTitle("C:\\clips\\holiday.avi");
    EXPECT_STREQ(panel.GetTitle(), "");
}

TEST_F(VideoPanelTest, DragsAreAcceptedByKindAndEditingMode)
{
    auto panel = MakePanel(4);
    SceneAudio free, full;
    const std::string tone = Path("tone.wav");
    ASSERT_TRUE(media_fixtures::WriteSound(tone, media_fixtures::SoundClip{}));
    AudioClipList one;
    ASSERT_NE(one.AddFile(CString(tone.c_str()), nullptr, nullptr), nullptr);
    for (INT track = 0; track < SceneAudio::kTrackCount; ++track)
        full.SetTrack(track, &one);
    ASSERT_EQ(full.GetTrackCount(), SceneAudio::kTrackCount);
    // Most kinds depend on the mode: 5 is taken in mode 2 but not 3, and 9 in mode 1 but not 0.
    // Kind 4 also needs the scene's audio: in mode 4 it is taken with free tracks and refused with
    // no audio at all.
    struct Case {
        WPARAM kind;
        INT mode;
        const SceneAudio* audio;
        LRESULT accepted;
    } const cases[] = {
        {1, -1, nullptr, 1}, {2, 7, nullptr, 1}, {17, 3, nullptr, 1}, {15, 1, nullptr, 0}, {16, 1, nullptr, 0},
        {15, 2, nullptr, 1}, {4, -1, &free, 1},  {4, 4, &free, 1},    {4, 2, &free, 0},    {4, 4, nullptr, 0},
        {5, 2, nullptr, 1},  {5, 3, nullptr, 0}, {6, 3, nullptr, 1},  {8, 0, nullptr, 1},  {9, 1, nullptr, 1},
        {9, 0, nullptr, 0},  {10, 5, nullptr, 1}, {11, 3, nullptr, 1}, {11, 2, nullptr, 0}, {12, -1, nullptr, 0},
        {7, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        m_host.mode = c.mode;
        m_host.audio = c.audio;
        EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, c.kind, 0), c.accepted)
            << "kind " << c.kind << " in mode " << c.mode;
    }

    // A drop the table takes goes on to the parent, whose answer comes back.
    m_host.mode = 1;
    m_host.answer = 5;
    // Emptied so that the exact comparison below sees these drops alone.
    m_host.Clear();
    EXPECT_EQ(panel->SendMessage(DragMessage::kDrop, 15, 99), 5) << "the first row does not hold for drops";
    // Kind 8 was taken in mode 0 but is refused in mode 1: the answer is 0 and the parent hears
    // nothing, so only the drop of kind 15 is recorded.
    EXPECT_EQ(panel->SendMessage(DragMessage::kDrop, 8, 99), 0);
    EXPECT_EQ(m_host.Of(DragMessage::kDrop), (std::vector<Received>{{DragMessage::kDrop, 15, 99}}));
    EXPECT_EQ(panel->SendMessage(DragMessage::kTake, 3, 0), 5);
}

TEST_F(VideoPanelTest, TheMenuButtonOpensThePreviewMenuAboveTheCursor)
{
    auto panel = MakePanel(4);
    ASSERT_NE(panel->GetMenuButton(), nullptr);
    EXPECT_NE(panel->GetMenuButton()->FindButton(c_VideoPlayer::kMenuButtonId), nullptr);
    SetCursorPos(200, 150);
    // The first command opens the menu and is answered with 1; the second is not handled and must
    // open nothing. The menu appears 48 pixels above the cursor, at 150 - 48 = 102.
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, 53383, 0), 1);
    EXPECT_EQ(panel->SendMessage(PanelMessage::kPlayer, 53384, 0), 0);
    ASSERT_EQ(m_menus.opened.size(), 1u);
    EXPECT_EQ(m_menus.opened[0].menu, 173u);
    EXPECT_EQ(m_menus.opened[0].at.x, 200);
    EXPECT_EQ(m_menus.opened[0].at.y, 102);

    // The setting counts when the button is created, so a second panel is needed to see it.
    SetMenuButtonSetting(0);
    auto without = MakePanel(4);
    EXPECT_EQ(without->GetMenuButton(), nullptr) << "\"KLMenuBtn\" 0 switches the button off";
    // The registry value outlives the fixture, so the button is switched on again for later tests.
    SetMenuButtonSetting(1);
}

TEST_F(VideoPanelTest, FullScreenTakesNoMenuAndEscapeOrSpaceLeavesIt)
{
    auto panel = MakePanel(4);
    for (const BOOL fullScreen : {FALSE, TRUE}) {
        m_player.fullScreen = fullScreen;
        m_menus.opened.clear();
        m_host.toggles = 0;
        panel->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
        EXPECT_EQ(m_menus.opened.size(), fullScreen ? 0u : 1u);
        panel->SendMessage(WM_CHAR, VK_ESCAPE, 0);
        panel->SendMessage(WM_CHAR, VK_SPACE, 0);
        panel->SendMessage(WM_CHAR, 'a', 0);
        // In full screen Escape and Space each ask the host for one toggle and the letter for
        // none, which makes two; outside it no key does.
        EXPECT_EQ(m_host.toggles, fullScreen ? 2 : 0);
    }
    m_host.Clear();
    // At size 4 the picture spans 21,21 to 341,261, so the first press falls inside it and the
    // second on the frame. The player is still marked full screen from the loop's last pass.
    panel->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    panel->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(m_host.Of(DragMessage::kStart).size(), 1u) << "only a press on the picture starts a drag";
}

TEST_F(VideoPanelTest, ThePanelLooksAsKeptAtTwoSizes)
{
    // One size with the single skin and one without it, so both ways of drawing the frame are
    // compared.
    for (const int index : {4, 11}) {
        auto panel = MakePanel(index);
        panel->SetTitle("C:\\clips\\A summer holiday by the sea.avi");
        // Erases and paints at once, so that the picture is complete before it is saved.
        panel->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump();
        EXPECT_GT(m_player.redraws, 0) << "the erase asks the player to repaint";
        const std::string name = "video-panel-" + std::to_string(index);
        const std::string shot = testing_support::OutputFolder() + "/preview-" + name + ".png";
        ASSERT_TRUE(display::SaveWindowPng(panel->GetSafeHwnd(), shot));
        EXPECT_TRUE(display_test::MatchesGoldenPng(shot, KESTRELON_PREVIEW_GOLDEN, name));
    }
}

} // namespace
