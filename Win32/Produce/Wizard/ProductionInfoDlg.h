#pragma once
// CProductionInfoDlg: the author, title and copyright texts a RealVideo
// production carries. The author starts as the logged-on user (string
// 35085 when the system names none), the title as the file-name part of
// the output path, the copyright as string 35086 followed by this year.
// The output page reads the three texts after DoModal answers IDOK.

#include "Win32/Toolkit/SkinnedDialog.h"

class CProductionInfoDlg : public KLDialog {
public:
    static constexpr UINT IDD = 397;
    static constexpr int IDC_AUTHOR = 1139;
    static constexpr int IDC_TITLE = 1054;
    static constexpr int IDC_COPYRIGHT = 1056;

    CProductionInfoDlg(CWnd* pParent, LPCSTR outputPath);

    CString m_strAuthor;
    CString m_strTitle;
    CString m_strCopyright;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// The text after the last path separator of `path` (the whole path when it
// has none).
CString FilePartOf(const CString& path);
