#pragma once
// What the panel tests stand on: the application object and the program's
// resource modules (once per process), a registry of the test's own, the
// real storyboard view in a host window with the program's panels in its
// mode table, scenes of generated colours and of still pictures, modal
// dialogs answered by steps run one per timer tick, and injected keys.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Mfc/Mfc.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Library/LibraryViewHost.h"
#include "Win32/Sb/Document/SBDoc.h"
#include "Win32/Sb/Document/Scene.h"
#include "Win32/Sb/Panels/tests/PanelRegistry.h"
#include "Win32/Sb/Views/SBView.h"
#include "Win32/Sb/Views/ViewShell.h"
#include "tests/support/TempDir.h"

class CIplImage;
class CLibraryItem;
class KLSliderCtrl;
class SliderElement;

namespace panel_test {

void UseProgramModules();
std::vector<std::string>& ShownMessages();
// The answers the next message boxes give, in order (IDOK once empty).
std::deque<int>& MessageAnswers();
void Pump();
// Runs the queue as the program's loop does: every message is offered to
// the thread's PreTranslateMessage first, so a docked panel's keys go
// through its dialog handling.
void PumpAsTheProgram();
void PressKey(UINT key);
// Runs `steps` one per timer tick while `body` runs (a modal loop), each
// once the body's modal window is up and active; a step not taken within
// its bound, or a dialog left open after the last step, fails the test and
// the body's dialogs are ended (see Platform/Display/testing/ScriptedSteps.h).
// `afterLast` is how long the body's own work may keep its window open
// after the last step.
void RunWithSteps(std::vector<std::function<void()>> steps, const std::function<void()>& body,
                  std::chrono::milliseconds afterLast = std::chrono::seconds(10));
// A step for RunWithSteps that runs again at the next tick (before the
// steps after it) until `ready` holds, within the step's bound.
std::function<void()> WaitStep(std::function<bool()> ready);
// The window on top: the innermost modal loop's window.
HWND ActiveDialog();
// The mean difference of the channels of two pictures of one size; a
// large number when they differ in size or one is missing.
double MeanDifference(const CIplImage* a, const CIplImage* b);
// The picture a library item shows (its first 80 x 60 frame and any
// further frames beside it) as a 24-bit image; null without one.
std::unique_ptr<CIplImage> LibraryItemPicture(CLibraryItem* item);
// Two seconds of flat colour shots of 160 x 120, 25 frames a second, as an
// MJPEG AVI at `path`; false when it cannot be written.
bool WriteShotsClip(const std::string& path);
// A slider of `panel` moved to `value` as a drag does, then let go.
void ReleaseSlider(CWnd* panel, KLSliderCtrl* slider, int value);

// Mouse input as the user gives it, injected at screen coordinates. A
// click of the left button at `screen`, in the middle of window `target`
// (or at `offset` from its top left corner), or in the middle of dialog
// item `id`; each pumps the messages it makes.
void ClickOnScreen(POINT screen);
void ClickWindow(HWND target, POINT offset = {-1, -1});
void ClickDlgItem(CWnd* dialog, int id);
// The same click as two steps of RunWithSteps (the pointer moved over the
// window `target` gives when they run, then the button pressed and let go),
// whose modal loop takes the input.
std::vector<std::function<void()>> ClickSteps(std::function<HWND()> target);
// Drags the thumb of `slider` with the mouse until the slider stands at
// `value`, then lets go; false when it never gets there.
bool DragSliderTo(KLSliderCtrl* slider, INT value);
// Steps for RunWithSteps that press the thumb of the slider `find` gives
// when they run, move it a pixel a tick (rightwards, or leftwards when
// `left`) until `reached` holds or the thumb leaves the track, and let go.
std::vector<std::function<void()>> DragThumbSteps(std::function<SliderElement*()> find,
                                                  std::function<bool()> reached, bool left = false);

class PanelShell : public CSBViewShell {
public:
    CString GetStandardFolder(LPCSTR) override { return folder; }
    BOOL UsesLargeFonts() override { return largeFonts; }
    CString folder;
    BOOL largeFonts = FALSE;
};

// The library's questions to the view answered from the view, as the
// program's host answers them.
class PanelLibraryHost : public StandaloneLibraryViewHost {
public:
    EditingMode GetEditingMode(CSBView* view) override { return view ? view->Modes().GetMode() : EditingMode::None; }
};

class PanelTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The view in a 1024 x 740 host window over a fresh document.
    void MakeView();
    void DestroyView();
    // Scenes for the storyboard (the storyboard takes them).
    Scene* ColourScene(COLORREF colour, double seconds);
    Scene* StillScene(const std::string& name, double seconds);
    // Puts the items in the storyboard from slot 0 (transitions of row
    // `row` between scenes when `row` >= 0) and shows them.
    void Build(const std::vector<Scene*>& scenes, int row = -1);
    // Previews slot `slot` and enters `mode`; the open panel or null.
    KLToolDialog* EnterMode(int slot, EditingMode mode);

    std::unique_ptr<ScopedRegistry> registry;
    testing_support::TempDir files;
    // The program folder the template stores and upload copies use.
    testing_support::TempDir programFolder;
    PanelShell shell;
    PanelLibraryHost libraryHost;
    CSBViewShell* previousShell = nullptr;
    CWnd* host = nullptr;
    CSBDoc* document = nullptr;
    CSBView* view = nullptr;
};

} // namespace panel_test
