#pragma once
// What the view, strip and cell tests stand on: the application object and
// the program's resource modules (once per process), storyboards written in
// a tiny language, a recording view with recording stand-ins for its
// preview area, modes and drag loop, a recording view shell, and a
// storyboard view made in a host window of the headless desktop.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/StoryboardStrip.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "Win32/Sb/Views/tests/NeighbourStandIns.h"
#include "Win32/Sb/Views/tests/RecordingPreview.h"
#include "Win32/Sb/Views/tests/ViewOperationsRecorder.h"

namespace view_test {

using Log = std::vector<std::string>;

// The application object and the program's modules, made once. The
// application records the messages it is asked to show instead of showing
// them.
void UseProgramModules();
std::vector<std::string>& ShownMessages();
// Dispatches until the queue is empty, timers left out.
void Pump();

// Fills the document's storyboard from `layout`, one character a slot: 'S'
// a colour scene, 'T' a transition (catalogue row 1), '.' an empty slot.
void Fill(CSBDoc& document, std::string_view layout);
// `slots` slots of scenes and transitions in turn, from a scene.
std::string Alternating(size_t slots);
// The layout of the document's storyboard in the same letters.
std::string Layout(const CSBDoc& document);

// A view that records its own operations into `log` once it is given one.
class RecordingView : public ViewOperationsRecorder {
public:
    Log* log = nullptr;

protected:
    bool IsRecording() const override { return log != nullptr; }
    void RecordViewOperation(const char* name, LPCSTR text, INT value) override;
};

// Stand-ins that record what the strip and the cells ask of the view's
// modes and drag loop (the preview is the recording one of
// RecordingPreview.h); the strip stays real.
class RecordingModes : public ModesStandIn {
public:
    explicit RecordingModes(Log& log) : m_log(log) {}
    // The program messages the view takes, by the operation each names.
    LRESULT StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition) override;
    LRESULT CloseModePanel() override;
    LRESULT RunToolCommand(UINT command) override;
    LRESULT ToolResult(UINT command) override;
    void SetMode(EditingMode mode) override;
    BOOL KeepPreviewedScene(INT stop) override;
    void EditPreviewedScene() override;
    void PlaceModePanel() override;
    void TellModePanelOfRebuiltPlayers() override;

private:
    Log& m_log;
};

class RecordingDrag : public DragStandIn {
public:
    explicit RecordingDrag(Log& log) : m_log(log) {}
    BOOL BeginDrag(INT kind, CWnd* source) override;
    BOOL acceptDrag = FALSE;

private:
    Log& m_log;
};

// A view shell that keeps the edit focus and records the menus shown (the
// first item id of each).
class RecordingShell : public CSBViewShell {
public:
    void DoPopupMenu(CMenu* menu, INT x, INT y, UINT mask) override;
    std::vector<UINT> menus;

    // The standard folder of every kind; the clip-save dialog answers with
    // `clipTarget` (cancel when it is null) and keeps the path it was
    // opened on; the large-fonts flag.
    CString GetStandardFolder(LPCSTR) override { return folder; }
    BOOL ChooseClipTarget(CWnd*, LPCSTR initialPath, CString& path) override
    {
        offered = initialPath;
        if (!clipTarget)
            return FALSE;
        path = clipTarget;
        return TRUE;
    }
    BOOL UsesLargeFonts() override { return largeFonts; }
    CString folder;
    const char* clipTarget = nullptr;
    std::string offered;
    BOOL largeFonts = FALSE;
};

class ViewTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The view in a host window of `width` x `height` at the desktop's
    // top-left, over a fresh document. A recording view records its own
    // operations into log, and its preview area, modes and drag loop are
    // recording stand-ins (the preview writes into previewLog; `modes`,
    // `drag`); its strip is real.
    void MakeView(int width, int height, bool recording = true);
    void DestroyView();
    // Fills the document (Fill) and shows it in the strip.
    void Show(std::string_view layout);
    // The strip resized to `width` pixels.
    void SetStripWidth(int width);
    // The screen point at (x, y) of a window's client area.
    static POINT ScreenPoint(CWnd* window, int x, int y);

    Log log;
    Log previewLog;
    PreviewAnswers previewAnswers;
    RecordingShell shell;
    CSBViewShell* previousShell = nullptr;
    CWnd* host = nullptr;
    CSBDoc* document = nullptr;
    CSBView* view = nullptr;
    CStoryboardStrip* strip = nullptr;
    RecordingModes* modes = nullptr;
    RecordingDrag* drag = nullptr;
};

} // namespace view_test
