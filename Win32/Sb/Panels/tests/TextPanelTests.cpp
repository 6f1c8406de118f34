// The text panel on the real view: typing and its refresh, the key times
// of a new title, the states, the marks, the line option, the font, the
// sub-dialogs, their rules and their place in the tab order, Remove and
// Revert.

#include <cmath>

#include <filesystem>
#include <functional>
#include <vector>

#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryCategory.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryWnd.h"
#include "Win32/Sb/Document/TextEffect.h"
#include "Win32/Sb/Panels/EffectStoreLink.h"
#include "Win32/Sb/Panels/TextLayerDlg.h"
#include "Win32/Sb/Panels/TextPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Sb/Preview/PreviewArea.h"
#include "Win32/Sb/Preview/RdxControl.h"
#include "Win32/Toolkit/ButtonStrip.h"
#include "Win32/Toolkit/EditingMessages.h"

namespace panel_test {
namespace {

// Drives the text panel with the messages a user's actions would cause and checks where the
// results land: the panel's working effect, the title stored on the scene, the sub-dialogs'
// controls, the preview and the library. Typed text reaches the scene only at a refresh, so most
// tests send the typing timer's message themselves before they read the scene. The panel works on
// one of four states, 0 entry, 1 and 2 hold, 3 exit, and the sub-dialogs write their colours and
// opacities to the current one. The opacity and library tests go further and compare drawn pixels.
class TextPanelTest : public PanelTest {
protected:
    // Null is possible after the recorded failure, so callers assert on the result. The length
    // matters because a new title's key times are taken from it.
    CTextPanel* Open(double seconds = 3.0)
    {
        Build({StillScene("a", seconds)});
        auto* panel = dynamic_cast<CTextPanel*>(EnterMode(0, CTextPanel::kMode));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // Sends the text byte by byte as ANSI WM_CHAR messages, so a UTF-8 character arrives as
    // several messages and a line break is typed as \r. The focus is set first, which lets a test
    // cause a refresh later by moving it away. Successive calls continue the text.
    void Type(CTextPanel* panel, const std::string& text)
    {
        HWND edit = ::GetDlgItem(panel->GetSafeHwnd(), CTextPanel::IDC_TEXT);
        ::SetFocus(edit);
        // The cast to unsigned char keeps bytes from 0x80 up in range; with a signed char, 0xC3
        // would be sign-extended to a huge WPARAM.
        for (char c : text)
            ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    bool Enabled(CWnd* window, int id) { return ::IsWindowEnabled(::GetDlgItem(window->GetSafeHwnd(), id)) != FALSE; }
    static LONG Key(const TextEffect& effect, int k) { return static_cast<LONG>(effect.GetKeyTime(k).GetMilliseconds()); }
};

TEST_F(TextPanelTest, ANewTitlesKeyTimesDivideTheScene)
{
    CTextPanel* panel = Open(3.0);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetScene(), nullptr);
    EXPECT_TRUE(panel->IsNewEffect() || panel->GetFaceDialog());
    const TextEffect& effect = panel->GetEffect();
    EXPECT_EQ(Key(effect, 0), 0);
    EXPECT_EQ(Key(effect, 1), 1000);
    EXPECT_EQ(Key(effect, 2), 2000);
    // The last key stops 30 ms short of the 3000 ms scene. Key cuts off fractions of a
    // millisecond, hence the tolerance of 1.
    EXPECT_NEAR(Key(effect, 3), 2970, 1);
}

// The Remove button follows the edit box at once, while the scene waits for the refresh. Between
// the two the panel reports that it is typing.
TEST_F(TextPanelTest, TypingShowsRemoveAtOnceAndRefreshesWhenTheTimerFires)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(Enabled(panel, 3235));
    Type(panel, "Hi");
    EXPECT_TRUE(Enabled(panel, 3235));
    EXPECT_TRUE(panel->IsTyping());
    EXPECT_EQ(panel->GetScene()->GetTextEffect(), nullptr) << "not before the timer";
    // Sent by hand so the test does not wait for the real timer; a later test waits for that one.
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    EXPECT_FALSE(panel->IsTyping());
    ASSERT_NE(panel->GetScene()->GetTextEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetTextEffect()->GetTextUtf8(), "Hi");

