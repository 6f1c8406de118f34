// An audio CD as a user meets it on the program's own windows, under a
// virtual X server of the test's own through the sdl back end, with a disc
// image as drive D:: the preview area's CD panel plays a track and lists
// the disc's tracks, and the library's import dialog shows "D:\" with the
// track entries, from which a track picked by injected input becomes a WAV
// file in the library's "Audio" tab. The pictures are kept in the build's
// test folder and checked against what the X server shows.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Outside/Testing/CdImages.h"
#include "Platform/Win/CommCtrl/CommCtrl.h"
#include "Platform/Win/CommDlg/CommDlg.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Library/AudioConversion.h"
#include "Win32/Library/CDAudioPlayer.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryItem.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/tests/AppTestSupport.h"
#include "Win32/Sb/Shell/tests/UnderXSupport.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/CDCtrlPanel.h"
#include "tests/support/TempDir.h"

namespace app_test {
namespace {

using win::user::InjectMouseButton;
using win::user::InjectMouseMove;
using win::user::MouseButton;

std::string Output(const char* name) { return testing_support::OutputFolder() + "/cd-" + name + "-x.png"; }

// Tracks of 2, 10 and 1 seconds.
const std::vector<cd_fixtures::CdTrackLayout> kTracks = {{150}, {750}, {75}};

// A click as a hand makes it: the pointer comes to rest, then the button
// goes down and up, the program seeing each in turn.
void ClickAt(POINT screen)
{
    InjectMouseMove(screen);
    user_test::PumpUntilIdle();
    InjectMouseButton(MouseButton::Left, true, screen);
    user_test::PumpUntilIdle();
    InjectMouseButton(MouseButton::Left, false, screen);
}

POINT CentreOf(HWND window)
{
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Pumps the program until `done` holds; false after about 20 s.
bool PumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        user_test::PumpUntilIdle();
        ::Sleep(10);
    }
    return done();
}

std::vector<std::string> ComboEntries(CComboBox* combo)
{
    std::vector<std::string> entries;
    for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        entries.emplace_back(text);
    }
    return entries;
}

// The names the file dialog lists.
std::vector<std::string> Listed(HWND dialog)
{
    std::vector<std::string> names;
    HWND list = ::GetDlgItem(dialog, lst2);
    const int count = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        LVITEMA item{};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        names.push_back(text);
    }
    return names;
}

std::string ComboText(HWND combo)
{
    const LRESULT selection = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char text[256] = {};
    if (selection >= 0)
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(text));
    return text;
}

// Steps that run one per tick while a modal loop runs: a step answers
// false to run again at the next tick, within the step's bound.
std::vector<display_test::ScriptStep> Repeating(const std::vector<std::function<bool()>>& steps)
{
    std::vector<std::function<void()>> actions;
    for (const auto& step : steps)
        actions.push_back([step] {
            if (!step())
                display_test::RepeatStep();
        });
    return display_test::Steps(actions);
}

class CdAudio : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The disc plays through SDL's silent device: the ALSA one keeps a
        // thread that reads the environment for the rest of the process,
        // while the fixture writes it at each test's end.
        m_environment.Set("SDL_AUDIODRIVER", "dummy");
        m_image = cd_fixtures::WriteCdImage(m_root.string(), "disc", kTracks);
    }
    std::string m_image;
};

class CdAudioUnderX : public UnderX<CdAudio> {
protected:
    // Keeps the native window at `window`'s place as the X server shows it;
    // checks its size and that it shows more than its background.
    void KeepNative(HWND window, const std::string& file)
    {
        RECT r{};
        ::GetWindowRect(window, &r);
        std::vector<uint32_t> shown;
        int width = 0, height = 0;
        bool found = false;
        for (int attempt = 0; attempt < 250 && !found; ++attempt) {
            for (const display_test::XWindowInfo& info : m_x->TopLevelWindows())
                if (info.viewable && info.x == r.left && info.y == r.top && info.width == r.right - r.left &&
                    info.height == r.bottom - r.top)
                    found = m_x->Grab(info.id, &shown, &width, &height);
            if (!found)
                ::Sleep(20);
        }
        ASSERT_TRUE(found) << file << ": no native window at " << r.left << ", " << r.top;
        const std::vector<DWORD> kept(shown.begin(), shown.end());
        ASSERT_TRUE(display::WritePng(file, kept.data(), width, height, static_cast<size_t>(width)));
        EXPECT_EQ(width, r.right - r.left) << file;
        EXPECT_EQ(height, r.bottom - r.top) << file;
        std::map<uint32_t, size_t> counts;
        for (uint32_t pixel : shown)
            ++counts[pixel];
        const size_t background =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->second;
        EXPECT_GT(shown.size() - background, shown.size() / 50) << file << " shows nothing but its background";
    }
};

