// The skinned message box: answers by click, Enter and Esc, the buttons'
// layout and captions, the icon, the default button, growing for long
// texts, an owner window, and the framework's message boxes routed to it.

#include "Win32/Toolkit/MessageBoxDialog.h"

#include <string>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/Toolkit/SkinnedControls.h"
#include "Win32/Toolkit/tests/DialogTestSupport.h"

using namespace dialog_test;

namespace {

constexpr int kMiddle = KLMsgBoxDialog::kMiddleButton;
constexpr int kText = KLMsgBoxDialog::kTextStatic;

class MessageBox : public DialogTest {
protected:
    // Shows a message box of `style`; `look` sees its window, then Esc
    // ends it. Returns the answer.
    int Show(UINT style, const std::string& text, const std::function<void(HWND)>& look, const char* caption = "")
    {
        // The steps run while DoModal is on the stack, and they read box.m_hWnd only then, because
        // the window does not exist earlier. Esc is a step of its own after the look, and without
        // it DoModal would not return.
        KLMsgBoxDialog box(text.c_str(), style, 0, caption, nullptr);
        return static_cast<int>(RunWith({[&] { look(box.m_hWnd); }, [] { PressKey(VK_ESCAPE); }},
                                        [&] { return box.DoModal(); }));
    }
    static RECT PlaceOf(HWND dialog, int id)
    {
        // GetWindowRect gives screen coordinates; mapping the two corners as points turns them
        // into the dialog's client coordinates, so places can be compared between boxes that stand
        // at different spots on the screen.
        RECT r{};
        ::GetWindowRect(::GetDlgItem(dialog, id), &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    static std::string TextOf(HWND dialog, int id)
    {
        // The buffer holds 4095 characters and the terminator, so a longer text comes back cut.
        // Comparisons with long texts have to cut their expectation to the same length.
        char text[4096] = {};
        ::GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
};

enum class Act { Click, Enter, Esc };

// One way of answering a box. For Esc the button is not used and stands as 0.
struct AnswerCase {
    UINT type;
    Act act;
    int button; // the button clicked, or focused before Enter
    int answer;
};

// The dialog has three button slots, IDOK, the middle one and IDCANCEL, and the type decides what
// each answers: for MB_YESNO the IDOK slot gives IDYES and the IDCANCEL slot IDNO. Enter follows
// the focus only for the two yes/no types; in the others it gives the first button's answer, so
// MB_OKCANCEL with the focus on IDCANCEL still returns IDOK. Esc answers like the IDCANCEL slot,
// hence IDIGNORE for MB_ABORTRETRYIGNORE, and IDCANCEL even for MB_OK, which shows no such button.
// Types 6 and 15 act like MB_OKCANCEL.
TEST_F(MessageBox, EveryTypeAnswersByClickEnterAndEsc)
{
    const AnswerCase cases[] = {
        {MB_OK, Act::Click, IDOK, IDOK},
        {MB_OK, Act::Enter, IDOK, IDOK},
        {MB_OK, Act::Esc, 0, IDCANCEL},
        {MB_OKCANCEL, Act::Click, IDOK, IDOK},
        {MB_OKCANCEL, Act::Click, IDCANCEL, IDCANCEL},
        {MB_OKCANCEL, Act::Enter, IDOK, IDOK},
        {MB_OKCANCEL, Act::Enter, IDCANCEL, IDOK},
        {MB_OKCANCEL, Act::Esc, 0, IDCANCEL},
        {MB_ABORTRETRYIGNORE, Act::Click, IDOK, IDABORT},
        {MB_ABORTRETRYIGNORE, Act::Click, kMiddle, IDRETRY},
        {MB_ABORTRETRYIGNORE, Act::Click, IDCANCEL, IDIGNORE},
        {MB_ABORTRETRYIGNORE, Act::Enter, IDOK, IDABORT},
        {MB_ABORTRETRYIGNORE, Act::Enter, kMiddle, IDABORT},
        {MB_ABORTRETRYIGNORE, Act::Enter, IDCANCEL, IDABORT},
        {MB_ABORTRETRYIGNORE, Act::Esc, 0, IDIGNORE},
        {MB_YESNOCANCEL, Act::Click, IDOK, IDYES},
        {MB_YESNOCANCEL, Act::Click, kMiddle, IDNO},
        {MB_YESNOCANCEL, Act::Click, IDCANCEL, IDCANCEL},
        {MB_YESNOCANCEL, Act::Enter, IDOK, IDYES},
        {MB_YESNOCANCEL, Act::Enter, kMiddle, IDNO},
        {MB_YESNOCANCEL, Act::Enter, IDCANCEL, IDCANCEL},
        {MB_YESNOCANCEL, Act::Esc, 0, IDCANCEL},
        {MB_YESNO, Act::Click, IDOK, IDYES},
        {MB_YESNO, Act::Click, IDCANCEL, IDNO},
        {MB_YESNO, Act::Enter, IDOK, IDYES},
        {MB_YESNO, Act::Enter, IDCANCEL, IDNO},
        {MB_YESNO, Act::Esc, 0, IDNO},
        {MB_RETRYCANCEL, Act::Click, IDOK, IDRETRY},
        {MB_RETRYCANCEL, Act::Click, IDCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, Act::Enter, IDOK, IDRETRY},
        {MB_RETRYCANCEL, Act::Enter, IDCANCEL, IDRETRY},
        {MB_RETRYCANCEL, Act::Esc, 0, IDCANCEL},
        {6, Act::Click, IDOK, IDOK},
        {6, Act::Click, IDCANCEL, IDCANCEL},
        {6, Act::Enter, kMiddle, IDOK},
        {15, Act::Esc, 0, IDCANCEL},
    };
    for (const AnswerCase& c : cases) {
        KLMsgBoxDialog box("Question?", c.type, 0, "", nullptr);
        std::vector<std::function<void()>> steps;
        if (c.act == Act::Click) {
            steps.push_back([&] { Click(CentreOf(::GetDlgItem(box.m_hWnd, c.button))); });
        } else if (c.act == Act::Enter) {
            // WM_NEXTDLGCTL with TRUE takes a window handle in wParam and moves the focus through
            // the dialog manager, which also updates the default button. A bare SetFocus would
            // leave the default button's state behind.
            steps.push_back([&] {
                ::SendMessageA(box.m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(box.m_hWnd, c.button)), TRUE);
            });
            steps.push_back([] { PressKey(VK_RETURN); });
        } else {
            steps.push_back([] { PressKey(VK_ESCAPE); });
        }
        const INT_PTR answer = RunWith(std::move(steps), [&] { return box.DoModal(); });
        EXPECT_EQ(answer, c.answer) << "type " << c.type << " act " << static_cast<int>(c.act) << " button " << c.button;
    }
}

// An unknown type shows the middle button but has no answer for it, so a click must leave the box
// open. The second step checks that and then presses Esc, which both ends the modal loop and
// supplies the IDCANCEL.
TEST_F(MessageBox, TheMiddleButtonOfAnUnknownTypeAnswersNothing)
{
    KLMsgBoxDialog box("Question?", 9, 0, "", nullptr);
    bool open = false;
    const INT_PTR answer = RunWith({[&] { Click(CentreOf(::GetDlgItem(box.m_hWnd, kMiddle))); },
                                    [&] {
                                        open = ::IsWindow(box.m_hWnd) != FALSE;
                                        PressKey(VK_ESCAPE);
                                    }},
                                   [&] { return box.DoModal(); });
    EXPECT_TRUE(open);
    EXPECT_EQ(answer, IDCANCEL);
}

enum class Layout { OkOnly, Pair, Three };

// The captions of hidden buttons are compared as well: a button that the type does not use keeps
// its template text, such as "Middle" for MB_YESNO.
struct LayoutCase {
    UINT type;
    Layout layout;
    const char* captions[3]; // IDOK, 4353, IDCANCEL
};

TEST_F(MessageBox, TheTypeChoosesTheButtonsTheirCaptionsAndPlaces)
{
    const LayoutCase cases[] = {
        {MB_OK, Layout::OkOnly, {"OK", "Middle", "Cancel"}},
        {MB_OKCANCEL, Layout::Pair, {"OK", "Middle", "Cancel"}},
        {MB_ABORTRETRYIGNORE, Layout::Three, {"&Abort", "&Retry", "&Ignore"}},
        {MB_YESNOCANCEL, Layout::Three, {"&Yes", "&No", "Cancel"}},
        {MB_YESNO, Layout::Pair, {"&Yes", "Middle", "&No"}},
        {MB_RETRYCANCEL, Layout::Pair, {"&Retry", "Middle", "Cancel"}},
        {6, Layout::Three, {"OK", "Middle", "Cancel"}},
        {15, Layout::Three, {"OK", "Middle", "Cancel"}},
    };
    // The template's places: three buttons in a row, as an unknown type shows them.
    RECT ok{};
    RECT middle{};
    RECT cancel{};
    // The lambda copies the places out, since the box and its controls are gone when Show returns.
    // Every expected position below is an offset from these three.
    Show(6, "Text", [&](HWND d) {
        ok = PlaceOf(d, IDOK);
        middle = PlaceOf(d, kMiddle);
        cancel = PlaceOf(d, IDCANCEL);
    });
    // A pair closes up around the hidden middle button, each side moving inward by half of its
    // width: for a width of 75 the integer division gives 37 for both.
    const LONG half = (middle.right - middle.left) / 2;
    for (const LayoutCase& c : cases) {
        Show(c.type, "Text", [&](HWND d) {
            const bool middleShown = c.layout == Layout::Three;
            const bool cancelShown = c.layout != Layout::OkOnly;
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, IDOK)));
            EXPECT_EQ(::IsWindowVisible(::GetDlgItem(d, kMiddle)) != FALSE, middleShown) << c.type;
            EXPECT_EQ(::IsWindowVisible(::GetDlgItem(d, IDCANCEL)) != FALSE, cancelShown) << c.type;
            EXPECT_EQ(TextOf(d, IDOK), c.captions[0]) << c.type;
            EXPECT_EQ(TextOf(d, kMiddle), c.captions[1]) << c.type;
            EXPECT_EQ(TextOf(d, IDCANCEL), c.captions[2]) << c.type;
            // A lone OK button takes the left edge of the middle one, the left button of a pair
            // moves right by half, and three buttons stay where the template has them.
            const LONG okShift = c.layout == Layout::OkOnly ? middle.left - ok.left : c.layout == Layout::Pair ? half : 0;
            EXPECT_EQ(PlaceOf(d, IDOK).left, ok.left + okShift) << c.type;
            EXPECT_EQ(PlaceOf(d, IDCANCEL).left, cancel.left - (c.layout == Layout::Pair ? half : 0)) << c.type;
        });
    }
}