    // Focus loss refreshes at once; an empty text removes the title.
    HWND edit = ::GetDlgItem(panel->GetSafeHwnd(), CTextPanel::IDC_TEXT);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    ::SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    // The button already reacts to the emptied box, before the focus moves on and the scene's
    // title goes.
    EXPECT_FALSE(Enabled(panel, 3235));
    ::SetFocus(::GetDlgItem(panel->GetSafeHwnd(), 3229));
    Pump();
    EXPECT_EQ(panel->GetScene()->GetTextEffect(), nullptr);
}

// The two-byte and four-byte characters must come through whole although they were typed in
// pieces, and the single \r must be stored as \r\n and counted as one break, giving two lines.
TEST_F(TextPanelTest, TextBeyondTheBasicPlaneAndLineEndsReachTheEffect)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "Caf\xc3\xa9 \xf0\x9f\x8e\xac\rNext");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    ASSERT_NE(panel->GetScene()->GetTextEffect(), nullptr);
    const std::string stored = panel->GetScene()->GetTextEffect()->GetTextUtf8();
    EXPECT_EQ(stored, "Caf\xc3\xa9 \xf0\x9f\x8e\xac\r\nNext");
    EXPECT_EQ(panel->GetLineCount(), 2);
}

// 3990 characters are set and 20 more typed, so the limit takes 8 of them and drops 12. With one
// repeated letter it does not matter where the caret stands after the text is set.
TEST_F(TextPanelTest, TypingStopsAt3998Characters)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Most of it pasted at once, the rest typed past the limit.
    ::SetDlgItemTextA(panel->GetSafeHwnd(), CTextPanel::IDC_TEXT, std::string(3990, 'w').c_str());
    Type(panel, std::string(20, 'w'));
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    ASSERT_NE(panel->GetScene()->GetTextEffect(), nullptr);
    // The size is in bytes, which equals the number of characters because the letter takes one
    // byte in UTF-8.
    EXPECT_EQ(panel->GetScene()->GetTextEffect()->GetTextUtf8().size(), 3998u);
}

// From the entry, the first press gives state 1 and the next gives state 2. The tests below rely
// on this when they press Hold once or twice.
TEST_F(TextPanelTest, TheHoldButtonAlternatesBetweenTheTwoHoldStates)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
    EXPECT_EQ(panel->GetState(), 1);
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
    EXPECT_EQ(panel->GetState(), 2);
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_EXIT, 0);
    EXPECT_EQ(panel->GetState(), 3);
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_ENTRY, 0);
    EXPECT_EQ(panel->GetState(), 0);
}

// Two conditions must hold together: more than one line of text, and a state other than the two
// hold states. One line on the entry state is not enough, nor are two lines on a hold state.
TEST_F(TextPanelTest, TheLineOptionIsForTwoLinesOnTheEntryAndExitStates)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "one");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    EXPECT_FALSE(Enabled(panel, CTextPanel::IDC_LINES));
    Type(panel, "\rtwo");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    EXPECT_TRUE(Enabled(panel, CTextPanel::IDC_LINES));
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
    EXPECT_FALSE(Enabled(panel, CTextPanel::IDC_LINES));
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_EXIT, 0);
    EXPECT_TRUE(Enabled(panel, CTextPanel::IDC_LINES));
    // Unchecking sets the exit state's bit.
    ::SendMessageA(::GetDlgItem(panel->GetSafeHwnd(), CTextPanel::IDC_LINES), BM_CLICK, 0, 0);
    // The flag has the opposite sense of the check mark, so it is set when the box is cleared; the
    // click above came while the exit state was current.
    EXPECT_NE(panel->GetEffect().m_nStyleFlags & TextEffect::kLinesLeave, 0);
}

