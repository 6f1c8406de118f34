// The editing modes as a state machine: a recording editing screen, the
// real document and recording panels made through the mode panel table.

#include <algorithm>
#include <map>
#include <set>

#include "Platform/Mfc/AfxMessageBoxHandler.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Sb/Views/EditingModes.h"
#include "Win32/Sb/Views/tests/ModeTestSupport.h"
#include "Win32/Toolkit/ToolDialog.h"

namespace view_test {
namespace {

// Runs a real CEditingModes over a real document, with the screen and the panels replaced by
// recorders. A test sets the screen's fields (selection, current slot, previewed scene, answers),
// calls SetMode or one of the message entries, then checks the mode reached and what was logged.
// The screen holds the log by reference and the panels reach it through g_log, so calls to both
// land in one sequence and their order can be compared. SetUp must set g_log and install the panel
// makers before a mode is opened.
class EditingModes : public testing::Test {
protected:
    void SetUp() override
    {
        UseProgramModules();
        g_log = &log;
        // The set is global and outlives a test: the test of panels that cannot be made leaves
        // mode 6 in it, which would stop a later test from opening Capture.
        g_failing.clear();
        InstallRecordingPanels();
        document = std::make_unique<CSBDoc>();
        // The one screen is passed twice because it plays both the view's neighbours and the host.
        // The document is fetched through the lambda at the time of each call.
        modes = std::make_unique<CEditingModes>(screen, screen, [this] { return document.get(); });
    }
    void TearDown() override
    {
        // The modes go first, since the destructor of a panel that is still open writes through
        // g_log.
        modes.reset();
        RemoveModePanels();
        g_log = nullptr;
    }
    bool Saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    // Gives the index of the first matching entry. An entry that is not there gives log.size(),
    // one past the last index.
    size_t Where(const std::string& entry) const
    {
        return static_cast<size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
    }
    // A changed scene previewed that is not in the storyboard.
    void PreviewChangedScene()
    {
        screen.previewed = std::make_unique<Scene>(RGB(9, 9, 9));
        screen.previewed->SetChanged(1);
        screen.previewedSlot = -1;
    }