// No icon flag and values that name no known icon, such as 0x50 and 0xF0, all fall back to the
// asterisk, so a box is not left without an icon.
TEST_F(MessageBox, TheIconFollowsTheIconFlags)
{
    const struct {
        UINT flags;
        LPCSTR icon;
    } cases[] = {
        {0, IDI_ASTERISK},          {MB_ICONHAND, IDI_HAND},   {MB_ICONQUESTION, IDI_QUESTION},
        {MB_ICONEXCLAMATION, IDI_EXCLAMATION}, {MB_ICONASTERISK, IDI_ASTERISK}, {0x50, IDI_ASTERISK},
        {0xF0, IDI_ASTERISK},
    };
    for (const auto& c : cases) {
        Show(MB_OK | c.flags, "Text", [&](HWND d) {
            // LoadIconA returns a shared handle for a system icon, so the same icon has the same
            // handle and comparing handles is enough.
            EXPECT_EQ(reinterpret_cast<HICON>(::SendDlgItemMessageA(d, KLMsgBoxDialog::kIconStatic, STM_GETICON, 0, 0)),
                      ::LoadIconA(nullptr, c.icon))
                << std::hex << c.flags;
        });
    }
}

// The flag counts the buttons that are shown, not the slots: the second button of MB_YESNO is
// IDCANCEL because the middle one is hidden. A number beyond the shown buttons, like MB_DEFBUTTON3
// on a pair or 0x300 and 0xF00, falls back to the first.
TEST_F(MessageBox, TheDefaultButtonFollowsTheFlagsOrIsTheFirst)
{
    const struct {
        UINT style;
        int defaultId;
    } cases[] = {
        {MB_YESNOCANCEL | MB_DEFBUTTON1, IDOK},   {MB_YESNOCANCEL | MB_DEFBUTTON2, kMiddle},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_YESNO | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDOK},          {MB_OK | MB_DEFBUTTON2, IDOK},
        {MB_OKCANCEL | 0x300, IDOK},               {MB_OKCANCEL | 0xF00, IDOK},
    };
    for (const auto& c : cases) {
        Show(c.style, "Text", [&](HWND d) {
            // DM_GETDEFID puts the id in the low word and a marker that there is one in the high
            // word, so the whole result would not equal the id.
            EXPECT_EQ(LOWORD(::SendMessageA(d, DM_GETDEFID, 0, 0)), c.defaultId) << std::hex << c.style;
        });
    }
}