// 14.2857 is 100 * 3 / 21, the share that 3 pixels have in a font 21 high. The font also becomes
// the document's default text style.
TEST_F(TextPanelTest, ATwentyOnePixelFontGivesItsShadowDistance)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    LOGFONTA font{};
    font.lfHeight = 21;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    panel->ApplyFont(font, 1);
    EXPECT_NEAR(panel->GetEffect().m_dOffsetPercent, 14.2857, 1e-4);
    EXPECT_EQ(panel->GetEffect().m_nTextAlign, 6);
    EXPECT_EQ(document->GetDefaultTextStyle()->m_lf.lfHeight, 21);
    // A height of 0 must give a distance of 0 and not a division by zero. The alignment passed is
    // converted too: 1 above is stored as 6, and 7 here as 0.
    font.lfHeight = 0;
    panel->ApplyFont(font, 7);
    EXPECT_EQ(panel->GetEffect().m_dOffsetPercent, 0.0);
    EXPECT_EQ(panel->GetEffect().m_nTextAlign, 0);
}

// A title with neither face nor edge would show no letters, so switching off the last of the two
// brings the face back, both in the flags and in the check box.
TEST_F(TextPanelTest, TheFaceComesBackWhenFaceAndEdgeAreBothOff)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    CTextFaceDlg* face = panel->GetFaceDialog();
    ASSERT_NE(face, nullptr);
    panel->GetEffect().m_nStyleFlags &= ~TextEffect::kOutline;
    // The edge flag was cleared behind the dialog's back, so the dialog has to load the state
    // again before the click.
    face->LoadState(0);
    ::SendMessageA(::GetDlgItem(face->GetSafeHwnd(), CTextFaceDlg::IDC_FACE), BM_CLICK, 0, 0);
    EXPECT_NE(panel->GetEffect().m_nStyleFlags & TextEffect::kFace, 0);
    EXPECT_EQ(face->IsDlgButtonChecked(CTextFaceDlg::IDC_FACE), BST_CHECKED);
}

// While the title is new, a colour chosen on the entry state is copied to the other three. After
// that a change stays with its state, except that the two hold states are kept equal.
TEST_F(TextPanelTest, ANewTitlesEntryColourGoesToEveryStateAndHoldStatesStayEqual)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    CTextFaceDlg* face = panel->GetFaceDialog();
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->IsNewEffect());
    face->ChooseColor(0, RGB(10, 20, 30));
    // The top byte is masked off because it holds the transparency, not a part of the colour.
    for (int state = 0; state < 4; ++state)
        EXPECT_EQ(panel->GetEffect().m_keyStates[state].m_crColor1 & 0xFFFFFF, RGB(10, 20, 30)) << state;
    // On the second hold state a change reaches the first.
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
    // The second press moves from the first hold state to the second, so the copy is tested from 2
    // back to 1.
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
    ASSERT_EQ(panel->GetState(), 2);
    face->ChooseColor(1, RGB(200, 0, 0));
    EXPECT_EQ(panel->GetEffect().m_keyStates[1].m_crColor2, panel->GetEffect().m_keyStates[2].m_crColor2);
    EXPECT_EQ(panel->GetEffect().m_keyStates[0].m_crColor2 & 0xFFFFFF, 0u) << "no spreading after the entry";
}

