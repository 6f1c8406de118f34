/*
 * Shows the recording lines of a sound card as columns of controls and keeps them in step with a
 * COM mixer component. OnInitDialog creates the component and BuildControls lays out the columns,
 * after which changes run both ways: released sliders and clicked boxes write to the mixer, and
 * its change messages come back through UpdateLine, ShowVolume and ShowSelection. The mixer has
 * one current line that its control calls work on, so code here selects a line before reading or
 * setting its controls. A column's line number ties together its control ids, its pair in
 * m_sliders and its entry in m_lineIds.
 */
#include "Win32/CapLib/Core/RecordingMixerDlg.h"

#include <algorithm>
#include <cstring>

#include "Platform/Com/Com.h"
#include "Win32/CapLib/Core/CaptureDialogLink.h"
#include "Win32/Toolkit/SliderCtrl.h"
#include "Win32/Utils/MessageBoxes.h"

namespace {

constexpr UINT kVolumeLabel = 61375;
constexpr UINT kBalanceLabel = 61376;
constexpr UINT kLineCheck = 61377;
constexpr UINT kFirstLineCheck = 61379;
constexpr UINT kMixerMissing = 61384;

constexpr DWORD kVolume = 0x50030001;
constexpr DWORD kMute = 0x20010002;
constexpr DWORD kMux = 0x70010001;
constexpr DWORD kMultipleSelect = 0x71010000;
constexpr DWORD kMixer = 0x71010001;

constexpr DWORD kShowVolume = 1;
constexpr DWORD kShowBalance = 2;
constexpr DWORD kFirstLineSelection = 4;
constexpr DWORD kLineSelection = 8;

// Placeholders of a line without a volume control.
constexpr int kBareVolumeMaximum = 128;
constexpr int kBareBalance = 128;

bool IsSelection(DWORD type) { return type == kMute || type == kMux || type == kMultipleSelect || type == kMixer; }

// The mixer's records, freed with the task memory they came in.
template <typename Record> std::vector<Record> TakeRecords(DWORD count, Record* array)
{
    // Copies the records out before freeing, so callers need not free the array themselves. A null
    // array gives an empty vector whatever the count says.
    std::vector<Record> records;
    if (array)
        records.assign(array, array + count);
    CoTaskMemFree(array);
    return records;
}

CString LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

CRect ClientRectOf(CWnd& dialog, int id)
{
    // A control that is not in the dialog yields an empty rectangle at the origin.
    CRect rect(0, 0, 0, 0);
    if (CWnd* control = dialog.GetDlgItem(id)) {
        control->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
    }
    return rect;
}

HWND MakeChild(CWnd& dialog, LPCSTR windowClass, LPCSTR text, DWORD style, const CRect& rect, int id)
{
    HWND child = ::CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                                   rect.Width(), rect.Height(), dialog.GetSafeHwnd(),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // A window made this way starts with the system font, so it is given the dialog's to match the
    // template's controls.
    if (child && dialog.GetFont())
        ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(dialog.GetFont()->GetSafeHandle()), FALSE);
    return child;
}

const RecordingMixerControl* FindVolume(const std::vector<RecordingMixerControl>& controls)
{
    for (const RecordingMixerControl& control : controls)
        if (control.controlType == kVolume)
            return &control;
    return nullptr;
}

const RecordingMixerControl* FindSelection(const std::vector<RecordingMixerControl>& controls)
{
    for (const RecordingMixerControl& control : controls)
        if (IsSelection(control.controlType))
            return &control;
    return nullptr;
}

// The record's name, which need not be terminated within its field.
template <size_t N> CString NameOf(const char (&name)[N]) { return CString(name, static_cast<int>(strnlen(name, N))); }

} // namespace

BEGIN_MESSAGE_MAP(CRecordingMixerDlg, KLDialog)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_COMMAND_RANGE(CRecordingMixerDlg::IDC_FIRST_CHECK, CRecordingMixerDlg::IDC_LAST_CHECK, OnCheck)
    ON_MESSAGE(CRecordingMixerDlg::MM_MIXM_LINE_CHANGE, OnLineChange)
    ON_MESSAGE(CRecordingMixerDlg::MM_MIXM_CONTROL_CHANGE, OnControlChange)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CString CRecordingMixerDlg::ShownLineName(const char* name, size_t length)
{
    // The name may fill its field with no terminator, so its length is measured within the field.
    CString shown(name, static_cast<int>(strnlen(name, length)));
    // The search starts at the second character, so a leading space is not counted. For "Stereo
    // Mix Input" the spaces are at 6 and 10, and the first 10 characters, "Stereo Mix", are shown;
    // a name with fewer than two such spaces is shown whole.
    const int first = shown.GetLength() > 1 ? shown.Find(' ', 1) : -1;
    const int second = first >= 0 ? shown.Find(' ', first + 1) : -1;
    return second >= 0 ? shown.Left(second) : shown;
}

