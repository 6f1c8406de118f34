/*
 * Puts a real main frame around a fresh document and turns what the frame asks of its surroundings
 * into lines of one shared log for a test to read. SetUp installs the recording dialogs and host
 * before the frame is made. MakeFrame then hands the view its log and its neighbours, which answer
 * from the shared answers, and clears the log so that a test starts from an empty one. TearDown
 * undoes this in reverse order.
 */
#include "Win32/Sb/Shell/tests/FrameTestSupport.h"

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Utils/tests/ResourceModulesFixture.h"

namespace frame_test {

namespace {

std::string Text(const char* name, long long a, long long b) { return std::string(name) + " " + std::to_string(a) + " " + std::to_string(b); }

} // namespace

// Lets LoadFrame create the view from the runtime class that MakeFrame puts into the context.
IMPLEMENT_DYNCREATE(CRecordingView, CSBView)

void CRecordingView::RecordViewOperation(const char* name, LPCSTR text, INT value)
{
    // The text is left out when null: name "X" with value 3 gives "View:X 3", with text "a" it
    // gives "View:X a 3".
    m_log->push_back("View:" + std::string(name) + (text ? std::string(" ") + text : "") + " " + std::to_string(value));
}

void CRecordingView::OnLibraryCommand(UINT id)
{
    // LoadFrame and InitialUpdateFrame run before the view gets its log, so until then the call
    // takes its normal way. Afterwards it is logged and not carried out.
    if (!m_log)
        return ViewOperationsRecorder::OnLibraryCommand(id);
    m_log->push_back("Library:" + std::to_string(id));
}

void CRecordingView::OnUpdateLibraryCommand(CCmdUI* pCmdUI)
{
    if (!m_log)
        return ViewOperationsRecorder::OnUpdateLibraryCommand(pCmdUI);
    m_answers->libraryAsked.push_back(pCmdUI->m_nID);
    pCmdUI->Enable(m_answers->library);
}

void CRecordingView::RedrawToolBar()
{
    if (!m_log)
        return ViewOperationsRecorder::RedrawToolBar();
    m_log->push_back("RedrawToolBar");
}

void CRecordingView::OnMenuClosed(INT x, INT y)
{
    if (!m_log)
        return ViewOperationsRecorder::OnMenuClosed(x, y);
    m_log->push_back("MenuClosed:" + std::to_string(x) + "," + std::to_string(y));
}

BOOL RecordingStrip::GetStripSelection(INT* a, INT* b)
{
    *a = m_answers.first;
    *b = m_answers.last;
    // A negative first slot, the default of -1, means no selection; both outputs are written even
    // then.
    return m_answers.first >= 0;
}

void RecordingStrip::Record(const char* name, INT value)
{
    m_log.push_back("Strip:" + std::string(name) + " " + std::to_string(value));
}

BOOL RecordingModes::KeepPreviewedScene(INT stop)
{
    Record("KeepPreviewedScene", stop);
    return TRUE;
}

void RecordingModes::ShowAudioPanelClip(LPCSTR path)
{
    m_log.push_back("Modes:ShowAudioPanelClip " + std::string(path ? path : ""));
}

void RecordingModes::AudioPanelCommand(UINT id) { m_log.push_back("Audio:" + std::to_string(id)); }

void RecordingModes::Record(const char* name, INT value)
{
    m_log.push_back("Modes:" + std::string(name) + " " + std::to_string(value));
}

LRESULT RecordingModes::Record(const char* name, WPARAM wParam, LPARAM lParam)
{
    // Both numbers are written even when unused: RunToolCommand with command 7 gives
    // "Modes:RunToolCommand 7 0".
    m_log.push_back(Text(("Modes:" + std::string(name)).c_str(), static_cast<long long>(wParam), lParam));
    return 0;
}

BOOL RecordingHost::ChooseFileToOpen(LPCSTR, LPCSTR, LPCSTR, CString&)
{
    m_log.push_back("Host:ChooseFileToOpen");
    return FALSE;
}

IMPLEMENT_DYNCREATE(CTestFrame, CSBWindow)

BEGIN_MESSAGE_MAP(CTestFrame, CSBWindow)
    ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

void CTestFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu)
{
    // The base class goes first because its command updates set the enabled states read below.
    CSBWindow::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
    if (bSysMenu)
        return;
    Shown popup;
    for (UINT i = 0; i < pPopupMenu->GetMenuItemCount(); ++i) {
        // A separator yields id 0 and a submenu (UINT)-1, so positions in the list match those in
        // the menu.
        popup.ids.push_back(pPopupMenu->GetMenuItemID(static_cast<int>(i)));
        popup.enabled.push_back(!(pPopupMenu->GetMenuState(i, MF_BYPOSITION) & MF_GRAYED));
    }
    shown.push_back(popup);
}

