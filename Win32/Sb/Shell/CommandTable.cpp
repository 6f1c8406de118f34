// The main frame's command table and its message map, which is built from
// the table: every row gives one ON_COMMAND_EX entry and, when it has an
// update, one ON_UPDATE_COMMAND_UI entry, both going through the frame's
// table handlers.

#include <array>
#include <cstring>

#include "Platform/Com/Com.h"
#include "Platform/DShow/DShow.h"
#include "Platform/Win/Shell/Shell.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Shell/AboutDlg.h"
#include "Win32/Sb/Shell/FrameCommands.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Shell/StoryboardListDlg.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Toolkit/QKLToolBar.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Utils/GraphEventMessage.h"
#include "Win32/Sb/Document/DocumentMessages.h"

namespace {

using W = CSBWindow;
using Row = CSBWindow::CommandRow;

constexpr UINT kSupportPageString = 41477;
// A mode as the mode commands' parameter.
constexpr UINT ModeParam(EditingMode mode) { return static_cast<UINT>(ModeNumber(mode)); }

// The popup menus of the tab commands, as menu id and client point.
struct TabMenu {
    // The command is the key ShowTabMenu searches by; the point is used only when the view has no
    // tool bar.
    UINT command;
    UINT menu;
    POINT at;
};
// The order matters: ShowTabMenu passes an entry's index to the tool bar as the tab number, so
// 40010 is tab 0 and 40006 is tab 3.
constexpr TabMenu kTabMenus[] = {
    {40010, 402, {74, 46}},
    {40004, 404, {148, 46}},
    {40005, 403, {222, 46}},
    {40006, 405, {296, 46}},
};

// The rows, grouped as the frame's commands are: file and application,
// storyboard editing, editing modes, preview and clip, audio tracks, the
// library pane.
constexpr Row kCommandRows[] = {
    {101, &W::NewFile, 0, nullptr, 0},
    {102, &W::OpenFile, 0, nullptr, 0},
    {104, &W::SaveFile, 0, &W::IfNotEmpty, 0},
    {105, &W::SaveFileAs, 0, &W::IfNotEmpty, 0},
    {107, &W::ProduceStoryboard, 0, &W::IfNotEmpty, 0},
    {109, &W::SendSysCommand, static_cast<UINT>(SC_CLOSE), nullptr, 0},
    {131, &W::InsertFile, 0, nullptr, 0},
    {161, &W::ShowHelpContents, 0, nullptr, 0},
    {162, &W::ShowHelpContents, 0, nullptr, 0},
    {165, &W::ShowAbout, 0, nullptr, 0},
    {166, &W::ShowMainMenu, 103, nullptr, 0},
    {40055, &W::ShowSupport, 0, nullptr, 0},
    {32791, &W::OpenSupportPage, 0, &W::Enabled, 0},
    {52821, &W::ShowOptions, 0, nullptr, 0},
    {40061, &W::ShowOptions, 1, nullptr, 0},
    {40066, &W::ShowDurationDialog, 0, &W::IfStillScenes, 0},
    {40051, &W::ShowStoryboardList, 0, &W::IfNotEmpty, 0},
    {40009, &W::SendSysCommand, static_cast<UINT>(SC_MINIMIZE), &W::Enabled, 0},
    {40034, &W::EditPreviewedItem, 0, &W::IfPreviewing, 0},
    {40003, &W::EditCurrentItem, 0, &W::IfOneSlot, 0},
    {40010, &W::ShowTabMenu, 40010, nullptr, 0},
    {40004, &W::ShowTabMenu, 40004, nullptr, 0},
    {40005, &W::ShowTabMenu, 40005, nullptr, 0},
    {40006, &W::ShowTabMenu, 40006, nullptr, 0},

    {120, &W::Undo, 0, &W::IfCanUndo, 0},
    {121, &W::Cut, 0, &W::EditItem, 40014},
    {122, &W::Copy, 0, &W::EditItem, 40015},
    {123, &W::Paste, 0, &W::EditItem, 0},
    {124, &W::Delete, 0, &W::EditItem, 52841},
    {125, &W::SelectAll, 0, &W::IfNotEmpty, 0},
    {133, &W::PreviewSelection, 0, nullptr, 0},
    {53351, &W::PreviewSelection, 0, &W::LibraryIfNoSelection, 40015},
    {53420, &W::PreviewSelection, 0, &W::IfSelection, 0},
    {53352, &W::BrowseMedia, 0, &W::IfBrowseMedia, 0},
    {53362, &W::AddToLibrary, 0, &W::IfViewAndSelection, 0},
    {40047, &W::StripKey, VK_HOME, &W::Enabled, 0},
    {40048, &W::StripKey, VK_END, &W::Enabled, 0},

    {53324, &W::SetViewMode, ModeParam(EditingMode::Text), &W::ModeItem, 0},
    {53325, &W::SetViewMode, ModeParam(EditingMode::Motion), &W::ModeItem, 0},
    {53323, &W::SetViewMode, ModeParam(EditingMode::Transitions), &W::ModeItem, 0},
    {143, &W::SetViewMode, ModeParam(EditingMode::Transitions), nullptr, 0},
    {144, &W::SetViewMode, ModeParam(EditingMode::Transitions), nullptr, 0},
    {53322, &W::SetViewMode, ModeParam(EditingMode::Spectrum), &W::ModeItem, 0},
    {53326, &W::SetViewMode, ModeParam(EditingMode::Audio), &W::ModeItem, 0},
    {53321, &W::SetViewMode, ModeParam(EditingMode::Color), &W::ModeItem, 0},
    {53328, &W::SetViewMode, ModeParam(EditingMode::Capture), &W::ModeItem, 0},
    {53330, &W::SetViewMode, ModeParam(EditingMode::Capture), nullptr, 0},
    {53320, &W::SetViewMode, ModeParam(EditingMode::CuttingRoom), &W::ModeItem, 0},
    {40056, &W::SetViewMode, ModeParam(EditingMode::CuttingRoom), &W::IfEmptySceneSlot, 0},
    {53327, &W::SetViewMode, ModeParam(EditingMode::VideoOutput), &W::ModeItem, 0},
    {40033, &W::SetViewMode, ModeParam(EditingMode::VideoOutput), &W::IfVideoPreviewed, 0},
    {53331, &W::SetViewMode, ModeParam(EditingMode::WebPublish), &W::ModeItem, 0},
    {53329, &W::SetViewMode, ModeParam(EditingMode::None), nullptr, 0},

    {40026, &W::ApplyTool, 0, &W::IfToolOpen, 0},
    {40027, &W::StopPreview, 0, &W::IfStoppable, 0},
    {40024, &W::Nothing, 0, &W::Enabled, 0},
    {40025, &W::Nothing, 0, &W::Enabled, 0},
    {40030, &W::ClearMarks, 0, &W::IfPreviewFrame, 0},
    {40029, &W::SplitScene, 0, &W::IfSplittable, 0},
    {40028, &W::SaveClip, 0, &W::IfClipSavable, 0},

    {40021, &W::AudioViewCommand, 40021, &W::AudioPanelUpdate, 40021},
    {40022, &W::AudioPanelCommand, 40022, &W::AudioPanelUpdate, 40022},
    {40037, &W::AudioPanelCommand, 40037, &W::AudioPanelUpdate, 40022},
    {40038, &W::AudioPanelCommand, 40038, &W::AudioPanelUpdate, 40022},
    {40039, &W::AudioPanelCommand, 40039, &W::AudioPanelUpdate, 40039},
    {40035, &W::AudioPanelCommand, 40035, &W::AudioPanelUpdate, 40035},
    {40036, &W::AudioPanelCommand, 40036, &W::AudioPanelUpdate, 40035},
    {40041, &W::AudioPanelCommand, 40041, &W::AudioPanelUpdate, 40041},

    {32772, &W::Library, 32772, &W::LibraryUpdate, 32772},
    {32773, &W::Library, 32773, &W::LibraryUpdate, 32773},
    {32776, &W::Library, 32776, &W::LibraryUpdate, 32776},
    {32777, &W::Library, 32777, &W::LibraryUpdate, 32777},
    {32778, &W::Library, 32778, &W::LibraryUpdate, 32778},
    {32779, &W::Library, 32779, &W::LibraryUpdate, 32779},
    {32785, &W::Library, 32785, &W::LibraryUpdate, 32785},
    {40001, &W::Library, 40001, &W::LibraryUpdate, 40001},
    {40015, &W::Library, 40015, &W::LibraryUpdate, 40015},
    {40054, &W::Library, 40054, &W::LibraryUpdate, 40054},
    {52839, &W::Library, 52839, &W::LibraryUpdate, 52839},
    {52841, &W::Library, 52841, &W::LibraryUpdate, 52841},
    {53421, &W::Library, 53421, &W::LibraryUpdate, 53421},
    {32774, &W::Library, 52841, &W::LibraryUpdate, 52841},
    {32775, &W::Library, 53421, &W::LibraryUpdate, 53421},
    // 32780 has no operation of its own, though its update asks the
    // library about 32776: kept as the command set defines it.
    {32780, &W::Nothing, 0, &W::LibraryUpdate, 32776},
    {32781, &W::Library, 32777, &W::LibraryUpdate, 32777},
    {32782, &W::Library, 32778, &W::LibraryUpdate, 32778},
    {32786, &W::PrepareThenLibrary, 32786, &W::LibraryUpdate, 32786},
    {32789, &W::PrepareThenLibrary, 32789, &W::TimeWarpUpdate, 32789},
    {40002, &W::Library, 40008, &W::LibraryUpdate, 40008},
    {40014, &W::Cut, 0, &W::LibraryUpdate, 40014},
    {40016, &W::Paste, 0, &W::LibraryUpdate, 40016},
    {40017, &W::LibraryThenTitle, 40017, &W::Enabled, 0},
    {40018, &W::Library, 40018, &W::Enabled, 0},
    {40019, &W::Library, 40019, &W::Enabled, 0},
    {40065, &W::Library, 40065, &W::Enabled, 0},
    {52840, &W::LibraryThenRedrawStrip, 52840, &W::LibraryUpdate, 52840},
    {52842, &W::AddLibraryMedia, 0, nullptr, 0},
    {53359, &W::Nothing, 0, &W::Disabled, 0},
};

constexpr size_t kRowCount = std::size(kCommandRows);

// Runs at compile time and compares every pair of rows. FindCommandRow returns the first match, so
// a second row with the same id could never be reached; the assertion below turns such a duplicate
// into a build error.
consteval bool IdsAreUnique()
{
    for (size_t i = 0; i < kRowCount; ++i)
        for (size_t j = i + 1; j < kRowCount; ++j)
            if (kCommandRows[i].id == kCommandRows[j].id)
                return false;
    return true;
}
static_assert(IdsAreUnique(), "a command id has one row");

// The window messages of the frame.
#define SBWINDOW_MESSAGE_ENTRIES                                                                                       \
    ON_WM_CREATE()                                                                                                     \
    ON_WM_DESTROY()                                                                                                    \
    ON_WM_SIZE()                                                                                                       \
    ON_WM_MOVE()                                                                                                       \
    ON_WM_GETMINMAXINFO()                                                                                              \
    ON_WM_ACTIVATE()                                                                                                   \
    ON_MESSAGE(WM_ACTIVATEAPP, OnActivateApplication)                                                                  \
    ON_WM_PALETTECHANGED()                                                                                             \
    ON_WM_QUERYNEWPALETTE()                                                                                            \
    ON_WM_KEYDOWN()                                                                                                    \
    ON_WM_DRAWITEM()                                                                                                   \
    ON_WM_MEASUREITEM()                                                                                                \
    ON_WM_MENUCHAR()                                                                                                   \
    ON_WM_SYSCOMMAND()                                                                                                 \
    ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChange)                                                                        \
    ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)                                                                    \
    ON_MESSAGE(CStoryboardListDlg::kHideMessage, OnHideStoryboardList)                                                 \
    ON_MESSAGE(kGraphEventMessage, OnGraphEvent)                                                                       \
    ON_MESSAGE(DocumentMessage::kStoryboardChanged, OnStoryboardChanged)                                               \
    ON_REGISTERED_MESSAGE(g_nUpdateMessage, OnUpdateMessage)                                                           \
    ON_WM_CLOSE()                                                                                                      \
    ON_WM_QUERYENDSESSION()

} // namespace

