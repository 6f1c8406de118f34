#pragma once
// What the main frame's tests stand on: the application object (one per
// process), the program's resource modules, a main frame around a fresh
// document with a recording view and recording stand-ins for the view's
// strip, preview area and modes, recording dialogs and document host, and
// a pump.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Shell/FrameCommands.h"
#include "Win32/Sb/Shell/KestrelonApp.h"
#include "Win32/Sb/Shell/SBWindow.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/tests/NeighbourStandIns.h"
#include "Win32/Sb/Views/tests/RecordingPreview.h"
#include "Win32/Sb/Views/tests/ViewOperationsRecorder.h"

namespace frame_test {

using Log = std::vector<std::string>;

// What the view and its stand-ins answer: the preview's (PreviewAnswers:
// the previewed scene, the mode column's buttons, the progress, ...), the
// strip's selection and current slot, the mode, the open panel's command
// id, the library's commands, the audio panel's tracks and commands; and
// the library ids the view was asked about.
struct Answers : PreviewAnswers {
    INT first = -1;
    INT last = -1;
    INT current = -1;
    INT mode = -1;
    UINT panel = 0;
    BOOL library = FALSE;
    INT tracks = 0;
    BOOL audio = FALSE;
    std::vector<UINT> libraryAsked;
};

// The frame's view: its own operations, its library commands and its tool
// bar are written into the log (under "View:", "Library:",
// "RedrawToolBar" and "MenuClosed:") once it is given one.
class CRecordingView : public ViewOperationsRecorder {
    DECLARE_DYNCREATE(CRecordingView)
public:
    void Record(Log& log, Answers& answers)
    {
        m_log = &log;
        m_answers = &answers;
    }
    void OnLibraryCommand(UINT id) override;
    void OnUpdateLibraryCommand(CCmdUI* pCmdUI) override;
    void RedrawToolBar() override;
    void OnMenuClosed(INT x, INT y) override;

protected:
    bool IsRecording() const override { return m_log != nullptr; }
    void RecordViewOperation(const char* name, LPCSTR text, INT value) override;

private:
    Log* m_log = nullptr;
    Answers* m_answers = nullptr;
};

// The view's neighbours, answering from the answers and writing what they
// are asked to do into the log, each under its prefix ("Strip:",
// "Preview:", "Modes:", "Audio:"); the preview is the recording one of
// RecordingPreview.h.
class RecordingStrip : public StripStandIn {
public:
    RecordingStrip(Log& log, Answers& answers) : m_log(log), m_answers(answers) {}

    BOOL GetStripSelection(INT* first, INT* last) override;
    INT GetStripCurrentSlot() override { return m_answers.current; }
    void SelectSlotAndScroll(INT slot) override { Record("SelectSlotAndScroll", slot); }
    void SetStripCurrentSlot(INT slot) override { Record("SetStripCurrentSlot", slot); }
    void ResetStripSelection() override { Record("ResetStripSelection", 0); }
    void SelectAllSlots() override { Record("SelectAllSlots", 0); }
    void ClearStripSelection() override { Record("ClearStripSelection", 0); }
    void PreviewStripSelection() override { Record("PreviewStripSelection", 0); }
    void BrowseMediaForSelection() override { Record("BrowseMediaForSelection", 0); }
    void AddSelectionToLibrary() override { Record("AddSelectionToLibrary", 0); }
    void RedrawStrip() override { Record("RedrawStrip", 0); }
    void RefreshAfterEdit() override { Record("RefreshAfterEdit", 0); }
    void SendKeyToStrip(UINT key) override { Record("SendKeyToStrip", static_cast<INT>(key)); }

private:
    void Record(const char* name, INT value);

    Log& m_log;
    Answers& m_answers;
};

class RecordingModes : public ModesStandIn {
public:
    RecordingModes(Log& log, Answers& answers) : m_log(log), m_answers(answers) {}