// What the box looks like once it has its text.
struct Measured {
    RECT window;
    RECT text;
    RECT ok;
    int textNeeds; // the height the text needs in the static, as the static draws
    std::string shown;
    bool fits; // every word and the wrapped lines inside the static
};

class MessageBoxSize : public MessageBox {
protected:
    // Shows a box with three buttons and copies out everything the tests compare, because the
    // window no longer exists once Show returns. The height needed is worked out from the text as
    // passed in, separately from what the static ends up showing.
    Measured Measure(const std::string& text)
    {
        Measured m{};
        Show(MB_YESNOCANCEL, text, [&](HWND d) {
            ::GetWindowRect(d, &m.window);
            m.text = PlaceOf(d, kText);
            m.ok = PlaceOf(d, IDOK);
            HWND stat = ::GetDlgItem(d, kText);
            // With DT_CALCRECT and DT_WORDBREAK the width of this rectangle is the wrapping width
            // and only the bottom is moved, so it has to start as the static's own client area.
            RECT need = ClientRectOf(stat);
            HDC dc = ::GetDC(stat);
            // A DC from GetDC starts with the system font. Measuring without the static's font
            // would give the wrong line height and wrong wrapping; the old font goes back in
            // before the DC is released.
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(stat, WM_GETFONT, 0, 0)));
            ::DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
            ::SelectObject(dc, old);
            ::ReleaseDC(stat, dc);
            m.textNeeds = need.bottom - need.top;
            m.shown = TextOf(d, kText);
            m.fits = TextFitsItsWindow(stat);
        });
        return m;
    }
    static LONG Height(const RECT& r) { return r.bottom - r.top; }
    static RECT WorkArea()
    {
        // The work area is the primary monitor's screen without the taskbar, the area in which the
        // box is expected to be centred.
        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }
};