CRecordingMixerDlg::CRecordingMixerDlg(int audioDevice, CWnd* parent, CCaptureDialogLink* captureDialog)
    : KLDialog(IDD, parent), m_nDevice(audioDevice), m_pCaptureDialog(captureDialog)
{
}

CRecordingMixerDlg::~CRecordingMixerDlg() { ReleaseMixer(); }

void CRecordingMixerDlg::ReleaseMixer()
{
    if (m_pMixer)
        m_pMixer->Release();
    // Cleared so that a second call does nothing: OnDestroy releases the mixer and the destructor
    // calls here again.
    m_pMixer = nullptr;
}

KLSliderCtrl* CRecordingMixerDlg::GetBalanceSlider(int line) const
{
    const size_t at = static_cast<size_t>(2 * line);
    // Line -1, the answer of LineOfSlider for an unknown bar, gives null here, and the scroll
    // handlers rely on that.
    return line >= 0 && at < m_sliders.size() ? m_sliders[at].get() : nullptr;
}

KLSliderCtrl* CRecordingMixerDlg::GetVolumeSlider(int line) const
{
    const size_t at = static_cast<size_t>(2 * line + 1);
    return line >= 0 && at < m_sliders.size() ? m_sliders[at].get() : nullptr;
}

BOOL CRecordingMixerDlg::OnInitDialog()
{
    CWaitCursor wait;
    KLDialog::OnInitDialog();
    if (FAILED(CoCreateInstance(CLSID_RecordingMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IRecordingMixer,
                                reinterpret_cast<void**>(&m_pMixer))) ||
        !m_pMixer) {
        m_pMixer = nullptr;
        ShowResourceMessage(kMixerMissing, MB_OK);
        EndDialog(0);
        return TRUE;
    }
    if (FAILED(m_pMixer->Init(GetSafeHwnd()))) {
        ReleaseMixer();
        EndDialog(0);
        return TRUE;
    }
    // The device list is fetched for its count alone. The array is freed before the result is
    // looked at, which holds on failure too, since CoTaskMemFree accepts null.
    DWORD count = 0;
    RecordingMixerLine* devices = nullptr;
    const HRESULT listed = m_pMixer->GetDevices(&count, &devices);
    CoTaskMemFree(devices);
    if (FAILED(listed) || count == 0) {
        ReleaseMixer();
        EndDialog(0);
        return TRUE;
    }
    // A negative device number falls back to device 0.
    m_pMixer->SelectDevice(static_cast<DWORD>(std::max(m_nDevice, 0)));
    if (!BuildControls()) {
        ReleaseMixer();
        EndDialog(0);
        return TRUE;
    }
    if (m_nLines == 1)
        SetWindowText("");
    return TRUE;
}

