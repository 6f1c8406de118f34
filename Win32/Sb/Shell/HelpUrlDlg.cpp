/*
 * Looks up one web address in the registry as the dialog starts and passes it to the shell when
 * the user presses the button. The button is disabled while m_strUrl is empty.
 */
#include "Win32/Sb/Shell/HelpUrlDlg.h"

#include "Win32/Utils/ResourceSwitch.h"

namespace {

constexpr char kHelpUrlsKey[] = "SOFTWARE\\QOR\\Kestrelon\\Setup\\Downloads\\HelpURLs";
constexpr const char* kValueOfKind[] = {"WinHelpURL", "techhelpURL"};
constexpr DWORD kAddressBytes = 260;
constexpr INT_PTR kLastShellError = 32;

} // namespace

BEGIN_MESSAGE_MAP(CHelpUrlDlg, KLDialog)
    ON_COMMAND(IDC_OPEN, OnOpen)
END_MESSAGE_MAP()

CHelpUrlDlg::CHelpUrlDlg(int nKind, CWnd* pParent) : KLDialog(IDD, pParent), m_nKind(nKind) {}

CHelpUrlDlg::~CHelpUrlDlg() = default;

BOOL CHelpUrlDlg::OnInitDialog()
{
    KLDialog::OnInitDialog();
    m_strUrl.Empty();
    // Read-only: the installation's key may be one the user cannot write.
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelpUrlsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    char address[kAddressBytes + 1] = {};
    // One byte less than the zero-filled buffer, so text stored without its terminator still ends
    // in a zero.
    DWORD size = kAddressBytes;
    DWORD type = 0;
    // Kinds other than 1 use the help address.
    const char* value = kValueOfKind[m_nKind == 1 ? 1 : 0];
    if (::RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(address), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        m_strUrl = address;
    ::RegCloseKey(key);
    EnableDialogItem(m_hWnd, IDC_OPEN, !m_strUrl.IsEmpty());
    return TRUE;
}

void CHelpUrlDlg::OnOpen()
{
    const HINSTANCE result = ::ShellExecuteA(m_hWnd, "open", m_strUrl, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32.
    if (reinterpret_cast<INT_PTR>(result) <= kLastShellError) {
        // The switch must outlive the message box, which loads its string by id.
        CResourceSwitch language(0);
        AfxMessageBox(kOpenFailedString, MB_OK);
    }
    EndDialog(IDOK);
}
