#pragma once
// How the audio mode's tests drive the panel as a user does: a row of the
// track list selected, a check box clicked, the volume slider moved, and a
// file dialog answered with a path (a step for RunWithSteps), and the
// selected track trimmed in the trim dialog; either through the messages
// the controls send, or with injected mouse and keyboard input.

#include <functional>
#include <string>
#include <vector>

#include "Platform/Win/User/User.h"
#include "Platform/Win/User/DesktopHost.h"
#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Panels/AudioTrimDlg.h"
#include "Win32/Sb/Panels/MciWaveDevice.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/ButtonElement.h"
#include "Win32/Toolkit/PanelMessages.h"
#include "Win32/Toolkit/TrimmerPanel.h"

namespace panel_test {

inline void SelectRow(CAudioPanel* panel, int row)
{
    panel->GetList().SetCurSel(row);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kList, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(panel->GetList().GetSafeHwnd()));
}

inline void ClickBox(CAudioPanel* panel, int id, bool checked)
{
    ::CheckDlgButton(panel->GetSafeHwnd(), id, checked ? BST_CHECKED : BST_UNCHECKED);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// The slider's thumb let go at `value`.
inline void SlideVolume(CAudioPanel* panel, int value)
{
    KLSliderCtrl* slider = panel->GetSlider();
    if (!slider)
        return;
    slider->SetPos(value);
    panel->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, value),
                       reinterpret_cast<LPARAM>(slider->GetSlider()->GetHwnd()));
}

// A step that types `path` into the active file dialog and presses OK.
inline std::function<void()> AnswerFileDialog(const std::string& path)
{
    return [path] {
        HWND dialog = ::GetActiveWindow();
        ::SetDlgItemTextA(dialog, 0x0480, path.c_str());
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    };
}

// The trim dialog of the selected track: the shuttle to `in`, in point
// there; to `out`, out point there; OK.
inline void TrimInDialog(CAudioPanel* panel, int in, int out)
{
    RunWithSteps({[in, out] {
                      HWND dialog = ActiveDialog();
                      ::SendMessageA(dialog, PanelMessage::kPlayer, PanelMessage::kShuttleReleased, in);
                      ::SendMessageA(dialog, PanelMessage::kPoint, PanelMessage::kMarkIn, 0);
                      ::SendMessageA(dialog, PanelMessage::kPlayer, PanelMessage::kShuttleReleased, out);
                      ::SendMessageA(dialog, PanelMessage::kPoint, PanelMessage::kMarkOut, 0);
                  },
                  [] { PressKey(VK_RETURN); }},
                 [panel] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kTrim, BN_CLICKED), 0); });
}

// Steps that type `name` into the name field of the active file dialog once
// it has the focus, and press Enter.
inline std::vector<std::function<void()>> TypeIntoFileDialog(const std::string& name)
{
    return {WaitStep([] {
                HWND dialog = ActiveDialog();
                return dialog && ::GetFocus() == ::GetDlgItem(dialog, 0x0480);
            }),
            [name] {
                win::user::InjectText(name);
                PressKey(VK_RETURN);
            }};
}

// Row `row` of the track list clicked with the mouse, on its name.
inline void ClickRow(CAudioPanel* panel, int row)
{
    RECT r{};
    ASSERT_NE(panel->GetList().GetItemRect(row, &r), LB_ERR);
    POINT at{r.left + 12, (r.top + r.bottom) / 2};
    ::ClientToScreen(panel->GetList().GetSafeHwnd(), &at);
    ClickOnScreen(at);
}

// The trim dialog of the selected track opened with its button, and with
// the mouse: the shuttle dragged until the clip stands at `in` ms or just
// past it, Mark In; on to `out` ms, Mark Out; OK.
inline void TrimWithTheMouse(CAudioPanel* panel, int in, int out)
{
    auto dialog = [] { return dynamic_cast<CAudioTrimDlg*>(CWnd::FromHandle(ActiveDialog())); };
    auto shuttle = [dialog]() -> SliderElement* {
        CAudioTrimDlg* trim = dialog();
        return trim && trim->GetTrimmer() ? trim->GetTrimmer()->GetShuttle() : nullptr;
    };
    auto reached = [dialog](int ms) {
        return [dialog, ms] {
            CAudioTrimDlg* trim = dialog();
            return trim && trim->GetDevice() && trim->GetDevice()->GetPosition() >= ms;
        };
    };
    auto button = [dialog](int id) {
        return [dialog, id]() -> HWND {
            CAudioTrimDlg* trim = dialog();
            ButtonElement* button = trim && trim->GetTrimmer() ? trim->GetTrimmer()->FindButton(id) : nullptr;
            return button ? button->GetHwnd() : nullptr;
        };
    };
    std::vector<std::function<void()>> steps{WaitStep([dialog] { return dialog() != nullptr; })};
    auto add = [&steps](std::vector<std::function<void()>> more) {
        for (auto& step : more)
            steps.push_back(std::move(step));
    };
    for (const auto& [ms, mark] : {std::pair{in, 53380}, std::pair{out, 53381}}) {
        add(DragThumbSteps(shuttle, reached(ms)));
        add(ClickSteps(button(mark)));
    }
    add(ClickSteps([dialog] { return ::GetDlgItem(dialog()->GetSafeHwnd(), IDOK); }));
    RunWithSteps(std::move(steps), [panel] { ClickDlgItem(panel, CAudioPanel::kTrim); });
}

} // namespace panel_test
