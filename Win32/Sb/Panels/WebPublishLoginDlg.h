#pragma once
// CWebPublishLoginDlg: asks for the user id (edit 1000) and, when the
// server requires one, the password (edit 1001, shown with its label
// 1146); each at most 20 characters. Check box 1126 keeps the user in the
// registry. OK stays disabled until the id, and a shown password, hold
// more than blanks; it takes both texts trimmed and the check box.
// UI thread only.

#include "Win32/Toolkit/SkinnedDialog.h"

class CWebPublishLoginDlg : public KLDialog {
public:
    static constexpr UINT IDD = 147;
    static constexpr int IDC_PROMPT = 1145;
    static constexpr int IDC_SAVE = 1126;
    static constexpr int IDC_USER = 1000;
    static constexpr int IDC_PASSWORD = 1001;
    static constexpr int IDC_PASSWORD_LABEL = 1146;
    static constexpr UINT kPromptString = 60415;
    static constexpr int kTextLimit = 20;

    CWebPublishLoginDlg(CWnd* parent, const CString& serverName, BOOL passwordRequired);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    CString m_strServer;
    BOOL m_bPasswordRequired;
    CString m_strUser;
    CString m_strPassword;
    BOOL m_bSave = TRUE;

protected:
    afx_msg void OnEditChange();
    DECLARE_MESSAGE_MAP()

private:
    CString Trimmed(int id) const;
};