// Runs each kind of sub-dialog change once from each hold state. After every change the two hold
// states must match, and at the end of a round the entry and exit states must be as they were
// before it.
TEST_F(TextPanelTest, EverySubDialogChangeOnAHoldStateKeepsBothHoldStatesEqual)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "Held");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    // Both sub-dialogs made; the face shown again.
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_SWITCH, 0);
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_SWITCH, 0);
    CTextFaceDlg* face = panel->GetFaceDialog();
    CTextShadowDlg* shadow = panel->GetShadowDialog();
    ASSERT_NE(face, nullptr);
    ASSERT_NE(shadow, nullptr);
    const TextEffect& effect = panel->GetEffect();
    // Exact comparison of the two floats is right here, because equal hold states come from
    // copying and not from separate calculations.
    auto same = [](const TextKeyState& a, const TextKeyState& b) {
        return a.m_crColor1 == b.m_crColor1 && a.m_crColor2 == b.m_crColor2 && a.m_crColor3 == b.m_crColor3 &&
               a.m_nAnchor == b.m_nAnchor && a.m_fX == b.m_fX && a.m_fY == b.m_fY;
    };
    // A change of each kind the sub-dialogs make to the current state, with
    // the word it writes and the value it must read afterwards.
    struct Change {
        const char* name;
        std::function<void(int)> make;
        std::function<DWORD(const TextKeyState&)> read;
        std::function<DWORD(int)> expected;
    };
    // A new seed gives a new colour, so a change that did nothing would leave the previous value
    // and fail. The seeds used keep the three parts within 0 to 255: the largest argument is 15,
    // giving 150, 35 and 185.
    const auto colour = [](int seed) { return static_cast<DWORD>(RGB(10 * seed, 20 + seed, 200 - seed)); };
    const std::vector<Change> changes = {
        {"face colour", [&](int seed) { face->ChooseColor(0, colour(seed)); },
         [](const TextKeyState& k) { return k.m_crColor1 & 0xFFFFFFu; }, colour},
        {"edge colour", [&](int seed) { face->ChooseColor(1, colour(seed + 1)); },
         [](const TextKeyState& k) { return k.m_crColor2 & 0xFFFFFFu; }, [&](int seed) { return colour(seed + 1); }},
        {"face opacity", [&](int seed) { ReleaseSlider(face, face->GetSlider(0), 100 + seed); },
         [](const TextKeyState& k) { return static_cast<DWORD>(CTextLayerDlg::OpacityOf(k.m_crColor1)); },
         [](int seed) { return static_cast<DWORD>(100 + seed); }},
        {"edge opacity", [&](int seed) { ReleaseSlider(face, face->GetSlider(1), 60 + seed); },
         [](const TextKeyState& k) { return static_cast<DWORD>(CTextLayerDlg::OpacityOf(k.m_crColor2)); },
         [](int seed) { return static_cast<DWORD>(60 + seed); }},
        {"shadow colour", [&](int seed) { shadow->ChooseColor(2, colour(seed + 2)); },
         [](const TextKeyState& k) { return k.m_crColor3 & 0xFFFFFFu; }, [&](int seed) { return colour(seed + 2); }},
        {"shadow opacity", [&](int seed) { ReleaseSlider(shadow, shadow->GetSlider(0), 30 + seed); },
         [](const TextKeyState& k) { return static_cast<DWORD>(CTextLayerDlg::OpacityOf(k.m_crColor3)); },
         [](int seed) { return static_cast<DWORD>(30 + seed); }},
    };
    // The shadow, the edge and their widths and distances are the whole
    // title's, but they too go through the sub-dialogs' change.
    const std::vector<std::function<void()>> wholeTitle = {
        [&] { ::SendMessageA(::GetDlgItem(shadow->GetSafeHwnd(), CTextShadowDlg::IDC_SHADOW), BM_CLICK, 0, 0); },
        [&] { ::SendMessageA(::GetDlgItem(face->GetSafeHwnd(), CTextFaceDlg::IDC_EDGE), BM_CLICK, 0, 0); },
        [&] { ::SendMessageA(::GetDlgItem(face->GetSafeHwnd(), CTextFaceDlg::IDC_WIDTH_WIDE), BM_CLICK, 0, 0); },
        [&] { ReleaseSlider(shadow, shadow->GetSlider(1), 12); },
        [&] { ReleaseSlider(shadow, shadow->GetSlider(2), 5); },
    };
    // Raised before each change, so the two rounds use 2 to 7 and 8 to 13.
    int seed = 1;
    for (int hold : {1, 2}) {
        // Back to the entry first, since the result of a Hold press depends on the state before
        // it; from there the number of presses equals the state reached.
        panel->SendMessage(WM_COMMAND, CTextPanel::IDC_ENTRY, 0);
        for (int press = 0; press < hold; ++press)
            panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
        ASSERT_EQ(panel->GetState(), hold);
        // Copies, not references: effect is the panel's live object, and references would compare
        // the states with themselves.
        const TextKeyState entry = effect.m_keyStates[0], exit = effect.m_keyStates[3];
        for (const Change& change : changes) {
            change.make(++seed);
            // Checked besides equality, because two hold states that were both left untouched
            // would also be equal.
            EXPECT_EQ(change.read(effect.m_keyStates[hold]), change.expected(seed))
                << change.name << " on state " << hold;
            EXPECT_TRUE(same(effect.m_keyStates[1], effect.m_keyStates[2])) << change.name << " on state " << hold;
        }
        // These changes have no value of their own in a key state, so just the match of the hold
        // states is checked, with the index to name a failure.
        for (size_t i = 0; i < wholeTitle.size(); ++i) {
            wholeTitle[i]();
            EXPECT_TRUE(same(effect.m_keyStates[1], effect.m_keyStates[2])) << "change " << i << " on state " << hold;
        }
        EXPECT_TRUE(same(effect.m_keyStates[0], entry)) << "the entry keeps its own";
        EXPECT_TRUE(same(effect.m_keyStates[3], exit)) << "the exit keeps its own";
    }
    // What the scene holds after the refresh: the same equal hold states.
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    Pump();
    const TextEffect* stored = panel->GetScene()->GetTextEffect();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(same(stored->m_keyStates[1], stored->m_keyStates[2]));
    // The shadow opacity took the last seed, 13, so the shadow colour was set with 12, and its
    // change adds 2: colour(14), which is RGB(140, 34, 186).
    EXPECT_EQ(stored->m_keyStates[2].m_crColor3 & 0xFFFFFFu, colour(seed - 1 + 2));
}

