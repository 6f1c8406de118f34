/*
 * Turns control input into changes of the shadow fields of a MotionEffect that the dialog points
 * to but does not own. Handlers for the sliders, the colour button, the check boxes and the
 * presets call small setters; those for offset, scale, opacity and colour go through WriteKeys,
 * which decides which motion keys receive the value. The setters stay silent, and the handler
 * calls Notify once its writes are done, so the panel sees a finished effect. ShowKey works the
 * other way, from a key to the controls. SetEffect only stores the pointer, so ShowKey must follow
 * it before the controls match a new effect.
 */
#include "Win32/Sb/Panels/DropEffectsDlg.h"

#include <algorithm>

#include "Win32/Sb/Document/MotionEffect.h"
#include "Win32/Sb/Panels/ModePanel.h"
#include "Win32/Toolkit/DragKinds.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Toolkit/SliderElement.h"
#include "Win32/Toolkit/SpectrumDialog.h"
#include "Win32/Utils/ResourceSwitch.h"
#include "Win32/Toolkit/EditingMessages.h"

namespace {

constexpr int kPercent = 100;
constexpr int kShadowOpacity = 75;
constexpr int kTemplateKind = DragKind::kTemplate;
// These three are indexes into kPresetNames, so they must move with the table.
constexpr int kResetPreset = 12;
constexpr int kClearPreset = 13;
constexpr int kDefaultPreset = 4;
constexpr int kStep = 10;
constexpr int kPlaceGap = 8;

// The combo index is passed on as the preset number, so the order here is fixed by ApplyDropPreset
// and the combo must not sort its strings. The first nine form a 3 by 3 grid, read row by row.
constexpr LPCSTR kPresetNames[CDropEffectsDlg::kPresetCount] = {
    "Up and left",   "Up",         "Up and right", "Left",        "Under",  "Right",         "Down and left",
    "Down",          "Down and right", "Same size", "Larger",   "Black, larger", "Reset", "Invisible",
};
// Index 1 is the mode with sliders; SetCustomMode compares against that number.
constexpr LPCSTR kModeNames[] = {"Presets", "Custom"};

bool KeyOk(int key) { return key >= 0 && key < 4; }

} // namespace

BEGIN_MESSAGE_MAP(CDropEffectsDlg, KLDialog)
    ON_WM_HSCROLL()
    ON_WM_DRAWITEM()
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(EditingMessage::kEffectChanged, OnPresetMessage)
    ON_MESSAGE(DragMessage::kCanAccept, OnCanAcceptDrop)
    ON_MESSAGE(DragMessage::kDrop, OnDropItem)
    ON_COMMAND(CDropEffectsDlg::kColourButton, OnColour)
    ON_COMMAND(CDropEffectsDlg::kEnabledCheck, OnEnabledCheck)
    ON_COMMAND(CDropEffectsDlg::kAllKeysCheck, OnAllKeysCheck)
    ON_COMMAND(CDropEffectsDlg::kSoftCheck, OnSoftCheck)
    ON_CBN_SELCHANGE(CDropEffectsDlg::kPresetCombo, OnPresetChosen)
    ON_CBN_SELCHANGE(CDropEffectsDlg::kModeCombo, OnModeChosen)
    ON_COMMAND(CDropEffectsDlg::kReset, OnResetCommand)
END_MESSAGE_MAP()

CDropEffectsDlg::CDropEffectsDlg(const RECT& place, CWnd* panel, BOOL largeFonts)
    : KLDialog(largeFonts ? kLargeTemplate : kTemplate, panel), m_bLargeFonts(largeFonts), m_place(place),
      m_pPanel(panel)
{
}

