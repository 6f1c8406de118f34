#pragma once
// Drives a modal window (a property frame, a dialog) from a timer that
// ticks inside its loop: once a top-level window of the caption exists, one
// step runs a tick. A window still there well after the last step is
// cancelled, so a test never hangs on it. And the small moves a user makes
// in such windows: pressing a button, choosing a list's item, moving a
// slider, finding the page a property frame shows.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Win/Win32.h"

namespace modal_test {

class ModalDriver {
public:
    using Step = std::function<void(HWND window)>;

    ModalDriver(std::string caption, std::vector<Step> steps) : m_caption(std::move(caption)), m_steps(std::move(steps))
    {
        Current() = this;
        m_timer = SetTimer(nullptr, 0, 20, &Tick);
    }
    ~ModalDriver()
    {
        KillTimer(nullptr, m_timer);
        Current() = nullptr;
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Whether every step ran.
    bool Done() const { return m_next == m_steps.size(); }

private:
    static ModalDriver*& Current()
    {
        static ModalDriver* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        ModalDriver* self = Current();
        if (!self)
            return;
        HWND window = FindWindowA(nullptr, self->m_caption.c_str());
        if (!window)
            return;
        if (self->m_next < self->m_steps.size()) {
            Step step = self->m_steps[self->m_next++];
            step(window);
        } else if (++self->m_idle > 100) {
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    }

    std::string m_caption;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_idle = 0;
    UINT_PTR m_timer = 0;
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