// The top byte of a colour is its transparency, so opacity is 255 minus that byte. Setting it must
// replace the old byte, 0x12 here, and leave the lower 24 bits alone.
TEST_F(TextPanelTest, OpacityOnTheSliderIsTheModelsTransparencyTurnedRound)
{
    EXPECT_EQ(CTextLayerDlg::OpacityOf(0x00FFFFFF), 255);
    EXPECT_EQ(CTextLayerDlg::OpacityOf(0xFF000000), 0);
    EXPECT_EQ(CTextLayerDlg::WithOpacity(0x12345678, 255), 0x00345678u);
    EXPECT_EQ(CTextLayerDlg::WithOpacity(0x00345678, 0), 0xFF345678u);
}

TEST_F(TextPanelTest, AFullFaceOpacityDrawsTheFaceFullyOpaque)
{
    // The face's slider at 255 is the model's transparency 0, which the
    // renderer draws fully opaque ((colour x 255 + old) >> 8 over full
    // coverage); at 0 the face is not drawn at all (edge and shadow off).
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "WWW");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    CTextFaceDlg* face = panel->GetFaceDialog();
    ASSERT_NE(face, nullptr);
    // The hold's state: what the film shows at 1.5 s.
    panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
    face->ChooseColor(0, RGB(255, 255, 255));
    // With edge and shadow off, the face is the one thing that can light a pixel. The flags are
    // changed directly in the working effect and reach the scene with the slider change below.
    panel->GetEffect().m_nStyleFlags &= ~(TextEffect::kOutline | TextEffect::kShadow);
    for (int opacity : {255, 0}) {
        ReleaseSlider(face, face->GetSlider(0), opacity);
        Pump();
        const TextEffect* stored = panel->GetScene()->GetTextEffect();
        ASSERT_NE(stored, nullptr);
        // The renderer is attached to a copy, so the scene's title is not touched by the drawing.
        TextEffect drawn(*stored);
        // Black, so the old value in the blend is 0 and any brightness found comes from the title.
        CIplImage background(320, 240, 0);
        ASSERT_TRUE(drawn.AttachRenderer(&background, 25.0, 1));
        CMediaTime at = CMediaTime::FromMilliseconds(1500);
        CIplImage* out = drawn.Render(&background, nullptr, &at);
        ASSERT_NE(out, nullptr);
        int brightest = 0;
        const IplImage* image = out->GetImage();
        // Rows are stepped by widthStep because they may be padded beyond width * 3 bytes. The
        // bytes are read as unsigned, or 254 would count as -2 and never be the maximum.
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width * 3; ++x)
                brightest = std::max(brightest, static_cast<int>(static_cast<unsigned char>(
                                                    image->imageData[y * image->widthStep + x])));
        // Render may hand back the background itself, which lives on the stack, or a new picture
        // that the caller must delete.
        if (out != &background)
            delete out;
        drawn.DetachRenderer();
        EXPECT_EQ(stored->m_keyStates[1].m_crColor1 >> 24, 255u - static_cast<DWORD>(opacity));
        // Full opacity gives 65025 >> 8, which is 254 and not 255; zero opacity must leave the
        // picture black.
        EXPECT_EQ(brightest, opacity == 255 ? (255 * 255 + 0) >> 8 : 0) << "opacity " << opacity;
    }
}

