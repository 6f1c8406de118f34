#pragma once
// CProduceTemplatePage: the first page of the produce wizard. It lists the
// production templates of one category (all, AVI family, MPEG, Windows
// Media, RealVideo) with the chosen one's description, chooses between the
// whole storyboard and the selected scenes, and manages the templates
// (New and Edit open the editing loop at the name page; Delete; Restore
// the factory set). Next checks the storyboard, applies the template and
// goes to the output page. The category is kept across runs as the HKLM
// DWORD "Filter Selection" under the key of string 1650 of the
// untranslated module: read at construction, written at destruction.

#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CProduceWizSettings;
class CProductionSettings;
class CProduceWizSheet;

class CProduceTemplatePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 365;
    static constexpr int IDC_CATEGORY = 1131;
    static constexpr int IDC_TEMPLATES = 52864;
    static constexpr int IDC_DESCRIPTION = 1022;
    static constexpr int IDC_WHOLE = 52858;
    static constexpr int IDC_SELECTION = 52859;
    static constexpr int IDC_NEW = 1018;
    static constexpr int IDC_EDIT = 1019;
    static constexpr int IDC_DELETE = 1020;
    static constexpr int IDC_RESTORE = 1021;

    CProduceTemplatePage();
    ~CProduceTemplatePage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardNext() override;

    void ShowTemplateDescription(int row);
    void EnableTemplateButtons(int count);
    void SetCategory(int category);

    int m_nCategory = 0;
    CString m_strKey;
    CString m_strNoDescription;
    int m_bFromTemplatePage = 0;
    int m_nProduceSelection = 0;
    int m_nTemplateRow = 0;
    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnCategoryChange();
    afx_msg void OnTemplateChange();
    afx_msg void OnTemplateFocus();
    afx_msg void OnRangeClicked(UINT id);
    afx_msg void OnNew();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnRestore();
    DECLARE_MESSAGE_MAP()

private:
    CProduceWizSheet* Sheet() const;
    void FitDropDownToNames(CComboBox& list);
    void RefillTemplates(int category);
    void BeginEdit(int mode);
    // The storyboard check; on failure its message, the slot selected and
    // every wizard button disabled.
    BOOL CheckStoryboard();
};
