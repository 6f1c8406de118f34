#pragma once
// Drives a modal window (a property frame, a dialog) by scripted steps that
// tick inside its loop: once a top-level window of the caption exists, one
// step runs a tick. A step not taken within its bound, or a window still
// there well after the last step, fails the test and the window is ended,
// so a test never hangs on it. And the small moves a user makes
// in such windows: pressing a button, choosing a list's item, moving a
// slider, finding the page a property frame shows.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Display/testing/ScriptedSteps.h"
#include "Platform/Win/Win32.h"

namespace modal_test {

class ModalDriver {
public:
    using Step = std::function<void(HWND window)>;

    ModalDriver(const std::string& caption, std::vector<Step> steps) : m_run(Script(caption, std::move(steps))) {}

    // Whether every step ran.
    bool Done() const { return m_run.Left() == 0; }

private:
    static std::vector<display_test::ScriptStep> Script(const std::string& caption, std::vector<Step> steps)
    {
        std::vector<display_test::ScriptStep> script;
        for (size_t i = 0; i < steps.size(); ++i)
            script.push_back({[caption, step = std::move(steps[i])] { step(FindWindowA(nullptr, caption.c_str())); },
                              [caption] { return FindWindowA(nullptr, caption.c_str()) != nullptr; },
                              "in \"" + caption + "\""});
        return script;
    }

    display_test::ScriptRun m_run;
};

inline void Press(HWND window, int id)
{
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Clicks the button (a radio button is checked, as by the mouse).
inline void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Chooses the item of the list whose text is `text`, as a user's click
// does; false when the list has none.
inline bool Choose(HWND dialog, int id, const std::string& text)
{
    HWND list = GetDlgItem(dialog, id);
    const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char item[128] = {};
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        if (text == item) {
            SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            return true;
        }
    }
    return false;
}

// Moves the slider to `position` and lets it go.
inline void Slide(HWND dialog, int id, long position)
{
    HWND slider = GetDlgItem(dialog, id);
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
}

// The dialog of the page a property frame shows.
inline HWND PageDialog(HWND frame)
{
    HWND container = reinterpret_cast<HWND>(SendMessageA(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    return container ? GetWindow(container, GW_CHILD) : nullptr;
}

} // namespace modal_test