const AFX_MSGMAP* CSBWindow::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* PASCAL CSBWindow::GetThisMessageMap()
{
    using ThisClass = CSBWindow;
    // The entry macros name their handlers through ThisClass, which is why the alias above has to
    // come first.
    static constexpr AFX_MSGMAP_ENTRY messages[] = {SBWINDOW_MESSAGE_ENTRIES};
    static constexpr size_t messageCount = std::size(messages);
    // Made on first use rather than at compile time: testing a member
    // function pointer is not a constant expression under the sanitizers'
    // null checks. Room for an update entry per row; the end entry follows
    // the last one used.
    static const auto entries = [] {
        // Sized for the largest case, in which every row has an update. With 3 rows of which 2
        // have updates, 5 entries follow the window messages, then the end entry, and one zeroed
        // place is left over.
        std::array<AFX_MSGMAP_ENTRY, messageCount + 2 * kRowCount + 1> all{};
        size_t at = 0;
        for (const AFX_MSGMAP_ENTRY& entry : messages)
            all[at++] = entry;
        // Each id is both the first and the last of its range, so an entry matches one command.
        // They all lead to OnTableCommand, which finds the row again by the id it receives.
        for (const Row& row : kCommandRows)
            all[at++] = AFX_MSGMAP_ENTRY{WM_COMMAND, CN_COMMAND, row.id, row.id, AfxSigCmd_b,
                                         &AfxMsgThunk<AfxSigCmd_b, &ThisClass::OnTableCommand>, nullptr};
        // A row without an update gets no entry here, and MFC's default handling then enables its
        // menu item because the command has a handler.
        for (const Row& row : kCommandRows)
            if (row.update)
                all[at++] = AFX_MSGMAP_ENTRY{WM_COMMAND, 0xFFFF, row.id, row.id, AfxSigCmdUI,
                                             &AfxMsgThunk<AfxSigCmdUI, &ThisClass::OnTableUpdate>, nullptr};
        // MFC walks the entries until it meets this one, so it must directly follow the last used
        // place.
        all[at] = AFX_MSGMAP_ENTRY{0, 0, 0, 0, AfxSig_end, nullptr, nullptr};
        return all;
    }();
    // Messages without an entry go on to CFrameWnd's map. The entries are static too, so the
    // pointer kept here stays valid.
    static const AFX_MSGMAP messageMap = {&CFrameWnd::GetThisMessageMap, entries.data()};
    return &messageMap;
}