CDropEffectsDlg::~CDropEffectsDlg()
{
    // The window goes while the sliders and this class's message handlers still exist; left to the
    // base destructor, it would outlive both.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDropEffectsDlg::Create()
{
    CResourceSwitch language(kResourceLanguage);
    return KLDialog::Create(m_bLargeFonts ? kLargeTemplate : kTemplate, m_pPanel);
}

BOOL CDropEffectsDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    const int opacity = m_pEffect && KeyOk(m_nKey) ? m_pEffect->m_keys[m_nKey].m_nShadowOpacity : kShadowOpacity;
    // One row per slider in the order of the Slider enum: lowest, highest and starting position.
    // The last slider runs against the stored opacity, so 75 starts it at 25, and an opacity above
    // 100 is held at position 0.
    const int ranges[4][3] = {{-kOffsetLimit, kOffsetLimit, 0},
                              {-kOffsetLimit, kOffsetLimit, 0},
                              {kScaleMin, kScaleMax, kPercent},
                              {0, kPercent, std::max(0, kPercent - opacity)}};
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        auto slider = std::make_unique<KLSliderCtrl>();
        // A slider that can't be created leaves its slot null, which is why the loops and
        // ShowSlider test the pointer.
        if (!slider->CreateOnDialogItem(kSliderIds[i], this, ranges[i][0], ranges[i][1], ranges[i][2], 0, 0, 0, 0))
            continue;
        slider->m_hValueLabel = ::GetDlgItem(m_hWnd, kLabelIds[i]);
        slider->m_nFormatId = kFormatIds[i];
        slider->SetValueText(ranges[i][2]);
        m_sliders[i] = std::move(slider);
    }
    m_crShown = m_pEffect && KeyOk(m_nKey) ? m_pEffect->m_keys[m_nKey].m_crShadow : 0;
    EnableDlgItem(kColourButton, TRUE);
    if (CWnd* colour = GetDlgItem(kColourButton))
        colour->SetFocus();
    CheckDlgButton(kEnabledCheck, BST_UNCHECKED);
    CheckDlgButton(kAllKeysCheck, m_bAllKeys == 1 ? BST_CHECKED : BST_UNCHECKED);
    // Key 0 can speak for the whole effect because SetSoft writes the same softness to all four
    // keys.
    m_bSoft = m_pEffect && m_pEffect->m_keys[0].m_nShadowSoftness == 1 ? 1 : 0;
    CheckDlgButton(kSoftCheck, m_bSoft ? BST_CHECKED : BST_UNCHECKED);
    // Filled only when empty, so strings that the combo already holds are not doubled.
    if (SendDlgItemMessage(kPresetCombo, CB_GETCOUNT, 0, 0) == 0)
        for (LPCSTR name : kPresetNames)
            SendDlgItemMessage(kPresetCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (SendDlgItemMessage(kModeCombo, CB_GETCOUNT, 0, 0) == 0)
        for (LPCSTR name : kModeNames)
            SendDlgItemMessage(kModeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this selects the entry without applying the preset
    // to the effect.
    SendDlgItemMessage(kPresetCombo, CB_SETCURSEL, kDefaultPreset, 0);
    SendDlgItemMessage(kModeCombo, CB_SETCURSEL, static_cast<WPARAM>(m_nCustomMode), 0);
    // Must come after the sliders are created, as it shows or hides them to fit the mode.
    SetCustomMode(m_nCustomMode);
    // FALSE keeps the focus set on the colour button above; TRUE would let Windows move it to the
    // first control.
    return FALSE;
}

void CDropEffectsDlg::EnableDlgItem(int id, BOOL enable)
{
    if (CWnd* item = GetDlgItem(id))
        item->EnableWindow(enable);
}

// The single place that chooses the target keys. With "all keys" on, the current key number
// doesn't matter; otherwise a number outside 0 to 3 drops the write. Keys 1 and 2 are kept equal:
// a write with key 2 current also goes to key 1, while keys 0 and 3 are written alone.
template <typename Write>
void CDropEffectsDlg::WriteKeys(Write write)
{
    if (!m_pEffect)
        return;
    if (m_bAllKeys) {
        for (MotionKey& key : m_pEffect->m_keys)
            write(key);
        return;
    }
    if (!KeyOk(m_nKey))
        return;
    write(m_pEffect->m_keys[m_nKey]);
    if (m_nKey == 1)
        write(m_pEffect->m_keys[2]);
    else if (m_nKey == 2)
        write(m_pEffect->m_keys[1]);
}

void CDropEffectsDlg::SetOpacity(int percent)
{
    WriteKeys([percent](MotionKey& key) { key.m_nShadowOpacity = percent; });
}

void CDropEffectsDlg::SetShadowColor(COLORREF colour)
{
    WriteKeys([colour](MotionKey& key) { key.m_crShadow = colour; });
}

// The only setter that limits its value: 30 is stored as 50 and 250 as 200. SetOffset and
// SetOpacity store what they are given, so their callers keep the range.
void CDropEffectsDlg::SetScale(int percent)
{
    const int scale = std::clamp(percent, kScaleMin, kScaleMax);
    WriteKeys([scale](MotionKey& key) { key.m_nShadowScale = scale; });
}

void CDropEffectsDlg::SetOffset(int x, int y)
{
    WriteKeys([x, y](MotionKey& key) {
        key.m_nShadowDX = x;
        key.m_nShadowDY = y;
    });
}

// SendMessage returns only after the panel has handled the message, so the effect must be
// completely written before this call.
void CDropEffectsDlg::Notify()
{
    if (m_pPanel && m_pPanel->GetSafeHwnd())
        m_pPanel->SendMessage(EditingMessage::kEffectChanged, 0, 0);
}

void CDropEffectsDlg::ShowSlider(int index, int value)
{
    KLSliderCtrl* slider = m_sliders[static_cast<size_t>(index)].get();
    if (!slider)
        return;
    slider->SetPos(value);
    slider->SetValueText(value);
}

// Makes the key current for later writes and loads its values into the controls, without notifying
// the panel. With no effect or a key outside 0 to 3 it shows neutral values: offset 0, scale 100,
// opacity 75 and black.
void CDropEffectsDlg::ShowKey(int key)
{
    m_nKey = key;
    const MotionKey* shown = m_pEffect && KeyOk(key) ? &m_pEffect->m_keys[key] : nullptr;
    ShowSlider(kOffsetX, shown ? shown->m_nShadowDX : 0);
    ShowSlider(kOffsetY, shown ? shown->m_nShadowDY : 0);
    ShowSlider(kScale, shown ? shown->m_nShadowScale : kPercent);
    ShowSlider(kOpacity, kPercent - (shown ? shown->m_nShadowOpacity : kShadowOpacity));
    m_crShown = shown ? shown->m_crShadow : 0;
    if (CWnd* colour = GetDlgItem(kColourButton))
        colour->Invalidate(FALSE);
}

void CDropEffectsDlg::EnableControls(bool enable)
{
    if (!GetSafeHwnd())
        return;
    for (auto& slider : m_sliders)
        if (slider)
            slider->Enable(enable);
    for (int id : {kColourButton, kSoftCheck, kAllKeysCheck, kPresetCombo})
        EnableDlgItem(id, enable ? TRUE : FALSE);
    if (enable) {
        if (CWnd* colour = GetDlgItem(kColourButton))
            colour->SetFocus();
        // Reloads the values, since the key or the effect may have changed while the controls were
        // disabled.
        ShowKey(m_nKey);
    }
}

// Sliders with their labels and the preset combo exclude each other: mode 1 shows the sliders, any
// other value the combo. The effect itself is not touched.
void CDropEffectsDlg::SetCustomMode(int mode)
{
    m_nCustomMode = mode;
    const bool sliders = mode == 1;
    for (auto& slider : m_sliders)
        if (slider) {
            slider->Show(sliders);
            slider->Enable(sliders);
            // The slider's own window, whose background would otherwise
            // stay where the hidden track and thumb were.
            slider->WindowElement::Show(sliders);
        }
    for (int label : kLabelIds)
        if (CWnd* item = GetDlgItem(label))
            item->ShowWindow(sliders ? SW_SHOW : SW_HIDE);
    if (CWnd* combo = GetDlgItem(kPresetCombo)) {
        combo->EnableWindow(sliders ? FALSE : TRUE);
        combo->ShowWindow(sliders ? SW_HIDE : SW_SHOW);
        if (!sliders)
            combo->UpdateWindow();
    }
}

void CDropEffectsDlg::OnHScroll(UINT, UINT, CScrollBar* bar)
{
    // The sliders share one scroll message, so the sender is found by comparing window handles; a
    // scroll from anything else falls through without effect.
    const HWND from = bar ? bar->GetSafeHwnd() : nullptr;
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        KLSliderCtrl* slider = m_sliders[i].get();
        if (!slider || !slider->GetSlider() || slider->GetSlider()->GetHwnd() != from)
            continue;
        const int position = slider->GetPos();
        const MotionKey* key = m_pEffect && KeyOk(m_nKey) ? &m_pEffect->m_keys[m_nKey] : nullptr;
        switch (static_cast<int>(i)) {
        case kOffsetX:
            // SetOffset writes both coordinates, so the other one is taken from the current key.
            // With "all keys" on, that coordinate is therefore copied to all the keys too.
            SetOffset(position, key ? key->m_nShadowDY : 0);
            break;
        case kOffsetY:
            SetOffset(key ? key->m_nShadowDX : 0, position);
            break;
        case kScale:
            SetScale(position);
            break;
        default:
            // Position 25 stores opacity 75, the inverse of what ShowKey does.
            SetOpacity(kPercent - position);
            break;
        }
        slider->SetValueText(position);
        Notify();
        return;
    }
}

