#pragma once
// CTemplateNamePage: the first page of the video template wizard
// (template 362): the template's name and description and its kind,
// compressed AVI (0) or MPEG (1), which picks the wizard's second page.
// Leaving the page with an empty name shows message 35009 and keeps the
// page; the kind is chosen only for a new template. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CVideoTemplateWizard;

class CTemplateNamePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 362;
    static constexpr int IDC_NAME = 1059;
    static constexpr int IDC_DESCRIPTION = 1060;
    static constexpr int IDC_KIND = 1072;
    static constexpr int IDC_KIND_TEXT = 1102;

    explicit CTemplateNamePage(CVideoTemplateWizard* wizard);

    void SetEditing(int editing) { m_bEditing = editing; }
    // Whether a new template may choose its kind (MPEG templates allowed).
    void SetKindChoice(BOOL allowed) { m_bKindChoice = allowed; }

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    int m_bEditing = 0;
    int m_nReserved[2] = {0, 0};
    int m_nKind = -1;
    CString m_strDescription;
    CString m_strName;
    CString m_strKindText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnKindChange();
    afx_msg void OnNameChange();
    DECLARE_MESSAGE_MAP()

private:
    void ShowKindText();

    CVideoTemplateWizard* m_pWizard;
    BOOL m_bKindChoice = TRUE;
};