// Tabbing forward from the switch button must enter the shown sub-dialog at its first box, and
// tabbing back from Apply must end inside it. GetNextDlgTabItem goes into a child window only if
// that has WS_EX_CONTROLPARENT, so the test covers that style as well.
TEST_F(TextPanelTest, TheShownSubDialogTakesTheCombosPlaceInTheTabOrder)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    HWND window = panel->GetSafeHwnd();
    HWND combo = ::GetDlgItem(window, CTextPanel::IDC_LAYER);
    HWND switchButton = ::GetDlgItem(window, CTextPanel::IDC_SWITCH);
    HWND apply = ::GetDlgItem(window, ToolCommand::kApply);
    for (int shadow = 0; shadow < 2; ++shadow) {
        SCOPED_TRACE(shadow ? "shadow" : "face");
        // Asked for anew in each round: the shadow dialog is looked up after the switch at the end
        // of the first round has shown it.
        CTextLayerDlg* shown = shadow ? static_cast<CTextLayerDlg*>(panel->GetShadowDialog()) : panel->GetFaceDialog();
        ASSERT_NE(shown, nullptr);
        const int first = shadow ? CTextShadowDlg::IDC_SHADOW : CTextFaceDlg::IDC_FACE;
        EXPECT_EQ(::GetNextDlgTabItem(window, switchButton, FALSE), ::GetDlgItem(shown->GetSafeHwnd(), first));
        HWND last = ::GetNextDlgTabItem(window, apply, TRUE);
        EXPECT_TRUE(::IsChild(shown->GetSafeHwnd(), last)) << "the box before Apply is the sub-dialog's";
        EXPECT_FALSE(::IsWindowVisible(combo)) << "the combo hides under it";
        panel->SendMessage(WM_COMMAND, CTextPanel::IDC_SWITCH, 0);
    }
}

// The cell's row is turned upside down and the table turns it back, so the expected strip index
// equals the cell: cell 0 is column 0, row 2, and table[6] is 0; cell 8 is column 2, row 0, and
// table[2] is 8. No window is needed.
TEST_F(TextPanelTest, ThePositionStripShowsTheStatesAnchor)
{
    TextEffect effect;
    const int table[9] = {6, 7, 8, 3, 4, 5, 0, 1, 2};
    for (int cell = 0; cell < 9; ++cell) {
        effect.SetStatePlacement(0, cell);
        const int column = cell % 3, row = 2 - cell / 3;
        EXPECT_EQ(CTextPanel::StripIndexFor(effect, 0), table[column + 3 * row]) << cell;
    }
}

// The title is put on the scene before the mode is entered, because Revert restores what the panel
// loaded. That is why Open, which makes a scene without a title, is not used here.
TEST_F(TextPanelTest, RemoveEmptiesTheTitleAndRevertBringsItBack)
{
    Scene* scene = StillScene("t", 4);
    TextEffect had;
    had.SetTextUtf8("Kept");
    had.SetKeyTime(CMediaTime::FromMilliseconds(9000), 3);
    scene->SetTextEffect(had);
    Build({scene});
    auto* panel = dynamic_cast<CTextPanel*>(EnterMode(0, CTextPanel::kMode));
    ASSERT_NE(panel, nullptr);
    EXPECT_LE(Key(panel->GetEffect(), 3), 4000) << "key times are cut to the scene";
    panel->SendMessage(WM_COMMAND, 3235, 0);
    EXPECT_EQ(panel->GetScene()->GetTextEffect(), nullptr);
    EXPECT_FALSE(panel->HasText());
    panel->SendMessage(WM_COMMAND, 1338, 0);
    ASSERT_NE(panel->GetScene()->GetTextEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetTextEffect()->GetTextUtf8(), "Kept");
    EXPECT_TRUE(panel->HasText());
}

