#pragma once
// CDriveReminderDlg: the start-up reminder that no removable drive was
// found, with a check box (1019) that keeps it coming. Template 143 asks
// "remind me" (the box shows m_bRemind); template 164 asks the opposite
// ("do not remind me": the box shows the inverse, and reading it inverts it
// back). Any button ends it; the caller reads m_bRemind.

#include "Win32/Toolkit/SkinnedDialog.h"

class CDriveReminderDlg : public KLDialog {
public:
    static constexpr UINT IDD_REMIND = 143;
    static constexpr UINT IDD_DO_NOT_REMIND = 164;
    static constexpr int IDC_REMIND = 1019;

    CDriveReminderDlg(CWnd* pParent, UINT nIDTemplate);
    ~CDriveReminderDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    BOOL m_bInverted;
    BOOL m_bRemind = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};