TEST_F(CdAudioUnderX, ThePreviewPlaysTheDiscAndATrackPickedInTheImportDialogBecomesAWavItem)
{
    cd_fixtures::ScopedCdDrives drives({m_image});
    CSBWindow* frame = StartMainFrame();
    ASSERT_NE(frame, nullptr);
    CSBView* view = frame->GetSBView();
    ASSERT_NE(view, nullptr);
    CLibraryWnd* library = view->GetLibrary();
    ASSERT_NE(library, nullptr);

    // The preview area's CD panel, its player the library's: the disc's
    // tracks, then track 2 played from the panel's play button.
    CPreviewArea* preview = view->GetPreviewArea();
    ASSERT_EQ(preview->SelectControlPanel(CPreviewArea::kCdPanelKind, nullptr), 1);
    QKLCDCtrlPanel* panel = preview->GetCDPanel();
    ASSERT_NE(panel, nullptr);
    auto* player = dynamic_cast<CCDAudioPlayer*>(panel->GetPlayer());
    ASSERT_NE(player, nullptr) << "the program installed the library's player";
    EXPECT_EQ(ComboEntries(panel->GetTrackList()),
              (std::vector<std::string>{"[01] 0:02", "[02] 0:10", "[03] 0:01"}));
    EXPECT_EQ(ComboEntries(panel->GetDriveList()), std::vector<std::string>{"D:"});
    panel->GetTrackList()->SetCurSel(1);
    player->SelectTrack(1);
    ClickAt(CentreOf(panel->FindButton(QKLCDCtrlPanel::kPlay)->GetHwnd()));
    ASSERT_TRUE(PumpUntil([&] { return player->IsPlaying() && std::string(panel->GetLabel(1).GetString()) != "0"; }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::string clock = panel->GetLabel(1).GetString();
        return clock.size() == 4 && clock.compare(0, 3, "0:0") == 0 && clock[3] > '0';
    })) << "the panel's clock follows the play";

    // The frame as the program drew it, its CD panel as the X server shows it.
    ::RedrawWindow(frame->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    user_test::PumpUntilIdle();
    const std::string shot = Output("preview");
    ASSERT_TRUE(display::SaveWindowPng(frame->m_hWnd, shot));
    std::vector<DWORD> pixels;
    LONG width = 0, height = 0;
    ASSERT_TRUE(display::ReadPng(shot, &pixels, &width, &height));
    RECT frameRect{};
    ::GetWindowRect(frame->m_hWnd, &frameRect);
    EXPECT_EQ(width, frameRect.right - frameRect.left);
    EXPECT_EQ(height, frameRect.bottom - frameRect.top);
    RECT panelRect{};
    ::GetWindowRect(panel->GetWnd()->GetSafeHwnd(), &panelRect);
    const auto native = m_x->FindByTitle("Kestrelon - Untitled");
    ASSERT_TRUE(native && native->viewable);
    std::set<DWORD> colours;
    int compared = 0, differing = 0;
    for (LONG y = panelRect.top; y < panelRect.bottom; y += 3)
        for (LONG x = panelRect.left; x < panelRect.right; x += 3) {
            const DWORD drawn = pixels[static_cast<size_t>((y - frameRect.top) * width + (x - frameRect.left))] & 0xFFFFFF;
            colours.insert(drawn);
            const auto shown = m_x->Pixel(native->id, static_cast<int>(x - native->x), static_cast<int>(y - native->y));
            ++compared;
            differing += !shown || *shown != drawn;
        }
    EXPECT_GT(colours.size(), 8u) << "the panel is drawn in its skin";
    EXPECT_GT(compared, 1000);
    // The clock's digits may move between the two readings.
    EXPECT_LT(differing * 100, compared) << "of " << compared << " pixels of the panel";

    // The track list dropped open over the playing panel shows all three.
    ClickAt(CentreOf(panel->GetTrackList()->GetSafeHwnd()));
    ASSERT_TRUE(PumpUntil([&] { return panel->GetTrackList()->GetDroppedState() != FALSE; }));
    HWND dropped = ::FindWindowA("ComboLBox", nullptr);
    ASSERT_NE(dropped, nullptr);
    KeepNative(dropped, Output("preview-tracks"));
    EXPECT_TRUE(player->IsPlaying());
    win::user::InjectKey(VK_ESCAPE, true);
    win::user::InjectKey(VK_ESCAPE, false);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetTrackList()->GetDroppedState() == FALSE; }));
    ClickAt(CentreOf(panel->FindButton(QKLCDCtrlPanel::kStop)->GetHwnd()));
    ASSERT_TRUE(PumpUntil([&] { return !player->IsPlaying(); }));

    // The import dialog from the library's add button: "D:\" typed into
    // its name box lists the disc's tracks; track 2 is clicked, then Open.
    HWND dialog = nullptr;
    std::vector<std::string> listed;
    std::string lookIn;
    CPoint add = library->GetButton(CLibraryWnd::kAdd).m_rect.CenterPoint();
    library->ClientToScreen(&add);
    display_test::ScriptRun run(Repeating(
        {[&] {
             HWND active = ::GetActiveWindow();
             if (!active || !::GetDlgItem(active, lst2) || !::GetDlgItem(active, edt1))
                 return false;
             dialog = active;
             RECT r{};
             ::GetWindowRect(dialog, &r);
             for (const display_test::XWindowInfo& info : m_x->TopLevelWindows())
                 if (info.viewable && info.x == r.left && info.y == r.top)
                     return true;
             return false;
         },
         [&] {
             ClickAt(CentreOf(::GetDlgItem(dialog, edt1)));
             return true;
         },
         [&] {
             win::user::InjectText("D:\\");
             win::user::InjectKey(VK_RETURN, true);
             win::user::InjectKey(VK_RETURN, false);
             return true;
         },
         [&] {
             listed = Listed(dialog);
             lookIn = ComboText(::GetDlgItem(dialog, cmb2));
             if (listed.size() != kTracks.size())
                 return false;
             KeepWhatXShows(dialog, Output("import-dialog"));
             return true;
         },
         [&] {
             RECT item{};
             item.left = LVIR_LABEL;
             HWND list = ::GetDlgItem(dialog, lst2);
             ::SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
             POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
             ::ClientToScreen(list, &at);
             ClickAt(at);
             return true;
         },
         [&] {
             char name[64] = {};
             ::GetDlgItemTextA(dialog, edt1, name, sizeof name);
             if (std::string(name) != "Track02.cda")
                 return false;
             ClickAt(CentreOf(::GetDlgItem(dialog, IDOK)));
             return true;
         }}));
    ClickAt(add);
    // The steps give up within their bounds, and then end the dialog; the
    // wait for it has its own bound too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (((run.Left() > 0 && !run.Failed()) || (dialog && ::IsWindow(dialog))) &&
           std::chrono::steady_clock::now() < deadline) {
        user_test::PumpUntilIdle();
        ::Sleep(10);
    }
    ASSERT_FALSE(dialog && ::IsWindow(dialog)) << "the import dialog stayed open";
    ASSERT_FALSE(run.Failed()) << "the import dialog did not go through its steps";
    EXPECT_EQ(listed, (std::vector<std::string>{"Track01.cda", "Track02.cda", "Track03.cda"}));
    EXPECT_EQ(lookIn, "D:\\ (Audio CD)");

    // Ripped on its own thread, the track comes back as an "Audio" item.
    ASSERT_TRUE(PumpUntil([] { return GetAudioConversionWorkers() == 0; }));
    user_test::PumpUntilIdle();
    int audioTab = -1;
    for (int tab = 0; tab < 3; ++tab)
        if (library->GetTabCategory(tab) == "Audio")
            audioTab = tab;
    ASSERT_GE(audioTab, 0);
    const CRect tabs = library->GetTabsRect();
    CPoint tabPoint(tabs.left + library->GetTabOffset(audioTab) + 10, tabs.top + 8);
    library->ClientToScreen(&tabPoint);
    ClickAt(tabPoint);
    ASSERT_TRUE(PumpUntil([&] { return library->GetCurrentTab() == audioTab; }));
    CLibraryCategory* audio = library->GetCategory("Audio");
    ASSERT_EQ(audio->GetCount(), 1);
    const std::string wav(static_cast<LPCSTR>(audio->GetAt(0)->GetPath()));
    EXPECT_EQ(std::filesystem::path(wav).filename().string().rfind("CDTrack 2_", 0), 0u) << wav;
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(wav, error), 44u + 750 * 2352);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
}

} // namespace
} // namespace app_test
