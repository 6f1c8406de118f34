// The editing panels as the user sees them, docked in the real storyboard
// view on a generated storyboard: the text panel with its face and with its
// shadow sub-dialog, the colour panel, the transitions panel with a
// dissolve animating, web publishing with two servers, the motion panel
// with an overlay and its colour key, its drop-shadow dialog beside it, its
// overlay preview with the trimmer and player, and the special-effects
// panel with a style's picture and colour; and the name and log-in
// dialogs. On the headless desktop each is a PNG golden; on a virtual X
// server of the test's own through the sdl back end each is a native
// window whose snapshot must have the window's size and be drawn: many
// colours, the headless picture's skin colour, text in the buttons.
// Snapshots land in the build's test folder as panel-*.png.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Display/Display.h"
#include "Platform/Display/PngFile.h"
#include "Platform/Display/testing/GoldenPng.h"
#include "Platform/Display/testing/XDesktop.h"
#include "Platform/Win/Shell/ShellSeams.h"
#include "Win32/Sb/Panels/ColorPanel.h"
#include "Win32/Sb/Panels/DropEffectsDlg.h"
#include "Win32/Sb/Panels/MotionPanel.h"
#include "Win32/Sb/Panels/MotionPreviewDlg.h"
#include "Win32/Sb/Panels/SpectrumPanel.h"
#include "Win32/Sb/Panels/TextPanel.h"
#include "Win32/Sb/Panels/TransitionsPanel.h"
#include "Win32/Sb/Panels/WebPublishPanel.h"
#include "Win32/Sb/Media/tests/GraphTestSupport.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/TrimmerPanel.h"
#include "tests/support/TempDir.h"
#include "Win32/Toolkit/PanelMessages.h"

