/*
 * Drives message boxes with injected keys and checks the button id they return, what they display
 * and what they do to their owner. MessageBoxA does not return until the box is answered, so the
 * call is passed as a function and the answer as a script step that runs while the call is still
 * inside the box. Anything read from the box is captured by that step, because its window is gone
 * once the call returns.
 */
#include <gtest/gtest.h>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/Controls/tests/ControlsTestSupport.h"

namespace {

using namespace controls_test;

class MessageBoxes : public ControlsTest {};

// Keys pressed once the box is up and active; `look` sees the box first.
struct Answer {
    std::vector<UINT> keys;
    std::function<void(HWND box)> look;
};

// Runs `box`, which shows a message box, and answers the box.
int Answering(const Answer& answer, const std::function<int()>& box)
{
    int result = 0;
    display_test::RunScript({[&] {
                                // MessageBoxA never hands out the box's handle, so the box is
                                // taken to be the thread's active window at this moment.
                                HWND shown = GetActiveWindow();
                                // Looking comes before typing, since the first key may already
                                // close the box and leave the handle dead.
                                if (answer.look)
                                    answer.look(shown);
                                for (UINT key : answer.keys) {
                                    // VK_SHIFT is 0x10, so this marker is 0x110, above the
                                    // one-byte range of virtual keys, and cannot be mistaken for a
                                    // real key. It stands for Shift+Tab.
                                    if (key == VK_SHIFT + 0x100) {
                                        KeyWith(VK_SHIFT, VK_TAB);
                                        continue;
                                    }
                                    Key(key);
                                }
                            }},
                            [&] { result = box(); });
    return result;
}

int Ask(HWND owner, UINT type, const Answer& answer, const char* caption = "Question")
{
    return Answering(answer, [&] { return MessageBoxA(owner, "Is this the text?", caption, type); });
}

TEST_F(MessageBoxes, KeysAnswerByTypeAndDefaultButton)
{
    struct Case {
        UINT type;
        std::vector<UINT> keys;
        int expected;
    };
    // MB_YESNO has no Cancel button, so its Escape does nothing and the Return after it presses
    // the default, Yes. With MB_OK alone Escape counts as OK. A letter answers through the
    // button's mnemonic, and one Tab moves from Yes to No before Return.
    const Case cases[] = {
        {MB_OK, {VK_RETURN}, IDOK},
        {MB_OK, {VK_ESCAPE}, IDOK},
        {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {MB_YESNO, {VK_ESCAPE, VK_RETURN}, IDYES},
        {MB_YESNO, {'N'}, IDNO},
        {MB_YESNOCANCEL, {VK_TAB, VK_RETURN}, IDNO},
        {MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {VK_RETURN}, IDIGNORE},
        {MB_ABORTRETRYIGNORE, {'R'}, IDRETRY},
        {MB_RETRYCANCEL, {VK_ESCAPE}, IDCANCEL},
    };
    HWND owner = MakeTopLevel(RECT{100, 100, 500, 400}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    for (const Case& c : cases)
        EXPECT_EQ(Ask(owner, c.type, Answer{c.keys, nullptr}), c.expected) << "type " << c.type;
    // Checked after the whole run, so a box that left the shared owner disabled or inactive is
    // noticed here.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(MessageBoxes, TheBoxShowsTheStockIconTextAndCaptionWhileTheOwnerWaits)
{
    HWND owner = MakeTopLevel(RECT{100, 100, 500, 400}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    bool ownerDisabled = false;
    HICON icon = nullptr;
    std::string text;
    std::string caption;
    Answer answer{{VK_RETURN}, [&](HWND box) {
                      ownerDisabled = !IsWindowEnabled(owner);
                      icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 20, STM_GETICON, 0, 0));
                      // 0xFFFF is the id -1 cut to 16 bits, which the static holding the message
                      // text carries.
                      text = WindowText(GetDlgItem(box, 0xFFFF));
                      caption = WindowText(box);
                  }};
    EXPECT_EQ(Ask(owner, MB_OKCANCEL | MB_ICONQUESTION, answer, "Caption"), IDOK);
    EXPECT_TRUE(ownerDisabled);
    // Stock icons are shared, so loading the same one again gives the same handle and comparing
    // handles is enough.
    EXPECT_EQ(icon, LoadIconA(nullptr, IDI_QUESTION));
    EXPECT_EQ(text, "Is this the text?");
    EXPECT_EQ(caption, "Caption");
}

TEST_F(MessageBoxes, AnOwnerlessBoxIsCentredOnTheScreenAndCaptionedError)
{
    RECT place{};
    std::string caption;
    Answer answer{{VK_RETURN}, [&](HWND box) {
                      GetWindowRect(box, &place);
                      caption = WindowText(box);
                  }};
    EXPECT_EQ(Answering(answer, [] { return MessageBoxA(nullptr, "Unable to load resource DLLs.", nullptr, MB_OK); }),
              IDOK);
    EXPECT_EQ(caption, "Error");
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // Halving in integers can lose a pixel: a box from 361 to 662 has its centre at 511, while a
    // screen 1024 wide has it at 512.
    EXPECT_LE(std::abs((place.left + place.right) / 2 - screenWidth / 2), 1);
}

TEST_F(MessageBoxes, ALongPathGivesWayInItsFoldersAndTheFileNameStaysWhole)
{
    const std::string name = "Kestrelon-storyboard-final.sbd";
    const std::string path = LongPath("/home/ann", name);
    // The path stands inside a sentence, alone, and before a second sentence, so the shortening
    // has to find it among other words.
    const std::string texts[] = {
        "The file " + path + " could not be opened.",
        path,
        "The storyboard " + path + " has changed. Save the changes?",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string shown;
        RECT box{};
        Answer answer{{VK_RETURN}, [&](HWND shownBox) {
                          HWND stat = GetDlgItem(shownBox, 0xFFFF);
                          shown = WindowText(stat);
                          EXPECT_TRUE(TextFitsItsWindow(stat));
                          GetWindowRect(shownBox, &box);
                      }};
        EXPECT_EQ(Answering(answer, [&] { return MessageBoxA(nullptr, text.c_str(), "Files", MB_OK); }), IDOK);
        // The slash in front matters: it shows that the cut fell before the last separator and
        // that the name follows it whole.
        EXPECT_NE(shown.find("/" + name), std::string::npos) << shown;
        // Without dots the path would have fitted unshortened, and the other checks would prove
        // nothing.
        EXPECT_NE(shown.find("..."), std::string::npos) << shown;
        EXPECT_LE(box.right - box.left, GetSystemMetrics(SM_CXSCREEN));
    }
}

TEST_F(MessageBoxes, AnUnknownTypeShowsOk)
{
    HWND owner = MakeTopLevel(RECT{100, 100, 500, 400}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // 0x0F fills the whole type field of the flags, whose documented button sets start at 0 and
    // end far below it.
    EXPECT_EQ(Ask(owner, 0x0F, Answer{{VK_RETURN}, nullptr}), IDOK);
}

} // namespace
