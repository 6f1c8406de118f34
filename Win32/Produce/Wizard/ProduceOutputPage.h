#pragma once
// CProduceOutputPage: the last page of the produce wizard: a summary of the
// production settings with the estimated duration and frame count, the
// output file name (Browse, Save As of the storyboard, production info for
// RealVideo), and Finish, which checks the name, asks before overwriting,
// records the folder as "Last Production Path" and ends the wizard.

#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CProduceWizSettings;
class CProductionSettings;
class CProduceWizSheet;

// The extension (with its dot) of an output type's files.
const char* OutputExtensionOf(int outputType);
// The file-dialog filter string id and default extension of an output type.
UINT OutputFilterIdOf(int outputType);
const char* OutputDefaultExtensionOf(int outputType);

// The output name rules: an empty `name` becomes `defaultName`, then
// "nameIt"; the part before the last '.' that is not the first character
// gets the type's extension (written back). TRUE when the name is usable:
// no doubled separator inside it (one at its very start is a network path)
// and the full name can be opened exclusively for reading and writing
// (created and deleted again when it does not exist).
BOOL CheckOutputFileName(CString& name, const char* defaultName, int outputType);

class CProduceOutputPage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 367;
    static constexpr int IDC_NAME = 3000;
    static constexpr int IDC_BROWSE = 52855;
    static constexpr int IDC_SAVE_AS = 1130;
    static constexpr int IDC_INFO = 1138;
    static constexpr int IDC_FRAMES = 1302;
    static constexpr int IDC_DURATION = 1303;
    // A movie may go as deep in folders as the system opens paths.
    static constexpr int kNameLimit = LONG_PATH_CHARS - 1;

    CProduceOutputPage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;

    BOOL CheckOutputName(CString& name);
    // The name through CheckOutputName, falling back to the settings'
    // default file name, into the production settings' file name.
    void TakeOutputName(CString name);

    CProduceWizSettings* m_pWizSettings = nullptr;
    CProductionSettings* m_pProduction = nullptr;

protected:
    afx_msg void OnBrowse();
    afx_msg void OnSaveAs();
    afx_msg void OnInfo();
    DECLARE_MESSAGE_MAP()

private:
    CProduceWizSheet* Sheet() const;
    void FillSummary();
    void SetOutputPath(const CString& path);
    // The folder a bare output name goes into, with its separator.
    CString ProductionFolder() const;
};