// Every line ends in a newline, the last one included.
std::string Lines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

TEST_F(MessageBoxSize, ALongTextGrowsTheBoxByItsOverflowAndSixAndCentresIt)
{
    const Measured fits = Measure("Short.");
    // Many lines, and one paragraph that only word-wrapping makes tall.
    std::string paragraph;
    for (int i = 0; i < 12; ++i)
        paragraph += "The message wraps at the edge of the box. ";
    for (const std::string& text : {Lines(12, "A line of the message."), paragraph}) {
        const Measured m = Measure(text);
        // The static grows by what the text lacks plus 6: a text needing 180 in a static 40 high
        // gives 180 - 40 + 6 = 146. The window and the top of the buttons must move by the same
        // amount, or the text would run into the buttons.
        const LONG grow = m.textNeeds - Height(fits.text) + 6;
        // More than 6 means that the text really overflows the template's static; otherwise the
        // comparisons below would prove nothing about growing.
        ASSERT_GT(grow, 6) << text;
        EXPECT_EQ(m.shown, text);
        EXPECT_TRUE(m.fits);
        EXPECT_EQ(Height(m.window), Height(fits.window) + grow) << text;
        EXPECT_EQ(Height(m.text), Height(fits.text) + grow);
        EXPECT_EQ(m.ok.top, fits.ok.top + grow);
        const RECT work = WorkArea();
        // Halving odd sums loses half a pixel on either side, hence the tolerance of 1.
        EXPECT_NEAR((m.window.top + m.window.bottom) / 2, (work.top + work.bottom) / 2, 1) << "centred";
        EXPECT_NEAR((m.window.left + m.window.right) / 2, (work.left + work.right) / 2, 1);
    }
}

TEST_F(MessageBoxSize, BadTextsShowWithoutHarm)
{
    const Measured fits = Measure("Short.");
    const RECT work = WorkArea();
    struct Case {
        std::string text;
        bool grows;
        bool shortened;
    };
    // A single word of 300 letters has no place to wrap, so it is shortened and the box keeps its
    // height; only texts of many lines grow it. The literal in the third case is split before the
    // "e" because a hex escape takes in every hex digit that follows, and \x9f would swallow the
    // letter.
    const Case cases[] = {
        {"", false, false},
        {std::string(300, 'W'), false, true}, // one word longer than the box, shortened to one line
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac", false, false},
        {"Save & quit && go", false, false},
        {Lines(30, "ab"), true, false},
        {Lines(2000, "Thousands of lines"), true, false},
    };
    for (const Case& c : cases) {
        const Measured m = Measure(c.text);
        // The 2000 lines come to 38000 characters, far more than TextOf can return, so only the
        // first 4095 are compared.
        EXPECT_EQ(m.shown != c.text.substr(0, 4095), c.shortened) << c.text.substr(0, 40);
        EXPECT_EQ(Height(m.window) > Height(fits.window), c.grows) << c.text.substr(0, 40);
        // Growth stops at the work area: the 2000 lines would need a window many times higher than
        // the screen.
        EXPECT_LE(Height(m.window), work.bottom - work.top) << "no taller than the work area";
        if (c.grows) {
            EXPECT_GE(m.window.top, work.top);
            EXPECT_LE(m.window.bottom, work.bottom) << "the buttons stay on screen";
        }
    }
}

