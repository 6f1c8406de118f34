// The capture board settings dialog over the simulated board (with the
// simulated capture devices chosen) and without a board: the standard's
// field size, the input and the switch sent at once, the switch shown as
// the board has it, and the choice texts read once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Outside/CaptureBoard/CaptureBoard.h"
#include "Win32/CapLib/Core/CaptureBoardDlg.h"
#include "Win32/CapLib/Core/tests/CaptureSettingsTestSupport.h"

namespace {

using namespace settings_test;

// Starts each test from a reset simulated board, so the counts of format, input and switch changes
// belong to that test alone.
class CaptureBoardDialog : public CaptureSettingsTest {
protected:
    void SetUp() override
    {
        CaptureSettingsTest::SetUp();
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        outside::ResetSimulatedCaptureBoard();
    }
    void TearDown() override
    {
        // The environment outlives the test, so the simulated devices are chosen again here in
        // case the test switched to the real ones.
        setenv("KESTRELON_CAPTURE_DEVICES", "simulated", 1);
        outside::ResetSimulatedCaptureBoard();
        CaptureSettingsTest::TearDown();
    }
    INT_PTR RunBoard(std::vector<Step> steps)
    {
        CCaptureBoardDlg dialog(nullptr);
        // The closing click on OK is added to the caller's steps, so even an empty list ends the
        // modal loop, and DoModal's result comes back to the test.
        steps.push_back([](HWND window) { Click(window, IDOK); });
        return Run(std::move(steps), [&] { return dialog.DoModal(); });
    }
};

TEST_F(CaptureBoardDialog, EachStandardRowSendsItsStandardAndFieldSize)
{
    struct Case {
        int row;
        CaptureBoardFormat format;
    };
    // The row is not the standard's number: row 2, shown as NTSC 4.43, has to send standard 4 with
    // a field of 768 x 240.
    const Case cases[] = {{0, {0, 640, 240}}, {1, {1, 768, 288}}, {2, {4, 768, 240}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Without a reset for each row, formatSets would add up over the rows and could not show
        // that one choice sends one format.
        outside::ResetSimulatedCaptureBoard();
        RunBoard({[&](HWND window) { ChooseRow(window, CCaptureBoardDlg::IDC_STANDARD, c.row); }});
        const outside::SimulatedBoardState& board = outside::SimulatedCaptureBoard();
        EXPECT_EQ(board.format.standard, c.format.standard);
        EXPECT_EQ(board.format.width, c.format.width);
        EXPECT_EQ(board.format.height, c.format.height);
        EXPECT_EQ(board.extra, 1) << "an extra value of 0 goes as 1";
        EXPECT_EQ(board.formatSets, 1);
    }
    // Standards 3, 5 and 7 have no row in the list, so their sizes are asked for directly.
    EXPECT_EQ(CCaptureBoardDlg::FieldSize(3), CSize(640, 240));
    EXPECT_EQ(CCaptureBoardDlg::FieldSize(5), CSize(640, 240));
    EXPECT_EQ(CCaptureBoardDlg::FieldSize(7), CSize(768, 288));
}

TEST_F(CaptureBoardDialog, TheDialogShowsTheBoardsValuesAndSendsInputAndSwitch)
{
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        outside::ResetSimulatedCaptureBoard();
        // A reference to the live state: values set here are what the dialog finds on opening, and
        // the checks after RunBoard read what it sent.
        outside::SimulatedBoardState& board = outside::SimulatedCaptureBoard();
        board.on = on;
        // Input numbers start at 1 while rows start at 0: input 2 shows as S-Video, and choosing
        // row 0 below sends 1.
        board.input = 2;
        board.format = {4, 768, 240};
        board.extra = 7;
        RunBoard({[&](HWND window) {
                      EXPECT_EQ(Checked(window, CCaptureBoardDlg::IDC_SWITCH), on == 1) << "the board's switch";
                      EXPECT_EQ(Chosen(window, CCaptureBoardDlg::IDC_INPUT), "S-Video");
                      EXPECT_EQ(Chosen(window, CCaptureBoardDlg::IDC_STANDARD), "NTSC 4.43");
                      EXPECT_EQ(Items(window, CCaptureBoardDlg::IDC_STANDARD),
                                (std::vector<std::string>{"NTSC", "PAL", "NTSC 4.43"}));
                      ChooseRow(window, CCaptureBoardDlg::IDC_INPUT, 0);
                  },
                  [&](HWND window) {
                      ::CheckDlgButton(window, CCaptureBoardDlg::IDC_SWITCH, on ? BST_UNCHECKED : BST_CHECKED);
                      // CheckDlgButton changes the mark without notifying the dialog, so a click
                      // has to follow before the switch is sent. With the board on, the mark is
                      // cleared and the board ends at 0.
                      Click(window, CCaptureBoardDlg::IDC_SWITCH);
                  }});
        EXPECT_EQ(board.input, 1);
        EXPECT_EQ(board.on, on ? 0 : 1);
        // Input and switch go out on their own: no format is set, and the extra value of 7 stays
        // as it was.
        EXPECT_EQ(board.formatSets, 0) << "the format went nowhere";
        EXPECT_EQ(board.extra, 7);
    }
}

TEST_F(CaptureBoardDialog, ANotificationOtherThanASelectionChangeSendsNothing)
{
    // Built like a real combo box notification, with the control's id in the low word and the code
    // in the high word, so the code alone tells it from a selection change.
    RunBoard({[](HWND window) {
        ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(CCaptureBoardDlg::IDC_STANDARD, CBN_DROPDOWN),
                       reinterpret_cast<LPARAM>(::GetDlgItem(window, CCaptureBoardDlg::IDC_STANDARD)));
    }});
    EXPECT_EQ(outside::SimulatedCaptureBoard().formatSets, 0);
}

