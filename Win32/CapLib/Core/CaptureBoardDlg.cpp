/*
 * Mirrors a capture board's settings in a dialog. OnInitDialog reads the switch, format and input
 * from the board into members and fills two combo boxes from tables shared by the process.
 * OnCommand then routes a user's change to a handler, which updates the member and writes it back
 * through the board's interfaces. Fill and ChosenValue are opposite lookups over the same tables,
 * one from board value to row, the other from row to board value.
 */
#include "Win32/CapLib/Core/CaptureBoardDlg.h"

#include <array>
#include <cstring>

#include "Platform/Com/Com.h"

namespace {

// The process-wide choice lists; their texts come with the first dialog.
std::array<CaptureBoardChoice, 3> g_standards = {{{0, 0, 810, ""}, {1, 1, 811, ""}, {2, 4, 812, ""}}};
// The first number of a row must equal its position in the combo box: Fill passes it to SetCurSel
// and ChosenValue compares it with the selected index. Here row 0 stands for input 1 and row 1 for
// input 2.
std::array<CaptureBoardChoice, 2> g_inputs = {{{0, 1, 800, ""}, {1, 2, 801, ""}}};
bool g_textsLoaded = false;
int g_textLoads = 0;

// Width and height of a field, by video standard 0 to 4.
constexpr SIZE kFieldSizes[] = {{640, 240}, {768, 288}, {768, 288}, {640, 240}, {768, 240}};

template <size_t N> void LoadTexts(std::array<CaptureBoardChoice, N>& choices)
{
    for (CaptureBoardChoice& choice : choices) {
        CString text;
        text.LoadString(choice.textId);
        // strncpy writes no terminator when the text has 32 characters or more, so the last byte
        // is set separately.
        std::strncpy(choice.text, text, sizeof choice.text - 1);
        choice.text[sizeof choice.text - 1] = '\0';
    }
}

template <size_t N> void Fill(CComboBox& combo, const std::array<CaptureBoardChoice, N>& choices, int value)
{
    // A board value that no row holds shows as row 0. Standard 4 selects row 2, but standard 3 is
    // not listed and selects row 0, while the member keeps 3 until the user picks a row.
    int chosen = 0;
    for (const CaptureBoardChoice& choice : choices) {
        combo.AddString(choice.text);
        if (choice.value == value)
            chosen = choice.key;
    }
    combo.SetCurSel(chosen);
}

// The value of the chosen row; row 0 when none is chosen.
template <size_t N> int ChosenValue(CWnd* combo, const std::array<CaptureBoardChoice, N>& choices)
{
    const int row = combo ? static_cast<int>(combo->SendMessage(CB_GETCURSEL)) : -1;
    for (const CaptureBoardChoice& choice : choices)
        if (choice.key == row)
            return choice.value;
    return choices[0].value;
}

} // namespace

CCaptureBoardCom::CCaptureBoardCom()
{
    if (FAILED(CoInitialize(nullptr)))
        return;
    if (FAILED(CoCreateInstance(CLSID_CaptureBoard, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureBoardSwitch,
                                reinterpret_cast<void**>(&m_pSwitch)))) {
        m_pSwitch = nullptr;
        return;
    }
    // If only this interface fails, the switch pointer stays set: IsReady is false, and Release
    // still gives the switch back.
    if (FAILED(CoCreateInstance(CLSID_CaptureBoard, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureBoardFormat,
                                reinterpret_cast<void**>(&m_pFormat))))
        m_pFormat = nullptr;
}

// Clearing the pointers makes a second call harmless, which matters because the dialog's
// destructor calls this and the wrapper's own destructor then calls it again.
void CCaptureBoardCom::Release()
{
    if (m_pSwitch)
        m_pSwitch->Release();
    if (m_pFormat)
        m_pFormat->Release();
    m_pSwitch = nullptr;
    m_pFormat = nullptr;
}

CCaptureBoardDlg::CCaptureBoardDlg(CWnd* parent) : KLDialog(IDD, parent) {}

CCaptureBoardDlg::~CCaptureBoardDlg() { m_board.Release(); }

// Standards 0 to 4 come from the table and 5 is 640 by 240; any other number, negatives included,
// gives 768 by 288.
CSize CCaptureBoardDlg::FieldSize(int standard)
{
    if (standard >= 0 && standard < static_cast<int>(std::size(kFieldSizes)))
        return CSize(kFieldSizes[standard].cx, kFieldSizes[standard].cy);
    return standard == 5 ? CSize(640, 240) : CSize(768, 288);
}

int CCaptureBoardDlg::ChoiceTextLoads() { return g_textLoads; }

BOOL CCaptureBoardDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    if (!m_board.IsReady())
        return FALSE;
    CenterWindow();
    m_board.m_pSwitch->GetSwitch(&m_nSwitch);
    m_board.m_pFormat->GetFormat(&m_format, &m_nExtra);
    m_board.m_pFormat->GetInput(&m_nInput);
    if (!g_textsLoaded) {
        LoadTexts(g_standards);
        LoadTexts(g_inputs);
        g_textsLoaded = true;
        ++g_textLoads;
    }
    CComboBox standards, inputs;
    standards.Attach(GetDlgItem(IDC_STANDARD)->GetSafeHwnd());
    inputs.Attach(GetDlgItem(IDC_INPUT)->GetSafeHwnd());
    Fill(standards, g_standards, m_format.standard);
    Fill(inputs, g_inputs, m_nInput);
    // The combo objects only borrow the controls' windows. Without Detach their destructors would
    // destroy the controls as this method returns.
    standards.Detach();
    inputs.Detach();
    // The switch shows what the board says.
    CheckDlgButton(IDC_SWITCH, m_nSwitch ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL CCaptureBoardDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case IDC_STANDARD:
    case IDC_INPUT:
        if (code != CBN_SELCHANGE)
            return FALSE;
        if (id == IDC_STANDARD)
            OnStandardChosen();
        else
            OnInputChosen();
        break;
    case IDC_SWITCH:
        OnSwitchClicked();
        break;
    case IDOK:
        EndDialog(IDOK);
        break;
    case IDCANCEL:
        EndDialog(IDCANCEL);
        break;
    default:
        break;
    }
    return KLDialog::OnCommand(wParam, lParam);
}

void CCaptureBoardDlg::OnStandardChosen()
{
    if (!m_board.IsReady())
        return;
    // Picking the third row gives standard 4, so the board receives 768 by 240 with it.
    m_format.standard = ChosenValue(GetDlgItem(IDC_STANDARD), g_standards);
    const CSize size = FieldSize(m_format.standard);
    m_format.width = size.cx;
    m_format.height = size.cy;
    if (m_nExtra == 0)
        m_nExtra = 1;
    m_board.m_pFormat->SetFormat(&m_format, m_nExtra);
}

void CCaptureBoardDlg::OnInputChosen()
{
    if (!m_board.IsReady())
        return;
    m_nInput = ChosenValue(GetDlgItem(IDC_INPUT), g_inputs);
    m_board.m_pFormat->SetInput(m_nInput);
}

void CCaptureBoardDlg::OnSwitchClicked()
{
    if (!m_board.IsReady())
        return;
    m_nSwitch = IsDlgButtonChecked(IDC_SWITCH) == BST_CHECKED ? 1 : 0;
    m_board.m_pSwitch->SetSwitch(m_nSwitch);
}