// The row returned lies in the constant table, so the pointer stays valid for the whole run; null
// means the frame's table does not have the id.
const CSBWindow::CommandRow* CSBWindow::FindCommandRow(UINT id)
{
    for (const Row& row : kCommandRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

std::vector<UINT> CSBWindow::CommandIds()
{
    std::vector<UINT> ids;
    for (const Row& row : kCommandRows)
        ids.push_back(row.id);
    return ids;
}

// The result tells MFC whether the command was handled: FALSE lets it go on to other targets. A
// known command counts as handled even when its operation found no view or document and did
// nothing.
BOOL CSBWindow::OnTableCommand(UINT id)
{
    const Row* row = FindCommandRow(id);
    if (!row)
        return FALSE;
    (this->*row->command)(row->target);
    return TRUE;
}

// The row's own updateTarget is passed, not its command target; the two differ for 121, which cuts
// with 0 but is updated with 40014.
void CSBWindow::OnTableUpdate(CCmdUI* pCmdUI)
{
    const Row* row = FindCommandRow(pCmdUI->m_nID);
    if (row && row->update)
        (this->*row->update)(pCmdUI, row->updateTarget);
}

// --- operations -------------------------------------------------------

void CSBWindow::SendSysCommand(UINT command) { SendMessage(WM_SYSCOMMAND, command, 0); }

void CSBWindow::InsertFile(UINT)
{
    if (CSBDoc* document = GetSBDocument())
        document->ImportMediaFile();
}

void CSBWindow::ShowAbout(UINT)
{
    // Has to outlive DoModal, since the dialog's template and strings are loaded while the dialog
    // is created and runs.
    CResourceSwitch language(0);
    CAboutDlg about(this);
    about.DoModal();
}

void CSBWindow::ShowMainMenu(UINT menuId)
{
    CMenu menu;
    {
        // The switch ends with this block, so it covers the loading of the menu but not the time
        // the menu is open.
        CResourceSwitch language(0);
        if (!menu.LoadMenu(menuId))
            return;
    }
    // The point is 68 below the top left of the client area. When the frame hangs over the left
    // edge of the screen, a negative x is moved to 0: a client origin at (-4, 20) gives (0, 88).
    CPoint at(0, 68);
    ClientToScreen(&at);
    if (at.x < 0)
        at.x = 0;
    // A menu resource loads as a bar, and only its submenu can be shown as a popup. The submenu
    // belongs to the bar, so the bar is destroyed after the popup call.
    DoPopupMenu(menu.GetSubMenu(0), at.x, at.y, 0xFFFF);
    menu.DestroyMenu();
}

void CSBWindow::OpenSupportPage(UINT)
{
    CString address;
    {
        CResourceSwitch language(0);
        address.LoadString(kSupportPageString);
    }
    // ShellExecuteA returns a value above 32 on success; anything up to 32 is an error and brings
    // up the message. An empty or missing address does nothing, without a message.
    if (!address.IsEmpty() &&
        reinterpret_cast<INT_PTR>(ShellExecuteA(m_hWnd, "open", address, nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
        SayHelpNotShown();
}

void CSBWindow::ShowOptions(UINT firstPage) { CFrameDialogs::Get().ShowOptions(this, firstPage); }

void CSBWindow::ShowDurationDialog(UINT)
{
    CSBDoc* document = GetSBDocument();
    CSBView* view = GetSBView();
    // Tells the dialog whether the strip has a selection and the document finds still scenes in
    // its range. Without a document or a view it is FALSE, and the dialog opens all the same.
    const BOOL still = document && view && view->Strip().HasSelection() && document->RangeHasStillScenes(TRUE);
    CFrameDialogs::Get().ShowDurationDialog(this, still);
    // A still the preview shows plays with its new length at once.
    if (view)
        view->Preview().FollowPreviewedItemLength();
}

void CSBWindow::ShowStoryboardList(UINT)
{
    CSBDoc* document = GetSBDocument();
    // The list window is created on first use and kept in the member; later calls refill it from
    // the first line and show it again.
    if (m_pStoryboardList == nullptr) {
        m_pStoryboardList = new CStoryboardListDlg(this);
        // The storyboard's changes come to the frame from now on, which
        // refills the list.
        if (document != nullptr)
            document->SetNotifyWindow(m_hWnd);
    } else {
        m_pStoryboardList->FillList(0);
        m_pStoryboardList->ShowWindow(SW_SHOW);
    }
}

// Works on the item in the preview, whereas EditCurrentItem leaves the choice of the item to the
// document. With nothing previewed it does nothing.
void CSBWindow::EditPreviewedItem(UINT)
{
    CSBView* view = GetSBView();
    CSBDoc* document = GetSBDocument();
    StoryboardItem* item = view ? view->GetPreviewedItem() : nullptr;
    if (item && document)
        document->EditSceneOrTransitionProperties(item);
}

void CSBWindow::EditCurrentItem(UINT)
{
    if (CSBDoc* document = GetSBDocument())
        document->EditCurrentItemProperties();
}

void CSBWindow::ShowTabMenu(UINT command)
{
    // Under the tab, as a click on the tab drops it: the tool bar knows where
    // that is wherever the view puts it. Without a bar, at the frame's point.
    CSBView* view = GetSBView();
    QKLToolBar* bar = view ? view->GetToolBar() : nullptr;
    for (const TabMenu& tab : kTabMenus)
        if (tab.command == command) {
            CPoint at(tab.at);
            ClientToScreen(&at);
            // The distance from the start of the table is the tab's index: 40005 is the third
            // entry and gives 2. The bar's answer replaces the point already converted to screen
            // coordinates.
            if (bar)
                at = bar->TabMenuPoint(static_cast<LONG>(&tab - kTabMenus));
            DoPopupMenuById(tab.menu, at.x, at.y, 0xFFFF);
        }
}

// FALSE means that there is no bar or that the bar did not take the key; OnSysCommand then beeps.
BOOL CSBWindow::OpenTabMenuByKey(UINT key)
{
    CSBView* view = GetSBView();
    return view && view->GetToolBar() ? view->GetToolBar()->OpenTabByKey(key) : FALSE;
}

// The system uses the low four bits of the command itself, so they are masked off before the
// comparison. Alt and Space arrive with ' ' and go to the base class, which keeps the system menu
// working.
void CSBWindow::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The frame's own menu bar is empty: Alt and a letter (or Alt alone,
    // then the letter) open the tool bar's menu tabs instead.
    if ((nID & 0xFFF0) == SC_KEYMENU && lParam != ' ') {
        // Alt pressed alone arrives with 0: no tab is known yet, so only the flag is set for the
        // letter that follows.
        if (lParam == 0)
            m_bMenuKeyArmed = TRUE;
        else if (!OpenTabMenuByKey(static_cast<UINT>(lParam)))
            MessageBeep(0);
        return;
    }
    CFrameWnd::OnSysCommand(nID, lParam);
}

void CSBWindow::Undo(UINT)
{
    CSBDoc* document = GetSBDocument();
    if (document)
        document->Undo();
    UpdateFrameTitle();
    CSBView* view = GetSBView();
    if (!view)
        return;
    // The old selection may cover slots the undo has changed, so it is dropped before the restored
    // slot is chosen.
    view->Strip().ResetStripSelection();
    // The user is shown what the undo gave back: its slot is selected, and
    // the preview shows what a click on it shows, the scene or transition
    // there now, or nothing where the undo emptied the slot (a transition
    // taken back from between two scenes). Only a slot past the storyboard's
    // end stays unselected.
    const INT slot = document ? document->GetUndoSlot() : -1;
    // The document needs no test here: without one the slot is -1 and the first condition fails.
    // With a last index of 6, slot 6 is selected and slot 7 is not.
    if (slot >= 0 && slot <= document->GetLastIndex())
        view->Strip().SetStripCurrentSlot(slot);
}

// Serves both 121 and the library's 40014; the view decides what is cut. The title is refreshed
// even when there is no view.
void CSBWindow::Cut(UINT)
{
    if (CSBView* view = GetSBView())
        view->EditCut();
    UpdateFrameTitle();
}

void CSBWindow::Copy(UINT)
{
    if (CSBView* view = GetSBView())
        view->EditCopy();
    UpdateFrameTitle();
}

void CSBWindow::Paste(UINT)
{
    if (CSBView* view = GetSBView())
        view->EditPaste();
}

void CSBWindow::Delete(UINT)
{
    if (CSBView* view = GetSBView())
        view->EditDelete();
}

void CSBWindow::SelectAll(UINT)
{
    if (CSBView* view = GetSBView())
        view->Strip().SelectAllSlots();
    UpdateFrameTitle();
}

void CSBWindow::PreviewSelection(UINT)
{
    if (CSBView* view = GetSBView())
        view->Strip().PreviewStripSelection();
}

void CSBWindow::BrowseMedia(UINT)
{
    if (CSBView* view = GetSBView())
        view->Strip().BrowseMediaForSelection();
    UpdateFrameTitle();
}

void CSBWindow::AddToLibrary(UINT)
{
    if (CSBView* view = GetSBView())
        view->Strip().AddSelectionToLibrary();
    UpdateFrameTitle();
}

// The row supplies the key, VK_HOME or VK_END, so these two commands act on the strip as if the
// key had been pressed there.
void CSBWindow::StripKey(UINT key)
{
    if (CSBView* view = GetSBView())
        view->Strip().SendKeyToStrip(key);
}

// The table holds the mode as a number made by ModeParam, and ModeOfNumber turns it back. The trip
// through UINT and back to INT also keeps a negative mode number intact.
void CSBWindow::SetViewMode(UINT mode)
{
    if (CSBView* view = GetSBView())
        view->Modes().SetMode(ModeOfNumber(static_cast<INT>(mode)));
}

void CSBWindow::ApplyTool(UINT)
{
    if (CSBView* view = GetSBView())
        view->Modes().RunToolCommand(ToolCommand::kApply);
}

// The open tool is told to close first, while its panel and the previewed scene are still there;
// then the scene is detached, and the panel goes last. The tool gets kClose, not the kApply that
// ApplyTool sends.
void CSBWindow::StopPreview(UINT)
{
    CSBView* view = GetSBView();
    if (!view)
        return;
    view->Modes().RunToolCommand(ToolCommand::kClose);
    view->Preview().DetachPreviewScene(TRUE, TRUE);
    view->Modes().CloseModePanel();
}

// Gives a row a handler to point to when its command has no action. MFC still treats the command
// as handled, and the row's update alone decides whether the item is enabled.
void CSBWindow::Nothing(UINT) {}

void CSBWindow::ClearMarks(UINT)
{
    if (CSBView* view = GetSBView())
        view->Preview().ClearPreviewPoints();
}

void CSBWindow::SplitScene(UINT)
{
    if (CSBView* view = GetSBView())
        view->SplitPreviewedScene();
}

// The frame is repainted and its title refreshed whether or not a clip was saved, because the
// view's result is not looked at.
void CSBWindow::SaveClip(UINT)
{
    if (CSBView* view = GetSBView())
        view->SaveClipAs();
    Invalidate();
    UpdateFrameTitle();
}

// The mode is tested here as well as in AudioPanelUpdate, so a command that arrives outside audio
// mode does nothing.
void CSBWindow::AudioViewCommand(UINT id)
{
    if (CSBView* view = GetSBView(); view && view->Modes().GetMode() == EditingMode::Audio)
        view->Modes().AudioCommand(id);
}

void CSBWindow::AudioPanelCommand(UINT id)
{
    if (CSBView* view = GetSBView(); view && view->Modes().GetMode() == EditingMode::Audio)
        view->Modes().AudioPanelCommand(id);
}

// The id comes from the row's target, not from the item chosen, which lets several items share one
// operation: 32774 and 52841 both run 52841.
void CSBWindow::Library(UINT id)
{
    if (CSBView* view = GetSBView())
        view->OnLibraryCommand(id);
}

void CSBWindow::LibraryThenTitle(UINT id)
{
    Library(id);
    UpdateFrameTitle();
}

// The strip is redrawn after the library has finished, so it shows the state the command left
// behind.
void CSBWindow::LibraryThenRedrawStrip(UINT id)
{
    Library(id);
    if (CSBView* view = GetSBView())
        view->Strip().RedrawStrip();
}

// The preparation must come first, so that the library command starts with the previewed scene
// kept and an open transition panel closed.
void CSBWindow::PrepareThenLibrary(UINT id)
{
    PrepareViewForFileCommand();
    Library(id);
}

// The row's target is 0, so the library id is written out here; passing the parameter on would
// send the wrong command.
void CSBWindow::AddLibraryMedia(UINT)
{
    if (CSBView* view = GetSBView())
        view->OnLibraryCommand(52842);
}

void CSBWindow::PrepareViewForFileCommand()
{
    CSBView* view = GetSBView();
    if (!view)
        return;
    // Done before the mode is looked at, so it applies in every mode; the block below concerns
    // transitions alone.
    view->Modes().KeepPreviewedScene(1);
    // A transition the user did not apply stays out of the storyboard, as
    // every panel's unapplied edit does: the mode closes without storing it.
    if (view->Modes().GetMode() == EditingMode::Transitions) {
        view->Modes().ToolResult(ToolCommand::kClose);
        view->Preview().StopAndClearPreview();
    }
}

// --- updates ----------------------------------------------------------

namespace {

// Null for a missing view, an empty preview and a previewed transition alike, so callers need a
// single test. The cast rests on the kind check before it.
Scene* PreviewedScene(CSBView* view)
{
    StoryboardItem* item = view ? view->GetPreviewedItem() : nullptr;
    return item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
}

// Accepts a null scene, so PreviewedScene's result can be passed straight in. A video whose path
// is null or empty does not count.
BOOL IsVideoWithMedia(const Scene* scene)
{
    return scene && scene->GetMediaKind() == static_cast<INT>(Scene::kKindVideo) && scene->GetMediaPath() &&
           *scene->GetMediaPath();
}

} // namespace

void CSBWindow::Enabled(CCmdUI* pCmdUI, UINT) { pCmdUI->Enable(TRUE); }
void CSBWindow::Disabled(CCmdUI* pCmdUI, UINT) { pCmdUI->Enable(FALSE); }

void CSBWindow::IfNotEmpty(CCmdUI* pCmdUI, UINT)
{
    CSBDoc* document = GetSBDocument();
    pCmdUI->Enable(document && !document->IsStoryboardEmpty());
}

void CSBWindow::IfStillScenes(CCmdUI* pCmdUI, UINT)
{
    CSBDoc* document = GetSBDocument();
    pCmdUI->Enable(document && document->RangeHasStillScenes(FALSE));
}

void CSBWindow::IfPreviewing(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    pCmdUI->Enable(view && view->GetPreviewedItem());
}

// Exactly one filled slot must be selected: slots 4 to 4 enable the item, 4 to 5 do not, and
// neither does a single slot that holds nothing.
void CSBWindow::IfOneSlot(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    CSBDoc* document = GetSBDocument();
    INT first = -1, last = -1;
    pCmdUI->Enable(view && document && view->Strip().GetStripSelection(&first, &last) && first == last &&
                   document->GetItem(first));
}

void CSBWindow::IfCanUndo(CCmdUI* pCmdUI, UINT)
{
    CSBDoc* document = GetSBDocument();
    pCmdUI->Enable(document && document->CanUndo());
}

// With a strip selection the command acts on the strip and is always enabled; without one, or
// rather with a view whose strip has none, the library answers for the id given. Without a view it
// is enabled too.
void CSBWindow::LibraryIfNoSelection(CCmdUI* pCmdUI, UINT id)
{
    CSBView* view = GetSBView();
    if (view && !view->Strip().HasSelection())
        LibraryUpdate(pCmdUI, id);
    else
        pCmdUI->Enable(TRUE);
}

// Asks in the order in which an edit finds its target: the audio tracks first, then the strip,
// then the library. The edit is told by the item's own id, with cut as the default.
void CSBWindow::EditItem(CCmdUI* pCmdUI, UINT libraryId)
{
    CSBView::Edit edit = CSBView::Edit::Cut;
    switch (pCmdUI->m_nID) {
    case 122:
        edit = CSBView::Edit::Copy;
        break;
    case 123:
        edit = CSBView::Edit::Paste;
        break;
    case 124:
        edit = CSBView::Edit::Delete;
        break;
    default:
        break;
    }
    CSBView* view = GetSBView();
    if (UINT track = 0; view && view->EditGoesToAudioTracks(edit, &track)) {
        // The tracks claim the edit but name no command for it, so the item is disabled instead of
        // being offered to the strip or the library.
        if (!track) {
            pCmdUI->Enable(FALSE);
            return;
        }
        const UINT itemId = pCmdUI->m_nID;
        // The audio handler reads the command from m_nID, so the track's id stands in during the
        // call and the item's own id is put back afterwards.
        pCmdUI->m_nID = track;
        view->Modes().OnUpdateAudioCommand(pCmdUI);
        pCmdUI->m_nID = itemId;
        return;
    }
    // Paste depends on what the document can take, not on a selection, which is why its row gives
    // no library id.
    if (edit == CSBView::Edit::Paste)
        IfCanPaste(pCmdUI, 0);
    else
        LibraryIfNoSelection(pCmdUI, libraryId);
}

void CSBWindow::IfCanPaste(CCmdUI* pCmdUI, UINT)
{
    CSBDoc* document = GetSBDocument();
    pCmdUI->Enable(document && document->CanPaste());
}

void CSBWindow::IfSelection(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    pCmdUI->Enable(view && view->Strip().HasSelection());
}

void CSBWindow::IfBrowseMedia(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    CSBDoc* document = GetSBDocument();
    INT first = -1, last = -1;
    // Scenes sit in the even slots and transitions in the odd ones, so slot 4 may qualify and slot
    // 5 cannot. An item in the preview rules the command out as well.
    BOOL enable = view && document && view->Strip().GetStripSelection(&first, &last) && first == last &&
                  (first & 1) == 0 && !view->GetPreviewedItem();
    if (enable) {
        StoryboardItem* item = document->GetItem(first);
        auto* scene = item && item->GetKind() == StoryboardItem::kKindScene ? static_cast<Scene*>(item) : nullptr;
        // A scene without a media path has no file to browse to. GetItem may also give null for an
        // empty slot, which ends here with a disabled item.
        enable = scene && scene->GetMediaPath() && *scene->GetMediaPath();
    }
    pCmdUI->Enable(enable);
}

void CSBWindow::IfViewAndSelection(CCmdUI* pCmdUI, UINT) { IfSelection(pCmdUI, 0); }

// The panel's id is compared with the item's own command id, so the check mark follows the open
// panel. Whether the mode may be entered is a separate question, put to the preview.
void CSBWindow::ModeItem(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    pCmdUI->Enable(view && view->Preview().IsModeButtonEnabled(pCmdUI->m_nID));
    pCmdUI->SetCheck(view && view->Modes().GetModePanelId() == pCmdUI->m_nID ? 1 : 0);
}

void CSBWindow::IfEmptySceneSlot(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    CSBDoc* document = GetSBDocument();
    // Without a view the slot is -1, which the test below refuses. Enabled needs an empty even
    // slot as the current one, no selection and nothing previewed: slot 2 empty qualifies, slot 3
    // does not.
    const INT current = view ? view->Strip().GetStripCurrentSlot() : -1;
    pCmdUI->Enable(view && document && !view->Strip().HasSelection() && current >= 0 && (current & 1) == 0 &&
                   !document->GetItem(current) && !view->GetPreviewedItem());
}

void CSBWindow::IfVideoPreviewed(CCmdUI* pCmdUI, UINT)
{
    pCmdUI->Enable(IsVideoWithMedia(PreviewedScene(GetSBView())));
}

void CSBWindow::IfToolOpen(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    // Capture is left out although it may have a panel open, so ApplyTool is not offered there.
    pCmdUI->Enable(view && view->Modes().GetModePanelId() != 0 && view->Modes().GetMode() != EditingMode::Capture);
}

void CSBWindow::IfStoppable(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    // Only when no panel is open and no player is active does the answer depend on the previewed
    // item. An open panel or an active player is enough to enable the command, and so is a missing
    // view, for which StopPreview does nothing.
    if (view && view->Modes().GetModePanelId() == 0 && !view->Preview().HasActivePlayer())
        pCmdUI->Enable(view->GetPreviewedItem() != nullptr);
    else
        pCmdUI->Enable(TRUE);
}

void CSBWindow::IfPreviewFrame(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    // The view needs no test of its own: a missing view gives no previewed scene, so the first
    // condition fails before the view is used.
    pCmdUI->Enable(IsVideoWithMedia(PreviewedScene(view)) && view->Preview().GetPreviewFrame() >= 0);
}

void CSBWindow::IfSplittable(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    Scene* scene = PreviewedScene(view);
    BOOL enable = FALSE;
    if (view && view->GetPreviewedItem() && view->Modes().GetModePanelId() == 0 && scene) {
        const INT frame = view->Preview().GetPreviewFrame();
        // Both ends are excluded, because a cut there would leave one part without frames. For a
        // scene with in frame 10 and out frame 50, frames 11 to 49 can be split.
        enable = frame > scene->GetInFrame() && frame < scene->GetOutFrame();
    }
    pCmdUI->Enable(enable);
}

void CSBWindow::IfClipSavable(CCmdUI* pCmdUI, UINT)
{
    CSBView* view = GetSBView();
    Scene* scene = PreviewedScene(view);
    BOOL enable = view && view->Modes().GetModePanelId() == 0 && IsVideoWithMedia(scene);
    if (enable) {
        // IsVideoWithMedia has already ensured a path that is not null. The text after the last
        // dot counts, in any case: "trip.old.avi" gives "avi" and is accepted, while a path
        // without a dot is refused.
        const char* dot = std::strrchr(scene->GetMediaPath(), '.');
        enable = dot && CString(dot + 1).CompareNoCase("AVI") == 0;
    }
    pCmdUI->Enable(enable);
}

void CSBWindow::AudioPanelUpdate(CCmdUI* pCmdUI, UINT which)
{
    CSBView* view = GetSBView();
    if (!view || view->Modes().GetMode() != EditingMode::Audio) {
        pCmdUI->Enable(FALSE);
        return;
    }
    CSBModeParts& modes = view->Modes();
    // This item depends on there being at least one audio track; the others are left to the audio
    // panel's own update.
    if (which == 40021)
        pCmdUI->Enable(modes.GetAudioTrackCount() > 0);
    else
        modes.OnUpdateAudioCommand(pCmdUI);
}

// Lets an item take its state from another library command: 32781 shows the state of 32777.
// Without a view the item is disabled.
void CSBWindow::LibraryUpdate(CCmdUI* pCmdUI, UINT id)
{
    CSBView* view = GetSBView();
    if (!view) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // The library answers for its own id, which may differ from the item's.
    const UINT itemId = pCmdUI->m_nID;
    // The view reads the id from the CCmdUI, so it is replaced for the call only; code that reads
    // it afterwards sees the item's id again.
    pCmdUI->m_nID = id;
    view->OnUpdateLibraryCommand(pCmdUI);
    pCmdUI->m_nID = itemId;
}

BOOL CSBWindow::CanCreateTimeWarp()
{
    // A negative value means not tried yet. The filter is created once as a trial and the answer
    // is kept, because updates run often and loading a COM server each time would be slow. A
    // filter registered later is not noticed by this frame.
    if (m_nTimeWarpAvailable < 0) {
        IBaseFilter* filter = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_TimeWarp, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            reinterpret_cast<void**>(&filter));
        m_nTimeWarpAvailable = SUCCEEDED(hr) && filter ? 1 : 0;
        // The trial object is not needed beyond the answer, so its reference is given back at
        // once.
        if (filter)
            filter->Release();
    }
    return m_nTimeWarpAvailable == 1;
}

// The filter test comes first: without the filter the item is disabled and the library is not
// asked, and with it the library still has the last word.
void CSBWindow::TimeWarpUpdate(CCmdUI* pCmdUI, UINT id)
{
    if (!CanCreateTimeWarp())
        pCmdUI->Enable(FALSE);
    else
        LibraryUpdate(pCmdUI, id);
}