void CDropEffectsDlg::OnColour()
{
    // Starts from the stored colour of the current key; cancelling the dialog leaves both the
    // effect and m_crShown as they were.
    const COLORREF start = m_pEffect && KeyOk(m_nKey) ? m_pEffect->m_keys[m_nKey].m_crShadow : 0;
    KLSpectrumDialog dialog(start, 0, this);
    INT_PTR answer;
    {
        CResourceSwitch language(kResourceLanguage);
        answer = dialog.DoModal();
    }
    if (answer != IDOK)
        return;
    m_crShown = dialog.GetColour();
    SetShadowColor(m_crShown);
    if (CWnd* colour = GetDlgItem(kColourButton))
        colour->Invalidate(FALSE);
    Notify();
}

void CDropEffectsDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id != kColourButton) {
        KLDialog::OnDrawItem(id, item);
        return;
    }
    const RECT& r = item->rcItem;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(item->hDC, &r, face);
    if (item->itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(item->hDC, &focus);
    }
    // A square at the right end of the button, inset by 5 on each side. For a button of 100 by 24
    // it spans 81 to 95 across and 5 to 19 down, 14 by 14.
    RECT square = {r.right - (r.bottom - r.top) + 5, r.top + 5, r.right - 5, r.bottom - 5};
    HBRUSH fill = CreateSolidBrush(m_crShown);
    FillRect(item->hDC, &square, fill);
    // The brush made here has to be deleted after each paint, unlike the system brush above, which
    // Windows owns.
    DeleteObject(fill);
    DrawEdge(item->hDC, &square, EDGE_SUNKEN, BF_RECT);
}

