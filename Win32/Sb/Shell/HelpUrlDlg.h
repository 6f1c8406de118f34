#pragma once
// CHelpUrlDlg: offers a web page when the local help is missing. The
// page's address is the installation's HKLM "...\Setup\Downloads\HelpURLs"
// value "WinHelpURL" (kind 0, the help) or "techhelpURL" (kind 1, the
// support pages), a REG_SZ of less than 260 bytes; any other type or size
// is not used. Button 1149 is enabled when there is an address and opens it
// in the user's browser; a failure shows message 60414. Without the key
// the dialog ends before it shows. UI thread only.

#include "Win32/Toolkit/SkinnedDialog.h"

class CHelpUrlDlg : public KLDialog {
public:
    static constexpr UINT IDD = 398;
    static constexpr int IDC_OPEN = 1149;
    static constexpr UINT kOpenFailedString = 60414;

    CHelpUrlDlg(int nKind, CWnd* pParent);
    ~CHelpUrlDlg() override;

    BOOL OnInitDialog() override;

    CString m_strUrl;
    int m_nKind;

protected:
    afx_msg void OnOpen();
    DECLARE_MESSAGE_MAP()
};
