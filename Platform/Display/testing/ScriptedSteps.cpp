#include "Platform/Display/testing/ScriptedSteps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <sstream>
#include <utility>

#include "Platform/Display/testing/StepPacing.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Platform/Win/User/ModalLoop.h"

namespace display_test {

namespace {

using Clock = std::chrono::steady_clock;

// Once the body's loops were ended and it still runs (a loop of its own
// that is no modal loop, such as a drag or a busy pump), the keys and the
// capture release that end those are tried too, at this pace.
constexpr auto kFallbackPace = std::chrono::seconds(2);
// How long no window may be active while a modal window is open before the
// script gives that window the activation.
constexpr auto kNobodyActiveGrace = std::chrono::seconds(3);

} // namespace

struct ScriptRun::State {
    std::deque<ScriptStep> steps;
    ScriptLimits limits;
    win::ModalLoop* base = nullptr;
    HWND activeAtStart = nullptr;
    size_t total = 0;
    size_t ran = 0;        // steps taken off the queue so far
    std::string lastName;  // of the step that ran last
    Clock::time_point dueSince;
    Clock::time_point lastDone;
    bool repeat = false;   // the step running now asked to run again
    bool failed = false;
    Clock::time_point failedAt;
    Clock::time_point lastFallback;
    Clock::time_point nobodyActiveSince{}; // zero while a window is active
    bool reactivated = false;              // the modal window given the activation once
    UINT_PTR timer = 0;
    State* outer = nullptr;
};

namespace {

using Script = ScriptRun::State;

thread_local Script* t_script = nullptr;

std::string StepName(const Script& script, const ScriptStep& step, size_t number)
{
    std::ostringstream out;
    out << "step " << number << " of " << script.total;
    if (!step.name.empty())
        out << " (" << step.name << ")";
    return out.str();
}

bool Activatable(HWND window)
{
    return IsWindowVisible(window) && IsWindowEnabled(window) &&
           !(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
}

// What the program still has to do before a step is due; empty when ready.
std::string Awaited(const Script& script)
{
    HWND active = GetActiveWindow();
    win::ModalLoop* inner = win::ModalLoop::Innermost();
    const bool opened = inner && inner != script.base;
    if (script.limits.waitForModalWindow && !opened && active == script.activeAtStart)
        return "a modal window of the test's body";
    if (!active && display::CurrentBackend() != display::Backend::Headless)
        return "an active window";
    if (opened) {
        HWND watched = inner->Watched();
        HWND top = watched && IsWindow(watched) ? GetAncestor(watched, GA_ROOT) : nullptr;
        if (top && top != active && Activatable(top))
            return "the modal window " + DescribeWindow(top) + " to be active";
    }
    return {};
}

// With no window manager, the X focus can go to nobody (the pointer's
// root) after the program's modal window took it, and nothing gives it
// back: after a while the script does what a user would, a click on the
// window, once, and says so.
void ActivateWhenNobodyIs(Script& script, Clock::time_point now)
{
    if (GetActiveWindow() || display::CurrentBackend() == display::Backend::Headless) {
        script.nobodyActiveSince = {};
        return;
    }
    if (script.nobodyActiveSince == Clock::time_point{})
        script.nobodyActiveSince = now;
    win::ModalLoop* inner = win::ModalLoop::Innermost();
    if (script.reactivated || !inner || inner == script.base || now - script.nobodyActiveSince < kNobodyActiveGrace)
        return;
    HWND watched = inner->Watched();
    HWND top = watched && IsWindow(watched) ? GetAncestor(watched, GA_ROOT) : nullptr;
    if (!top || !Activatable(top))
        return;
    script.reactivated = true;
    std::fprintf(stderr, "scripted steps: no window active for %lld s; the modal window %s is given the activation\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kNobodyActiveGrace).count()),
                 DescribeWindow(top).c_str());
    SetForegroundWindow(top);
}

void Fail(Script& script, const std::string& what)
{
    ADD_FAILURE() << what << "; the window on top: " << DescribeWindow(WindowOnTop())
                  << ", the active window: " << DescribeWindow(GetActiveWindow());
    script.failed = true;
    script.failedAt = Clock::now();
    script.lastFallback = script.failedAt;
    script.steps.clear();
}

// Ends what the body left open, at every tick until it returns.
void EndBody(Script& script)
{
    EndModalLoopsInside(script.base, -2);
    const Clock::time_point now = Clock::now();
    if (now - script.lastFallback < kFallbackPace)
        return;
    script.lastFallback = now;
    ReleaseCapture();
    PressKey(VK_ESCAPE);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD)
{
    // An outer script waits while an inner one runs.
    Script* script = t_script;
    if (!script || script->timer != timer)
        return;
    if (script->failed) {
        EndBody(*script);
        return;
    }
    const Clock::time_point now = Clock::now();
    if (script->steps.empty()) {
        // The body still runs, so a window of its stays open.
        if (now - script->lastDone > script->limits.afterLast) {
            std::ostringstream what;
            what << "a modal window stayed open "
                 << std::chrono::duration_cast<std::chrono::seconds>(script->limits.afterLast).count()
                 << " s after the last step";
            if (script->total)
                what << " (step " << script->ran << " of " << script->total
                     << (script->lastName.empty() ? "" : " (" + script->lastName + ")") << ")";
            Fail(*script, what.str());
            EndBody(*script);
        }
        return;
    }
    ScriptStep& step = script->steps.front();
    const size_t number = script->ran + 1;
    ActivateWhenNobodyIs(*script, now);
    std::string awaited = Awaited(*script);
    if (awaited.empty() && step.ready && !step.ready())
        awaited = "its condition";
    if (!awaited.empty()) {
        if (now - script->dueSince > script->limits.step) {
            Fail(*script, StepName(*script, step, number) + " waited " +
                              std::to_string(
                                  std::chrono::duration_cast<std::chrono::seconds>(script->limits.step).count()) +
                              " s for " + awaited);
            EndBody(*script);
        }
        return;
    }
    ScriptStep running = std::move(step);
    script->steps.pop_front();
    script->repeat = false;
    if (running.act)
        running.act();
    if (script->failed)
        return;
    if (script->repeat) {
        script->steps.push_front(std::move(running));
        return;
    }
    ++script->ran;
    script->lastName = running.name;
    script->lastDone = Clock::now();
    script->dueSince = script->lastDone;
}

} // namespace

ScriptRun::ScriptRun(std::vector<ScriptStep> steps, const ScriptLimits& limits) : m_state(std::make_unique<State>())
{
    State& script = *m_state;
    script.steps.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    script.limits = limits;
    script.base = win::ModalLoop::Innermost();
    script.activeAtStart = GetActiveWindow();
    script.total = script.steps.size();
    script.dueSince = script.lastDone = Clock::now();
    script.outer = t_script;
    t_script = m_state.get();
    script.timer = SetTimer(nullptr, 0, limits.tickMs, Tick);
}

ScriptRun::~ScriptRun()
{
    KillTimer(nullptr, m_state->timer);
    // Taken out of the chain wherever it stands in it.
    for (State** link = &t_script; *link; link = &(*link)->outer)
        if (*link == m_state.get()) {
            *link = m_state->outer;
            break;
        }
}

size_t ScriptRun::Left() const { return m_state->steps.size(); }

bool ScriptRun::Failed() const { return m_state->failed; }

size_t RunScript(std::vector<ScriptStep> steps, const std::function<void()>& body, const ScriptLimits& limits)
{
    ScriptRun run(std::move(steps), limits);
    body();
    return run.Left();
}

std::vector<ScriptStep> Steps(const std::vector<std::function<void()>>& actions)
{
    std::vector<ScriptStep> steps;
    steps.reserve(actions.size());
    for (const auto& action : actions)
        steps.push_back(ScriptStep{action, nullptr, {}});
    return steps;
}

size_t RunScript(const std::vector<std::function<void()>>& actions, const std::function<void()>& body,
                 const ScriptLimits& limits)
{
    return RunScript(Steps(actions), body, limits);
}

void RepeatStep()
{
    if (t_script)
        t_script->repeat = true;
}

bool ScriptFailed() { return t_script && t_script->failed; }

HWND ShownWindow(const char* windowClass, const char* caption)
{
    HWND window = FindWindowA(windowClass, caption);
    return window && IsWindowVisible(window) ? window : nullptr;
}

HWND ShownPopupMenu() { return ShownWindow("#32768", nullptr); }

ScriptStep InWindowCaptioned(const std::string& caption, std::function<void(HWND window)> act)
{
    return ScriptStep{[caption, act = std::move(act)] { act(ShownWindow(nullptr, caption.c_str())); },
                      [caption] { return ShownWindow(nullptr, caption.c_str()) != nullptr; },
                      "in \"" + caption + "\""};
}

std::vector<ScriptStep> InWindowCaptioned(const std::string& caption,
                                          const std::vector<std::function<void(HWND window)>>& acts)
{
    std::vector<ScriptStep> steps;
    steps.reserve(acts.size());
    for (const auto& act : acts)
        steps.push_back(InWindowCaptioned(caption, act));
    return steps;
}

ScriptStep OnPopupMenu(std::function<void(HWND popup)> act, std::string name)
{
    return ScriptStep{[act = std::move(act)] { act(ShownPopupMenu()); },
                      [] { return ShownPopupMenu() != nullptr; }, std::move(name)};
}

void PressKey(UINT virtualKey)
{
    win::user::InjectKey(virtualKey, true);
    win::user::InjectKey(virtualKey, false);
}

HWND WindowOnTop()
{
    for (win::ModalLoop* loop = win::ModalLoop::Innermost(); loop; loop = loop->Outer()) {
        HWND watched = loop->Watched();
        HWND top = watched && IsWindow(watched) ? GetAncestor(watched, GA_ROOT) : nullptr;
        if (top && IsWindowVisible(top))
            return top;
    }
    return ActiveModalWindow();
}

std::string DescribeWindow(HWND window)
{
    if (!window)
        return "none";
    if (!IsWindow(window))
        return "a destroyed window";
    char windowClass[128] = {};
    GetClassNameA(window, windowClass, sizeof windowClass);
    return "\"" + WindowCaption(window) + "\" (" + windowClass + ")";
}

std::string WindowCaption(HWND window)
{
    char caption[256] = {};
    if (window)
        GetWindowTextA(window, caption, sizeof caption);
    return caption;
}

int EndModalLoopsInside(win::ModalLoop* outer, INT_PTR result)
{
    int ended = 0;
    for (win::ModalLoop* loop = win::ModalLoop::Innermost(); loop && loop != outer; loop = loop->Outer()) {
        if (!loop->Ended())
            loop->End(result);
        ++ended;
    }
    return ended;
}

} // namespace display_test
