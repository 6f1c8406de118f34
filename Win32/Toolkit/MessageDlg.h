#pragma once
// CMessageDlg: a skinned question (template 106) with the message in static
// 21542, two answer buttons (3009 answers 1, 3008 answers 2), a third way
// out (21030 answers 0) and a remember-my-answer check box (1019) that the
// caller reads after DoModal. Enter answers as 3009 and Escape or the close
// box as 3008, also when those buttons are disabled. Each button first
// stores the check box; the dialog stays open when that fails. The
// missing-media search and the media library ask through it. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedDialog.h"

class CMessageDlg : public KLDialog {
    DECLARE_DYNAMIC(CMessageDlg)
public:
    static constexpr UINT IDD = 106;
    static constexpr int IDC_TEXT = 21542;
    static constexpr int IDC_FIRST = 3009;
    static constexpr int IDC_SECOND = 3008;
    static constexpr int IDC_THIRD = 21030;
    static constexpr int IDC_REMEMBER = 1019;

    // An empty title or text keeps the template's.
    CMessageDlg(LPCSTR text, LPCSTR title, BOOL firstEnabled, BOOL secondEnabled, CWnd* pParentWnd);
    ~CMessageDlg() override;

    BOOL OnInitDialog() override;

    CString m_strTitle;
    CString m_strText;
    int m_nRemember = 0;
    int m_bFirstEnabled;
    int m_bSecondEnabled;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnFirst();
    afx_msg void OnSecond();
    afx_msg void OnThird();
    DECLARE_MESSAGE_MAP()

private:
    void Answer(int answer);
};
