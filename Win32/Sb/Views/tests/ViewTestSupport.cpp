/*
 * Builds a storyboard view in a host window and swaps its collaborators for recorders, so that a
 * test drives the real strip and reads back, as lines of text, what was asked of the rest. The
 * recorders of modes, drag and view operations append to one shared log, which keeps their
 * relative order; the preview writes to a log of its own. SetUp must install the recording shell
 * before MakeView runs, and TearDown undoes both in reverse.
 */
#include "Win32/Sb/Views/tests/ViewTestSupport.h"

#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Document/Storyboard.h"
#include "Win32/Sb/Document/Transition.h"
#include "Win32/Sb/Document/TransitionEffect.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace view_test {

namespace {

class RecordingApp : public CWinApp {
public:
    RecordingApp() : CWinApp("Kestrelon View Test") {}
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        // A std::string cannot be built from a null pointer, so a null prompt is kept as an empty
        // entry.
        ShownMessages().push_back(prompt ? prompt : "");
        return IDOK;
    }
};

} // namespace

std::vector<std::string>& ShownMessages()
{
    static std::vector<std::string> shown;
    return shown;
}

void UseProgramModules()
{
    // The initialiser runs on the first call alone. CWinApp registers itself when constructed, so
    // a second one must not be made where the process already has one.
    static auto* app = AfxGetApp() ? nullptr : new RecordingApp;
    // Held until the process ends, which frees the modules.
    static testing_support::LoadedResourceModules modules(KESTRELON_PROGRAM_MODULES);
    (void)app;
}

void Pump() { user_test::PumpUntilIdle(); }

void Fill(CSBDoc& document, std::string_view layout)
{
    Storyboard& board = *document.GetStoryboard();
    for (size_t slot = 0; slot < layout.size(); ++slot) {
        const INT index = static_cast<INT>(slot);
        if (layout[slot] == 'S') {
            // Slot 0 gets RGB(40, 160, 200) and slot 7 gets RGB(70, 160, 60). Red repeats after 6
            // slots and blue after 8, so a colour comes back after 24.
            ASSERT_EQ(board.SetItem(new Scene(RGB(40 + 30 * (index % 6), 160, 200 - 20 * (index % 8))), index), 0);
        } else if (layout[slot] == 'T') {
            ASSERT_EQ(board.SetItem(new Transition(TransitionCatalog::Create(1)), index), 0);
        }
    }
}

std::string Alternating(size_t slots)
{
    std::string layout;
    for (size_t slot = 0; slot < slots; ++slot)
        layout += slot % 2 == 0 ? 'S' : 'T';
    return layout;
}

std::string Layout(const CSBDoc& document)
{
    std::string layout;
    // GetLastIndex is a slot number and not a count, hence the inclusive bound.
    for (INT slot = 0; slot <= document.GetLastIndex(); ++slot) {
        const StoryboardItem* item = document.GetItem(slot);
        layout += !item ? '.' : item->GetKind() == StoryboardItem::kKindScene ? 'S' : 'T';
    }
    return layout;
}

void RecordingView::RecordViewOperation(const char* name, LPCSTR, INT value)
{
    // Needs log to be set, which is the condition IsRecording reports; the text argument is left
    // out of the entry.
    log->push_back(std::string(name) + " " + std::to_string(value));
}

LRESULT RecordingModes::StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition)
{
    m_log.push_back("StripSelectionChanged " + std::to_string(fromStrip) + " " + std::to_string(defaultTransition));
    return 0;
}

LRESULT RecordingModes::CloseModePanel()
{
    m_log.push_back("CloseModePanel");
    return 0;
}

LRESULT RecordingModes::RunToolCommand(UINT command)
{
    m_log.push_back("RunToolCommand " + std::to_string(command));
    return 0;
}

LRESULT RecordingModes::ToolResult(UINT command)
{
    m_log.push_back("ToolResult " + std::to_string(command));
    return 0;
}

void RecordingModes::SetMode(EditingMode mode) { m_log.push_back("SetMode " + std::to_string(ModeNumber(mode))); }

