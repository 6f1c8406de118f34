// What the panels share: the mode table's templates and the large-font
// choice, the name dialog, the library's drags and the program's mode
// table.

#include "Platform/Display/Display.h"
#include "Platform/Win/Gdi/SurfaceDc.h"
#include "Win32/Sb/Panels/ColorPanel.h"
#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Sb/Panels/NameEffectDlg.h"
#include "Win32/Sb/Panels/MotionPanel.h"
#include "Win32/Sb/Panels/PanelTemplates.h"
#include "Win32/Sb/Panels/SpectrumPanel.h"
#include "Win32/Sb/Panels/TransitionsPanel.h"
#include "Win32/Sb/Panels/TextLayerDlg.h"
#include "Win32/Sb/Panels/TextPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Toolkit/SkinState.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "tests/support/TempDir.h"

namespace panel_test {
namespace {

// Checks what the editing panels share, from plain calls on template ids and effect names up to
// panels opened in a live view. Most window tests build a storyboard of still scenes, enter a mode
// through the fixture and pump the message queue before they look at the result. ModeTable adds
// one layout check that the two tests opening a run of modes call for each panel. Tests that
// change the display's dots per inch read the old values first and put them back. Expected
// captions are loaded from the resources under a fixed language, so no wording is written into the
// tests.
CString Language(UINT id)
{
    CResourceSwitch language(kResourceLanguage);
    CString text;
    text.LoadString(id);
    return text;
}

TEST(PanelTemplates, TheLargeFontTemplateIsTheNormalOnePlusTheModesOffset)
{
    // The offset differs by mode: 1 for modes 0, 2 and 5, 3 for mode 7, 4 for mode 9 and 5 for
    // mode 4. Adding 1 throughout would give 390 for mode 9, where 393 is expected.
    const struct {
        int mode;
        UINT normal;
        UINT large;
    } cases[] = {{0, 552, 553}, {2, 246, 247}, {5, 4038, 4039}, {9, 389, 393}, {7, 158, 161}, {4, 21540, 21545}};
    for (const auto& c : cases) {
        EXPECT_EQ(ModePanelTemplateId(ModeOfNumber(c.mode), FALSE), c.normal) << c.mode;
        EXPECT_EQ(ModePanelTemplateId(ModeOfNumber(c.mode), TRUE), c.large) << c.mode;
    }
    // A mode with no panel template answers 0, tried here once with normal and once with large
    // fonts.
    EXPECT_EQ(ModePanelTemplateId(EditingMode::VideoOutput, FALSE), 0u);
    EXPECT_EQ(ModePanelTemplateId(ModeOfNumber(11), TRUE), 0u);
}

TEST(PanelTemplates, LargeFontsAreADesktopOf120PixelsPerInch)
{
    // Depth and dots per inch are set together, so both are read first: the depth is passed back
    // unchanged while only the density varies. EXPECT does not leave the test on a failure, so the
    // restoring call at the end is still reached.
    const int depth = win::gdi::DisplayBitsPerPixel();
    const int dpi = win::gdi::DisplayPixelsPerInch();
    win::gdi::SetDisplayDepth(depth, 120);
    EXPECT_TRUE(DesktopUsesLargeFonts());
    win::gdi::SetDisplayDepth(depth, 96);
    EXPECT_FALSE(DesktopUsesLargeFonts());
    // 144 is denser than 120 and still does not count as large, so the choice is not "120 or
    // more".
    win::gdi::SetDisplayDepth(depth, 144);
    EXPECT_FALSE(DesktopUsesLargeFonts());
    win::gdi::SetDisplayDepth(depth, dpi);
}

using NameDialog = PanelTest;

TEST_F(NameDialog, TheCaptionNamesTheKindsMode)
{
    // A mode of 0 marks kinds whose caption has no mode name: kinds 2 and 4 get the bare string
    // 35066 or 35067. Kind 1 when not renaming expects string 35067 followed by string 53325.
    const struct {
        int kind;
        UINT mode;
    } cases[] = {{0, 53324}, {1, 53325}, {3, 53322}, {5, 53321}, {2, 0}, {4, 0}};
    for (const auto& c : cases)
        for (BOOL rename : {FALSE, TRUE}) {
            CString expected = Language(rename ? 35066 : 35067);
            // Without this, strings that failed to load on both sides would compare equal as empty
            // text.
            ASSERT_FALSE(expected.IsEmpty());
            if (c.mode)
                expected += Language(c.mode);
            EXPECT_STREQ(CNameEffectDlg::Caption(c.kind, rename), expected) << c.kind << " " << rename;
        }
}

TEST_F(NameDialog, OkTakesTheTypedNameAndCancelKeepsTheOldOne)
{
    for (bool ok : {true, false}) {
        // A new dialog for each round, so the Escape round starts again from the old name and not
        // from what the first round typed.
        CNameEffectDlg dialog(view, 5, TRUE);
        dialog.m_strName = "Old name";
        std::string caption, selected;
        INT_PTR answer = 0;
        // DoModal returns only once the dialog has closed, so the steps have to run inside it: the
        // first reads and types, the second presses the key that ends it.
        RunWithSteps({[&] {
                          HWND active = ActiveDialog();
                          char text[200] = {};
                          GetWindowTextA(active, text, sizeof text);
                          caption = text;
                          DWORD from = 0, to = 0;
                          // The question goes to the focused window, so the answer also shows that
                          // the focus starts in the name's edit. It must come before the typing,
                          // which replaces the selection: "Old name" has 8 characters, hence 0-8,
                          // and "Warm tint" then stands alone.
                          SendMessageA(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                                       reinterpret_cast<LPARAM>(&to));
                          selected = std::to_string(from) + "-" + std::to_string(to);
                          win::user::InjectText("Warm tint");
                      },
                      [&] { PressKey(ok ? VK_RETURN : VK_ESCAPE); }},
                     [&] {
                         CResourceSwitch language(kResourceLanguage);
                         answer = dialog.DoModal();
                     });
        EXPECT_EQ(caption, std::string(CNameEffectDlg::Caption(5, TRUE)));
        EXPECT_EQ(selected, "0-8") << "the whole name is selected";
        EXPECT_EQ(answer, ok ? IDOK : IDCANCEL);
        EXPECT_STREQ(dialog.m_strName, ok ? "Warm tint" : "Old name");
    }
}

TEST(EffectNames, CutAt62CharactersOnACharacterBoundary)
{
    EXPECT_EQ(EffectNameToWide(CString(std::string(200, 'n').c_str()), 62).size(), 62u);
    EXPECT_TRUE(EffectNameToWide("", 62).empty());
    // 61 letters and a character of two UTF-16 units: the pair is not cut.
    const std::string name = std::string(61, 'a') + "\xf0\x9f\x8e\xac" + "z";
    const std::u16string wide = EffectNameToWide(name.c_str(), 62);
    // The 61 letters leave room for one unit and the pair needs two, so it is dropped whole. The
    // "z" would fit in unit 62 but is not pulled forward: the name ends at the cut.
    EXPECT_EQ(wide.size(), 61u);
    // Five bytes of UTF-8 become four units, the accented letter being a single one.
    const std::u16string accented = EffectNameToWide("caf\xc3\xa9", 62);
    EXPECT_EQ(accented, u"caf\u00e9");
}

// Holds the layout check for panels docked in the view; it reports with EXPECT, so one bad control
// does not hide the others.
class ModeTable : public PanelTest {
protected:
    // Docked in the view's band, the panel has the band's height and shows
    // every visible control whole.
    void ExpectDockedWhole(KLToolDialog* panel, int mode)
    {
        CRect client;
        panel->GetClientRect(&client);
        EXPECT_EQ(client.Height(), view->GetModePanelRect().Height()) << mode;
        // Walks the panel's direct children only; controls inside a sub-dialog are not visited,
        // just the sub-dialog's own window.
        for (HWND child = ::GetWindow(panel->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(child))
                continue;
            CRect r;
            ::GetWindowRect(child, &r);
            // Window rectangles come in screen coordinates. Once converted, right and bottom are
            // exclusive, so a control that ends exactly on the client edge still counts as whole.
            panel->ScreenToClient(&r);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
                << "mode " << mode << ": control " << ::GetDlgCtrlID(child) << " at " << r.left << "," << r.top
                << "-" << r.right << "," << r.bottom << " outside " << client.Width() << "x" << client.Height();
        }
    }
};

TEST_F(ModeTable, TheProgramsPanelsOpenInTheirModes)
{
    Build({StillScene("a", 3), StillScene("b", 3)}, 1);
    // For modes 0, 1, 3 and 5 the button's command id is also the string id that the name dialog's
    // caption uses for the kind of the same number.
    const struct {
        int mode;
        UINT button;
    } cases[] = {{0, 53324}, {5, 53321}, {9, 53331}, {2, 53323}, {1, 53325}, {3, 53322}};
    for (const auto& c : cases) {
        KLToolDialog* panel = EnterMode(0, ModeOfNumber(c.mode));
        ASSERT_NE(panel, nullptr) << c.mode;
        EXPECT_TRUE(panel->GetSafeHwnd() && panel->IsWindowVisible()) << c.mode;
        EXPECT_EQ(panel->GetModeCommandId(), c.button);
        // Once the queue is empty nothing waits to be painted: a panel that
        // asks for paint while it paints would starve the program's input.
        Pump();
        // With a null rectangle the call only tells whether an update region exists, and FALSE
        // keeps it from erasing anything.
        EXPECT_FALSE(::GetUpdateRect(panel->GetSafeHwnd(), nullptr, FALSE)) << "mode " << c.mode;
        EXPECT_FALSE(::GetUpdateRect(host->GetSafeHwnd(), nullptr, FALSE)) << "mode " << c.mode;
        ExpectDockedWhole(panel, c.mode);
    }
    view->Modes().SetMode(EditingMode::None);
    Pump();
}

TEST_F(ModeTable, AtOneHundredAndTwentyDotsPerInchThePanelsUseTheirLargeFontTemplates)
{
    // The desktop at 120 dots per inch: the program reads large fonts from
    // it, and each panel (and the text panel's sub-dialogs) is made from
    // its large-font template and still lays out whole in the view's band.
    const int depth = win::gdi::DisplayBitsPerPixel();
    const int dpi = win::gdi::DisplayPixelsPerInch();
    // A destructor restores the desktop because a failed ASSERT returns from the test early. The
    // display goes first, since the skin state then reads its font choice from it.
    struct Restore {
        int depth, dpi;
        ~Restore()
        {
            win::gdi::SetDisplayDepth(depth, dpi);
            GetSkinState().ReadLargeFonts();
        }
    } restore{depth, dpi};
    win::gdi::SetDisplayDepth(depth, 120);
    GetSkinState().ReadLargeFonts();
    // The qualified call asks CSBViewShell's own version, passing by any override in the test's
    // shell. The order matters: display, skin state, then this flag, all before a panel is made.
    shell.largeFonts = shell.CSBViewShell::UsesLargeFonts();
    ASSERT_TRUE(shell.largeFonts);
    Build({StillScene("a", 3), StillScene("b", 3)}, 1);
    const struct {
        int mode;
        UINT large;
    } cases[] = {{0, 553}, {5, 4039}, {9, 393}, {2, 247}};
    for (const auto& c : cases) {
        KLToolDialog* panel = EnterMode(0, ModeOfNumber(c.mode));
        ASSERT_NE(panel, nullptr) << c.mode;
        // A template given by number carries that number in the pointer itself, so comparing
        // pointers compares ids.
        EXPECT_EQ(panel->m_lpszTemplateName, MAKEINTRESOURCEA(c.large)) << "mode " << c.mode;
        EXPECT_EQ(ModePanelTemplateId(ModeOfNumber(c.mode), TRUE), c.large);
        Pump();
        ExpectDockedWhole(panel, c.mode);
        // Kept for a look: the panel as a large-font desktop shows it.
        display::SaveWindowPng(panel->GetSafeHwnd(), testing_support::OutputFolder() + "/panel-large-fonts-" +
                                                         std::to_string(c.mode) + ".png");
        if (auto* text = dynamic_cast<CTextPanel*>(panel)) {
            ASSERT_NE(text->GetFaceDialog(), nullptr);
            EXPECT_EQ(text->GetFaceDialog()->m_lpszTemplateName, MAKEINTRESOURCEA(CTextFaceDlg::IDD_LARGE));
            // The switch command brings up the shadow sub-dialog, so that one is looked at only
            // after it.
            text->SendMessage(WM_COMMAND, CTextPanel::IDC_SWITCH, 0);
            ASSERT_NE(text->GetShadowDialog(), nullptr);
            EXPECT_EQ(text->GetShadowDialog()->m_lpszTemplateName, MAKEINTRESOURCEA(CTextShadowDlg::IDD_LARGE));
            // The sub-dialog shown lies inside the panel.
            CRect inside, client;
            text->GetShadowDialog()->GetWindowRect(&inside);
            text->ScreenToClient(&inside);
            text->GetClientRect(&client);
            EXPECT_TRUE(inside.left >= 0 && inside.top >= 0 && inside.right <= client.right &&
                        inside.bottom <= client.bottom)
                << inside.left << "," << inside.top << "-" << inside.right << "," << inside.bottom;
        }
    }
    view->Modes().SetMode(EditingMode::None);
    Pump();
}

TEST_F(ModeTable, APanelWithoutAPreviewAreaRedrawsThroughItsOwner)
{
    // A panel made without a preview area (or before the preview has its
    // window) asks its owner to redraw, once, and comes back.
    Build({StillScene("a", 3)});
    auto* scene = dynamic_cast<Scene*>(document->GetItem(0));
    ASSERT_NE(scene, nullptr);
    const ModePanelMaker makers[] = {MakeTextPanel, MakeColorPanel, MakeTransitionsPanel, MakeSpectrumPanel,
                                     MakeMotionPanel};
    for (ModePanelMaker make : makers) {
        // The makers are called directly, past the mode table, because the null preview area is
        // the case under test. The pointer owns the panel.
        std::unique_ptr<KLToolDialog> panel(make(view, nullptr, FALSE, FALSE));
        ASSERT_NE(panel, nullptr);
        panel->AttachScene(scene);
        auto* modePanel = dynamic_cast<CModePanel*>(panel.get());
        ASSERT_NE(modePanel, nullptr);
        modePanel->SetModified(TRUE);
        // Neither redraw has a result to compare; the test asks that both return with no preview
        // to draw into.
        panel->RedrawPreview();
        modePanel->RedrawPreviewVideo();
        // The window goes while the panel object is still whole; the pointer frees the object
        // afterwards.
        panel->DestroyWindow();
    }
}

TEST_F(ModeTable, APresetDraggedFromTheLibraryIsTheDoubleClicksPreset)
{
    Build({StillScene("a", 3)});
    auto* panel = dynamic_cast<CColorPanel*>(EnterMode(0, EditingMode::Color));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 10, 0), 1);
    EXPECT_EQ(panel->SendMessage(DragMessage::kCanAccept, 8, 0), 0);
    // The drop counts presets from one and ApplyPreset from zero, so 4 + 1 here is preset 4 below.
    panel->SendMessage(DragMessage::kDrop, 10, 4 + 1);
    const auto dropped = panel->GetValues();
    // Another preset in between, so that equal values must come from applying preset 4 and not
    // from the drop's leftovers.
    panel->ApplyPreset(0);
    panel->ApplyPreset(4);
    EXPECT_EQ(panel->GetValues(), dropped);
    // Fixed values as well, since two presets that both did nothing would also compare equal.
    EXPECT_EQ(dropped[0], 32);
    EXPECT_EQ(dropped[3], -100);
}

} // namespace
} // namespace panel_test
