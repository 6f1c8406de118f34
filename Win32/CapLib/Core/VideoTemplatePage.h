#pragma once
// CVideoTemplatePage: the capture settings sheet's page of video templates
// (template 350): the store's video templates of the current device and
// standard in a combo box, the chosen one's description, New and Edit
// (the video template wizard), Delete, Restore defaults and Preview
// settings (the preview settings dialog). Choosing a template makes it the
// store's current one. A DV device takes no templates: the page's controls
// are disabled for it. The page follows the store's video device once it
// was shown, and whenever it becomes active. UI thread only.

#include "Platform/Mfc/Mfc.h"
#include "Win32/CapLib/Core/CapTemplateEntry.h"
#include "Win32/Toolkit/SkinnedPropertyPage.h"

class CCapTemplate;
class CCaptureDialogLink;
class QORCapManager;

class CVideoTemplatePage : public KLPropertyPage {
public:
    static constexpr UINT IDD = 350;
    static constexpr int IDC_TEMPLATES = 1017;
    static constexpr int IDC_PREVIEW_SETTINGS = 1023;

    // `capture` is the capture manager the wizard's pages work on.
    CVideoTemplatePage(CCapTemplate* store, QORCapManager* capture);

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    // Shows the store's video device's templates when the device or its
    // standard class changed.
    void Refresh();
    void SetDevice(const WCHAR* name, DWORD standardClass);

    CCapTemplate* m_pStore;
    QORCapManager* m_pCapture;
    // The capture mode dialog whose preview settings button 1023 opens
    // (the settings sheet gives its own); none, and the button does
    // nothing.
    CCaptureDialogLink* m_pCaptureDialog = nullptr;
    CComboBox m_combo;
    BOOL m_bActive = FALSE;
    WCHAR m_szDevice[CCapTemplateEntry::kDeviceNameLength] = {};
    DWORD m_nStandard = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelChange();
    afx_msg void OnNew();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnRestore();
    afx_msg void OnPreviewSettings();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Refill();
};