TEST_F(CaptureBoardDialog, WithoutABoardTheListsAreEmptyAndNothingChanges)
{
    setenv("KESTRELON_CAPTURE_DEVICES", "real", 1);
    CCaptureBoardCom probe;
    EXPECT_FALSE(probe.IsReady());
    const INT_PTR result = RunBoard({[](HWND window) {
        EXPECT_TRUE(Items(window, CCaptureBoardDlg::IDC_STANDARD).empty());
        EXPECT_TRUE(Items(window, CCaptureBoardDlg::IDC_INPUT).empty());
        // Choosing a row in an empty list and clicking the switch must both pass without effect,
        // and OK must still close the dialog.
        ChooseRow(window, CCaptureBoardDlg::IDC_STANDARD, 0);
        ChooseRow(window, CCaptureBoardDlg::IDC_INPUT, 0);
        Click(window, CCaptureBoardDlg::IDC_SWITCH);
    }});
    EXPECT_EQ(result, IDOK);
    const outside::SimulatedBoardState& board = outside::SimulatedCaptureBoard();
    // The counts start at 0 and only grow, so a sum of 0 means that none of the three was sent.
    EXPECT_EQ(board.formatSets + board.inputSets + board.switchSets, 0);
}

TEST_F(CaptureBoardDialog, TheChoiceTextsAreReadOncePerProcess)
{
    RunBoard({});
    // The count runs for the whole process, so 1 is expected whether this test runs alone or after
    // others that opened the dialog.
    const int loads = CCaptureBoardDlg::ChoiceTextLoads();
    EXPECT_EQ(loads, 1);
    RunBoard({[](HWND window) { EXPECT_EQ(Items(window, CCaptureBoardDlg::IDC_INPUT).size(), 2u); }});
    EXPECT_EQ(CCaptureBoardDlg::ChoiceTextLoads(), loads);
    CCaptureBoardCom wrapper;
    EXPECT_TRUE(wrapper.IsReady());
    wrapper.Release();
    EXPECT_FALSE(wrapper.IsReady());
}

} // namespace