bool CRecordingMixerDlg::BuildControls()
{
    DWORD count = 0;
    RecordingMixerLine* array = nullptr;
    if (FAILED(m_pMixer->GetLines(0, &count, &array)) || count == 0) {
        CoTaskMemFree(array);
        return false;
    }
    const std::vector<RecordingMixerLine> lines = TakeRecords(count, array);
    m_sliders.clear();
    m_lineIds.clear();
    m_nLines = static_cast<int>(lines.size());

    // The template's first column is measured before anything is made or moved; later columns are
    // these rectangles shifted right by a whole number of column widths.
    const CRect name = ClientRectOf(*this, IDC_LINE_NAME);
    const CRect volumeLabel = ClientRectOf(*this, IDC_VOLUME_LABEL);
    const CRect balanceLabel = ClientRectOf(*this, IDC_BALANCE_LABEL);
    const CRect balance = ClientRectOf(*this, IDC_BALANCE);
    const CRect volume = ClientRectOf(*this, IDC_VOLUME);
    const CRect firstCheck = ClientRectOf(*this, IDC_FIRST_CHECK);
    const int column = name.Width() + 2;
    CRect window;
    GetWindowRect(&window);
    // With a name field 60 wide and three lines, a column is 62 and the window becomes 3 * 62 + 10
    // = 196 wide. The height and position stay.
    const int width = column * m_nLines + 10;
    SetWindowPos(nullptr, 0, 0, width, window.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_nLines > 1) {
        const CRect ok = ClientRectOf(*this, IDOK);
        // Puts the button's right edge at ok.left + width - 43. For a button 30 wide at 10 in a
        // window of 196, the new left is 133 and the right edge 163.
        if (CWnd* button = GetDlgItem(IDOK))
            button->MoveWindow(ok.left + (width + ok.left - ok.right - 43), ok.top, ok.Width(), ok.Height());
    }

    const CString volumeText = LoadText(kVolumeLabel);
    const CString balanceText = LoadText(kBalanceLabel);
    for (int line = 0; line < m_nLines; ++line) {
        const int shift = line * column;
        const CString shown = ShownLineName(lines[static_cast<size_t>(line)].name, sizeof lines[0].name);
        MakeChild(*this, "STATIC", shown, SS_LEFT, name + CPoint(shift, 0), -1);
        MakeChild(*this, "STATIC", volumeText, SS_LEFT, volumeLabel + CPoint(shift, 0), -1);
        MakeChild(*this, "STATIC", balanceText, SS_LEFT, balanceLabel + CPoint(shift, 0), -1);
    }

    const CString lineCheck = LoadText(kLineCheck);
    SetDlgItemText(IDC_FIRST_CHECK, LoadText(kFirstLineCheck));
    // Each box starts disabled and is enabled below only if the line has a selection control whose
    // flags allow it.
    EnableDialogItem(GetSafeHwnd(), IDC_FIRST_CHECK, FALSE);
    for (int line = 0; line < m_nLines; ++line) {
        const int shift = line * column;
        const int balanceId = IDC_BALANCE + 2 * line;
        const int volumeId = IDC_VOLUME + 2 * line;
        if (line > 0) {
            MakeChild(*this, "STATIC", "", SS_LEFT, balance + CPoint(shift, 0), balanceId);
            MakeChild(*this, "STATIC", "", SS_LEFT, volume + CPoint(shift, 0), volumeId);
            MakeChild(*this, "BUTTON", lineCheck, BS_AUTOCHECKBOX | WS_TABSTOP, firstCheck + CPoint(shift, 0),
                      CheckId(line));
            EnableDialogItem(GetSafeHwnd(), CheckId(line), FALSE);
        }
        // If the line cannot be selected or read, the list stays empty and the column gets hidden
        // sliders and a disabled box.
        std::vector<RecordingMixerControl> controls;
        if (SUCCEEDED(m_pMixer->SelectLine(lines[static_cast<size_t>(line)].lineId)))
            CurrentControls(controls);
        auto balanceSlider = std::make_unique<KLSliderCtrl>();
        auto volumeSlider = std::make_unique<KLSliderCtrl>();
        if (const RecordingMixerControl* control = FindVolume(controls)) {
            // A volume of no steps is given one, as its position is.
            volumeSlider->CreateOnDialogItem(volumeId, this, 0, static_cast<INT>(std::max<DWORD>(control->stepCount, 1)),
                                             0, 1, kVerticalTrack, 0, 0);
            balanceSlider->CreateOnDialogItem(balanceId, this, static_cast<LONG>(control->lowerBound),
                                              static_cast<LONG>(control->upperBound), 0, 0, kHorizontalTrack, 0, 0);
            volumeSlider->Show((control->displayFlags & kShowVolume) != 0);
            balanceSlider->Show((control->displayFlags & kShowBalance) != 0);
        } else {
            volumeSlider->CreateOnDialogItem(volumeId, this, 0, kBareVolumeMaximum, 0, 1, kVerticalTrack, 0, 0);
            balanceSlider->CreateOnDialogItem(balanceId, this, -kBareBalance, kBareBalance, 0, 0, kHorizontalTrack, 0,
                                              0);
            volumeSlider->Show(false);
            balanceSlider->Show(false);
        }
        // Both sliders are stored for each line, balance first, even when hidden. Skipping one
        // would shift the 2 * line and 2 * line + 1 lookups of all later lines.
        m_sliders.push_back(std::move(balanceSlider));
        m_sliders.push_back(std::move(volumeSlider));
        const DWORD enabling = line == 0 ? kFirstLineSelection : kFirstLineSelection | kLineSelection;
        for (const RecordingMixerControl& control : controls) {
            if (control.controlType == kMute)
                SetDlgItemText(CheckId(line), NameOf(control.name));
            if (IsSelection(control.controlType) && (control.displayFlags & enabling))
                EnableDialogItem(GetSafeHwnd(), CheckId(line), TRUE);
        }
    }
    // The columns made here take the skin as the template's did.
    SubclassSkinnedChildren(GetSafeHwnd(), m_pBackgroundSkin, m_pControlSkin);
    // UpdateLine turns away a line with no entry in m_lineIds, so the ids go in before the first
    // refresh.
    for (const RecordingMixerLine& line : lines)
        m_lineIds.push_back(line.lineId);
    for (int line = 0; line < m_nLines; ++line)
        UpdateLine(line);
    return true;
}

