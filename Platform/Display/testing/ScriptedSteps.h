#pragma once
// Scripted user steps for the tests that drive modal windows.
//
// A test opens a modal window (a dialog, a message box, a menu, a property
// sheet) in a body that returns only when the window is gone; the steps a
// user would take in that window run meanwhile, one per tick of a thread
// timer, inside whatever loop runs then. Each step is due only once the
// program is ready for it: a modal window opened since the script began,
// that window active (so that keys and clicks reach it, also while the
// window system's focus is still on its way), and the step's own condition.
//
// Nothing waits on luck: a step that is not ready within its bound, or a
// modal window still open well after the last step, fails the test with a
// message that names the step and the window on top, and every modal loop
// the body opened is then ended (innermost first, with -2) at each tick
// until the body returns, so that the next test starts clean.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Win/User/User.h"

namespace win {
class ModalLoop;
}

namespace display_test {

struct ScriptStep {
    std::function<void()> act;
    // Tried at each tick until it holds; it may act itself (a drag's next
    // move). Null: ready as soon as the program is.
    std::function<bool()> ready;
    // Names the step in a failure (its number otherwise).
    std::string name;
};

struct ScriptLimits {
    // How long one step may wait for the program and its own condition.
    std::chrono::milliseconds step = std::chrono::seconds(25);
    // How long the body's modal windows may stay open after the last step.
    std::chrono::milliseconds afterLast = std::chrono::seconds(10);
    UINT tickMs = 20;
    // Whether a step waits for a modal window of the body's (most bodies
    // open one; a body that only pumps does not).
    bool waitForModalWindow = true;
};

// Plain actions as steps, each ready as soon as the program is.
std::vector<ScriptStep> Steps(const std::vector<std::function<void()>>& actions);

// The script runs from construction to destruction (the body is what the
// test does in between); nested scripts take turns, the innermost first.
class ScriptRun {
public:
    explicit ScriptRun(std::vector<ScriptStep> steps, const ScriptLimits& limits = {});
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // The steps that have not run (yet).
    size_t Left() const;
    bool Failed() const;

    // (What the timer's ticks work on.)
    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Runs the steps while `body` runs; returns how many steps never ran.
size_t RunScript(std::vector<ScriptStep> steps, const std::function<void()>& body, const ScriptLimits& limits = {});

// The same for plain actions, each ready as soon as the program is.
size_t RunScript(const std::vector<std::function<void()>>& actions, const std::function<void()>& body,
                 const ScriptLimits& limits = {});

// Called by the step running now: it runs again at the next tick, before
// the steps after it, as a wait whose condition the step checks itself.
// Its bound runs from its first try.
void RepeatStep();

// Whether the script of this thread has failed (and ends the body's loops).
bool ScriptFailed();

// What steps most often wait for and do.

// The shown top-level window of the class and caption (null: any), or null.
HWND ShownWindow(const char* windowClass, const char* caption);

// The popup menu window shown now (class "#32768"), or null.
HWND ShownPopupMenu();

// A step that acts on the shown top-level window of the caption once there
// is one (a property frame, a message box found by its title).
ScriptStep InWindowCaptioned(const std::string& caption, std::function<void(HWND window)> act);

// The same for several acts, one a tick, each on the window of the caption.
std::vector<ScriptStep> InWindowCaptioned(const std::string& caption,
                                          const std::vector<std::function<void(HWND window)>>& acts);

// A step that acts on a popup menu once one shows, given the menu's window.
ScriptStep OnPopupMenu(std::function<void(HWND popup)> act, std::string name = "a popup menu shown");

// A key pressed and let go, as injected input.
void PressKey(UINT virtualKey);

// The window the user sees on top: the innermost modal loop's window (its
// top-level window), or, outside modal loops, the active window or the
// enabled modal window it owns.
HWND WindowOnTop();

// "caption" (class) of a window, or "none".
std::string DescribeWindow(HWND window);

// The caption of a window (empty for none).
std::string WindowCaption(HWND window);

// Ends every modal loop of this thread that runs inside `outer` (every one
// when null), innermost first, with `result`; how many were running.
int EndModalLoopsInside(win::ModalLoop* outer, INT_PTR result);

} // namespace display_test