// Key times count from the scene's start, so the player's own start is subtracted before
// comparing. The two presses should land near 1000 and 2000 ms, with 70 ms allowed for where the
// seek comes to rest.
TEST_F(TextPanelTest, TheHoldButtonSeeksToTheFirstThenTheSecondHoldKey)
{
    CTextPanel* panel = Open(3.0);
    ASSERT_NE(panel, nullptr);
    RDXControl* player = view->GetPreviewArea()->GetRdxControl();
    ASSERT_NE(player, nullptr);
    for (int key : {1, 2}) {
        panel->SendMessage(WM_COMMAND, CTextPanel::IDC_HOLD, 0);
        Pump();
        EXPECT_EQ(panel->GetState(), key);
        EXPECT_NEAR(player->GetPosition() - player->GetStart(), Key(panel->GetEffect(), key), 70) << key;
    }
}

TEST_F(TextPanelTest, TheTypingTimerRefreshesWhenItFires)
{
    // The preview follows typing once the panel's own timer is delivered.
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "Tick");
    // Without this the loop below would end at once and its check would pass with no timer
    // delivered.
    ASSERT_TRUE(panel->IsTyping());
    EXPECT_EQ(panel->GetScene()->GetTextEffect(), nullptr);
    const DWORD began = GetTickCount();
    // Waits up to 10 s, pumping messages so the timer can arrive. The unsigned subtraction stays
    // right even when the tick count wraps to 0.
    while (panel->IsTyping() && GetTickCount() - began < 10000) {
        Pump();
        Sleep(20);
    }
    EXPECT_FALSE(panel->IsTyping()) << "timer 201 was delivered";
    ASSERT_NE(panel->GetScene()->GetTextEffect(), nullptr);
    EXPECT_EQ(panel->GetScene()->GetTextEffect()->GetTextUtf8(), "Tick");
}

// The stored template has a font height and a key time but no text. The height is taken over,
// while the user's words and all four key times stay.
TEST_F(TextPanelTest, ATemplateWithoutTextKeepsTheUsersTextAndTimes)
{
    CTextPanel* panel = Open(3.0);
    ASSERT_NE(panel, nullptr);
    Type(panel, "Mine");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    std::u16string key;
    {
        std::unique_ptr<CEffectStoreLink> store =
            OpenEffectStore(CTextPanel::kEffectKind, GetLibraryProgramFolder(), LibraryNameOf(*panel));
        ASSERT_TRUE(store && store->Reload());
        TextEffect stored;
        stored.m_lf.lfHeight = 33;
        stored.SetKeyTime(CMediaTime::FromMilliseconds(100), 1);
        ASSERT_TRUE(store->AddTemplate(u"Empty", stored));
        std::u16string name;
        ASSERT_TRUE(store->GetCurrentEntry(&name, &key));
    }
    // Saved as numbers before the drop, since GetEffect gives the live effect. Key 1 is at 1000 by
    // then and the template has 100, so a copied time would show.
    const LONG before[4] = {Key(panel->GetEffect(), 0), Key(panel->GetEffect(), 1), Key(panel->GetEffect(), 2),
                            Key(panel->GetEffect(), 3)};
    panel->SendMessage(DragMessage::kDrop, CTextPanel::kTemplateKind, reinterpret_cast<LPARAM>(key.c_str()));
    EXPECT_EQ(panel->GetEffect().m_lf.lfHeight, 33) << "the template's font";
    EXPECT_EQ(panel->GetEffect().GetTextUtf8(), "Mine");
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Key(panel->GetEffect(), k), before[k]) << k;
    // An entry that cannot be selected leaves the effect as it was.
    panel->ApplyTemplate(const_cast<char16_t*>(u"no such entry"));
    EXPECT_EQ(panel->GetEffect().m_lf.lfHeight, 33);
}

