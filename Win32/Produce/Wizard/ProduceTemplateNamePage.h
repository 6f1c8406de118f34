#pragma once
// CProduceTemplateNamePage: the first page of the template editing loop:
// the template's name (at most 62 characters), description (at most 518)
// and output type, which chooses the settings page that follows. The type
// of an existing template cannot change; Windows Media templates are never
// made here, so choosing that type keeps the wizard on this page.

#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CProduceWizSettings;
class CProductionSettings;
class CProduceWizSheet;

// One row of the name page's output-type list.
struct CTemplateTypeRow {
    UINT nameId;
    UINT descriptionId;
    int outputType;
};
inline constexpr CTemplateTypeRow kTemplateTypeRows[] = {
    {35010, 35030, 0}, {35011, 35031, 1}, {35012, 35032, 2}, {35013, 35033, 3}, {35015, 35036, 5},
};
inline constexpr int kTemplateTypeRowCount = 5;

// The dialog of the settings page that edits templates of `outputType`;
// 0 for Windows Media, which has none.
UINT SettingsPageForOutputType(int outputType);

class CProduceTemplateNamePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 366;
    static constexpr int IDC_NAME = 1088;
    static constexpr int IDC_DESCRIPTION = 1402;
    static constexpr int IDC_TYPE = 52845;
    static constexpr int IDC_TYPE_TEXT = 1403;
    static constexpr int kNameLimit = 62;
    static constexpr int kDescriptionLimit = 518;

    CProduceTemplateNamePage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    BOOL OnQueryCancel() override;
    void SetEditing(int editing) { m_bEditing = editing; }

    CString m_strName;
    CString m_strDescription;
    int m_nTypeRow = 0;
    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction = nullptr;
    int m_bEditing = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnTypeChange();
    DECLARE_MESSAGE_MAP()

private:
    CProduceWizSheet* Sheet() const;
    void ShowTypeDescription();
};
