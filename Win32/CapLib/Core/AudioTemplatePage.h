#pragma once
// CAudioTemplatePage: the capture settings sheet's page of audio templates
// (template 351): the templates of the store's audio list in a combo box,
// the chosen one's description, and New, Edit, Delete and Restore
// defaults. Choosing a template makes it the store's current one. The
// page follows the store's audio device once it was shown (Refresh, which
// the sheet calls after a device change). UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCapTemplate;

class CAudioTemplatePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 351;
    static constexpr int IDC_TEMPLATES = 1078;

    explicit CAudioTemplatePage(CCapTemplate* store);

    BOOL OnInitDialog() override;
    // Shows the store's audio device's templates when that device changed.
    void Refresh();
    void SetDevice(const WCHAR* name);

    CCapTemplate* m_pStore;
    CComboBox m_combo;
    BOOL m_bActive = FALSE;
    WCHAR m_szDevice[CCapTemplateEntry::kDeviceNameLength] = {};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelChange();
    afx_msg void OnNew();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnRestore();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Refill();
    void RunDialog(int mode);
};