CKestrelonApp& TestApp()
{
    // Both live until the process ends; the modules' pointer is kept where
    // the leak checker finds it (a static only written would be left out).
    static testing_support::LoadedResourceModules* modules = nullptr;
    if (!modules)
        modules = new testing_support::LoadedResourceModules(KESTRELON_PROGRAM_MODULES);
    static auto* app = new CKestrelonApp;
    return *app;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Timer messages are taken out but not dispatched, so window timers add nothing to the log
        // from here.
        if (msg.message == WM_TIMER)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CloseMenuWhenShown(const std::function<void()>& body)
{
    // An open menu runs its own message loop inside the body, so Escape has to come from the
    // script, once a visible menu window is found.
    display_test::RunScript({{[] {
                                  win::user::InjectKey(VK_ESCAPE, true);
                                  win::user::InjectKey(VK_ESCAPE, false);
                              },
                              [] {
                                  HWND popup = FindWindowA("#32768", nullptr);
                                  return popup && IsWindowVisible(popup);
                              },
                              "the menu shown, then Escape"}},
                            body);
}

void FrameTest::SetUp()
{
    TestApp();
    m_dialogs = std::make_unique<RecordingDialogs>(log);
    m_host = std::make_unique<RecordingHost>(log);
    m_previousDialogs = CFrameDialogs::Install(m_dialogs.get());
    m_previousHost = CSBDocHost::Set(m_host.get());
    MakeFrame();
}

void FrameTest::MakeFrame()
{
    // A frame made again replaces the one there.
    if (document)
        DestroyFrame();
    document = new CSBDoc;
    // Otherwise the framework would delete the document along with its last view, and DestroyFrame
    // would delete it a second time.
    document->m_bAutoDelete = FALSE;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CRecordingView);
    context.m_pCurrentDoc = document;
    frame = new CTestFrame;
    ASSERT_TRUE(frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context));
    frameWindow = frame->GetSafeHwnd();
    frame->InitialUpdateFrame(document, TRUE);
    view = dynamic_cast<CRecordingView*>(frame->GetSBView());
    ASSERT_NE(view, nullptr);
    // Reset in place: the view and its neighbours hold this same object, so values a test sets
    // later reach them all.
    answers = Answers();
    view->Record(log, answers);
    view->SetStrip(std::make_unique<RecordingStrip>(log, answers));
    view->SetPreview(std::make_unique<RecordingPreview>(log, answers));
    view->SetModes(std::make_unique<RecordingModes>(log, answers));
    Pump();
    log.clear();
}

void FrameTest::DestroyFrame()
{
    // A frame closed by the test has already deleted its object, so the window handle is checked
    // before the pointer is used.
    if (frame && Frame())
        frame->DestroyWindow();
    frame = nullptr;
    frameWindow = nullptr;
    view = nullptr;
    // Messages still queued are handled while the document exists.
    Pump();
    delete document;
    document = nullptr;
}

void FrameTest::TearDown()
{
    DestroyFrame();
    CSBDocHost::Set(m_previousHost);
    CFrameDialogs::Install(m_previousDialogs);
}

void FrameTest::EnableFrame()
{
    frame->EnableWindow(TRUE);
    frame->SetActiveWindow();
    Pump();
    // What the activation itself asked of the view is not the test's.
    log.clear();
}

LRESULT FrameTest::Command(UINT id)
{
    // SendMessage returns after the handler has run; the pump then delivers what the handler
    // posted, so the log holds both.
    const LRESULT result = frame->SendMessage(WM_COMMAND, id, 0);
    Pump();
    return result;
}

} // namespace frame_test