TEST_F(MessageBoxSize, ALongPathGivesWayInItsFoldersAndTheFileNameStaysWhole)
{
    const std::string name = "Kestrelon-final-cut.sbd";
    const std::string path = LongPath("/home/ann", name);
    // The path is tried inside a sentence and alone, so the shortening has to work with and
    // without words around it.
    for (const std::string& text : {"The file " + path + " could not be opened.", path}) {
        const Measured m = Measure(text);
        EXPECT_TRUE(m.fits) << m.shown;
        // Searching with the slash in front makes sure that the name is kept from its first letter
        // and that the dots replace folders only.
        EXPECT_NE(m.shown.find("/" + name), std::string::npos) << m.shown;
        EXPECT_NE(m.shown.find("..."), std::string::npos) << m.shown;
    }
}

TEST_F(MessageBox, AnEmptyCaptionKeepsTheTemplatesTitle)
{
    for (const char* caption : {"", "Saving"}) {
        Show(MB_OK, "Text", [&](HWND d) {
            char title[64] = {};
            ::GetWindowTextA(d, title, sizeof title);
            EXPECT_STREQ(title, *caption ? caption : "Kestrelon");
        }, caption);
    }
}

TEST_F(MessageBox, KLMessageBoxShowsOverItsOwner)
{
    HWND owner = MakeTopLevel(RECT{50, 50, 450, 350}, WS_POPUP | WS_VISIBLE | WS_CAPTION);
    HWND shown = nullptr;
    const int answer = RunWith({[&] {
                                   // KLMessageBox builds its dialog internally, so there is no
                                   // object to ask for a handle; the active window is the box
                                   // while its modal loop runs.
                                   shown = ::GetActiveWindow();
                                   EXPECT_EQ(::GetWindow(shown, GW_OWNER), owner);
                                   // The owner is disabled for as long as the box is up and must
                                   // be enabled again after the call, or it would stay dead to
                                   // input.
                                   EXPECT_FALSE(::IsWindowEnabled(owner));
                                   char title[64] = {};
                                   ::GetWindowTextA(shown, title, sizeof title);
                                   EXPECT_STREQ(title, "Owner's question");
                                   // FromHandlePermanent returns null when no lasting CWnd is
                                   // attached to the handle, so this tells the skinned dialog from
                                   // a system message box.
                                   CWnd* object = CWnd::FromHandlePermanent(shown);
                                   EXPECT_TRUE(object && object->IsKindOf(RUNTIME_CLASS(KLMsgBoxDialog)));
                                   PressKey(VK_ESCAPE);
                               }},
                               [&] { return KLMessageBox(owner, "Go on?", "Owner's question", MB_YESNO); });
    EXPECT_EQ(answer, IDNO);
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(owner));
}

// The application the tests stand in for: every framework message box
// comes up skinned.
class CSkinnedTestApp : public CWinApp {
public:
    CSkinnedTestApp() : CWinApp("Kestrelon Dialog Test") {}
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override
    {
        return SkinnedMessageBox(lpszPrompt, nType, nIDPrompt);
    }
};

TEST_F(MessageBox, FrameworkMessageBoxesComeUpSkinned)
{
    // Constructing a CWinApp makes it the application that AfxGetApp returns, and AfxMessageBox
    // goes through that object's DoMessageBox.
    CSkinnedTestApp app;
    // The installed handler is taken out for the length of this test and put back below, so that
    // later tests find the one they had.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler(nullptr);
    bool skinned = false;
    std::string text;
    const int answer = RunWith({[&] {
                                   HWND shown = ::GetActiveWindow();
                                   CWnd* object = CWnd::FromHandlePermanent(shown);
                                   skinned = object && object->IsKindOf(RUNTIME_CLASS(KLMsgBoxDialog));
                                   text = TextOf(shown, kText);
                                   // The application has no main window here, so the box comes up
                                   // without an owner.
                                   EXPECT_EQ(::GetWindow(shown, GW_OWNER), nullptr);
                                   PressKey(VK_RETURN);
                               }},
                               [&] { return AfxMessageBox("Saved.", MB_OKCANCEL | MB_ICONEXCLAMATION); });
    AfxSetMessageBoxHandler(previous);
    EXPECT_TRUE(skinned);
    EXPECT_EQ(text, "Saved.");
    EXPECT_EQ(answer, IDOK);
}

} // namespace