void CDropEffectsDlg::OnEnabledCheck()
{
    if (m_pEffect)
        m_pEffect->m_nCompositeMode = MotionEffect::kDropShadow;
    EnableControls(true);
    Notify();
}

void CDropEffectsDlg::OnAllKeysCheck()
{
    m_bAllKeys = IsDlgButtonChecked(kAllKeysCheck) == BST_CHECKED ? 1 : 0;
    // The flag is already set, so each setter below reaches all four keys: with key 3 current at
    // opacity 40, all become 40. Softness is not copied because it is always the same for all
    // keys.
    if (m_bAllKeys && m_pEffect && KeyOk(m_nKey)) {
        const MotionKey current = m_pEffect->m_keys[m_nKey];
        SetOpacity(current.m_nShadowOpacity);
        SetScale(current.m_nShadowScale);
        SetOffset(current.m_nShadowDX, current.m_nShadowDY);
        SetShadowColor(current.m_crShadow);
    }
    Notify();
}

void CDropEffectsDlg::SetSoft(bool soft)
{
    m_bSoft = soft ? 1 : 0;
    if (m_pEffect)
        for (MotionKey& key : m_pEffect->m_keys)
            key.m_nShadowSoftness = soft ? 1 : 0;
}

void CDropEffectsDlg::OnSoftCheck()
{
    SetSoft(IsDlgButtonChecked(kSoftCheck) == BST_CHECKED);
    Notify();
}

// Presets 0 to 8 set only offset and opacity, leaving scale and colour alone. Reset returns early
// because it updates the controls and notifies by itself.
void CDropEffectsDlg::ApplyDropPreset(int preset)
{
    if (preset == kResetPreset) {
        Reset();
        return;
    }
    const MotionKey* key = m_pEffect && KeyOk(m_nKey) ? &m_pEffect->m_keys[m_nKey] : nullptr;
    int x = key ? key->m_nShadowDX : 0;
    int y = key ? key->m_nShadowDY : 0;
    if (preset >= 0 && preset <= 8) {
        // Column and row of the grid, less one, times 10: preset 5 gives column 2 and row 1, so x
        // is 10 and y is 0; preset 6 gives -10 and 10.
        x = (preset % 3 - 1) * kStep;
        y = (preset / 3 - 1) * kStep;
    } else if (preset == 11) {
        x = y = 0;
        m_crShown = 0;
        SetShadowColor(0);
        SetScale(110);
    } else {
        // Presets 9, 10 and 13 keep the current offset, brought into the slider's range in case
        // the stored one lies outside it.
        x = std::clamp(x, -kOffsetLimit, kOffsetLimit);
        y = std::clamp(y, -kOffsetLimit, kOffsetLimit);
        if (preset == 9)
            SetScale(kPercent);
        else if (preset == 10)
            SetScale(110);
    }
    SetOffset(x, y);
    // "Invisible" is opacity 0 with the other values kept, so choosing another preset brings the
    // shadow back at 75.
    SetOpacity(preset == kClearPreset ? 0 : kShadowOpacity);
    ShowKey(m_nKey);
    Notify();
}

