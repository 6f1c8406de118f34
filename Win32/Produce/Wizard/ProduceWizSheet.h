#pragma once
// CProduceWizSheet: the produce wizard, a skinned wizard-mode sheet of
// seven pages that is really two loops: the production loop (template
// page, output page, Finish) and the template editing loop (template page,
// name page, the settings page of the output type, back to the template
// page). It owns the wizard settings model and the template store for one
// run and carries what the pages share: the edit mode, the name of the
// template worked on and whether the MPEG and RealVideo pages have loaded
// their controls since New or Edit.
//
// The pages write straight into the document's production settings, so
// the sheet keeps a copy of them as it is made and puts it back when the
// wizard ends with cancel.
// Navigation handlers answer the dialog id of the page to go to (the table
// below), -1 to stay, or 0 after switching pages themselves. UI thread
// only.

#include <memory>

#include "Win32/Produce/Wizard/ProduceAdvancedPage.h"
#include "Win32/Produce/Wizard/ProduceDVPage.h"
#include "Win32/Produce/Wizard/ProduceOutputPage.h"
#include "Win32/Produce/Wizard/ProduceRealVideoPage.h"
#include "Win32/Produce/Wizard/ProduceTemplateNamePage.h"
#include "Win32/Produce/Wizard/ProduceTemplatePage.h"
#include "Win32/Produce/Wizard/ProduceVideoPage.h"
#include "Win32/Toolkit/SkinnedPropertySheet.h"

class CProdTemplate;
class CProduceWizSettings;
class CProductionSettings;

// Page index and dialog id of each page, in the order they are added.
struct CWizardPageRow {
    int index;
    UINT dialog;
};
inline constexpr CWizardPageRow kWizardPages[] = {
    {0, 365}, {1, 366}, {2, 368}, {3, 371}, {4, 369}, {5, 390}, {6, 367},
};
constexpr int kTemplatePageIndex = 0;
constexpr int kNamePageIndex = 1;
constexpr int kOutputPageIndex = 6;

class CProduceWizSheet : public KLPropertySheet {
public:
    static constexpr UINT kCaptionId = 301;
    static constexpr int kEditNew = 0;
    static constexpr int kEditCurrent = 1;
    static constexpr int kProduce = 2;
    static constexpr int IDC_BACK = 12323;
    static constexpr int IDC_NEXT = 12324;
    static constexpr int IDC_FINISH = 12325;

    CProduceWizSheet(LPCSTR caption, CWnd* parent, UINT startPage, CProductionSettings* production);
    ~CProduceWizSheet() override;

    BOOL OnInitDialog() override;
    // The modal run; a cancelled run puts the settings back as they were.
    INT_PTR DoModal() override;
    int IsInitialised() const { return m_bInitialised; }
    void SetTemplateName(const CString& name) { m_strTemplateName = name; }
    const CString& GetTemplateName() const { return m_strTemplateName; }
    void SetEditMode(int mode) { m_nEditMode = mode; }
    int GetEditMode() const { return m_nEditMode; }
    void BeginTemplateEdit(int mode, int category);
    void LoadTemplateForEdit(int category);
    int FillTemplateList(CComboBox* combo, int category);
    void SetCurrentTemplate(void* entry);
    void ApplyTemplate();
    void SaveTemplate();
    int AddTemplate(const CString& name, const CString& description);
    int UpdateTemplate(const CString& name, const CString& description);
    void DeleteTemplate();
    void RestoreDefaultTemplates();
    // Names, one message each, the template files the store found damaged
    // since it was last asked.
    void TellDamagedTemplateFiles();
    // The caption the sheet was made with, shown again on the template
    // page after the name page's.
    void RestoreCaption() { SetTitle(m_strWizardCaption); }
    // Relabels one of the wizard buttons with a string.
    void SetButtonText(int id, UINT stringId);
    // The settings as they were when the sheet was made, when `result` is
    // cancel.
    void RestoreIfCancelled(INT_PTR result);

    CProdTemplate* GetTemplateStore() const { return m_pTemplate; }

    CProdTemplate* m_pTemplate = nullptr;
    int m_nEditMode = kProduce;
    CString m_strTemplateName;
    int m_bEditPagesLoaded = 0;
    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction;
    CProduceTemplatePage m_templatePage;
    CProduceTemplateNamePage m_namePage;
    CProduceAdvancedPage m_mpegPage;
    CProduceVideoPage m_videoPage;
    CProduceDVPage m_dvPage;
    CProduceRealVideoPage m_realVideoPage;
    CProduceOutputPage m_outputPage;
    int m_bInitialised = 0;
    CString m_strWizardCaption;

protected:
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    // The settings as they were when the sheet was made.
    struct Saved;
    std::unique_ptr<Saved> m_pSaved;
};

// The sheet a page belongs to (its parent), or null.
CProduceWizSheet* WizSheetOf(const CWnd* page);
// The settings model and the production settings of that sheet, into a
// page's pointers (left as they are without a sheet).
void TakeSheetPointers(const CWnd* page, CProduceWizSettings*& model, CProductionSettings*& production);