    // Declared before the screen, which binds a reference to it when constructed, and so also
    // destroyed after it.
    Log log;
    RecordingScreen screen{log};
    std::unique_ptr<CSBDoc> document;
    std::unique_ptr<CEditingModes> modes;
};

TEST_F(EditingModes, OpenOrFailByWhatIsPreviewedAndSelected)
{
    // One request from a known state. In the layout S is a scene, T a transition and a dot an
    // empty slot. first and last become the strip's selection, where -1 makes GetStripSelection
    // answer FALSE. An opened value of -1 stands for EditingMode::None.
    struct Case {
        const char* name;
        const char* layout;
        INT first;
        INT last;
        INT mode;
        INT opened;  // the mode afterwards
        const char* seen;  // an entry the open must leave, or null
    } const cases[] = {
        {"text without selection or preview", "", -1, -1, 0, -1, "Preview:DisableButtons 0 0"},
        {"text on a selected scene", "STS", 0, 0, 0, 0, "Preview:item 1"},
        {"text on a selected transition", "STS", 1, 1, 0, -1, nullptr},
        {"text on a range", "STS", 0, 2, 0, -1, nullptr},
        {"cutting room with nothing selected", "", -1, -1, 7, 7, "Preview:item 0"},
        {"cutting room on empty slots", "S.S", 1, 1, 7, 7, "Preview:item 0"},
        {"cutting room on a range", "STS", 0, 2, 7, -1, nullptr},
        {"capture needs no scene", "", -1, -1, 6, 6, "Preview:PrepareForCapture 0 0"},
        {"transitions on an empty storyboard", "", -1, -1, 2, 2, "Panel:transition 1 1"},
        {"a mode this program has not", "STS", 0, 0, 11, -1, "Preview:SetEditMode 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The cases share one CEditingModes, so each starts from None. Otherwise the second
        // cutting room case would find mode 7 already open and merely press its button.
        modes->SetMode(EditingMode::None);
        document->ClearStoryboard();
        Fill(*document, c.layout);
        screen.previewed.reset();
        screen.first = c.first;
        screen.last = c.last;
        modes->SetMode(ModeOfNumber(c.mode));
        EXPECT_EQ(ModeNumber(modes->GetMode()), c.opened);
        EXPECT_EQ(modes->GetModePanel() != nullptr, c.opened >= 0);
        if (c.opened >= 0) {
            // The button follows from the mode number: text opened as mode 0 must leave
            // "Preview:SelectPanelButton 53324 1".
            EXPECT_TRUE(Saw("Preview:SelectPanelButton " + std::to_string(kButtons[c.opened]) + " 1"));
        } else {
            EXPECT_TRUE(Saw("Preview:DisableButtons 0 0"));
        }
        if (c.seen) {
            EXPECT_TRUE(Saw(c.seen)) << c.seen;
        }
    }
}

TEST_F(EditingModes, APanelThatCannotBeMadeLeavesNoMode)
{
    Fill(*document, "S");
    // Slot 0 holds a scene and is selected, so Text has something to edit and what stops it is the
    // maker returning null.
    screen.first = screen.last = 0;
    for (INT mode : {0, 2, 6}) {
        // Replaces the whole set, so just the mode about to be requested fails.
        g_failing = {mode};
        modes->SetMode(ModeOfNumber(mode));
        EXPECT_EQ(modes->GetMode(), EditingMode::None) << mode;
        EXPECT_EQ(modes->GetModePanel(), nullptr) << mode;
    }
}

TEST_F(EditingModes, SwitchingClosesThePreviousPanelFirstAndTheSameModeOnlyPressesItsButton)
{
    Fill(*document, "S");
    screen.first = screen.last = 0;
    modes->SetMode(EditingMode::Text);
    log.clear();
    modes->SetMode(EditingMode::Spectrum);
    // The old panel must be gone before the new one is made. Text is mode 0 and Spectrum mode 3,
    // and the last number of the make entry is the variant.
    EXPECT_LT(Where("Panel:delete 0"), Where("Panel:make 3 0"));
    EXPECT_EQ(modes->GetModePanelId(), kButtons[3]);
    log.clear();
    modes->SetMode(EditingMode::Spectrum);
    // Compares the whole log, so a second request for the open mode must neither delete nor make a
    // panel.
    EXPECT_EQ(log, (Log{"Preview:SelectPanelButton 53322 1"}));
    // The capture variant follows the Ctrl key.
    screen.control = TRUE;
    modes->SetMode(EditingMode::Capture);
    // With Ctrl held the variant handed to the maker is 0, not 1.
    EXPECT_TRUE(Saw("Panel:make 6 0"));
}

TEST_F(EditingModes, TheKeepSceneAnswersBeforeCapture)
{
    // The storyboard starts with one scene. Add takes it from 1 slot to 3, because the new scene
    // lands in slot 2 and slot 1 lies between the two. A mode of 0 means that Text stayed open and
    // the capture request was given up.
    struct Case {
        INT answer;
        BOOL librarySaves;
        INT mode;       // after the capture request
        INT slots;      // storyboard slots afterwards
        bool previewed; // the scene is still previewed
    } const cases[] = {
        {CEditingModes::kKeepCancel, TRUE, 0, 1, true},
        {CEditingModes::kKeepAdd, TRUE, 6, 3, false},
        // Saved into the library: the mode changes; the save abandoned:
        // the scene stays previewed and the mode with it.
        {CEditingModes::kKeepSave, TRUE, 6, 1, false},
        {CEditingModes::kKeepSave, FALSE, 0, 1, true},
        {CEditingModes::kKeepDiscard, TRUE, 6, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << (c.librarySaves ? "" : ", the save abandoned"));
        screen.librarySaves = c.librarySaves;
        modes->SetMode(EditingMode::None);
        document->ClearStoryboard();
        Fill(*document, "S");
        screen.first = screen.last = 0;
        modes->SetMode(EditingMode::Text);
        ASSERT_EQ(modes->GetMode(), EditingMode::Text);
        // Done after Text has opened, so that the question under test comes from the Capture
        // request.
        PreviewChangedScene();
        screen.keepAnswer = c.answer;
        log.clear();
        modes->SetMode(EditingMode::Capture);
        EXPECT_TRUE(Saw("AskKeepScene"));
        EXPECT_EQ(ModeNumber(modes->GetMode()), c.mode);
        EXPECT_EQ(document->GetLastIndex() + 1, c.slots);
        EXPECT_EQ(screen.previewed != nullptr, c.previewed);
        // The library is asked for the Save answer alone, and also when it then reports that the
        // save was abandoned.
        EXPECT_EQ(Saw("Library:save scene"), c.answer == CEditingModes::kKeepSave);
    }
}

// Leaving the video output hands the previewed scene to the panel's leaving
// step (it writes what it holds into the scene), not to the step that takes
// a newly previewed item.
TEST_F(EditingModes, LeavingTheVideoOutputGivesThePanelItsLeavingStep)
{
    Fill(*document, "S");
    screen.first = screen.last = 0;
    modes->SetMode(EditingMode::VideoOutput);
    ASSERT_EQ(modes->GetMode(), EditingMode::VideoOutput);
    screen.previewed = std::make_unique<Scene>(RGB(1, 2, 3));
    screen.previewedSlot = 0;
    // Drops what opening the mode logged, so the check that no "Panel:scene" appears covers the
    // leaving alone.
    log.clear();
    modes->SetMode(EditingMode::None);
    EXPECT_TRUE(Saw("Panel:store"));
    EXPECT_FALSE(Saw("Panel:scene")) << "the panel is not given the item as a new one";
}

TEST_F(EditingModes, APreviewedWindowsMediaSceneIsNamedAndStaysOutOfTheStoryboard)
{
    std::vector<std::string> messages;
    // Collects the text of each message box and answers OK in its place, so the test can count the
    // messages and compare their wording.
    const AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](LPCSTR text, UINT, UINT) {
        messages.emplace_back(text);
        return IDOK;
    });
    Fill(*document, "S");
    screen.first = screen.last = 0;
    modes->SetMode(EditingMode::Text);
    ASSERT_EQ(modes->GetMode(), EditingMode::Text);
    screen.previewed = std::make_unique<Scene>("/media/party.wmv");
    screen.previewedSlot = -1;
    modes->OnToolCommand(ToolCommand::kApply);
    // The last index is still 0, the one scene from Fill, so Apply added nothing and gave one
    // message instead.
    EXPECT_EQ(document->GetLastIndex(), 0) << "Apply";
    EXPECT_EQ(messages.size(), 1u) << "Apply";
    ASSERT_NE(screen.previewed, nullptr) << "the scene stays previewed";