// Goes to full opacity, 100, and not to the 75 of the presets, so the opacity slider ends at 0.
// Which keys are reset follows WriteKeys, but softness is cleared on all four.
void CDropEffectsDlg::Reset()
{
    m_crShown = 0;
    SetShadowColor(0);
    if (CWnd* colour = GetDlgItem(kColourButton))
        colour->Invalidate(FALSE);
    SetScale(kPercent);
    SetOpacity(kPercent);
    CheckDlgButton(kSoftCheck, BST_UNCHECKED);
    SetSoft(false);
    SetOffset(0, 0);
    ShowKey(m_nKey);
    Notify();
    SendDlgItemMessage(kPresetCombo, CB_SETCURSEL, kDefaultPreset, 0);
}

LRESULT CDropEffectsDlg::OnPresetMessage(WPARAM, LPARAM preset)
{
    CWaitCursor wait;
    ApplyDropPreset(static_cast<int>(preset));
    return 0;
}

void CDropEffectsDlg::OnPresetChosen()
{
    const LRESULT chosen = SendDlgItemMessage(kPresetCombo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected. The choice is sent to the dialog itself and
    // arrives in OnPresetMessage; the same message number sent to the panel by Notify carries no
    // preset.
    if (chosen >= 0)
        SendMessage(EditingMessage::kEffectChanged, 0, chosen);
}

void CDropEffectsDlg::OnModeChosen()
{
    const LRESULT chosen = SendDlgItemMessage(kModeCombo, CB_GETCURSEL, 0, 0);
    if (chosen >= 0 && static_cast<int>(chosen) != m_nCustomMode)
        SetCustomMode(static_cast<int>(chosen));
}

void CDropEffectsDlg::OnResetCommand() { Reset(); }

LRESULT CDropEffectsDlg::OnCanAcceptDrop(WPARAM kind, LPARAM) { return kind == kTemplateKind ? 1 : 0; }

// The dialog takes nothing from the drop itself: kind and data go on unchanged, and 0 is returned
// whatever the panel answers.
LRESULT CDropEffectsDlg::OnDropItem(WPARAM kind, LPARAM data)
{
    if (kind == kTemplateKind && m_pPanel && m_pPanel->GetSafeHwnd())
        m_pPanel->SendMessage(DragMessage::kDrop, kind, data);
    return 0;
}

void CDropEffectsDlg::OnShowWindow(BOOL show, UINT status)
{
    KLDialog::OnShowWindow(show, status);
    if (!show)
        return;
    if (CWnd* colour = GetDlgItem(kColourButton))
        colour->SetFocus();
    CRect r;
    GetWindowRect(&r);
    // Starts 8 pixels left of m_place, in the panel's client coordinates, which are turned into
    // screen coordinates below.
    POINT at = {m_place.left - kPlaceGap, m_place.top};
    if (m_pPanel && m_pPanel->GetSafeHwnd()) {
        m_pPanel->ClientToScreen(&at);
        // A panel docked at the bottom of the screen would put the dialog
        // off it: it goes above the panel then, and never past the right
        // edge.
        CRect panel;
        m_pPanel->GetWindowRect(&panel);
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        // On a screen 1080 high, a dialog of 300 that would start at 900 ends at 1200, so with the
        // panel's top at 850 it moves to 550.
        if (at.y + r.Height() > screenHeight)
            at.y = std::max<LONG>(0, panel.top - r.Height());
        // The left edge is limited last, so a dialog wider than the screen starts at 0.
        at.x = std::max<LONG>(0, std::min<LONG>(at.x, screenWidth - r.Width()));
    }
    // SetWindowPos takes a child window's position in its parent's client coordinates, but a
    // popup's in screen coordinates.
    if (CWnd* parent = GetParent(); parent && (GetStyle() & WS_CHILD))
        parent->ScreenToClient(&at);
    SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