bool CRecordingMixerDlg::CurrentControls(std::vector<RecordingMixerControl>& controls)
{
    DWORD count = 0;
    RecordingMixerControl* array = nullptr;
    // On failure the caller's vector is left as it was, so callers pass a fresh one and may treat
    // it as empty.
    if (FAILED(m_pMixer->GetControls(&count, &array))) {
        CoTaskMemFree(array);
        return false;
    }
    controls = TakeRecords(count, array);
    return true;
}

void CRecordingMixerDlg::UpdateLine(int line)
{
    // Also covers a mixer already released and a line whose id is not yet known.
    if (!m_pMixer || line < 0 || line >= static_cast<int>(m_lineIds.size()))
        return;
    std::vector<RecordingMixerControl> controls;
    if (FAILED(m_pMixer->SelectLine(m_lineIds[static_cast<size_t>(line)])) || !CurrentControls(controls))
        return;
    // A line without a selection control shows its box clear, not the
    // value another line left.
    m_nSelectionValue = 0;
    m_nSelectionId = 0;
    for (const RecordingMixerControl& control : controls) {
        if (IsSelection(control.controlType)) {
            m_nSelectionValue = control.value;
            m_nSelectionId = control.controlId;
        } else if (control.controlType == kVolume && control.valueRange != 0) {
            ShowVolume(line, control);
        }
    }
    ShowSelection(line, m_nSelectionValue);
    UpdateData(FALSE);
}

void CRecordingMixerDlg::ShowVolume(int line, const RecordingMixerControl& volume)
{
    m_nVolumeId = volume.controlId;
    if (volume.valueRange == 0)
        return;
    // Turns the mixer value into a slider step, counted from the top. With a range of 65535 and
    // 192 steps a unit is 341, so the value 65535 is step 192 and lands at position 0, the
    // loudest. Steps and unit are kept at 1 or more because both are divided by.
    const DWORD steps = volume.stepCount ? volume.stepCount : 1;
    const DWORD unit = volume.valueRange / steps ? volume.valueRange / steps : 1;
    if (KLSliderCtrl* slider = GetVolumeSlider(line))
        slider->SetPos(static_cast<INT>(steps) - static_cast<INT>(volume.value / unit));
    // A balance outside the bounds stands at the nearer end.
    const auto second = static_cast<LONG>(volume.secondValue);
    // The balance is held in an unsigned field and read as signed: 0xFFFFFFE0 is -32. The inner
    // max keeps the upper limit from falling below the lower one, which std::clamp does not allow.
    const LONG balance = std::clamp(second, static_cast<LONG>(volume.lowerBound),
                                    std::max(static_cast<LONG>(volume.lowerBound), static_cast<LONG>(volume.upperBound)));
    if (KLSliderCtrl* slider = GetBalanceSlider(line))
        slider->SetPos(balance);
}

void CRecordingMixerDlg::ShowSelection(int line, DWORD value)
{
    CheckDlgButton(CheckId(line), value ? BST_CHECKED : BST_UNCHECKED);
}

int CRecordingMixerDlg::LineOfSlider(CScrollBar* bar) const
{
    // The bar is null when a scroll message comes from the window's own scroll bar rather than a
    // control.
    if (!bar || !bar->GetSafeHwnd())
        return -1;
    // Both ids of a pair give the same line: 1504 and 1505 are 4 and 5 past IDC_BALANCE, and half
    // of either is 2.
    const int line = (::GetDlgCtrlID(bar->GetSafeHwnd()) - IDC_BALANCE) / 2;
    return line >= 0 && line < m_nLines ? line : -1;
}