namespace panel_test {
namespace {

struct Picture {
    std::vector<DWORD> pixels;
    LONG width = 0;
    LONG height = 0;
};

Picture Read(const std::string& file)
{
    Picture picture;
    display::ReadPng(file, &picture.pixels, &picture.width, &picture.height);
    return picture;
}

// The colour most of a picture has: the skin's background.
DWORD Commonest(const Picture& picture)
{
    std::map<DWORD, size_t> counts;
    for (DWORD pixel : picture.pixels)
        ++counts[pixel & 0xFFFFFF];
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

bool Near(DWORD a, DWORD b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// What the pictures show, made the same way on either desktop.
class PanelPictures : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        win::shell::SetLauncher([](const std::vector<std::string>&) { return true; });
        // The grab reader reads the overlay clip's pictures; the
        // registrations live in the test's own registry.
        for (const char* module : {"Grabwell", "Tessaly"})
            ASSERT_EQ(graph_test::CallModule(module, "DllRegisterServer"), S_OK) << module;
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        win::shell::SetLauncher({});
    }

    virtual bool Headless() const { return true; }

    // The snapshot of `window` as panel-<name>[-x].png; on the headless
    // desktop it must match its golden, on X be a drawn picture of the
    // window with the headless picture's skin colour and text in the
    // button `textId` (0 none).
    void Check(HWND window, const std::string& name, int textId = ToolCommand::kApply)
    {
        ASSERT_TRUE(window);
        Pump();
        ::RedrawWindow(window, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        Draw();
        const std::string shot =
            testing_support::OutputFolder() + "/panel-" + name + (Headless() ? ".png" : "-x.png");
        ASSERT_TRUE(display::SaveWindowPng(window, shot)) << name;
        EXPECT_TRUE(display_test::IsDrawnSnapshotOf(window, shot, 24)) << name;
        if (Headless()) {
            EXPECT_TRUE(display_test::MatchesGoldenPng(shot, KESTRELON_PANELS_GOLDEN, "panel-" + name));
            return;
        }
        const Picture x = Read(shot);
        const Picture reference = Read(std::string(KESTRELON_PANELS_GOLDEN) + "/panel-" + name + ".png");
        ASSERT_FALSE(reference.pixels.empty()) << name << " has no golden picture";
        EXPECT_TRUE(Near(Commonest(x), Commonest(reference), 8))
            << name << ": the skin is " << std::hex << Commonest(x) << ", headless " << Commonest(reference);
        if (HWND button = textId ? ::GetDlgItem(window, textId) : nullptr) {
            RECT r{}, w{};
            ::GetWindowRect(button, &r);
            ::GetWindowRect(window, &w);
            std::set<DWORD> colours;
            for (LONG y = r.top - w.top + 2; y < r.bottom - w.top - 2; ++y)
                for (LONG px = r.left - w.left + 2; px < r.right - w.left - 2; ++px)
                    colours.insert(x.pixels[static_cast<size_t>(y * x.width + px)]);
            EXPECT_GE(colours.size(), 3u) << name << ": no text in control " << textId;
        }
    }
    // The steps to take just before a snapshot (an animation frame).
    std::function<void()> Draw = [] {};

    // Pins the focus on a button, so that no caret blinks in a picture.
    static void Settle(CWnd* panel, int id = ToolCommand::kApply)
    {
        if (CWnd* button = panel->GetDlgItem(id))
            button->SetFocus();
    }
    std::string Clip()
    {
        const std::string path = files.File("overlay.avi");
        EXPECT_TRUE(WriteShotsClip(path));
        return path;
    }

    void TextPanel()
    {
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CTextPanel*>(EnterMode(0, CTextPanel::kMode));
        ASSERT_NE(panel, nullptr);
        HWND edit = ::GetDlgItem(panel->GetSafeHwnd(), CTextPanel::IDC_TEXT);
        ::SetFocus(edit);
        for (char c : std::string("Kestrelon\rTitles"))
            ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
        panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
        Settle(panel);
        Check(panel->GetSafeHwnd(), "text-face");
        panel->SendMessage(WM_COMMAND, CTextPanel::IDC_SWITCH, 0);
        Settle(panel);
        Check(panel->GetSafeHwnd(), "text-shadow");
    }

    void ColourPanel()
    {
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CColorPanel*>(EnterMode(0, CColorPanel::kMode));
        ASSERT_NE(panel, nullptr);
        ReleaseSlider(panel, panel->GetSlider(0), 60);
        ReleaseSlider(panel, panel->GetSlider(CColorPanel::kSaturation), -40);
        Settle(panel);
        Check(panel->GetSafeHwnd(), "colour");
        // The name dialog of Add to library, then Cancel.
        RunWithSteps({[&] {
                          Check(ActiveDialog(), "name-dialog", IDOK);
                          PressKey(VK_ESCAPE);
                      }},
                     [&] { panel->SendMessage(WM_COMMAND, CModePanel::kAddToLibrary, 0); });
    }

    void TransitionsPanel()
    {
        Build({StillScene("a", 2), StillScene("b", 3), StillScene("c", 4)}, 1);
        auto* panel = dynamic_cast<CTransitionsPanel*>(EnterMode(1, CTransitionsPanel::kMode));
        ASSERT_NE(panel, nullptr);
        // The strip's next transition: the durations shown change.
        view->Strip().SetStripCurrentSlot(3);
        Pump();
        ASSERT_EQ(panel->GetSlotIndex(), 3);
        ASSERT_EQ(panel->GetRow(), 1) << "a dissolve";
        Settle(panel);
        Draw = [panel] { panel->DrawAnimationFrame(0.5); };
        Check(panel->GetSafeHwnd(), "transitions");
        Draw = [] {};
    }

    void WebPublishPanel()
    {
        WriteServer({.name = "first", .listName = "First service", .defaultUser = "ann"});
        WriteServer({.name = "second", .listName = "Second service", .defaultUser = ""});
        WriteUser("first", "ann", "");
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CWebPublishPanel*>(EnterMode(0, CWebPublishPanel::kMode));
        ASSERT_NE(panel, nullptr);
        // A film of a fixed path: the picture shows it.
        panel->SetFilm("/home/ann/Films/Holiday.wmv", CWebPublishPanel::kWindowsMedia);
        ASSERT_EQ(panel->GetServerCount(), 2u);
        Settle(panel, CWebPublishPanel::IDC_PUBLISH);
        Check(panel->GetSafeHwnd(), "web-publishing", CWebPublishPanel::IDC_PUBLISH);
        RunWithSteps({[&] {
                          Check(ActiveDialog(), "log-in-dialog", IDCANCEL);
                          PressKey(VK_ESCAPE);
                      }},
                     [&] { panel->SendMessage(WM_COMMAND, CWebPublishPanel::IDC_LOG_IN, 0); });
    }

    void MotionPanel()
    {
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CMotionPanel*>(EnterMode(0, CMotionPanel::kMode));
        ASSERT_NE(panel, nullptr);
        // The library's clip drag: a scene of the clip.
        auto* clip = new Scene(Clip().c_str());
        panel->SendMessage(DragMessage::kDrop, CMotionPanel::kSceneKind, reinterpret_cast<LPARAM>(clip));
        ASSERT_TRUE(panel->CanPreviewOverlay());
        panel->CheckRadioButton(CMotionPanel::kOpacityRadio, CMotionPanel::kShadowRadio, CMotionPanel::kColorKeyRadio);
        panel->SendMessage(WM_COMMAND, CMotionPanel::kColorKeyRadio, 0);
        Settle(panel);
        Check(panel->GetSafeHwnd(), "motion");
        // The drop-shadow dialog beside the panel.
        panel->CheckRadioButton(CMotionPanel::kOpacityRadio, CMotionPanel::kShadowRadio, CMotionPanel::kShadowRadio);
        panel->SendMessage(WM_COMMAND, CMotionPanel::kShadowRadio, 0);
        CDropEffectsDlg* shadow = panel->GetDropEffectsDlg();
        ASSERT_NE(shadow, nullptr);
        ASSERT_TRUE(shadow->IsWindowVisible());
        Settle(shadow, CDropEffectsDlg::kReset);
        Check(shadow->GetSafeHwnd(), "drop-shadow", CDropEffectsDlg::kReset);
        // The overlay preview, opened by a double-click on the overlay.
        CRect r;
        panel->GetDlgItem(CMotionPanel::kOverlayThumb)->GetWindowRect(&r);
        panel->ScreenToClient(&r);
        RunWithSteps({[&] {
                          HWND dialog = ActiveDialog();
                          auto* preview = dynamic_cast<CMotionPreviewDlg*>(CWnd::FromHandle(dialog));
                          ASSERT_NE(preview, nullptr);
                          preview->SendMessage(PanelMessage::kPlayer, PanelMessage::kShuttleReleased, 600);
                          Settle(preview, IDOK);
                          Check(dialog, "overlay-preview", IDOK);
                          ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                      }},
                     [&] {
                         panel->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
                     });
    }

    void SpectrumPanel()
    {
        Build({StillScene("a", 3)});
        auto* panel = dynamic_cast<CSpectrumPanel*>(EnterMode(0, CSpectrumPanel::kMode));
        ASSERT_NE(panel, nullptr);
        // A colour wash, chosen from the library.
        panel->SendMessage(DragMessage::kDrop, CSpectrumPanel::kStyleKind, 17 + 2);
        ASSERT_NE(panel->GetThumbnail(), nullptr);
        Settle(panel);
        Check(panel->GetSafeHwnd(), "special-effects");
    }
};

TEST_F(PanelPictures, TheTextPanelWithEachSubDialog) { TextPanel(); }
TEST_F(PanelPictures, TheColourPanelAndTheNameDialog) { ColourPanel(); }
TEST_F(PanelPictures, TheTransitionsPanelWithADissolve) { TransitionsPanel(); }
TEST_F(PanelPictures, WebPublishingWithTwoServersAndTheLogIn) { WebPublishPanel(); }
TEST_F(PanelPictures, TheMotionPanelAndItsTwoDialogs) { MotionPanel(); }
TEST_F(PanelPictures, TheSpecialEffectsPanelWithAStyle) { SpectrumPanel(); }

// The same windows as native windows of a virtual X server.
class PanelPicturesUnderX : public PanelPictures {
protected:
    void SetUp() override
    {
        if (!m_x.Open())
            return;
        PanelPictures::SetUp();
    }
    void TearDown() override
    {
        if (!m_x)
            return;
        PanelPictures::TearDown();
        m_x.Close();
    }
    bool Headless() const override { return false; }

    display_test::XDesktop m_x;
};

TEST_F(PanelPicturesUnderX, TheTextPanelWithEachSubDialog) { TextPanel(); }
TEST_F(PanelPicturesUnderX, TheColourPanelAndTheNameDialog) { ColourPanel(); }
TEST_F(PanelPicturesUnderX, TheTransitionsPanelWithADissolve) { TransitionsPanel(); }
TEST_F(PanelPicturesUnderX, WebPublishingWithTwoServersAndTheLogIn) { WebPublishPanel(); }
TEST_F(PanelPicturesUnderX, TheMotionPanelAndItsTwoDialogs) { MotionPanel(); }
TEST_F(PanelPicturesUnderX, TheSpecialEffectsPanelWithAStyle) { SpectrumPanel(); }

} // namespace
} // namespace panel_test