TEST_F(TextPanelTest, AddToLibraryStoresTheTitleWithItsThumbnail)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "Lib");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    // The thumbnail: the renderer's own title "Tx" in the middle of the
    // sample picture.
    std::unique_ptr<CIplImage> thumbnail(panel->MakeThumbnail());
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetImage()->width, 80);
    EXPECT_EQ(thumbnail->GetImage()->height, 60);
    std::unique_ptr<CIplImage> sample(LoadSampleThumbnail(CTextPanel::kSampleBitmap, 80, 60));
    // Rebuilds by hand the title that the thumbnail should show: the panel's style with the text
    // "Tx" in the middle. The anchor and position are written after SetStatePlacement so that they
    // are the values that count.
    TextEffect copy = panel->GetEffect();
    copy.SetTextUtf8("Tx");
    copy.SetStatePlacement(0, 4);
    copy.m_keyStates[0].m_nAnchor = 514;
    copy.m_keyStates[0].m_fX = 0.5f;
    copy.m_keyStates[0].m_fY = 0.5f;
    CIplImage target(320, 240, 0xC0C0C0);
    ASSERT_TRUE(copy.AttachRenderer(&target, 15.0, 0));
    // Drawn on a copy, because the untouched sample is needed for the comparisons below.
    std::unique_ptr<CIplImage> reference(new CIplImage(sample.get()));
    // ApplyRenderer may return the picture it was given or another one. Just a different picture
    // is taken over, since resetting the pointer to the object it already owns would delete that
    // object and leave it dangling.
    if (CIplImage* drawn = copy.ApplyRenderer(reference.get(), 0); drawn && drawn != reference.get())
        reference.reset(drawn);
    copy.DetachRenderer();
    // Both limits are needed. A small title moves the mean only a little, so a bare sample could
    // pass the first check; the second shows that something was drawn.
    EXPECT_LT(MeanDifference(thumbnail.get(), reference.get()), 2.0);
    EXPECT_GT(MeanDifference(thumbnail.get(), sample.get()), 0.2) << "the title is drawn";

    // Cancel comes first, so the single entry found in the second round must come from OK. Cancel
    // also has to leave the button enabled, or the second round could not add anything.
    for (bool ok : {false, true}) {
        RunWithSteps({[] { win::user::InjectText("Big title"); }, [ok] { PressKey(ok ? VK_RETURN : VK_ESCAPE); }},
                     [&] { panel->SendMessage(WM_COMMAND, CModePanel::kAddToLibrary, 0); });
        Pump();
        const std::string library(static_cast<LPCSTR>(LibraryNameOf(*panel)));
        CTextFXTemplate store(GetLibraryProgramFolder(), library.c_str());
        store.Reload();
        EXPECT_EQ(store.GetList().GetCount(), ok ? 1 : 0) << "an entry only after OK";
        // The store on disk and the library window are filled separately, so both are checked.
        EXPECT_EQ(view->GetLibrary()->GetCategory("CustomText")->GetCount(), ok ? 1 : 0);
        EXPECT_EQ(Enabled(panel, CModePanel::kAddToLibrary), !ok) << "disabled until the next change";
        if (ok) {
            // The item shows the title on the sample picture itself.
            CLibraryItem* item = view->GetLibrary()->GetCategory("CustomText")->GetAt(0);
            ASSERT_NE(item, nullptr);
            EXPECT_STREQ(item->GetName(), "Big title");
            std::unique_ptr<CIplImage> shown = LibraryItemPicture(item);
            ASSERT_NE(shown, nullptr) << "the item has a picture";
            EXPECT_LT(MeanDifference(shown.get(), reference.get()), 2.0);
            EXPECT_GT(MeanDifference(shown.get(), sample.get()), 0.2) << "the item's picture has the title";
        }
    }
    // One more character changes the title, so it may be added again.
    Type(panel, "!");
    EXPECT_TRUE(Enabled(panel, CModePanel::kAddToLibrary));
}

// When the store cannot be written, the library window must not show an item that has no entry
// behind it, and the button stays enabled because nothing was saved.
TEST_F(TextPanelTest, AFailedAddMakesNoLibraryItem)
{
    CTextPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "Lost");
    panel->SendMessage(WM_TIMER, CTextPanel::kTypingTimer, 0);
    // A program folder that is a file: no store can be written there.
    const std::string blocker = files.Write("not-a-folder", "file");
    // Changed after the panel is open and the text typed, so that the add is the step that meets
    // the bad path. The slash makes the plain file stand where a folder is expected.
    SetLibraryProgramFolder((blocker + "/").c_str());
    RunWithSteps({[] { PressKey(VK_RETURN); }}, [&] { panel->SendMessage(WM_COMMAND, CModePanel::kAddToLibrary, 0); });
    Pump();
    EXPECT_EQ(view->GetLibrary()->GetCategory("CustomText")->GetCount(), 0);
    EXPECT_TRUE(Enabled(panel, CModePanel::kAddToLibrary)) << "the user may try again";
}

} // namespace
} // namespace panel_test