void CRecordingMixerDlg::OnVScroll(UINT code, UINT, CScrollBar* bar)
{
    const int line = LineOfSlider(bar);
    KLSliderCtrl* slider = GetVolumeSlider(line);
    // Only the end of a scroll is written to the mixer; moves during a drag are ignored. The
    // slider test comes before the id lookup, so a line of -1 never reaches m_lineIds.
    if (code != SB_ENDSCROLL || !slider || !m_pMixer ||
        FAILED(m_pMixer->SelectLine(m_lineIds[static_cast<size_t>(line)])))
        return;
    std::vector<RecordingMixerControl> controls;
    CurrentControls(controls);
    for (const RecordingMixerControl& control : controls) {
        if (control.controlType != kVolume || control.stepCount == 0)
            continue;
        const DWORD unit = control.valueRange / control.stepCount;
        // The clamp keeps the unsigned subtraction below from wrapping. With 192 steps and a unit
        // of 341, position 48 writes 341 * 144 = 49104. The balance just read goes back unchanged,
        // as one call sets both values.
        const INT position = std::clamp<INT>(slider->GetPos(), 0, static_cast<INT>(control.stepCount));
        m_pMixer->SetControl(control.controlId, unit * (control.stepCount - static_cast<DWORD>(position)),
                             control.secondValue);
        return;
    }
}

void CRecordingMixerDlg::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    const int line = LineOfSlider(bar);
    KLSliderCtrl* slider = GetBalanceSlider(line);
    if (code != SB_ENDSCROLL || !slider || !m_pMixer ||
        FAILED(m_pMixer->SelectLine(m_lineIds[static_cast<size_t>(line)])))
        return;
    std::vector<RecordingMixerControl> controls;
    CurrentControls(controls);
    // The volume is read afresh and written back as it is, so only the balance changes. A negative
    // position keeps its bits in the cast, and ShowVolume reads them back as signed.
    if (const RecordingMixerControl* volume = FindVolume(controls))
        m_pMixer->SetControl(volume->controlId, volume->value, static_cast<DWORD>(slider->GetPos()));
}

void CRecordingMixerDlg::OnCheck(UINT id)
{
    const int line = id == IDC_FIRST_CHECK ? 0 : static_cast<int>(id) - (IDC_FIRST_CHECK + 1);
    if (!m_pMixer || line < 0 || line >= m_nLines)
        return;
    const DWORD state = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED ? 1 : 0;
    std::vector<RecordingMixerControl> controls;
    if (FAILED(m_pMixer->SelectLine(m_lineIds[static_cast<size_t>(line)])) || !CurrentControls(controls))
        return;
    const RecordingMixerControl* selection = FindSelection(controls);
    if (!selection)
        return;
    m_pMixer->SetControl(selection->controlId, state, 0);
    // The mixer may settle on another value than the one asked for, so the box is set from what it
    // reports. If that read fails, the box stays as the click left it.
    DWORD value = 0, second = 0;
    if (SUCCEEDED(m_pMixer->GetControl(selection->controlId, &value, &second)))
        ShowSelection(line, value);
}

LRESULT CRecordingMixerDlg::OnLineChange(WPARAM, LPARAM lParam)
{
    const auto id = static_cast<DWORD>(lParam);
    if (!m_pMixer)
        return 0;
    m_pMixer->SelectLine(id);
    // A notice for a line that has no column changes nothing on screen.
    const auto found = std::find(m_lineIds.begin(), m_lineIds.end(), id);
    if (found != m_lineIds.end())
        UpdateLine(static_cast<int>(found - m_lineIds.begin()));
    return 0;
}

LRESULT CRecordingMixerDlg::OnControlChange(WPARAM, LPARAM lParam)
{
    const auto id = static_cast<DWORD>(lParam);
    if (!m_pMixer)
        return 0;
    // The message carries a control id but no line, so the lines are searched one after another.
    // This moves the mixer's current line, one reason the other handlers select theirs again each
    // time. A matching mute ends the search; other types go on, so an id listed under several
    // lines refreshes each of those columns.
    for (int line = 0; line < m_nLines; ++line) {
        std::vector<RecordingMixerControl> controls;
        if (FAILED(m_pMixer->SelectLine(m_lineIds[static_cast<size_t>(line)])) || !CurrentControls(controls))
            continue;
        for (const RecordingMixerControl& control : controls) {
            if (control.controlId != id)
                continue;
            if (control.controlType == kMute) {
                ShowSelection(line, control.value);
                return 0;
            }
            if (control.controlType == kVolume)
                ShowVolume(line, control);
            else if (IsSelection(control.controlType))
                ShowSelection(line, control.value);
        }
    }
    return 0;
}

void CRecordingMixerDlg::OnDestroy()
{
    // The mixer is handed over before this dialog drops its reference, so a receiver that keeps it
    // needs a reference of its own. After a failed start the pointer is null and nothing is handed
    // over.
    if (m_pCaptureDialog && m_pMixer)
        m_pCaptureDialog->SetRecordingMixer(m_pMixer);
    ReleaseMixer();
    m_sliders.clear();
    KLDialog::OnDestroy();
}
