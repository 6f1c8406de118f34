#pragma once
// What the view, strip and cell tests stand on: the application object and
// the program's resource modules (once per process), storyboards written in
// a tiny language, recording view parts and view shell, and a storyboard
// view made in a host window of the headless desktop.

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

// View parts that record what the strip asks of the view; the strip's
// selection is the strip's own.
class RecordingParts : public ViewOperationsRecorder {
public:
    RecordingParts(Log& log, CSBView& view) : m_log(log), m_view(view) {}
    BOOL GetStripSelection(INT* first, INT* last) override;
    INT GetStripCurrentSlot() override;
    // The program messages the view takes, by the operation each names.
    LRESULT StripSelectionChanged(WPARAM fromStrip, LPARAM defaultTransition) override;
    LRESULT CloseModePanel() override;
    LRESULT OpenTool(UINT command) override;
    LRESULT ToolResult(UINT command) override;
    void RebuildPlayers() override;
    BOOL BeginDrag(INT kind, CWnd* source) override;
    BOOL acceptDrag = FALSE;

protected:
    void RecordViewOperation(const char* name, LPCSTR text, INT value) override;

private:
    Log& m_log;
    CSBView& m_view;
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
    // top-left, over a fresh document; the strip's parts record into log.
    void MakeView(int width, int height, bool recording = true);
    void DestroyView();
    // Fills the document (Fill) and shows it in the strip.
    void Show(std::string_view layout);
    // The strip resized to `width` pixels.
    void SetStripWidth(int width);
    // The screen point at (x, y) of a window's client area.
    static POINT ScreenPoint(CWnd* window, int x, int y);

    Log log;
    RecordingShell shell;
    CSBViewShell* previousShell = nullptr;
    CWnd* host = nullptr;
    CSBDoc* document = nullptr;
    CSBView* view = nullptr;
    CStoryboardStrip* strip = nullptr;
};

} // namespace view_test
