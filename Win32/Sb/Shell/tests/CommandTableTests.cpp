// Every command of the main frame's table reaches the operation its row
// names, and every update gives the row's state.

#include <algorithm>

#include "Platform/Com/Com.h"
#include "Platform/DShow/DShow.h"
#include "Platform/Display/testing/ScriptedSteps.h"
#include "Win32/Sb/Shell/tests/FrameTestSupport.h"
#include "Win32/Sb/Views/ViewShell.h"

namespace frame_test {
namespace {

// A busy editing screen: a selection of slots 0 to 2, the audio mode open
// with three tracks, every mode button and library command enabled.
void MakeBusy(Answers& answers)
{
    answers.first = 0;
    answers.last = 2;
    answers.current = 0;
    // Mode 4 and panel 53326 belong together: in `kCommands` 53326 is the command that sets mode
    // 4, and `TheOpenModeIsChecked` expects that button checked. Change one and the other must
    // follow.
    answers.mode = 4;
    answers.panel = 53326;
    answers.modeButtons = TRUE;
    answers.library = TRUE;
    answers.tracks = 3;
    answers.audio = TRUE;
}

// `reaches` is the whole log the command must leave, in order. An empty one means that running the
// operation logs nothing, not that the row goes unchecked.
struct CommandCase {
    UINT id;
    Log reaches;
};

// The logs hold for the screen `MakeBusy` sets up. Several ids may share one operation, as 53323,
// 143 and 144 all set mode 2, but an id may stand here only once, or the count in
// `EveryRowIsCheckedOnce` no longer agrees.
const CommandCase kCommands[] = {
    {131, {"Host:ChooseFileToOpen"}},
    {32791, {}},
    {52821, {"Dialog:Options 0"}},
    {40061, {"Dialog:Options 1"}},
    {40066, {"Dialog:Duration 0"}},
    // The contents list takes the activation, and the frame refreshes its
    // title (and so the tool bar) when it loses it.
    {40051, {"RedrawToolBar"}},
    {40034, {}},
    {40003, {}},
    {120, {"RedrawToolBar", "Strip:ResetStripSelection 0"}},
    {121, {"View:EditCut 0", "RedrawToolBar"}},
    {122, {"View:EditCopy 0", "RedrawToolBar"}},
    {123, {"View:EditPaste 0"}},
    {124, {"View:EditDelete 0"}},
    {125, {"Strip:SelectAllSlots 0", "RedrawToolBar"}},
    {133, {"Strip:PreviewStripSelection 0"}},
    {53351, {"Strip:PreviewStripSelection 0"}},
    {53420, {"Strip:PreviewStripSelection 0"}},
    {53352, {"Strip:BrowseMediaForSelection 0", "RedrawToolBar"}},
    {53362, {"Strip:AddSelectionToLibrary 0", "RedrawToolBar"}},
    {40047, {"Strip:SendKeyToStrip 36"}},
    {40048, {"Strip:SendKeyToStrip 35"}},
    {53324, {"Modes:SetMode 0"}},
    {53325, {"Modes:SetMode 1"}},
    {53323, {"Modes:SetMode 2"}},
    {143, {"Modes:SetMode 2"}},
    {144, {"Modes:SetMode 2"}},
    {53322, {"Modes:SetMode 3"}},
    {53326, {"Modes:SetMode 4"}},
    {53321, {"Modes:SetMode 5"}},
    {53328, {"Modes:SetMode 6"}},
    {53330, {"Modes:SetMode 6"}},
    {53320, {"Modes:SetMode 7"}},
    {40056, {"Modes:SetMode 7"}},
    {53327, {"Modes:SetMode 8"}},
    {40033, {"Modes:SetMode 8"}},
    {53331, {"Modes:SetMode 9"}},
    {53329, {"Modes:SetMode -1"}},
    {40026, {"Modes:RunToolCommand 3229 0"}},
    {40027, {"Modes:RunToolCommand 1006 0", "Preview:DetachScene 1 1", "Modes:CloseModePanel 0 0"}},
    {40024, {}},
    {40025, {}},
    {40030, {"Preview:ClearPoints 0 0"}},
    {40029, {"View:SplitPreviewedScene 0"}},
    {40028, {"View:SaveClipAs 0", "RedrawToolBar"}},
    {40021, {"Modes:AudioCommand 40021"}},
    {40022, {"Audio:40022"}},
    {40037, {"Audio:40037"}},
    {40038, {"Audio:40038"}},
    {40039, {"Audio:40039"}},
    {40035, {"Audio:40035"}},
    {40036, {"Audio:40036"}},
    {40041, {"Audio:40041"}},
    {32772, {"Library:32772"}},
    {32773, {"Library:32773"}},
    {32776, {"Library:32776"}},
    {32777, {"Library:32777"}},
    {32778, {"Library:32778"}},
    {32779, {"Library:32779"}},
    {32785, {"Library:32785"}},
    {40001, {"Library:40001"}},
    {40015, {"Library:40015"}},
    {40054, {"Library:40054"}},
    {52839, {"Library:52839"}},
    {52841, {"Library:52841"}},
    {53421, {"Library:53421"}},
    {32774, {"Library:52841"}},
    {32775, {"Library:53421"}},
    {32780, {}},
    {32781, {"Library:32777"}},
    {32782, {"Library:32778"}},
    {32786, {"Modes:KeepPreviewedScene 1", "Library:32786"}},
    {32789, {"Modes:KeepPreviewedScene 1", "Library:32789"}},
    {40002, {"Library:40008"}},
    {40014, {"View:EditCut 0", "RedrawToolBar"}},
    {40016, {"View:EditPaste 0"}},
    {40017, {"Library:40017", "RedrawToolBar"}},
    {40018, {"Library:40018"}},
    {40019, {"Library:40019"}},
    {40065, {"Library:40065"}},
    {52840, {"Library:52840", "Strip:RedrawStrip 0"}},
    {52842, {"Library:52842"}},
    {53359, {}},
};

// Commands tested on their own: they close, minimise, show menus or the
// modal about box, or ask about files (FileCommandTests.cpp).
const UINT kTestedElsewhere[] = {109, 40009, 165, 166, 40010, 40004, 40005, 40006, 101, 102, 104, 105, 107, 161, 162, 40055};

using CommandTable = FrameTest;

// Stands in for the menu item or button of an update and records what the handler asks for, so a
// state can be read without any user interface behind it.
class ProbeCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        enabled = on ? 1 : 0;
        // In MFC the base class's `Enable` sets this flag. The override replaces that method
        // without calling it, so it has to set the flag itself.
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { checked = check; }
    // -1 means that the handler never called the method, which keeps "no update" apart from
    // "disabled" (0) and "not checked" (0).
    int enabled = -1;
    int checked = -1;
};

// Sends the update through the frame's own command routing. Each call uses a new probe, so nothing
// carries over from the id asked before; an id without an update handler comes back with `enabled`
// still -1.
ProbeCmdUI Ask(CSBWindow& frame, UINT id)
{
    ProbeCmdUI probe;
    probe.m_nID = id;
    frame.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
    return probe;
}


TEST_F(CommandTable, EveryRowIsCheckedOnce)
{
    for (UINT id : CSBWindow::CommandIds()) {
        const bool listed = std::any_of(std::begin(kCommands), std::end(kCommands),
                                        [id](const CommandCase& c) { return c.id == id; }) ||
                            std::find(std::begin(kTestedElsewhere), std::end(kTestedElsewhere), id) !=
                                std::end(kTestedElsewhere);
        EXPECT_TRUE(listed) << id;
    }
    // The loop finds ids of the frame that neither table lists. The equal totals catch the
    // reverse: an id entered twice, or one that the frame no longer has.
    EXPECT_EQ(std::size(kCommands) + std::size(kTestedElsewhere), CSBWindow::CommandIds().size());
}

TEST_F(CommandTable, EveryCommandReachesTheOperationOfItsRow)
{
    MakeBusy(answers);
    for (const CommandCase& c : kCommands) {
        log.clear();
        Command(c.id);
        // Asked after the command but before the log is compared, so an update that logged
        // something would fail its row too. A row without an update gives -1 and counts as one
        // that runs.
        const int enabled = Ask(*frame, c.id).enabled;
        if (enabled == 0) {
            // A disabled command does not run; its row's operation does.
            EXPECT_EQ(log, Log{}) << c.id;
            // A failed EXPECT does not end the test, so whatever a disabled command logged is
            // dropped here and cannot spoil the second comparison.
            log.clear();
            const CSBWindow::CommandRow* row = CSBWindow::FindCommandRow(c.id);
            // Calls the row's operation directly, past the disabled state. For 40051, disabled
            // even in the busy screen, the command logs nothing, and this call then gives
            // "RedrawToolBar". `->` binds tighter than `->*`, so the outer brackets are needed
            // only for the call.
            CSBWindow* window = frame;
            (window->*row->command)(row->target);
            // Runs the messages the operation left waiting, so that what they log counts for this
            // row and is not lost or taken for the next one's.
            Pump();
        }
        EXPECT_EQ(log, c.reaches) << c.id;
    }
}

TEST_F(CommandTable, TheTransitionsModeClosesItsToolBeforeALibraryCommand)
{
    // In mode 4 the same command logs only the first and last of the entries below; mode 2 adds
    // the two between them, which close the tool before the library acts.
    answers.mode = 2;
    answers.library = TRUE;
    Command(32786);
    // The transition the user did not apply is not stored: the tool closes.
    EXPECT_EQ(log, (Log{"Modes:KeepPreviewedScene 1", "Modes:ToolResult 1006 0", "Preview:StopAndClear 0 0",
                        "Library:32786"}));
}

TEST_F(CommandTable, AudioCommandsWaitForTheAudioMode)
{
    // Any mode but 4 would do. The log is read once after all four commands, so a single entry
    // from any of them fails the test.
    answers.mode = 3;
    for (UINT id : {40021u, 40022u, 40035u, 40041u})
        Command(id);
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandTable, MinimiseAndCloseGoThroughTheSystemCommands)
{
    frame->EnableWindow(TRUE);
    frame->ShowWindow(SW_SHOW);
    // Minimise has to come first, since command 109 destroys the window.
    Command(40009);
    EXPECT_TRUE(frame->IsIconic());
    Command(109);
    EXPECT_FALSE(IsWindow(Frame()));
}

TEST_F(CommandTable, TheAboutBoxIsModalOverTheFrame)
{
    EnableFrame();
    // What the step saw of the about box before it cancelled it.
    HWND owner = nullptr;
    // Both start at values that fail the checks below, so a step that never ran cannot pass for a
    // modal box.
    BOOL ownerEnabled = TRUE;
    auto dialogShown = [] { return display_test::ShownWindow("#32770", nullptr) != nullptr; };
    auto lookAndCancel = [&] {
        HWND dialog = display_test::ShownWindow("#32770", nullptr);
        owner = GetWindow(dialog, GW_OWNER);
        // Has to be read while the box is up: a modal dialog disables its owner only for as long
        // as it runs.
        ownerEnabled = IsWindowEnabled(owner);
        // Posted rather than sent, so the step returns first and the dialog's own loop then
        // handles the Cancel.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    // The command does not return until the box is closed, so it runs inside the script, whose
    // step acts from within the modal loop once `dialogShown` holds.
    display_test::RunScript({{lookAndCancel, dialogShown, "the about box shown, then Cancel"}}, [&] { Command(165); });
    EXPECT_EQ(owner, Frame());
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(Frame()));
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
}

// Updates: the state in an idle screen (nothing there, the library's
// commands disabled) and in the busy one, and the library id asked.
struct UpdateCase {
    // `idle` and `busy` are the expected `enabled` values, 0 or 1. `asks` is the id the library
    // must be asked about, which may differ from the row's own, as 121 asks for 40014; 0 leaves
    // the question unchecked.
    UINT id;
    int idle;
    int busy;
    UINT asks = 0;
};

// Holds just the commands that have an update. The busy value of 32789 is not used, because the
// test works it out at run time.
const UpdateCase kUpdates[] = {
    {104, 0, 0},      {105, 0, 0},      {107, 0, 0},      {32791, 1, 1},    {40066, 0, 0},
    {40051, 0, 0},    {40009, 1, 1},    {40034, 0, 0},    {40003, 0, 0},    {120, 0, 0},
    {121, 0, 1, 40014}, {122, 0, 1, 40015}, {123, 0, 0},  {124, 0, 1, 52841}, {125, 0, 0},
    {53351, 0, 1, 40015}, {53420, 0, 1}, {53352, 0, 0},   {53362, 0, 1},    {40047, 1, 1},
    {40048, 1, 1},    {53324, 0, 1},    {53325, 0, 1},    {53323, 0, 1},    {53322, 0, 1},
    {53326, 0, 1},    {53321, 0, 1},    {53328, 0, 1},    {53320, 0, 1},    {40056, 0, 0},
    {53327, 0, 1},    {40033, 0, 0},    {53331, 0, 1},    {40026, 0, 1},    {40027, 0, 1},
    {40024, 1, 1},    {40025, 1, 1},    {40030, 0, 0},    {40029, 0, 0},    {40028, 0, 0},
    {40021, 0, 1},    {40022, 0, 1},    {40037, 0, 1},    {40038, 0, 1},    {40039, 0, 1},
    {40035, 0, 1},    {40036, 0, 1},    {40041, 0, 1},    {32772, 0, 1, 32772}, {32773, 0, 1, 32773},
    {32776, 0, 1, 32776}, {32777, 0, 1, 32777}, {32778, 0, 1, 32778}, {32779, 0, 1, 32779},
    {32785, 0, 1, 32785}, {40001, 0, 1, 40001}, {40015, 0, 1, 40015}, {40054, 0, 1, 40054},
    {52839, 0, 1, 52839}, {52841, 0, 1, 52841}, {53421, 0, 1, 53421}, {32774, 0, 1, 52841},
    {32775, 0, 1, 53421}, {32780, 0, 1, 32776}, {32781, 0, 1, 32777}, {32782, 0, 1, 32778},
    {32786, 0, 1, 32786}, {32789, 0, 0},  {40002, 0, 1, 40008}, {40014, 0, 1, 40014},
    {40016, 0, 1, 40016}, {40017, 1, 1},  {40018, 1, 1},    {40019, 1, 1},    {40065, 1, 1},
    {52840, 0, 1, 52840}, {53359, 0, 0},
};

// 32789 is disabled unless the time-warp filter can be made.
int TimeWarpCanBeMade()
{
    IBaseFilter* filter = nullptr;
    // The result code is not needed: `CoCreateInstance` leaves the pointer null when it fails, and
    // the pointer is what is tested.
    CoCreateInstance(CLSID_TimeWarp, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    if (!filter)
        return 0;
    filter->Release();
    return 1;
}

TEST_F(CommandTable, EveryUpdateGivesTheStateOfItsRow)
{
    size_t withUpdate = 0;
    // Counts the frame's rows that have an update, so that a row gaining or losing one without a
    // change to `kUpdates` shows up.
    for (UINT id : CSBWindow::CommandIds())
        withUpdate += CSBWindow::FindCommandRow(id)->update ? 1 : 0;
    EXPECT_EQ(std::size(kUpdates), withUpdate);
    // The idle pass must come first, because nothing undoes `MakeBusy`.
    for (int busy = 0; busy < 2; ++busy) {
        if (busy)
            MakeBusy(answers);
        for (const UpdateCase& c : kUpdates) {
            answers.libraryAsked.clear();
            const int expected = c.id == 32789 && busy ? TimeWarpCanBeMade() : busy ? c.busy : c.idle;
            EXPECT_EQ(Ask(*frame, c.id).enabled, expected) << c.id << (busy ? " busy" : " idle");
            // Compared in the idle pass only, and as a whole list: the library must be asked
            // exactly once, about this id alone.
            if (c.asks && !busy) {
                EXPECT_EQ(answers.libraryAsked, std::vector<UINT>{c.asks}) << c.id;
            }
        }
    }
}

// While the audio panel's track list has the edit focus in the audio mode,
// cut, copy, paste and delete take the panel's state for its track commands
// (delete as cut, the list's Delete key); in another mode the rows' own
// rules hold again.
TEST_F(CommandTable, TheEditItemsFollowTheAudioTracksWhileTheyHaveTheFocus)
{
    MakeBusy(answers);
    CSBViewShell::Get().SetEditFocus(CSBViewShell::kEditFocusAudioTracks);
    // The library still says yes here, and by their own rows 121, 122 and 124 would be enabled; a
    // 0 shows that the panel's answer wins.
    answers.audio = FALSE;
    for (UINT id : {121u, 122u, 123u, 124u})
        EXPECT_EQ(Ask(*frame, id).enabled, 0) << id;
    // Now paste (123) is the telling one: its row gives 0 in the busy screen, so a 1 can only come
    // from the panel.
    answers.audio = TRUE;
    for (UINT id : {121u, 122u, 123u, 124u})
        EXPECT_EQ(Ask(*frame, id).enabled, 1) << id;
    EXPECT_TRUE(answers.libraryAsked.empty());
    // The focus stays on the tracks and the panel says no, yet cut is enabled again, since outside
    // mode 4 the library's answer counts.
    answers.mode = 0;
    answers.audio = FALSE;
    EXPECT_EQ(Ask(*frame, 121).enabled, 1);
    // The view shell is one shared object that outlives the test, so the focus is put back for the
    // tests that follow.
    CSBViewShell::Get().SetEditFocus(CSBViewShell::kEditFocusStrip);
}

TEST_F(CommandTable, TheOpenModeIsChecked)
{
    MakeBusy(answers);
    EXPECT_EQ(Ask(*frame, 53326).checked, 1);
    // Expects 0 and not -1: the update must clear the check of a mode that is not open, not just
    // leave it alone.
    EXPECT_EQ(Ask(*frame, 53324).checked, 0);
}

TEST_F(CommandTable, RowsWithoutUpdateAreLeftToTheFramework)
{
    // These ids have commands but no entry in `kUpdates`; -1 shows that no handler touched the
    // probe.
    for (UINT id : {101u, 133u, 143u, 53330u, 53329u})
        EXPECT_EQ(Ask(*frame, id).enabled, -1) << id;
}

} // namespace
} // namespace frame_test
