#pragma once
// What the main frame's tests stand on: the application object (one per
// process), the program's resource modules, a main frame around a fresh
// document with recording view parts, pending operations and document
// host, and a pump.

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
#include "Win32/Sb/Views/tests/ViewOperationsRecorder.h"

namespace frame_test {

using Log = std::vector<std::string>;

// The view's parts, answering from their fields and writing what they are
// asked to do into the log.
class RecordingParts : public ViewOperationsRecorder {
public:
    explicit RecordingParts(Log& log) : m_log(log) {}

    BOOL GetStripSelection(INT* first, INT* last) override;
    INT GetStripCurrentSlot() override { return current; }
    void SelectSlotAndScroll(INT slot) override { RecordStrip("SelectSlotAndScroll", slot); }
    void SetStripCurrentSlot(INT slot) override { RecordStrip("SetStripCurrentSlot", slot); }
    void ResetStripSelection() override { RecordStrip("ResetStripSelection", 0); }
    void SelectAllSlots() override { RecordStrip("SelectAllSlots", 0); }
    void ClearStripSelection() override { RecordStrip("ClearStripSelection", 0); }
    void PreviewStripSelection() override { RecordStrip("PreviewStripSelection", 0); }
    void BrowseMediaForSelection() override { RecordStrip("BrowseMediaForSelection", 0); }
    void AddSelectionToLibrary() override { RecordStrip("AddSelectionToLibrary", 0); }
    void RedrawStrip() override { RecordStrip("RedrawStrip", 0); }
    void RefreshAfterEdit() override { RecordStrip("RefreshAfterEdit", 0); }
    void SendKeyToStrip(UINT key) override { RecordStrip("SendKeyToStrip", static_cast<INT>(key)); }
    // The program messages the view takes, by the operation each names.
    LRESULT CloseModePanel() override { return RecordModes("CloseModePanel", 0, 0); }
    LRESULT OpenTool(UINT command) override { return RecordModes("OpenTool", command, 0); }
    LRESULT ToolResult(UINT command) override { return RecordModes("ToolResult", command, 0); }
    LRESULT StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition) override
    {
        return RecordModes("StripSelectionChanged", fromStrip, defaultTransition);
    }
    EditingMode GetMode() override { return ModeOfNumber(mode); }
    UINT GetModePanelId() override { return panel; }
    BOOL IsModeButtonEnabled(UINT) override { return modeButtons; }
    void PostToModePanel(UINT message, WPARAM wParam, LPARAM lParam) override;
    INT GetPreviewFrame() override { return -1; }
    BOOL HasProgressCaption() override { return progress >= 0; }
    INT GetProgress() override { return progress; }
    void DetachPreviewScene(BOOL stop, BOOL forget) override { RecordPreview("DetachScene", stop, forget); }
    void EnableModeSelectorRows(BOOL enable, INT rows) override { RecordPreview("EnableModeSelectorRows", enable, rows); }
    void EnablePreviewTransport(DWORD buttons) override { RecordPreview("EnableTransport", buttons, 0); }
    void ClearPreviewPoints() override { RecordPreview("ClearPoints", 0, 0); }
    void RebuildPlayers() override { RecordPreview("RebuildPlayers", 0, 0); }
    void StopAndClearPreview() override { RecordPreview("StopAndClear", 0, 0); }
    void ResumeAudioPanel() override { RecordPreview("ResumeAudioPanel", 0, 0); }
    void PauseAudioPanel() override { RecordPreview("PauseAudioPanel", 0, 0); }
    void PostToTransportPanel(UINT message, WPARAM wParam) override
    {
        RecordPreview("PostToTransportPanel", message, static_cast<LPARAM>(wParam));
    }
    void OnLibraryCommand(UINT id) override;
    void OnUpdateLibraryCommand(CCmdUI* pCmdUI) override;
    void AudioPanelCommand(UINT id) override;
    INT GetAudioTrackCount() override { return tracks; }
    void OnUpdateAudioCommand(CCmdUI* pCmdUI) override { pCmdUI->Enable(audio); }
    void RedrawToolBar() override { m_log.push_back("RedrawToolBar"); }
    void OnMenuClosed(INT x, INT y) override;

    INT first = -1;
    INT last = -1;
    INT current = -1;
    INT mode = -1;
    UINT panel = 0;
    BOOL modeButtons = FALSE;
    INT progress = -1;
    BOOL library = FALSE;
    INT tracks = 0;
    BOOL audio = FALSE;
    // The ids the library was asked about.
    std::vector<UINT> libraryAsked;

protected:
    void RecordViewOperation(const char* name, LPCSTR text, INT value) override;

private:
    // Each operation is logged under its part's prefix with its values.
    void RecordStrip(const char* name, INT value);
    void RecordPreview(const char* name, WPARAM wParam, LPARAM lParam);
    LRESULT RecordModes(const char* name, WPARAM wParam, LPARAM lParam);

    Log& m_log;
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
    RecordingParts* parts = nullptr;
    CTestFrame* frame = nullptr;
    HWND frameWindow = nullptr;
    CSBView* view = nullptr;
    CSBDoc* document = nullptr;

private:
    std::unique_ptr<RecordingDialogs> m_dialogs;
    std::unique_ptr<RecordingHost> m_host;
    CFrameDialogs* m_previousDialogs = nullptr;
    CSBDocHost* m_previousHost = nullptr;
};

} // namespace frame_test