BOOL RecordingModes::KeepPreviewedScene(INT stop)
{
    m_log.push_back("KeepPreviewedScene " + std::to_string(stop));
    return TRUE;
}

void RecordingModes::EditPreviewedScene() { m_log.push_back("EditPreviewedScene 0"); }

void RecordingModes::PlaceModePanel() { m_log.push_back("PlaceModePanel"); }

void RecordingModes::TellModePanelOfRebuiltPlayers() { m_log.push_back("TellModePanelOfRebuiltPlayers"); }

BOOL RecordingDrag::BeginDrag(INT kind, CWnd*)
{
    m_log.push_back("BeginDrag " + std::to_string(kind));
    return acceptDrag;
}

void RecordingShell::DoPopupMenu(CMenu* menu, INT, INT, UINT)
{
    menus.push_back(menu && menu->GetMenuItemCount() > 0 ? menu->GetMenuItemID(0) : 0);
}

void ViewTest::SetUp()
{
    UseProgramModules();
    previousShell = CSBViewShell::Install(&shell);
}

void ViewTest::TearDown()
{
    // The view goes while the recording shell is still installed. The shell is a member of the
    // fixture, so the previous one has to be back before the fixture dies.
    DestroyView();
    CSBViewShell::Install(previousShell);
}

void ViewTest::MakeView(int width, int height, bool recording)
{
    host = new CWnd;
    ASSERT_TRUE(host->CreateEx(0, AfxRegisterWndClass(0), "View Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                               0, width, height, nullptr, nullptr));
    document = new CSBDoc;
    // An MFC document deletes itself when its last view closes; DestroyView deletes this one, so
    // that must be off.
    document->m_bAutoDelete = FALSE;
    RecordingView* recorder = recording ? new RecordingView : nullptr;
    view = recorder ? recorder : new CSBView;
    CCreateContext context;
    context.m_pCurrentDoc = document;
    ASSERT_TRUE(view->Create(nullptr, "Storyboard View", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), host,
                             AFX_IDW_PANE_FIRST, &context));
    view->OnInitialUpdate();
    if (recorder) {
        // Joined after OnInitialUpdate, so the view's creation is not recorded.
        recorder->log = &log;
        view->SetPreview(std::make_unique<RecordingPreview>(previewLog, previewAnswers));
        auto recordingModes = std::make_unique<RecordingModes>(log);
        // Taken before the move, which leaves the unique_ptr empty.
        modes = recordingModes.get();
        view->SetModes(std::move(recordingModes));
        auto recordingDrag = std::make_unique<RecordingDrag>(log);
        drag = recordingDrag.get();
        view->SetDrag(std::move(recordingDrag));
    }
    view->RecalcLayout();
    strip = view->GetStrip();
    Pump();
    // Layout and pumped messages may have written entries; tests start from empty logs.
    log.clear();
    previewLog.clear();
}

void ViewTest::DestroyView()
{
    if (host) {
        // Takes the child view along, and an MFC view deletes itself with its window. The plain
        // CWnd host does not, so it is deleted by hand.
        host->DestroyWindow();
        delete host;
        host = nullptr;
    }
    view = nullptr;
    strip = nullptr;
    modes = nullptr;
    drag = nullptr;
    Pump();
    delete document;
    document = nullptr;
}

void ViewTest::Show(std::string_view layout)
{
    Fill(*document, layout);
    strip->Invalidate();
    Pump();
}

void ViewTest::SetStripWidth(int width)
{
    CRect rect;
    strip->GetWindowRect(&rect);
    // MoveWindow places a child in its parent's client coordinates, while GetWindowRect answers in
    // screen ones.
    view->ScreenToClient(&rect);
    strip->MoveWindow(rect.left, rect.top, width, rect.Height(), TRUE);
    Pump();
}

POINT ViewTest::ScreenPoint(CWnd* window, int x, int y)
{
    POINT point{x, y};
    window->ClientToScreen(&point);
    return point;
}

} // namespace view_test