    EditingMode GetMode() override { return ModeOfNumber(m_answers.mode); }
    UINT GetModePanelId() override { return m_answers.panel; }
    void SetMode(EditingMode mode) override { Record("SetMode", ModeNumber(mode)); }
    BOOL KeepPreviewedScene(INT stop) override;
    void EditPreviewedScene() override { Record("EditPreviewedScene", 0); }
    void AudioCommand(UINT id) override { Record("AudioCommand", static_cast<INT>(id)); }
    void ShowAudioPanelClip(LPCSTR path) override;
    // The program messages the view takes, by the operation each names.
    LRESULT CloseModePanel() override { return Record("CloseModePanel", 0, 0); }
    LRESULT RunToolCommand(UINT command) override { return Record("RunToolCommand", command, 0); }
    LRESULT ToolResult(UINT command) override { return Record("ToolResult", command, 0); }
    LRESULT StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition) override
    {
        return Record("StripSelectionChanged", fromStrip, defaultTransition);
    }
    void PlaceModePanel() override { Record("PlaceModePanel", 0, 0); }
    void TellModePanelOfRebuiltPlayers() override { Record("TellModePanelOfRebuiltPlayers", 0, 0); }
    void TellModePanelOfDeviceChange(WPARAM event, LPARAM data) override
    {
        Record("TellModePanelOfDeviceChange", event, data);
    }
    void AudioPanelCommand(UINT id) override;
    INT GetAudioTrackCount() override { return m_answers.tracks; }
    void OnUpdateAudioCommand(CCmdUI* pCmdUI) override { pCmdUI->Enable(m_answers.audio); }

private:
    void Record(const char* name, INT value);
    LRESULT Record(const char* name, WPARAM wParam, LPARAM lParam);

    Log& m_log;
    Answers& m_answers;
};

// The frame's pending operations and the document's host, recorded.
// The frame's dialogs that the command table opens, recorded instead of
// shown.
class RecordingDialogs : public CFrameDialogs {
public:
    explicit RecordingDialogs(Log& log) : m_log(log) {}
    void ShowOptions(CWnd*, UINT firstPage) override { m_log.push_back("Dialog:Options " + std::to_string(firstPage)); }
    void ShowDurationDialog(CWnd*, BOOL selectionAllowed) override
    {
        m_log.push_back("Dialog:Duration " + std::to_string(selectionAllowed));
    }
    void ShowHelpLink(CWnd*, INT kind) override { m_log.push_back("Dialog:HelpLink " + std::to_string(kind)); }

private:
    Log& m_log;
};

class RecordingHost : public StandaloneDocHost {
public:
    explicit RecordingHost(Log& log) : m_log(log) {}
    INT GetCellWidth(INT slot) override { return (slot & 1) != 0 ? 35 : 88; }
    BOOL ChooseFileToOpen(LPCSTR, LPCSTR, LPCSTR, CString&) override;

private:
    Log& m_log;
};

// The frame of the tests: it records the popups it is shown (their item
// ids and whether each is enabled) after the framework's updates ran.
class CTestFrame : public CSBWindow {
    DECLARE_DYNCREATE(CTestFrame)
public:
    struct Shown {
        std::vector<UINT> ids;
        std::vector<bool> enabled;
    };
    std::vector<Shown> shown;

protected:
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    DECLARE_MESSAGE_MAP()
};

// The application object of the process, and the program's modules.
CKestrelonApp& TestApp();

void Pump();

// Runs `body`, which shows a popup menu; the menu is closed with Escape
// once it shows (a menu that never shows fails the test).
void CloseMenuWhenShown(const std::function<void()>& body);

class FrameTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the frame (LoadFrame 128) around the document.
    void MakeFrame();
    // Destroys the frame and its document.
    void DestroyFrame();
    // The frame's window; null once it is gone (a closed frame deletes its
    // object, so `frame` is then not to be touched).
    HWND Frame() const { return IsWindow(frameWindow) ? frameWindow : nullptr; }
    LRESULT Command(UINT id);
    // Enables the frame as the end of start-up does and makes it the active
    // window: injected keys go to the active window's thread, and a frame
    // shown while disabled never became active. Clears the log.
    void EnableFrame();

    Log log;
    Answers answers;
    CTestFrame* frame = nullptr;
    HWND frameWindow = nullptr;
    CRecordingView* view = nullptr;
    CSBDoc* document = nullptr;

private:
    std::unique_ptr<RecordingDialogs> m_dialogs;
    std::unique_ptr<RecordingHost> m_host;
    CFrameDialogs* m_previousDialogs = nullptr;
    CSBDocHost* m_previousHost = nullptr;
};

} // namespace frame_test
