#pragma once
// How the audio mode's tests drive the panel as a user does: a row of the
// track list selected, a check box clicked, the volume slider moved, and a
// file dialog answered with a path (a step for RunWithSteps), and the
// selected track trimmed in the trim dialog.

#include <functional>
#include <string>

#include "Platform/Win/User/User.h"
#include "Win32/Sb/Panels/AudioPanel.h"
#include "Win32/Sb/Panels/tests/PanelTestSupport.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"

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
                      ::SendMessageA(dialog, 0x401, 9, in);
                      ::SendMessageA(dialog, 0x402, 0, 0);
                      ::SendMessageA(dialog, 0x401, 9, out);
                      ::SendMessageA(dialog, 0x402, 1, 0);
                  },
                  [] { PressKey(VK_RETURN); }},
                 [panel] { panel->SendMessage(WM_COMMAND, MAKEWPARAM(CAudioPanel::kTrim, BN_CLICKED), 0); });
}

} // namespace panel_test