    // Marking the scene as changed brings up the keep question on the way to Capture. Its Add
    // answer must meet the same refusal as Apply.
    screen.previewed->SetChanged(1);
    screen.keepAnswer = CEditingModes::kKeepAdd;
    modes->SetMode(EditingMode::Capture);
    EXPECT_TRUE(Saw("AskKeepScene"));
    EXPECT_EQ(document->GetLastIndex(), 0) << "the keep question's Add";
    ASSERT_EQ(messages.size(), 2u);
    CString expected;
    // Built from the program's own string with the path filled in, so the check does not depend on
    // the wording in one language.
    expected.Format(CSBDoc::LoadLanguageString(3375), "/media/party.wmv");
    EXPECT_EQ(messages[1], static_cast<LPCSTR>(expected));
    AfxSetMessageBoxHandler(previous);
}

TEST_F(EditingModes, ToolMessagesReachThePreviewAreaThePanelAndTheStrip)
{
    // The message number picks the entry point: 0x410 runs OnToolCommand, 0x40D runs OnToolResult,
    // and the remaining case runs OnCloseModePanel, which takes no command. The entries in seen
    // must appear in the order given, though others may lie between them.
    struct Case {
        const char* name;
        UINT message;
        UINT command;
        INT mode;  // afterwards
        Log seen;
    } const cases[] = {
        {"1338 restores the transport", 0x410, ToolCommand::kRestoreTransport, 0, {"Preview:SelectControlPanel 0 0"}},
        {"1006 closes",
         0x410,
         ToolCommand::kClose,
         -1,
         {"Preview:SelectControlPanel 0 0", "Panel:delete 0", "Preview:SetTitle 2012 0"}},
        {"3229 puts the preview into the storyboard",
         0x410,
         ToolCommand::kApply,
         0,
         {"Preview:DetachScene 1 0", "Preview:item 1", "Panel:scene"}},
        {"0x40D 1006 closes and clears",
         0x40D,
         ToolCommand::kClose,
         -1,
         {"Panel:delete 0", "Preview:StopAndClear 0 0"}},
        {"0x409 closes", 0x409, 0, -1, {"Panel:delete 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modes->SetMode(EditingMode::None);
        document->ClearStoryboard();
        Fill(*document, "S");
        screen.first = screen.last = 0;
        modes->SetMode(EditingMode::Text);
        screen.previewedSlot = 0;
        log.clear();
        if (c.message == 0x410)
            modes->OnToolCommand(c.command);
        else if (c.message == 0x40D)
            modes->OnToolResult(c.command);
        else
            modes->OnCloseModePanel();
        EXPECT_EQ(ModeNumber(modes->GetMode()), c.mode);
        // Holds the index of the last entry found. Each further one must lie at or after it, and
        // an index equal to log.size() means the entry is missing.
        size_t at = 0;
        for (const std::string& entry : c.seen) {
            const size_t found = Where(entry);
            EXPECT_LT(found, log.size()) << entry;
            EXPECT_GE(found, at) << entry;
            at = found;
        }
    }
}

TEST_F(EditingModes, TheEditedTransitionHasOneOwnerAcrossApplyHandOverAndSelection)
{
    Fill(*document, "STSTS");
    screen.current = 1;
    screen.first = screen.last = 1;
    modes->SetMode(EditingMode::Transitions);
    ASSERT_EQ(modes->GetMode(), EditingMode::Transitions);
    const TransitionEffect* viewCopy = modes->GetEditTransition();
    ASSERT_NE(viewCopy, nullptr);
    // The modes edit a copy. If both pointers were the same, the document's effect would change
    // before Apply and have two owners.
    EXPECT_NE(viewCopy, document->GetTransitionEffect(1));

    log.clear();
    modes->OnToolCommand(ToolCommand::kApply);
    EXPECT_TRUE(Saw("Preview:selection 1 0"));
    ASSERT_NE(modes->GetEditTransition(), nullptr);
    // Apply leaves the mode with an effect to edit, which must again be separate from the one in
    // the document.
    EXPECT_NE(modes->GetEditTransition(), document->GetTransitionEffect(1));

    // Another transition slot: the panel's edit goes to its slot first.
    screen.current = 3;
    log.clear();
    EXPECT_EQ(modes->OnSelectionChanged(1, 0), 7);
    // Logged by the panel's EnableHandOver. The next entry shows the panel receiving slot 3 with
    // an effect from catalogue row 1.
    EXPECT_TRUE(Saw("Panel:3235 1"));
    EXPECT_TRUE(Saw("Panel:transition 3 1"));
    EXPECT_NE(modes->GetEditTransition(), document->GetTransitionEffect(3));

    // The panel is held as a KLToolDialog, and its transition operations sit in a second base
    // class, so a dynamic_cast is needed to reach them.
    auto* link = dynamic_cast<CTransitionsPanelLink*>(modes->GetModePanel());
    ASSERT_NE(link, nullptr);
    // Remembers the address of the panel's own effect. The null fallback would show up if the
    // panel held none.
    const TransitionEffect* edited = link->GetEditedTransition(nullptr);
    modes->OnToolResult(ToolCommand::kApplyAndHandOver);
    EXPECT_EQ(modes->GetEditTransition(), nullptr);
    EXPECT_TRUE(Saw("Panel:release 3"));
    // Equal addresses prove that ownership moved from the panel to the document without a clone.
    // The panel is then given no effect for slot 3, so it keeps nothing that the document now
    // owns.
    EXPECT_EQ(document->GetTransitionEffect(3), edited) << "the document holds the panel's edit itself";
    EXPECT_TRUE(Saw("Panel:transition 3 none"));
    // Two null pointers would also have compared equal above, so this confirms that an effect
    // really arrived.
    ASSERT_NE(document->GetTransitionEffect(3), nullptr);

    // A scene slot leaves the transitions mode; wParam 0 is ignored.
    log.clear();
    EXPECT_EQ(modes->OnSelectionChanged(0, 0), 0);
    EXPECT_TRUE(log.empty());
    // In the layout STSTS slot 2 is a scene, while slots 1 and 3 are transitions.
    screen.current = 2;
    modes->OnSelectionChanged(1, 0);
    EXPECT_EQ(modes->GetMode(), EditingMode::None);
    EXPECT_TRUE(Saw("Preview:SetEditMode 0 0"));
    EXPECT_TRUE(Saw("Preview:selection 1 0"));
}

} // namespace
} // namespace view_test
